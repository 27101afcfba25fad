#!/bin/sh
# Compiles the Unix locales whose names give Wine the ANSI code pages 1251 and 932
# into DIR, for LOCPATH: with a locale the system lacks, Wine would take the file
# system's names as ASCII and find no file whose name holds other characters.
set -eu
dir=$1
mkdir -p "$dir"
for locale in ru_RU ja_JP; do
  [ -d "$dir/$locale.UTF-8" ] || localedef -i "$locale" -f UTF-8 "$dir/$locale.UTF-8"
done

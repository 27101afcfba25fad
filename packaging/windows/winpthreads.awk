# winpthreads' notice from Debian's copyright file of mingw-w64 (DEP-5), read
# twice: the paragraphs of winpthreads' own files (its tests are not linked into
# anything), then the licence texts they name.
BEGIN { RS = ""; ORS = "\n\n" }
FNR == NR {
  if ($0 ~ /^Files:/ && $0 ~ /winpthreads/ && $0 !~ /tests_pthread/) {
    print
    if (match($0, /\nLicense: [^\n]+/)) wanted[substr($0, RSTART + 10, RLENGTH - 10)] = 1
  }
  next
}
/^License: / {
  name = substr($0, 10)
  sub(/\n.*/, "", name)
  if (name in wanted) print
}

/*
 * Writes playback milestones to standard error as one-line reports, each behind the same
 * environment check.
 */
#include "playback/playback_report.h"

#include <cstdio>
#include <cstdlib>

namespace reel {
namespace {

bool Wanted() {
  // Initialised once, even when threads race to the first report, so later changes to the
  // environment go unnoticed.
  static const bool wanted = [] {
    const char* value = std::getenv("REEL_PLAYBACK_REPORT");
    return value != nullptr && *value != '\0';
  }();
  return wanted;
}

}  // namespace

void ReportFirstPicture() {
  if (!Wanted()) return;
  std::fputs("reel: first picture\n", stderr);
  std::fflush(stderr);
}

void ReportFrames(std::uint64_t presented, std::uint64_t late, std::uint64_t dropped) {
  if (!Wanted()) return;
  // The casts match %llu where std::uint64_t is unsigned long.
  std::fprintf(stderr, "reel: frames presented=%llu late=%llu dropped=%llu\n", static_cast<unsigned long long>(presented),
               static_cast<unsigned long long>(late), static_cast<unsigned long long>(dropped));
  std::fflush(stderr);
}

void ReportAudio(const std::string& notice) {
  // An empty notice means there is nothing to tell, so no line appears.
  if (!Wanted() || notice.empty()) return;
  std::fprintf(stderr, "reel: audio %s\n", notice.c_str());
  std::fflush(stderr);
}

}  // namespace reel

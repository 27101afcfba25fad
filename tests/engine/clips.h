// The media files made for the engine tests (make_clips.sh) and what ffprobe
// reported about each of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace engine_test {

// The clip's full name as the engine is given it: a Windows build gets a Windows
// path (Wine shows the Unix file system as drive Z:), with forward slashes.
std::string ClipPath(const std::string& name);

struct ProbedFacts {
  int width = 0;   // of the first video stream, 0 when there is none
  int height = 0;
  int aspect_num = 1;  // sample aspect ratio
  int aspect_den = 1;
  int sample_rate = 0;  // of the first audio stream, 0 when there is none
  int channels = 0;
  std::int64_t duration_ms = 0;  // the container's duration, rounded to the millisecond
  std::string pix_fmt;      // FFmpeg's names, "unknown" when the file does not tell
  std::string color_space;
  std::string color_range;
  std::string chroma_location;
  int rotation = 0;  // degrees, as ffprobe reads the display matrix; 0 without one
  std::uint64_t frames = 0;  // video frames ffprobe decodes (counted for a few clips only)
  std::int64_t played_ms = -1;  // how long ffmpeg's decode plays (told for a few clips only)
};
ProbedFacts ReadFacts(const std::string& clip_name);

// A clip's name as a test's: GoogleTest takes only letters, digits and '_' in a
// name, so every other character becomes '_' ("seek-h264.mp4": "seek_h264_mp4").
std::string TestNameOf(std::string clip_name);

// Polls condition until it holds or bound passes; true when it held. For waiting on
// a state the engine reaches by itself, never for measuring how long it took.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace engine_test

/*
 * Locates the test clips and reads the facts stored beside each one, and gives tests a safe name
 * and a bounded wait. ReadFacts goes through "<clip>.facts" once, line by line, remembering which
 * stream the current lines belong to. Stream values are taken from the first video and first audio
 * stream; duration, frame count and played time are taken wherever they stand.
 */
#include "clips.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace engine_test {

std::string ClipPath(const std::string& name) { return std::string(REEL_TEST_CLIP_DIR) + "/" + name; }

ProbedFacts ReadFacts(const std::string& clip_name) {
  std::ifstream file(ClipPath(clip_name) + ".facts");
  if (!file) throw std::runtime_error("no facts for " + clip_name);
  ProbedFacts facts;
  std::string line;
  std::string stream_type;  // of the stream whose lines come now
  bool video_seen = false;
  bool audio_seen = false;
  while (std::getline(file, line)) {
    const std::size_t equals = line.find('=');
    // Without '=' the whole line becomes both key and value, as npos + 1 wraps to 0.
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "codec_type") {  // a stream begins; the one before has ended
      // Marked only when the next stream begins, so that the first video stream's own lines still
      // count as first.
      video_seen = video_seen || stream_type == "video";
      audio_seen = audio_seen || stream_type == "audio";
      stream_type = value;
      continue;
    }
    const bool first_video = stream_type == "video" && !video_seen;
    const bool first_audio = stream_type == "audio" && !audio_seen;
    if (first_video && key == "width") facts.width = std::stoi(value);
    if (first_video && key == "height") facts.height = std::stoi(value);
    // "16:15" gives 16 and 15; a value without a colon leaves the default 1:1.
    if (first_video && key == "sample_aspect_ratio" && value.find(':') != std::string::npos) {
      facts.aspect_num = std::stoi(value.substr(0, value.find(':')));
      facts.aspect_den = std::stoi(value.substr(value.find(':') + 1));
    }
    if (first_video && key == "pix_fmt") facts.pix_fmt = value;
    if (first_video && key == "color_space") facts.color_space = value;
    if (first_video && key == "color_range") facts.color_range = value;
    if (first_video && key == "chroma_location") facts.chroma_location = value;
    if (first_video && key == "rotation") facts.rotation = std::stoi(value);
    if (first_audio && key == "sample_rate") facts.sample_rate = std::stoi(value);
    if (first_audio && key == "channels") facts.channels = std::stoi(value);
    // Only the format has a duration here; it comes after every stream.
    if (key == "duration" && value != "N/A") facts.duration_ms = std::llround(std::stod(value) * 1000.0);
    if (key == "nb_read_frames") facts.frames = std::stoull(value);
    if (key == "played_ms") facts.played_ms = std::stoll(value);
  }
  return facts;
}

std::string TestNameOf(std::string clip_name) {
  // The cast matters: isalnum is undefined for negative char values, which UTF-8 bytes can be.
  for (char& c : clip_name)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  return clip_name;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    // Checked after the condition, so even a zero bound tries it once, and a state reached during
    // the last sleep still counts.
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace engine_test

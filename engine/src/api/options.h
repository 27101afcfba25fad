// The texts a caller passes to configure an instance (libreel_new's argv) and an
// item (libreel_playlist_add_extended's and libreel_playlist_play's options).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/packet_budget.h"
#include "playback/time_base.h"

struct AVFrame;

namespace reel {

class VideoOutput;
struct WindowRequest;
class AudioOutput;
struct DeviceRequest;

// What a test sees of the outputs: each picture as it is shown (with its time in
// seconds from the media's start, and the number of seeks before it was decoded),
// and each block of sound as the null audio output takes it (interleaved frames).
using PictureTap = std::function<void(const AVFrame& picture, double picture_seconds, std::uint64_t seeks)>;
// Given the video decoder's threads as the measured cost chose them, at its first
// keyframe (0) and at each later one (1, 2, ...), the threads it gets.
using ThreadChoice = std::function<int(int measured, int keyframe)>;
using SoundTap = std::function<void(const float* samples, std::size_t frames)>;
// Opens a session's window (video_output.h), on the thread that presents in it; null
// with the reason when there is none.
using WindowOpener = std::function<std::unique_ptr<VideoOutput>(const WindowRequest& request, std::string& reason)>;
// Opens a session's audio device (audio_output.h), on an opener thread of its own;
// null with the reason when there is none.
using DeviceOpener = std::function<std::unique_ptr<AudioOutput>(const DeviceRequest& request, std::string& reason)>;

// How long an open may take before it gives up (--open-timeout), in milliseconds.
constexpr int kMinOpenTimeoutMs = 100;
constexpr int kMaxOpenTimeoutMs = 600000;
constexpr int kDefaultOpenTimeoutMs = 10000;

enum class OutputChoice { kAuto, kSdl, kNull };

struct EngineOptions {
  std::string install_dir;
  OutputChoice video = OutputChoice::kAuto;
  OutputChoice audio = OutputChoice::kAuto;
  bool verbose = false;
  bool network = false;  // items may name network streams unless they say otherwise
  int open_timeout_ms = kDefaultOpenTimeoutMs;
  // Not an option a caller can give: tests and the fuzzer put a virtual one here.
  std::shared_ptr<const TimeBase> time = DefaultTimeBase();
  // Nor are these: a test's view of what the null outputs are handed.
  PictureTap picture_tap;
  SoundTap sound_tap;
  // Nor this: a smaller read-ahead, so that a small file reaches its bounds.
  std::optional<PacketBudget> packet_budget;
  // Nor this: a test that makes the video decoder change its threads.
  ThreadChoice thread_choice;
  // Nor this: a test's window in place of the display server's and SDL's (the
  // session asks for a window only when the video output is "sdl", or "auto" where
  // there is a display).
  WindowOpener window_opener;
  // Nor this: a test's audio device in place of the sound server's and SDL's (asked
  // for only when the audio output is "sdl", or "auto" where there is a sound system).
  DeviceOpener device_opener;
};

// argv[0] is the installation directory, the rest "--name=value" options.
// Throws EngineError(REEL_ERROR_ARGUMENT) naming the bad argument.
EngineOptions ParseEngineOptions(int argc, const char* const* argv);

// What an item's options can change; unset fields leave the default.
struct ItemOptions {
  std::optional<bool> video;
  std::optional<bool> audio;
  std::optional<bool> network;
};

// count "key=value" texts; options may be null only when count is 0.
ItemOptions ParseItemOptions(int count, const char* const* options);

// The fields that 'overrides' sets replace those of 'base'.
ItemOptions Merge(const ItemOptions& base, const ItemOptions& overrides);

}  // namespace reel

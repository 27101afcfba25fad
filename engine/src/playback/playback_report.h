// With REEL_PLAYBACK_REPORT set (to anything but empty) in its environment, the
// engine writes on standard error the moment a playback shows its first picture,
// and when the playback ends how many frames it presented, presented more than one
// frame interval late, and dropped, and why its sound is mixed to another layout
// or not heard, when it is. A program that binds the engine cannot see
// these through the C interface; a benchmark needs them to tell a player that keeps
// up from one that lags.
#pragma once

#include <cstdint>
#include <string>

namespace reel {

void ReportFirstPicture();
void ReportFrames(std::uint64_t presented, std::uint64_t late, std::uint64_t dropped);
// Why the audio output does not play as asked (AudioOutput::notice), when it does not.
void ReportAudio(const std::string& notice);

}  // namespace reel

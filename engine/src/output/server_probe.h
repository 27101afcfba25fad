// Whether the display and sound servers that SDL would reach answer at all. A server
// that accepts a connection and then says nothing would hold SDL inside its connect
// (and, for the display, under SDL's process-wide state) for good; asking it the
// first question of its own protocol, with a bound, finds that out before SDL is
// let near it. Each returns the reason when the server is silent, and an empty text
// when it answered, refused, or there is nothing of the kind to ask.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace reel {

inline constexpr std::chrono::milliseconds kServerAnswerBound{1000};

// given_up: asked while the probe waits; once true the probe ends at once and says so
// (the output it was for is no longer wanted).
using GivenUp = std::function<bool()>;
// Told why, once, when the server has said nothing within the bound.
using TellSilent = std::function<void(const std::string& reason)>;
// A sound server silent for the bound is told to tell_silent (once) and waited for
// on, as the display server below; without tell_silent: the reason, at the bound.
std::string SilentSoundServer(std::chrono::milliseconds bound, const TellSilent& tell_silent, const GivenUp& given_up);
// A display server silent for the bound is told to tell_silent (once), and then waited
// for on: empty once it answered, late or not, or refused; the given-up text otherwise.
// Without tell_silent: the reason it is silent, at the bound.
// A slow server (a loaded one, or one far off behind ssh -X) still gets its window.
std::string DisplayServerAnswer(std::chrono::milliseconds bound, const TellSilent& tell_silent,
                                const GivenUp& given_up);

}  // namespace reel

// Windows has no display or sound server of its own to hang on: its window station
// and audio service answer through the system, which the outputs ask directly.
#include "output/server_probe.h"

namespace reel {

std::string SilentSoundServer(std::chrono::milliseconds, const TellSilent&, const GivenUp&) { return {}; }
std::string DisplayServerAnswer(std::chrono::milliseconds, const TellSilent&, const GivenUp&) { return {}; }

}  // namespace reel

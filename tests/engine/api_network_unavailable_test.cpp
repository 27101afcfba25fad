// An engine whose FFmpeg carries no network protocol (the Windows build's) refuses a
// network stream with network on by saying so, before any connection is tried,
// whichever option turned network on.
#include <vector>

#include "engine_fixture.h"

namespace engine_test {
namespace {

struct OptIn {
  const char* what;
  std::vector<const char*> engine_options;
  std::vector<const char*> item_options;
};

void PrintTo(const OptIn& opt_in, std::ostream* out) { *out << opt_in.what; }

class NetworkUnavailable : public EngineTest, public ::testing::WithParamInterface<OptIn> {};

TEST_P(NetworkUnavailable, StreamNamesRaiseThatNetworkIsNotAvailable) {
  const OptIn& opt_in = GetParam();
  libreel_destroy(reel_);
  std::vector<const char*> argv = {"", "--video=null", "--audio=null"};
  argv.insert(argv.end(), opt_in.engine_options.begin(), opt_in.engine_options.end());
  argv.push_back(nullptr);
  reel_ = libreel_new(static_cast<int>(argv.size()) - 1, argv.data(), &exc_);
  ASSERT_EQ(TakeRaised(), Raised{});
  // Port 9 (discard) on the loopback: nothing is meant to get that far.
  for (const std::string name : {"http://127.0.0.1:9/clip.ts", "https://127.0.0.1:9/clip.ts", "tcp://127.0.0.1:9",
                                 "rtsp://127.0.0.1:9/clip", "udp://127.0.0.1:9"}) {
    std::vector<const char*> options = opt_in.item_options;
    const int id = libreel_playlist_add_extended(reel_, name.c_str(), "item", static_cast<int>(options.size()),
                                                 options.data(), &exc_);
    libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_OPEN, "cannot open '" + name +
                                                         "': network streams are not available: this engine's "
                                                         "FFmpeg has no network protocols"}));
    EXPECT_FALSE(Playing());
  }
}

INSTANTIATE_TEST_SUITE_P(OptIns, NetworkUnavailable,
                         ::testing::Values(OptIn{"instance_option", {"--network=on"}, {}},
                                           OptIn{"item_option", {}, {"network=on"}}),
                         [](const ::testing::TestParamInfo<OptIn>& info) { return info.param.what; });

}  // namespace
}  // namespace engine_test

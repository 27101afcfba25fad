// Opening what an item names: local files only unless network streams are asked
// for, opens that wait on a silent peer given up by stop, clear, destroy, another
// play or the open timeout while every other call goes on, and failed plays that
// leave everything as it was. The peers are loopback servers the tests start.
#include <filesystem>
#include <future>
#include <vector>

#include "engine_fixture.h"
#include "loopback_peer.h"

namespace engine_test {
namespace {

using std::chrono::seconds;

// Generous: each wait ends at once when the engine does what it should.
constexpr seconds kBound{20};

// Waits at most kBound and leaves the result in the future, so the caller can still call get()
// afterwards. It returns as soon as the future is ready, and false means the bound ran out.
template <class T>
bool Ready(std::future<T>& future) {
  return future.wait_for(kBound) == std::future_status::ready;
}

class Opening : public EngineTest {
 protected:
  // Replaces the fixture's instance by one with these options besides the null outputs.
  void Renew(const std::vector<const char*>& options) {
    // The old instance goes first because reel_ is the only handle the fixture keeps. Any
    // ReelInput taken before Renew belongs to that old instance, so tests call Renew before they
    // play anything.
    libreel_destroy(reel_);
    std::vector<const char*> argv = {"", "--video=null", "--audio=null"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer: with one option argv holds five entries and 4
    // is passed. The empty first entry stands where a program name would.
    reel_ = libreel_new(static_cast<int>(argv.size()) - 1, argv.data(), &exc_);
    ASSERT_EQ(TakeRaised(), Raised{});
  }
  // Returns the new item's id, which counts from 1 in the order of adding; several tests rely on
  // that. What the call raises stays in exc_ until the next TakeRaised.
  int Add(const std::string& name, std::vector<const char*> options = {}) {
    return libreel_playlist_add_extended(reel_, name.c_str(), "item", static_cast<int>(options.size()),
                                         options.data(), &exc_);
  }
  // Plays on a thread of its own; the future holds what the play raised.
  std::future<Raised> PlayElsewhere(int id) {
    // The handle is copied and the exception is local, so this thread touches neither reel_ nor
    // exc_, which the test goes on using meanwhile. The caller must keep the future: one from
    // std::async waits for its thread when destroyed, so dropping it would make the play
    // synchronous.
    return std::async(std::launch::async, [reel = reel_, id] {
      ReelException exc{};
      libreel_playlist_play(reel, id, 0, nullptr, &exc);
      // The text is copied before the exception is cleared. A play that raised nothing has a null
      // message and gives an empty string, which makes the result equal to Raised{}.
      Raised raised{exc.code, exc.message != nullptr ? exc.message : ""};
      libreel_exception_clear(&exc);
      return raised;
    });
  }
};

std::string Url(const char* scheme, const LoopbackPeer& peer, const char* path = "") {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(peer.port()) + path;
}

// The tests compare the whole message, so a change of wording in the engine has to be made here
// too.
std::string NetworkOff(const std::string& name) {
  return "cannot open '" + name + "': a network stream, and network streams are off (option network=on)";
}

TEST_F(Opening, OtherProtocolsAreRefusedWithOrWithoutNetwork) {
  LoopbackPeer server(LoopbackPeer::Kind::kHttpFile, ClipPath("av.ts"));
  const std::string clip = ClipPath("av.avi");
  // The expected message follows from the protocol column: "pipe" gives "the pipe protocol is not
  // allowed", while an empty one gives the NetworkOff text.
  const struct {
    std::string name;
    std::string protocol;  // empty: a network stream, refused only with network off
  } names[] = {
      {Url("http", server, "/av.ts"), ""},
      {Url("tcp", server), ""},
      {"pipe:0", "pipe"},
      {"data:video/x-msvideo;base64,UklGRg==", "data"},
      {"concat:" + clip + "|" + clip, "concat"},
      {"subfile:,,start,0,end,0,,:" + clip, "subfile"},
  };
  for (const char* network : {"--network=off", "--network=on"}) {
    Renew({network});
    for (const auto& name : names) {
      // With network on, the http and tcp names would really be opened and would reach the server,
      // spoiling the count checked at the end. So six names are tried with network off and four
      // with it on.
      if (name.protocol.empty() && std::string(network) == "--network=on") continue;
      libreel_playlist_play(reel_, Add(name.name), 0, nullptr, &exc_);
      const std::string reason =
          name.protocol.empty() ? NetworkOff(name.name)
                                : "cannot open '" + name.name + "': the " + name.protocol +
                                      " protocol is not allowed; local files and network streams are";
      EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_OPEN, reason})) << network;
      EXPECT_FALSE(Playing()) << name.name;
    }
  }
  // Renew replaces the engine but not the server, so this one count covers both rounds.
  EXPECT_EQ(server.accepted(), 0) << "a refused name reached the network";
}

TEST_F(Opening, LocalNamesThatLookLikeProtocolsAreFiles) {
  // Relative names, so that the name itself begins with what looks like a scheme.
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back at the end for the tests
  // that follow. Only expectations that let the test run on stand in between; a fatal assertion
  // would return early and skip that.
  std::filesystem::current_path(ClipPath(""));
  libreel_playlist_play(reel_, Add("pipe:0"), 0, nullptr, &exc_);
  EXPECT_EQ(TakeRaised(), Raised{}) << "a file named 'pipe:0' is a file";
  ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
  // The width shows that the file was really opened and read. The test above expects this same
  // name to be refused as a protocol; here the working directory holds a file called so.
  EXPECT_EQ(libreel_video_get_width(input, &exc_), ReadFacts("video.avi").width);
  libreel_playlist_play(reel_, Add("concat:video.avi|video.avi"), 0, nullptr, &exc_);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_OPEN) << "no such file: the concat protocol";
  std::filesystem::current_path(before);
}

// One way of turning network on or off, at one or more of the three levels that take options. An
// empty list passes a count of 0 at that level.
struct OptIn {
  const char* what;
  std::vector<const char*> instance;  // libreel_new's options
  std::vector<const char*> item;      // libreel_playlist_add_extended's
  std::vector<const char*> play;      // libreel_playlist_play's
  bool plays;
};

void PrintTo(const OptIn& opt_in, std::ostream* out) { *out << opt_in.what; }

class NetworkOptIn : public Opening, public ::testing::WithParamInterface<OptIn> {};

TEST_P(NetworkOptIn, StreamFromALoopbackServerPlaysOnlyWhenAskedFor) {
  const OptIn& opt_in = GetParam();
  Renew(opt_in.instance);
  LoopbackPeer server(LoopbackPeer::Kind::kHttpFile, ClipPath("av.ts"));
  const std::string url = Url("http", server, "/av.ts");
  std::vector<const char*> play = opt_in.play;
  libreel_playlist_play(reel_, Add(url, opt_in.item), static_cast<int>(play.size()), play.data(), &exc_);
  if (!opt_in.plays) {
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_OPEN, NetworkOff(url)}));
    // The refusal has to come before any connection; the right message alone would not show that.
    EXPECT_EQ(server.accepted(), 0);
    return;
  }
  ASSERT_EQ(TakeRaised(), Raised{});
  EXPECT_TRUE(Playing());
  const ProbedFacts probed = ReadFacts("av.ts");
  ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
  // The size is compared with what was probed from the file itself, so a play that succeeds
  // without decoding the served clip does not pass.
  EXPECT_EQ(libreel_video_get_width(input, &exc_), probed.width);
  EXPECT_EQ(libreel_video_get_height(input, &exc_), probed.height);
  EXPECT_TRUE(WaitFor([&] { return Time(input) >= 300; })) << "the stream's clock never advanced";
  EXPECT_EQ(TakeRaised(), Raised{});
  // At least one and not exactly one, since an HTTP client may connect more than once for a single
  // play.
  EXPECT_GE(server.accepted(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Options, NetworkOptIn,
    ::testing::Values(OptIn{"off_by_default", {}, {}, {}, false},
                      OptIn{"instance_option", {"--network=on"}, {}, {}, true},
                      OptIn{"item_option", {}, {"network=on"}, {}, true},
                      OptIn{"play_option", {}, {}, {"network=on"}, true},
                      OptIn{"item_option_over_instance", {"--network=on"}, {"network=off"}, {}, false}),
    [](const auto& info) { return std::string(info.param.what); });

// Peers that leave an open waiting: accepted and never answered, or answered with
// the start of a clip and then nothing more.
struct HungPeer {
  const char* what;
  LoopbackPeer::Kind kind;
  const char* scheme;
  const char* path;
  bool http;  // the open is waiting once the request is in, not only connected
};

void PrintTo(const HungPeer& peer, std::ostream* out) { *out << peer.what; }

// Both the cancel tests and the timeout tests run over this table, so a new row adds one case for
// each canceller and one for the timeout.
const HungPeer kHungPeers[] = {{"tcp", LoopbackPeer::Kind::kSilent, "tcp", "", false},
                               {"http", LoopbackPeer::Kind::kSilent, "http", "/clip.ts", true},
                               {"http_stalling", LoopbackPeer::Kind::kHttpStalling, "http", "/clip.ts", true}};

// A plain tcp open sends no request, so its received count would stay at 0 and waiting for it
// would never end. For http a connection alone is too early: the open waits for an answer only
// once it has asked.
bool Waiting(const LoopbackPeer& peer, const HungPeer& kind) {
  return peer.accepted() >= 1 && (!kind.http || peer.received() > 0);
}

// A call that ends a waiting open. The code and reason are what the interrupted play raises; the
// canceller itself is expected to raise nothing.
struct Canceller {
  const char* what;
  int code;
  const char* reason;
  std::function<void(ReelInstance*, ReelException*)> cancel;
  // Afterwards, unless the instance is gone:
  bool playing;
  int items;
  bool same_input;  // false: the input of item 3 (av.avi)
};

void PrintTo(const Canceller& canceller, std::ostream* out) { *out << canceller.what; }

// Stop keeps the three items and clear leaves none, yet after both the input of sample.avi is
// still the one returned. The last three values of the destroy row are not read, because the test
// returns before it gets to them.
const Canceller kCancellers[] = {
    {"stop", REEL_ERROR_OPEN, "playback was stopped while it was opening",
     [](ReelInstance* reel, ReelException* exc) { libreel_playlist_stop(reel, exc); }, false, 3, true},
    {"clear", REEL_ERROR_OPEN, "the playlist was cleared while it was opening",
     [](ReelInstance* reel, ReelException* exc) { libreel_playlist_clear(reel, exc); }, false, 0, true},
    {"play", REEL_ERROR_OPEN, "another play replaced it while it was opening",
     [](ReelInstance* reel, ReelException* exc) { libreel_playlist_play(reel, 3, 0, nullptr, exc); }, true, 3, false},
    {"destroy", REEL_ERROR_HANDLE, "the instance was destroyed while it was opening",
     [](ReelInstance* reel, ReelException*) { libreel_destroy(reel); }, false, 0, false},
};

class CancelledOpen : public Opening, public ::testing::WithParamInterface<std::tuple<HungPeer, Canceller>> {};

TEST_P(CancelledOpen, OtherCallsGoOnAndTheCancelEndsTheOpen) {
  const auto& [kind, canceller] = GetParam();
  // Only the cancel can end this open.
  Renew({"--network=on", "--open-timeout=600000"});
  // This item plays on throughout, which is how the test sees that a waiting open disturbs
  // nothing. Its input is the pointer compared later.
  ReelInput* input = Play("sample.avi");  // item 1, 10 s
  LoopbackPeer peer(kind.kind, ClipPath("av.ts"));
  const std::string url = Url(kind.scheme, peer, kind.path);
  // The ids are asserted because they are written out elsewhere: 2 is the play that hangs, and 3
  // is what the "play" canceller starts.
  ASSERT_EQ(Add(url), 2);
  ASSERT_EQ(Add(ClipPath("av.avi")), 3);
  std::future<Raised> play = PlayElsewhere(2);
  // Without this wait the checks and the cancel could run before the open has begun to block, and
  // the test would pass without testing anything.
  ASSERT_TRUE(WaitFor([&] { return Waiting(peer, kind); }, kBound)) << "the open never reached the peer";

  // While the open waits, what played goes on and every call answers.
  EXPECT_TRUE(Playing());
  EXPECT_EQ(libreel_playlist_items_count(reel_, &exc_), 3);
  EXPECT_EQ(libreel_playlist_get_input(reel_, &exc_), input);
  const std::int64_t time = Time(input);
  EXPECT_TRUE(WaitFor([&] { return Time(input) > time; }));
  EXPECT_EQ(TakeRaised(), Raised{});
  // A wait of zero only polls. It comes after the other checks, so a play still unfinished here
  // was unfinished during all of them.
  EXPECT_NE(play.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "the open did not wait";

  // The cancel runs on its own thread so that a cancel which waits for the open is noticed by
  // Ready. The init-capture is needed because canceller is a structured binding, which C++17 does
  // not let a lambda capture by name.
  std::future<Raised> cancel = std::async(std::launch::async, [reel = reel_, &canceller = canceller] {
    ReelException exc{};
    canceller.cancel(reel, &exc);
    Raised raised{exc.code, exc.message != nullptr ? exc.message : ""};
    libreel_exception_clear(&exc);
    return raised;
  });
  ASSERT_TRUE(Ready(cancel)) << canceller.what << " waited for the open";
  // The two results differ: the cancelling call succeeds, and the reason goes to the play that was
  // cut short.
  EXPECT_EQ(cancel.get(), Raised{});
  ASSERT_TRUE(Ready(play)) << canceller.what << " did not end the open";
  EXPECT_EQ(play.get(), (Raised{canceller.code, "cannot open '" + url + "': " + canceller.reason}));

  if (canceller.code == REEL_ERROR_HANDLE) {
    // The destroyed handle is used on purpose: the engine must answer it with an error code.
    libreel_playlist_isplaying(reel_, &exc_);
    EXPECT_EQ(TakeRaised().code, REEL_ERROR_HANDLE) << "the instance outlived destroy";
    return;
  }
  EXPECT_EQ(Playing(), canceller.playing);
  EXPECT_EQ(libreel_playlist_items_count(reel_, &exc_), canceller.items);
  ReelInput* now = libreel_playlist_get_input(reel_, &exc_);
  if (canceller.same_input) {
    EXPECT_EQ(now, input) << "the input of what played stays";
  } else {
    // A new input has no earlier pointer to be compared with, so it is recognised by the width of
    // av.avi.
    EXPECT_EQ(libreel_video_get_width(now, &exc_), ReadFacts("av.avi").width);
  }
  EXPECT_EQ(TakeRaised(), Raised{});
}

// Three peers times four cancellers make twelve tests, named like "http_stalling_stop".
INSTANTIATE_TEST_SUITE_P(Peers, CancelledOpen,
                         ::testing::Combine(::testing::ValuesIn(kHungPeers), ::testing::ValuesIn(kCancellers)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what;
                         });

TEST_F(Opening, StopEndsAStreamThatStalledWhilePlaying) {
  // Only a stop can end a read that waits on this stream.
  Renew({"--network=on", "--open-timeout=600000"});
  // With npos as the last argument this peer sends enough for the open to succeed; built without
  // it, as for kHungPeers, the same kind leaves the open waiting.
  LoopbackPeer peer(LoopbackPeer::Kind::kHttpStalling, ClipPath("av.ts"), std::string::npos);
  libreel_playlist_play(reel_, Add(Url("http", peer, "/av.ts")), 0, nullptr, &exc_);
  ASSERT_EQ(TakeRaised(), Raised{});
  ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
  // Both conditions matter: the clock shows that playback has begun, and stalled() that the peer
  // has stopped sending, so stop meets a stream with nothing more to come.
  ASSERT_TRUE(WaitFor([&] { return peer.stalled() && Time(input) >= 300; }, kBound));
  // No exception is passed, so this thread does not share exc_ with the test.
  std::future<void> stop = std::async(std::launch::async, [reel = reel_] { libreel_playlist_stop(reel, nullptr); });
  ASSERT_TRUE(Ready(stop)) << "stop waited on the stalled stream";
  EXPECT_FALSE(Playing());
  EXPECT_EQ(TakeRaised(), Raised{});
}

// A stream of unknown length is read as it comes and cannot go back: a seek raises
// and changes nothing. The same file served with byte ranges seeks.
struct SeekableSource {
  const char* what;
  LoopbackPeer::Kind kind;
  int code;  // what a seek raises
};

class SeekOnAStream : public Opening, public ::testing::WithParamInterface<SeekableSource> {};

TEST_P(SeekOnAStream, SeeksOnlyWhereTheSourceCanGoBack) {
  Renew({"--network=on"});
  LoopbackPeer peer(GetParam().kind, ClipPath("av.ts"), std::string::npos);
  const std::string url = Url("http", peer, "/av.ts");
  libreel_playlist_play(reel_, Add(url), 0, nullptr, &exc_);
  ASSERT_EQ(TakeRaised(), Raised{});
  ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
  // The clock must have left 0 first, or the seek to 0 below would not be a step back.
  ASSERT_TRUE(WaitFor([&] { return Time(input) >= 300; }, kBound));
  // Paused, the clock stands still, so the times before and after the seek can be compared
  // exactly. That is why the time is read after the pause and not before it.
  libreel_playlist_pause(reel_, &exc_);
  const std::int64_t before = Time(input);
  libreel_input_set_time(input, 0, &exc_);
  const Raised raised = TakeRaised();
  EXPECT_EQ(raised.code, GetParam().code) << raised.message;
  if (GetParam().code != 0) {
    // Only the name is looked for; the rest of the message is left open.
    EXPECT_NE(raised.message.find(url), std::string::npos) << raised.message;
    EXPECT_EQ(Time(input), before) << "a refused seek moved the time";
  } else {
    EXPECT_EQ(Time(input), 0);
  }
  EXPECT_FALSE(Playing()) << "still paused";
  // The same call pauses and resumes: the first one paused, this one plays on. It also shows that
  // a refused seek leaves the stream playable.
  libreel_playlist_pause(reel_, &exc_);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(TakeRaised(), Raised{});
}

INSTANTIATE_TEST_SUITE_P(Peers, SeekOnAStream,
                         ::testing::Values(SeekableSource{"unknown_length", LoopbackPeer::Kind::kHttpStalling,
                                                          REEL_ERROR_NOT_SEEKABLE},
                                           SeekableSource{"byte_ranges", LoopbackPeer::Kind::kHttpFile, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

class TimedOutOpen : public Opening, public ::testing::WithParamInterface<HungPeer> {};

TEST_P(TimedOutOpen, GivesUpSayingSoAndNothingPlays) {
  // The 300 here is repeated in the message expected below. It is far under the 20 s of Ready, so
  // an open that ignores its timeout fails there.
  Renew({"--network=on", "--open-timeout=300"});
  LoopbackPeer peer(GetParam().kind, ClipPath("av.ts"));
  const std::string url = Url(GetParam().scheme, peer, GetParam().path);
  std::future<Raised> play = PlayElsewhere(Add(url));
  ASSERT_TRUE(Ready(play));
  // The stalling peer has already sent the start of a clip, yet the same message is expected: a
  // partial answer does not count as an answer.
  EXPECT_EQ(play.get(), (Raised{REEL_ERROR_OPEN, "cannot open '" + url + "': no answer within 300 ms"}));
  EXPECT_FALSE(Playing());
}

INSTANTIATE_TEST_SUITE_P(Peers, TimedOutOpen, ::testing::ValuesIn(kHungPeers),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Opening, FailedPlayNextAndPrevChangeNothing) {
  const std::string missing = ClipPath("missing.avi");
  const std::string text = ClipPath("notes.txt");
  ASSERT_EQ(Add(missing), 1);
  ASSERT_EQ(Add(ClipPath("sample.avi")), 2);
  ASSERT_EQ(Add(text), 3);
  libreel_playlist_play(reel_, 2, 0, nullptr, &exc_);
  ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
  ASSERT_EQ(TakeRaised(), Raised{});

  // The two failures come at different stages and have different codes: a name that cannot be
  // opened, and a file that opens but holds no media.
  const Raised cannot_open{REEL_ERROR_OPEN, "cannot open '" + missing + "': No such file or directory"};
  const Raised not_media{REEL_ERROR_NOT_MEDIA, "cannot play '" + text + "': not a media file, or a damaged one"};
  // In this order: had a failure moved the position, the next step would reach
  // another item (sample.avi, which plays, or an end of the list).
  const struct {
    const char* what;
    std::function<void()> call;
    Raised raised;
  } steps[] = {
      {"play 1", [&] { libreel_playlist_play(reel_, 1, 0, nullptr, &exc_); }, cannot_open},
      {"next", [&] { libreel_playlist_next(reel_, &exc_); }, not_media},
      {"next again", [&] { libreel_playlist_next(reel_, &exc_); }, not_media},
      {"prev", [&] { libreel_playlist_prev(reel_, &exc_); }, cannot_open},
      {"prev again", [&] { libreel_playlist_prev(reel_, &exc_); }, cannot_open},
      {"play 3", [&] { libreel_playlist_play(reel_, 3, 0, nullptr, &exc_); }, not_media},
      {"prev after play 3", [&] { libreel_playlist_prev(reel_, &exc_); }, cannot_open},
  };
  // From item 2, next tries 3 and prev tries 1, every time. Had "play 1" moved the position to 1,
  // "next" would reach item 2 and raise nothing; had "next" moved it to 3, "next again" would meet
  // the end of the list.
  for (const auto& step : steps) {
    step.call();
    EXPECT_EQ(TakeRaised(), step.raised) << step.what;
    EXPECT_TRUE(Playing()) << step.what << " stopped what played";
    EXPECT_EQ(libreel_playlist_get_input(reel_, &exc_), input) << step.what << " replaced the input";
    // The step's own exception was taken above, so this one can only come from the two queries
    // just made.
    EXPECT_EQ(TakeRaised(), Raised{}) << step.what << " made the input stale";
  }
  const std::int64_t time = Time(input);
  // An unchanged input pointer does not prove that playback survived seven failures; a moving
  // clock does.
  EXPECT_TRUE(WaitFor([&] { return Time(input) > time; })) << "the playback no longer advances";
  EXPECT_EQ(libreel_input_get_length(input, &exc_), ReadFacts("sample.avi").duration_ms);
}

TEST_F(Opening, FailedFirstPlayLeavesNothingPlayed) {
  libreel_playlist_play(reel_, Add(ClipPath("notes.txt")), 0, nullptr, &exc_);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_NOT_MEDIA);
  // The list has an item, but a failed play does not count as played, so prev has no position to
  // step back from.
  libreel_playlist_prev(reel_, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_ITEM, "no item has been played yet"}));
  libreel_playlist_get_input(reel_, &exc_);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_NOT_PLAYING);
}

}  // namespace
}  // namespace engine_test

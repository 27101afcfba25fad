// The channel-per-tone clips played through a PulseAudio server of the test's own
// (user mode, its runtime directory and socket in a new temporary directory, so it
// meets no other server) into a null sink that has a channel for every speaker the
// clips or SDL's layouts name, with the server's remixing off: each channel the
// engine's stream names goes to that speaker of the sink and nowhere else. The sink's
// monitor, recorded with parec, shows where each tone landed; the oracle is ffmpeg's
// conversion of the same file to the stream's channel map as the server reports it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "child_process.h"
#include "engine_fixture.h"
#include "system.h"
#include "tone_levels.h"

namespace engine_test {
namespace {

// The sink's speakers, PulseAudio's name and FFmpeg's, in the sink's channel order.
const std::vector<std::pair<std::string, std::string>> kSinkSpeakers = {
    {"front-left", "FL"},          {"front-right", "FR"},           {"front-center", "FC"},
    {"lfe", "LFE"},                {"rear-left", "BL"},             {"rear-right", "BR"},
    {"front-left-of-center", "FLC"}, {"front-right-of-center", "FRC"}, {"rear-center", "BC"},
    {"side-left", "SL"},           {"side-right", "SR"},
};
constexpr int kRate = 48000;
constexpr double kHeard = 0.01;
constexpr double kAbsent = 0.003;
constexpr double kLevelToleranceDb = 0.5;

std::string SinkChannelMap() {
  std::string map;
  for (const auto& [pulse, ffmpeg] : kSinkSpeakers) map += (map.empty() ? "" : ",") + pulse;
  return map;
}

bool Accepts(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

std::vector<std::string> Split(const std::string& text) {
  std::istringstream words(text);
  std::vector<std::string> split;
  for (std::string word; words >> word;) split.push_back(word);
  return split;
}

double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-9)); }

struct SpeakerClip {
  const char* clip;
  const char* speakers;  // FFmpeg's, in the file's channel order (ffmpeg -layouts)
};

void PrintTo(const SpeakerClip& clip, std::ostream* out) { *out << clip.clip; }

class PulseSound : public EngineTest, public ::testing::WithParamInterface<SpeakerClip> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/reel-pulse-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/.config/pulse");
    std::ofstream(dir_ + "/.config/pulse/daemon.conf") << "enable-remixing = no\n";
    // A client that finds no server never starts one of its own.
    std::ofstream(dir_ + "/client.conf") << "autospawn = no\n";
    server_address_ = "unix:" + dir_ + "/native";
    ChildOptions server;
    server.program = REEL_TEST_PULSEAUDIO;
    server.arguments = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr", "--log-level=error",
                        "-L", "module-null-sink sink_name=reel rate=48000 format=float32le channels=" +
                                  std::to_string(kSinkSpeakers.size()) + " channel_map=" + SinkChannelMap(),
                        "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + dir_ + "/native"};
    server.environment = {{"HOME", dir_}, {"XDG_RUNTIME_DIR", dir_}, {"XDG_CONFIG_HOME", dir_ + "/.config"}};
    server.input = ChildOptions::Input::kClosed;
    server.output = ChildOptions::Output::kFile;
    server.output_file = dir_ + "/server.log";
    server_ = std::make_unique<ChildProcess>(server);
    ASSERT_TRUE(WaitFor([&] { return Accepts(dir_ + "/native"); })) << "the server never listened";
    SetEnvironment("PULSE_SERVER", server_address_.c_str());
    SetEnvironment("PULSE_COOKIE", (dir_ + "/cookie").c_str());
    SetEnvironment("PULSE_CLIENTCONFIG", (dir_ + "/client.conf").c_str());
    SetEnvironment("SDL_AUDIODRIVER", "pulseaudio");
    const char* argv[] = {"", "--video=null", "--audio=sdl", nullptr};
    reel_ = libreel_new(3, argv, &exc_);
    ASSERT_NE(reel_, nullptr);
  }
  void TearDown() override {
    EngineTest::TearDown();
    recorder_.reset();
    server_.reset();
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  std::string Pactl(const std::string& what) {
    ChildOptions pactl;
    pactl.program = REEL_TEST_PACTL;
    pactl.arguments = {"--server=" + server_address_, "list", what};
    pactl.input = ChildOptions::Input::kClosed;
    return RunChildToEnd(pactl).output;
  }

  // Records the sink's monitor, every speaker, until StopRecording.
  void StartRecording() {
    ChildOptions parec;
    parec.program = REEL_TEST_PAREC;
    parec.arguments = {"--server=" + server_address_, "-d", "reel.monitor", "--format=float32le",
                       "--rate=" + std::to_string(kRate), "--channels=" + std::to_string(kSinkSpeakers.size()),
                       "--channel-map=" + SinkChannelMap()};
    parec.input = ChildOptions::Input::kClosed;
    parec.output = ChildOptions::Output::kFile;
    parec.output_file = dir_ + "/recorded.f32";
    recorder_ = std::make_unique<ChildProcess>(parec);
    ASSERT_TRUE(WaitFor([&] { return Pactl("source-outputs").find("Source Output #") != std::string::npos; }))
        << "parec never connected";
  }
  std::vector<float> StopRecording() {
    recorder_->SendSignal(SIGINT);
    recorder_->WaitForExit();
    recorder_.reset();
    return ReadSamples(dir_ + "/recorded.f32");
  }

  // The playing stream's speakers, FFmpeg's names in the stream's order, as the
  // server reports its channel map.
  std::vector<std::string> StreamSpeakers() {
    const std::string listing = Pactl("sink-inputs");
    const std::string key = "Channel Map: ";
    const std::size_t at = listing.find(key);
    if (at == std::string::npos) return {};
    std::istringstream names(listing.substr(at + key.size(), listing.find('\n', at) - at - key.size()));
    std::vector<std::string> speakers;
    for (std::string name; std::getline(names, name, ',');) {
      std::string ffmpeg_name = name == "mono" ? "FC" : "?" + name;
      for (const auto& [pulse, ffmpeg] : kSinkSpeakers)
        if (pulse == name) ffmpeg_name = ffmpeg;
      speakers.push_back(ffmpeg_name);
    }
    return speakers;
  }

  std::string dir_;
  std::string server_address_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> recorder_;
};

// The speakers that SDL's documented order and PulseAudio's channel map of a stream
// from SDL agree on: 5.1's.
const std::vector<std::string> k51Speakers = {"FL", "FR", "FC", "LFE", "BL", "BR"};

TEST_P(PulseSound, EachChannelsToneLandsOnItsSpeaker) {
  const std::string clip = GetParam().clip;
  const std::vector<std::string> speakers = Split(GetParam().speakers);
  const ProbedFacts facts = ReadFacts(clip);
  ASSERT_EQ(facts.sample_rate, kRate);
  ASSERT_EQ(facts.channels, static_cast<int>(speakers.size()));
  StartRecording();
  Play(clip);
  std::vector<std::string> stream;
  ASSERT_TRUE(WaitFor([&] { return !(stream = StreamSpeakers()).empty(); })) << "no stream on the server";
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }, std::chrono::seconds(30))) << "playing never ended";
  EXPECT_EQ(TakeRaised(), Raised{});
  libreel_destroy(reel_);
  reel_ = nullptr;
  const std::vector<float> recorded = StopRecording();

  std::string stream_layout;
  for (const std::string& speaker : stream) {
    ASSERT_NE(speaker[0], '?') << "the stream names a speaker the sink lacks: " << speaker;
    stream_layout += (stream_layout.empty() ? "" : "+") + speaker;
  }
  // Nothing is folded that the device takes on a speaker of its own (mono plays on
  // both front speakers, as reel.h says).
  for (const std::string& speaker : speakers) {
    const bool own_speaker = std::find(k51Speakers.begin(), k51Speakers.end(), speaker) != k51Speakers.end();
    if (speakers.size() > 1 && own_speaker) {
      EXPECT_NE(std::find(stream.begin(), stream.end(), speaker), stream.end()) << speaker << " folded into others";
    }
  }
  const std::string converted = dir_ + "/ffmpeg.f32";
  const std::string command = std::string(REEL_TEST_FFMPEG) + " -nostdin -v error -y -i '" + ClipPath(clip) +
                              "' -af aformat=channel_layouts=" + stream_layout + " -f f32le '" + converted + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::vector<double> pitches;
  for (int k = 0; k < facts.channels; ++k) pitches.push_back(400 + 150 * k);
  const auto width = static_cast<int>(kSinkSpeakers.size());
  const ToneAmplitudes heard = MeasureTones(recorded, width, kRate, pitches);
  const ToneAmplitudes expected = MeasureTones(ReadSamples(converted), static_cast<int>(stream.size()), kRate, pitches);
  ASSERT_FALSE(heard.empty()) << "too little was recorded";
  ASSERT_FALSE(expected.empty());
  for (std::size_t sink = 0; sink < kSinkSpeakers.size(); ++sink) {
    const std::string& speaker = kSinkSpeakers[sink].second;
    const auto in_stream = std::find(stream.begin(), stream.end(), speaker);
    for (std::size_t tone = 0; tone < pitches.size(); ++tone) {
      const double got = heard[sink][tone];
      const double want =
          in_stream == stream.end() ? 0.0 : expected[static_cast<std::size_t>(in_stream - stream.begin())][tone];
      if (want >= kHeard) {
        EXPECT_NEAR(Db(got), Db(want), kLevelToleranceDb) << "channel " << tone << "'s tone on " << speaker;
      } else if (want < kAbsent) {
        EXPECT_LT(got, kAbsent) << "channel " << tone << "'s tone leaks into " << speaker;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PulseSound,
    ::testing::Values(SpeakerClip{"speakers-mono.wav", "FC"}, SpeakerClip{"speakers-stereo.wav", "FL FR"},
                      SpeakerClip{"speakers-2.1.wav", "FL FR LFE"}, SpeakerClip{"speakers-3.0.wav", "FL FR FC"},
                      SpeakerClip{"speakers-quad.wav", "FL FR BL BR"}, SpeakerClip{"speakers-4.0.wav", "FL FR FC BC"},
                      SpeakerClip{"speakers-FL+FR+LFE+BL+BR.wav", "FL FR LFE BL BR"},
                      SpeakerClip{"speakers-5.0.wav", "FL FR FC BL BR"},
                      SpeakerClip{"speakers-5.1.wav", "FL FR FC LFE BL BR"},
                      SpeakerClip{"speakers-6.1.wav", "FL FR FC LFE BC SL SR"},
                      SpeakerClip{"speakers-7.1.wav", "FL FR FC LFE BL BR SL SR"}),
    [](const auto& info) { return TestNameOf(info.param.clip); });

}  // namespace
}  // namespace engine_test

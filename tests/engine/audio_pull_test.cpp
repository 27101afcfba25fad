// What an audio output does with each block: gain, silence where the buffer ran
// short, the clock anchor, the one drained report; and the null output's periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "audio/audio_gain.h"
#include "audio/audio_output.h"
#include "clips.h"
#include "playback/time_base.h"

namespace reel {
namespace {

TEST(ApplyGain, MuteVolumeAndClipping) {
  const struct {
    const char* what;
    float gain;
    std::vector<float> in;
    std::vector<float> out;
  } cases[] = {
      {"unity", 1.0f, {0.5f, -0.25f}, {0.5f, -0.25f}},
      {"muted", 0.0f, {0.5f, -0.25f}, {0.0f, 0.0f}},
      {"half", 0.5f, {0.5f, -0.25f}, {0.25f, -0.125f}},
      {"double, clipped at full scale", 2.0f, {0.25f, 0.75f, -0.75f}, {0.5f, 1.0f, -1.0f}},
  };
  for (const auto& c : cases) {
    std::vector<float> samples = c.in;
    ApplyGain(samples.data(), samples.size(), c.gain);
    EXPECT_EQ(samples, c.out) << c.what;
  }
}

TEST(AudioControls, GainFollowsMuteAndVolume) {
  AudioControls controls;
  EXPECT_EQ(controls.Gain(), 1.0f);
  controls.volume = 150;
  EXPECT_EQ(controls.Gain(), 1.5f);
  controls.muted = true;
  EXPECT_EQ(controls.Gain(), 0.0f);
  controls.muted = false;
  controls.volume = 0;
  EXPECT_EQ(controls.Gain(), 0.0f);
}

class PullBlockTest : public ::testing::Test {
 protected:
  double wall_ = 0.0;
  Clock clock_{[this] { return wall_; }};
  AudioBuffer buffer_{1, 10, 100};  // mono, 10 frames a second
  AudioControls controls_;
  int started_reports_ = 0;
  int drained_reports_ = 0;
  AudioSource source_{&buffer_, &clock_, &controls_, [this](std::uint64_t) { ++started_reports_; }, [this](std::uint64_t) { ++drained_reports_; },
                      [](const std::string&) {}, {}, {}};
  Playout playout_;
  std::vector<float> block_ = std::vector<float>(2, 9.0f);  // two frames: 0.2 s

  bool Pull(std::size_t queued_blocks) { return PullBlock(source_, block_.data(), block_.size(), queued_blocks, playout_); }
};

TEST_F(PullBlockTest, AppliesTheGainPadsWithSilenceAndAnchorsTheClock) {
  clock_.Cue(3.0, 0);
  controls_.volume = 50;
  ASSERT_TRUE(buffer_.Push({0.5f}, 3.0));
  EXPECT_FALSE(Pull(0));
  EXPECT_EQ(block_, (std::vector<float>{0.25f, 0.0f}));
  ASSERT_TRUE(buffer_.Push({0.5f, 0.5f}, 3.1));
  EXPECT_FALSE(Pull(1));
  wall_ += 0.3;
  EXPECT_NEAR(clock_.Now(), 3.2, 1e-9) << "anchored at the block's media time less the block the device holds";
}

TEST_F(PullBlockTest, MutedBlocksAreSilentButStillMoveTheClock) {
  clock_.Cue(0.8, 0);
  controls_.muted = true;
  ASSERT_TRUE(buffer_.Push({0.5f, -0.5f}, 0.8));
  ASSERT_TRUE(buffer_.Push({0.5f, -0.5f}, 1.0));
  Pull(0);
  Pull(0);
  EXPECT_EQ(block_, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(clock_.Now(), 1.0);
}

// Where the samples' times leave a hole (sound that begins after the pictures, a
// stretch of a broadcast without sound), the device plays silence and the clock runs
// on through it; an empty buffer, where the decoder is late, holds the clock instead.
TEST_F(PullBlockTest, HolesBetweenSamplesArePlayedAsSilenceThatMovesTheClock) {
  clock_.Cue(0.0, 0);
  ASSERT_TRUE(buffer_.Push({0.5f}, 0.3));         // begins 0.3 s after the media's start
  ASSERT_TRUE(buffer_.Push({0.5f, 0.5f}, 1.0));   // after a hole of 0.6 s
  // The last 0.1 s of each hole, short enough to be closed up on its own, is silence too.
  const std::vector<std::vector<float>> heard = {
      {0.0f, 0.0f}, {0.0f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}};
  for (std::size_t block = 0; block < heard.size(); ++block) {
    EXPECT_FALSE(Pull(0));
    EXPECT_EQ(block_, heard[block]) << "block " << block;
    EXPECT_TRUE(clock_.Started()) << "silence before the first samples is heard, block " << block;
    wall_ += 0.2;
    EXPECT_NEAR(clock_.Now(), 0.2 * static_cast<double>(block + 1), 1e-9) << "block " << block;
  }
  EXPECT_EQ(started_reports_, 1);
  Pull(0);  // nothing more yet: the clock waits for the decoder
  wall_ += 0.5;
  EXPECT_NEAR(clock_.Now(), 1.2, 1e-9);
}

// A device that holds blocks ahead plays nothing it was given until it asks for
// more: a sound server waking its sink may take seconds for that.
TEST_F(PullBlockTest, TheClockStartsWhenTheFirstSoundIsPlayed) {
  const struct {
    std::size_t queued_blocks;
    int blocks_before_start;
  } devices[] = {{0, 0}, {1, 1}, {3, 3}};
  for (const auto& device : devices) {
    Clock clock([this] { return wall_; });
    clock.Cue(5.0, 0);
    AudioBuffer buffer(1, 10, 100);
    int started = 0;
    AudioSource source{&buffer, &clock, &controls_, [&](std::uint64_t) { ++started; }, [](std::uint64_t) {}, [](const std::string&) {}, {}, {}};
    Playout playout;
    ASSERT_TRUE(buffer.Push(std::vector<float>(20, 0.5f), 5.0));
    for (int block = 0; block < device.blocks_before_start; ++block) {
      PullBlock(source, block_.data(), block_.size(), device.queued_blocks, playout);
      wall_ += 7.0;  // however long the device takes
      EXPECT_FALSE(clock.Started()) << device.queued_blocks;
      EXPECT_EQ(clock.Now(), 5.0) << device.queued_blocks;
    }
    PullBlock(source, block_.data(), block_.size(), device.queued_blocks, playout);
    EXPECT_TRUE(clock.Started()) << device.queued_blocks;
    EXPECT_EQ(clock.Now(), 5.0) << "starts at the first sample, " << device.queued_blocks;
    wall_ += 0.1;
    EXPECT_NEAR(clock.Now(), 5.1, 1e-9) << device.queued_blocks;
    wall_ += 10.0;
    EXPECT_LE(clock.Now(), 7.0) << "ran past the samples handed over, " << device.queued_blocks;
    EXPECT_EQ(started, 1) << device.queued_blocks;
  }
}

TEST_F(PullBlockTest, SilenceBeforeTheFirstSamplesDoesNotStartTheClock) {
  clock_.Cue(0.0, 0);
  for (int block = 0; block < 3; ++block) Pull(0);
  EXPECT_FALSE(clock_.Started());
  EXPECT_EQ(started_reports_, 0);
}

// Sound that came too late for the start: the clock ran without it, and the samples
// already due are left out, so the sound joins in where the clock stands.
TEST_F(PullBlockTest, SoundLaterThanTheRunningClockJoinsInWhereItStands) {
  clock_.Start(0.0, 0);
  wall_ += 1.0;
  ASSERT_TRUE(buffer_.Push({0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, 0.5));
  EXPECT_FALSE(Pull(0));
  EXPECT_EQ(block_, (std::vector<float>{0.5f, 0.6f}));
  EXPECT_EQ(started_reports_, 1) << "heard, though the clock was running already: the host must learn it plays";
  wall_ += 0.2;
  EXPECT_NEAR(clock_.Now(), 1.2, 1e-9);
  EXPECT_FALSE(Pull(0));
  EXPECT_EQ(started_reports_, 1) << "told once";
}

TEST_F(PullBlockTest, NothingToPlayStartsTheClockAndEndsAtOnce) {
  clock_.Cue(2.0, 0);
  buffer_.Finish();
  EXPECT_TRUE(Pull(1));
  EXPECT_TRUE(clock_.Started());
  EXPECT_EQ(started_reports_, 1);
  EXPECT_EQ(drained_reports_, 1);
}

// The end is reported once the block with the last samples has left the device,
// not when it is handed over; the clock then stands at the last sample's end.
TEST_F(PullBlockTest, TheEndComesWhenTheLastSampleHasBeenPlayed) {
  for (std::size_t queued_blocks : {0u, 1u, 2u}) {
    Clock clock([this] { return wall_; });
    AudioBuffer buffer(1, 10, 100);
    int drained = 0;
    AudioSource source{&buffer, &clock, &controls_, [](std::uint64_t) {}, [&](std::uint64_t) { ++drained; }, [](const std::string&) {}, {}, {}};
    Playout playout;
    ASSERT_TRUE(buffer.Push({0.5f, 0.5f, 0.5f}, 0.0));  // 0.3 s: one block and a half
    buffer.Finish();
    std::size_t blocks = 0;
    while (!PullBlock(source, block_.data(), block_.size(), queued_blocks, playout) && blocks < 10) {
      ++blocks;
      wall_ += 0.2;
    }
    EXPECT_EQ(blocks, 2 + queued_blocks) << "blocks asked for after the first, " << queued_blocks;
    EXPECT_EQ(drained, 1) << queued_blocks;
    EXPECT_TRUE(PullBlock(source, block_.data(), block_.size(), queued_blocks, playout));
    EXPECT_EQ(drained, 1) << "reported once, " << queued_blocks;
    wall_ += 5.0;  // however late the device asks again, the clock waits at the end
    EXPECT_NEAR(clock.Now(), 0.3, 1e-9) << queued_blocks;
  }
}

// Each serial's sound ends once, told with its own serial: the session must be able
// to tell the end of the sound before a seek, reported late, from the end of the
// sound after it.
TEST_F(PullBlockTest, TheEndIsToldWithTheSerialOfTheSoundThatEnded) {
  Clock clock([this] { return wall_; });
  AudioBuffer buffer(1, 10, 100);
  std::vector<std::uint64_t> ended;
  AudioSource source{&buffer, &clock, &controls_, [](std::uint64_t) {}, [&](std::uint64_t serial) { ended.push_back(serial); },
                     [](const std::string&) {}, {}, {}};
  Playout playout;
  ASSERT_TRUE(buffer.Push({0.5f, 0.5f}, 0.0));
  buffer.Finish();
  for (int blocks = 0; !PullBlock(source, block_.data(), block_.size(), 0, playout) && blocks < 10; ++blocks)
    wall_ += 0.2;
  buffer.Flush(1);
  buffer.Release(1);
  ASSERT_TRUE(buffer.Push({0.5f, 0.5f}, 1.0, 1));
  buffer.Finish(1);
  for (int blocks = 0; !PullBlock(source, block_.data(), block_.size(), 0, playout) && blocks < 10; ++blocks)
    wall_ += 0.2;
  EXPECT_EQ(ended, (std::vector<std::uint64_t>{0, 1}));
}

// A seek made while the output hands over the first block of sound: the block was
// taken of the sound before it, and tells the clock its times after the seek has
// set the clock at the target. They are of the position the seek left and are
// ignored, so the sound from the target begins at once, with the clock at the
// target (forwards, the clock started at the old position would have played
// silence up to the target; backwards, it would have skipped the target's sound up
// to where it stood).
TEST_F(PullBlockTest, ABlockOfTheSoundBeforeASeekMovesNothingAfterIt) {
  const struct {
    const char* what;
    double before;  // where the sound stood
    double target;
  } cases[] = {{"forwards", 1.0, 5.0}, {"backwards", 5.0, 1.0}};
  for (const auto& c : cases) {
    Clock clock([this] { return wall_; });
    AudioBuffer buffer(1, 10, 100);
    std::vector<std::uint64_t> heard;  // the serials told as heard
    AudioSource source{&buffer, &clock, &controls_, [&](std::uint64_t serial) { heard.push_back(serial); },
                       [](std::uint64_t) {}, [](const std::string&) {}, {}, {}};
    Playout playout;
    clock.Cue(c.before, 0);
    ASSERT_TRUE(buffer.Push({0.1f, 0.1f, 0.1f, 0.1f}, c.before));
    const TakenBlock taken = TakeBlock(source, block_.data(), block_.size(), playout);
    clock.Seek(c.target, 1);
    TellBlock(source, taken, 0, playout);
    buffer.Flush(1);
    buffer.Release(1);
    ASSERT_TRUE(buffer.Push({0.7f, 0.7f, 0.7f, 0.7f}, c.target, 1));
    PullBlock(source, block_.data(), block_.size(), 0, playout);
    EXPECT_EQ(block_, (std::vector<float>{0.7f, 0.7f})) << c.what << ": the target's sound at once";
    EXPECT_EQ(clock.Now(), c.target) << c.what;
    wall_ += 0.2;
    EXPECT_NEAR(clock.Now(), c.target + 0.2, 1e-9) << c.what;
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 1u), 1) << c.what << ": the sound after the seek is told once";
  }
}

// An output that asks for a block after it was due (woken late, or by time that
// moved on by several blocks at once) finds the block that far played already, and
// no further than the samples it holds; a clock moved on so is told, since a wait
// reckoned from where it stood would end late.
TEST_F(PullBlockTest, ABlockAskedForLateIsThatFarIn) {
  const struct {
    double late;
    std::vector<float> samples;  // from 0.0, at 10 frames a second; the second block is asked for late
    double clock;                // as the second block is asked for
  } cases[] = {
      {0.0, {0.5f, 0.5f, 0.5f, 0.5f}, 0.2},
      {0.1, {0.5f, 0.5f, 0.5f, 0.5f}, 0.3},
      {0.2, {0.5f, 0.5f, 0.5f, 0.5f}, 0.4},
      {0.7, {0.5f, 0.5f, 0.5f, 0.5f}, 0.4},
      {0.7, {0.5f, 0.5f, 0.5f}, 0.3},
  };
  for (const auto& c : cases) {
    Clock clock([this] { return wall_; });
    AudioBuffer buffer(1, 10, 100);
    int moves = 0;
    AudioSource source{&buffer, &clock, &controls_, [](std::uint64_t) {}, [](std::uint64_t) {}, [](const std::string&) {}, [&] { ++moves; }, {}};
    Playout playout;
    ASSERT_TRUE(buffer.Push(c.samples, 0.0));
    PullBlock(source, block_.data(), block_.size(), 0, playout);
    wall_ += 0.2 + c.late;
    const double stood = clock.Now();
    PullBlock(source, block_.data(), block_.size(), 0, playout, c.late);
    EXPECT_NEAR(clock.Now(), c.clock, 1e-9) << c.late << " s late, " << c.samples.size() << " samples";
    EXPECT_EQ(moves, clock.Now() > stood + 1e-9 ? 1 : 0) << c.late << " s late, " << c.samples.size() << " samples";
  }
}

// The null output in time that moves only when told (a test's), before the first
// sound: whatever it found before the samples came, it starts the clock with the
// first of them, and time need not move for it. Had it spent a period on nothing,
// it would wait for a time that never comes, and the clock with it.
TEST(NullAudioOutput, StartsTheClockWithTheFirstSamplesWithoutTimeMovingOn) {
  const struct {
    const char* what;
    std::vector<float> before;  // at 0.0, when the clock stands at 1.0
  } cases[] = {
      {"nothing buffered yet", {}},
      {"only samples due before the clock stands, left out", std::vector<float>(500, 0.5f)},
  };
  for (const auto& c : cases) {
    const auto time = std::make_shared<VirtualTime>(VirtualTime::Mode::kManual);
    Clock clock([time] { return time->Now(); });
    clock.Cue(1.0, 0);
    AudioBuffer buffer(1, 1000, 2000);  // a period is 20 frames
    ASSERT_TRUE(buffer.Push(c.before, 0.0));
    AudioControls controls;
    std::atomic<int> started{0};
    const std::unique_ptr<AudioOutput> output = MakeNullAudioOutput(AudioFormat{1, 1000}, time);
    output->Start(AudioSource{&buffer, &clock, &controls, [&](std::uint64_t) { ++started; }, [](std::uint64_t) {}, [](const std::string&) {}, {}, {}});
    ASSERT_TRUE(engine_test::WaitFor([&] { return !buffer.NextMediaTime(); })) << c.what;
    ASSERT_TRUE(buffer.Push(std::vector<float>(100, 0.5f), 1.0));
    ASSERT_TRUE(engine_test::WaitFor([&] { return started.load() == 1; })) << c.what;
    EXPECT_EQ(clock.Now(), 1.0) << c.what;
    time->Advance(0.02);
    EXPECT_TRUE(engine_test::WaitFor([&] { return clock.Now() >= 1.02 - 1e-9; })) << c.what;
  }
}

// A null output in virtual time on a buffer of one channel at 1000 Hz (a period is
// 20 frames), its clock cued at 1 s. The output goes first, before what it plays from.
struct NullOutputOnABuffer {
  std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(VirtualTime::Mode::kManual);
  Clock clock{[time = time] { return time->Now(); }};
  AudioBuffer buffer{1, 1000, 2000};
  AudioControls controls;
  std::unique_ptr<AudioOutput> output = MakeNullAudioOutput(AudioFormat{1, 1000}, time);
  NullOutputOnABuffer() { clock.Cue(1.0, 0); }
};

// A pause however long takes no sound: the period under way takes the rest of its
// time after it, whether the output saw the pause (it may sleep through a pause and
// resume made in a moment) or not. Taking the paused time as played, it would ask
// for the next block 30 s late and the clock would jump on.
TEST(NullAudioOutput, APauseItSleptThroughTakesNoSound) {
  NullOutputOnABuffer rig;
  auto& [time, clock, buffer, controls, output] = rig;
  ASSERT_TRUE(buffer.Push(std::vector<float>(60, 0.5f), 1.0));
  output->Start(AudioSource{&buffer, &clock, &controls, [](std::uint64_t) {}, [](std::uint64_t) {}, [](const std::string&) {}, {}, {}});
  ASSERT_TRUE(engine_test::WaitFor([&] { return buffer.NextMediaTime() != std::optional(1.0); }));
  clock.Pause();
  output->SetPaused(true);
  time->Advance(30.0);
  clock.Resume();
  output->SetPaused(false);
  time->Advance(0.02);
  ASSERT_TRUE(engine_test::WaitFor([&] { return buffer.NextMediaTime() != std::optional(1.02); }));
  EXPECT_NEAR(clock.Now(), 1.02, 1e-9) << "the second block began where the first ended";
}

// An output runs dry once it has played all it was given and the buffer has no
// more: a device that holds blocks ahead only once the block with the last samples
// has left it (it asks for that many blocks more, short), the null output, which
// holds nothing ahead, as soon as it waits for a period it does not have (time
// need not move for it). Each time it tells the source; the next samples end it.
TEST_F(PullBlockTest, ADeviceRunsDryOnceItsLastSamplesHaveLeftIt) {
  for (const std::size_t queued_blocks : {0u, 1u, 3u}) {
    Clock clock([this] { return wall_; });
    clock.Cue(0.0, 0);
    AudioBuffer buffer(1, 10, 100);
    int told = 0;
    AudioSource source{&buffer, &clock, &controls_, [](std::uint64_t) {}, [](std::uint64_t) {}, [](const std::string&) {}, {},
                       [&] { ++told; }};
    Playout playout;
    ASSERT_TRUE(buffer.Push({0.5f, 0.5f, 0.5f}, 0.0));  // a block and a half
    for (std::size_t block = 0; block < queued_blocks + 2; ++block) {
      PullBlock(source, block_.data(), block_.size(), queued_blocks, playout);
      EXPECT_FALSE(buffer.Dry(0)) << "block " << block << " of a device holding " << queued_blocks;
      EXPECT_EQ(told, 0) << "block " << block << " of a device holding " << queued_blocks;
    }
    PullBlock(source, block_.data(), block_.size(), queued_blocks, playout);
    EXPECT_TRUE(buffer.Dry(0)) << queued_blocks;
    EXPECT_EQ(told, 1) << queued_blocks;
    ASSERT_TRUE(buffer.Push({0.5f}, 0.3));
    EXPECT_FALSE(buffer.Dry(0)) << queued_blocks;
  }
}

TEST(NullAudioOutput, RunsDryAsSoonAsItWaitsForAPeriodItDoesNotHave) {
  NullOutputOnABuffer rig;
  auto& [time, clock, buffer, controls, output] = rig;
  ASSERT_TRUE(buffer.Push(std::vector<float>(30, 0.5f), 1.0));
  std::atomic<int> told{0};
  output->Start(AudioSource{&buffer, &clock, &controls, [](std::uint64_t) {}, [](std::uint64_t) {}, [](const std::string&) {}, {},
                            [&] { ++told; }});
  ASSERT_TRUE(engine_test::WaitFor([&] { return buffer.NextMediaTime() != std::optional(1.0); })) << "the first period";
  EXPECT_EQ(told.load(), 0) << "dry before its period was played";
  EXPECT_FALSE(buffer.Dry(0));
  time->Advance(0.02);
  ASSERT_TRUE(engine_test::WaitFor([&] { return told.load() == 1; })) << "10 frames left of the 20 it waits for";
  EXPECT_TRUE(buffer.Dry(0));
  ASSERT_TRUE(buffer.Push(std::vector<float>(10, 0.5f), 1.03));
  EXPECT_FALSE(buffer.Dry(0));
  ASSERT_TRUE(engine_test::WaitFor([&] { return !buffer.NextMediaTime(); })) << "the second period, now whole";
  EXPECT_EQ(told.load(), 1);
}

}  // namespace
}  // namespace reel

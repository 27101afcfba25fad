// The sample buffer between decoder and output: media times across chunks, the
// end, the capacity, and a reader that waits for samples.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "audio/audio_buffer.h"
#include "clips.h"

namespace reel {
namespace {

TEST(AudioBuffer, ReadsAcrossChunksAndTellsTheFirstFramesMediaTime) {
  AudioBuffer buffer(2, 100, 1000);  // stereo, 100 frames a second
  ASSERT_TRUE(buffer.Push({1, -1, 2, -2, 3, -3}, 5.0));
  ASSERT_TRUE(buffer.Push({4, -4, 5, -5}, 5.03));
  std::vector<float> out(4 * 2);

  AudioBuffer::ReadResult read = buffer.Read(out.data(), 2);
  EXPECT_EQ(read.frames, 2u);
  EXPECT_DOUBLE_EQ(read.media_time, 5.0);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{1, -1, 2, -2}));

  // Starts one frame into the first chunk, ends in the second.
  read = buffer.Read(out.data(), 4);
  EXPECT_EQ(read.frames, 3u);
  EXPECT_DOUBLE_EQ(read.media_time, 5.02);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 6), (std::vector<float>{3, -3, 4, -4, 5, -5}));
  EXPECT_FALSE(read.drained) << "empty is not drained before the decoder finished";

  buffer.Finish();
  EXPECT_TRUE(buffer.Read(out.data(), 4).drained);
}

TEST(AudioBuffer, ThePushBeyondTheCapacityWaitsForARead) {
  AudioBuffer buffer(1, 100, 4);
  ASSERT_TRUE(buffer.Push({1, 2, 3}, 0.0));
  std::thread decoder([&] { EXPECT_TRUE(buffer.Push({4, 5}, 0.03)); });
  std::vector<float> out(3);
  // The reader takes what is there; the waiting push then fits.
  std::size_t taken = 0;
  while (taken < 5) {
    const AudioBuffer::ReadResult read = buffer.Read(out.data(), 3);
    taken += read.frames;
    if (read.frames == 0) std::this_thread::yield();
  }
  decoder.join();
  EXPECT_EQ(taken, 5u);
}

TEST(AudioBuffer, AChunkLargerThanTheCapacityStillGoesIntoAnEmptyBuffer) {
  AudioBuffer buffer(1, 100, 2);
  EXPECT_TRUE(buffer.Push({1, 2, 3, 4, 5}, 0.0));
}

TEST(AudioBuffer, AbortReleasesAWaitingPushAndReadsAsDrained) {
  AudioBuffer buffer(1, 100, 1);
  ASSERT_TRUE(buffer.Push({1}, 0.0));
  bool pushed = true;
  std::thread decoder([&] { pushed = buffer.Push({2}, 0.01); });
  buffer.Abort();
  decoder.join();
  EXPECT_FALSE(pushed);
  float out = 0;
  const AudioBuffer::ReadResult read = buffer.Read(&out, 1);
  EXPECT_EQ(read.frames, 0u);
  EXPECT_TRUE(read.drained);
}

// After a seek's flush the output reads nothing (silence) until the session releases
// the new serial; samples and an end of the old serial are dropped.
TEST(AudioBuffer, AFlushHoldsTheReaderUntilReleasedAndDropsTheOldSerial) {
  AudioBuffer buffer(1, 100, 1000);
  ASSERT_TRUE(buffer.Push({1, 2}, 0.0, 0));
  buffer.Flush(1);
  EXPECT_TRUE(buffer.Push({3}, 0.02, 0)) << "a late chunk of serial 0 is taken and dropped";
  ASSERT_TRUE(buffer.Push({4, 5}, 1.0, 1));
  buffer.Finish(0);
  std::vector<float> out(4, -1);
  AudioBuffer::ReadResult read = buffer.Read(out.data(), 4);
  EXPECT_EQ(read.frames, 0u) << "held";
  EXPECT_FALSE(read.drained);
  EXPECT_EQ(buffer.NextMediaTime(), std::nullopt);
  buffer.Release(1);
  EXPECT_EQ(buffer.NextMediaTime(), 1.0);
  read = buffer.Read(out.data(), 4);
  ASSERT_EQ(read.frames, 2u);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 5);
  EXPECT_FALSE(read.drained) << "serial 0's end ended serial 1";
}

// An output that took the serial before a seek and reads after it (the seek came in
// between) reads nothing: the seek's samples are read by the next block, as the
// first of the new serial, never as the old serial's.
TEST(AudioBuffer, AReadOfTheSerialBeforeASeekTakesNoneOfItsSamples) {
  AudioBuffer buffer(1, 100, 1000);
  buffer.Flush(1);
  buffer.Release(1);
  ASSERT_TRUE(buffer.Push({4, 5}, 1.0, 1));
  buffer.Finish(1);
  std::vector<float> out(4, -1);
  EXPECT_EQ(buffer.NextMediaTime(0), std::nullopt);
  AudioBuffer::ReadResult read = buffer.Read(out.data(), 4, 0.1, 0);
  EXPECT_EQ(read.frames, 0u);
  EXPECT_FALSE(read.drained) << "the new serial's end told to the old one";
  EXPECT_EQ(buffer.NextMediaTime(1), 1.0);
  read = buffer.Read(out.data(), 4, 0.1, 1);
  EXPECT_EQ(read.frames, 2u);
  EXPECT_TRUE(read.drained);
}

// A reader waiting for more frames than there are goes on once they are there, or
// once no more can come before it reads: the decoder waits for room, the decoder
// finished, the playback aborted, or the reader itself is told to stop.
TEST(AudioBuffer, AReaderAwaitingFramesGoesOnOnceTheyAreThereOrCannotCome) {
  const struct {
    const char* what;
    std::function<void(AudioBuffer&)> then;
  } cases[] = {
      {"enough pushed", [](AudioBuffer& buffer) { buffer.Push({2, 3}, 0.01); }},
      {"a push that waits for room", [](AudioBuffer& buffer) { buffer.Push({2, 3, 4, 5}, 0.01); }},
      {"finished", [](AudioBuffer& buffer) { buffer.Finish(); }},
      {"aborted", [](AudioBuffer& buffer) { buffer.Abort(); }},
      {"reader released", [](AudioBuffer& buffer) { buffer.ReleaseReader(); }},
  };
  for (const auto& c : cases) {
    AudioBuffer buffer(1, 100, 4);
    ASSERT_TRUE(buffer.Push({1}, 0.0));
    EXPECT_FALSE(buffer.AwaitFrames(1)) << "one frame is there: " << c.what;
    std::atomic<bool> went_on{false};
    std::thread reader([&] {
      buffer.AwaitFrames(3);
      went_on = true;
    });
    std::thread writer([&] { c.then(buffer); });
    EXPECT_TRUE(engine_test::WaitFor([&] { return went_on.load(); })) << c.what;
    buffer.ReleaseReader();
    reader.join();
    std::vector<float> out(5);
    while (buffer.Read(out.data(), out.size()).frames > 0) {
    }
    writer.join();
  }
}

// The reader stands dry (the playback waits for the decoder's next samples) only
// while the buffer holds less than it wants of the current serial and more can
// come: not once the decoder finished, nor while a seek holds the buffer, nor for a
// serial the buffer has left. The next sample ends it, and so does a seek.
TEST(AudioBuffer, AReaderRunsDryOnlyWhileMoreCanComeAndUntilItDoes) {
  const struct {
    const char* what;
    std::function<void(AudioBuffer&)> before;
    std::size_t wanted;
    std::uint64_t serial;
    bool dry;
  } cases[] = {
      {"empty", [](AudioBuffer&) {}, 1, 0, true},
      {"fewer frames than wanted", [](AudioBuffer& buffer) { buffer.Push({1}, 0.0); }, 2, 0, true},
      {"as many as wanted", [](AudioBuffer& buffer) { buffer.Push({1, 2}, 0.0); }, 2, 0, false},
      {"finished", [](AudioBuffer& buffer) { buffer.Finish(); }, 1, 0, false},
      {"held by a seek", [](AudioBuffer& buffer) { buffer.Flush(1); }, 1, 1, false},
      {"the serial before a seek", [](AudioBuffer& buffer) {
         buffer.Flush(1);
         buffer.Release(1);
       }, 1, 0, false},
  };
  for (const auto& c : cases) {
    AudioBuffer buffer(1, 100, 4);
    c.before(buffer);
    EXPECT_EQ(buffer.RanDry(c.wanted, c.serial), c.dry) << c.what;
    EXPECT_EQ(buffer.Dry(c.serial), c.dry) << c.what;
  }
  const struct {
    const char* what;
    std::function<void(AudioBuffer&)> then;
    std::uint64_t serial;  // asked of after it
  } ends[] = {
      {"a sample", [](AudioBuffer& buffer) { buffer.Push({1}, 0.0); }, 0},
      {"the decoder's end", [](AudioBuffer& buffer) { buffer.Finish(); }, 0},
      {"a seek", [](AudioBuffer& buffer) {
         buffer.Flush(1);
         buffer.Release(1);
       }, 1},
  };
  for (const auto& c : ends) {
    AudioBuffer buffer(1, 100, 4);
    ASSERT_TRUE(buffer.RanDry(1, 0)) << c.what;
    c.then(buffer);
    EXPECT_FALSE(buffer.Dry(c.serial)) << c.what;
  }
}

}  // namespace
}  // namespace reel

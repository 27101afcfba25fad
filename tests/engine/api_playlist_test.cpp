// The playlist's own entry points, which the demo never calls: add_extended with
// item options, clear, next and prev, input_free.
#include "engine_fixture.h"

namespace engine_test {
namespace {

// Exercises the playlist from adding items, through playing them by id or by stepping, to clearing
// the list. The tests tell which item plays by the length of its input, read through the
// instance's current handle. Refusals are checked by the code and message in exc_, and in places
// also by the state they must leave as it was. Options given with an item stay with it, while
// those given to a play are laid over them.
class Playlist : public EngineTest {
 protected:
  // The clip's file name doubles as the item's name; the result is the new item's id, 1 for the
  // first one added.
  int Add(const char* clip) {
    return libreel_playlist_add(reel_, ClipPath(clip).c_str(), clip, &exc_);
  }
  int Count() { return libreel_playlist_items_count(reel_, &exc_); }
  // The length of what plays now: tells which item it is.
  std::int64_t PlayingLength() {
    // Fetched anew each time, because a handle from an earlier play may have been replaced by the
    // next one.
    ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
    return libreel_input_get_length(input, &exc_);
  }
};

TEST_F(Playlist, IdsCountUpAndAreNotReusedAfterClear) {
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Add("av.avi"), 1);
  EXPECT_EQ(Add("video.avi"), 2);
  EXPECT_EQ(Count(), 2);
  libreel_playlist_clear(reel_, &exc_);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Add("audio.mp3"), 3);
  EXPECT_EQ(Count(), 1);
  // The argument is an id, not a position: the list holds one item, but its id is 3, so 1 finds
  // nothing.
  libreel_playlist_play(reel_, 1, 0, nullptr, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_ITEM, "the playlist has no item 1"}));
}

TEST_F(Playlist, ClearStopsWhatPlays) {
  Play("av.avi");
  libreel_playlist_clear(reel_, &exc_);
  EXPECT_FALSE(Playing());
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(TakeRaised(), Raised{});
}

TEST_F(Playlist, NextAndPrevWalkTheListAndStopAtItsEnds) {
  // In the order the clips are added below. The three durations have to differ, or a step to the
  // wrong item would go unnoticed.
  const std::int64_t lengths[] = {ReadFacts("av.avi").duration_ms, ReadFacts("video.avi").duration_ms,
                                  ReadFacts("audio.mp3").duration_ms};
  // On the same empty list the two directions are refused for different reasons: prev needs an
  // item played before, next needs an item to start with.
  libreel_playlist_prev(reel_, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_ITEM, "no item has been played yet"}));
  libreel_playlist_next(reel_, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_ITEM, "the playlist is empty"}));

  Add("av.avi");
  Add("video.avi");
  Add("audio.mp3");
  libreel_playlist_next(reel_, &exc_);  // none played yet: the first
  EXPECT_EQ(PlayingLength(), lengths[0]);
  libreel_playlist_next(reel_, &exc_);
  EXPECT_EQ(PlayingLength(), lengths[1]);
  libreel_playlist_next(reel_, &exc_);
  EXPECT_EQ(PlayingLength(), lengths[2]);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(TakeRaised(), Raised{});

  // There is no wrapping round to the first item. The third stays current, which is why the prev
  // below lands on the second.
  libreel_playlist_next(reel_, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_ITEM, "the playlist has no item after the last one"}));
  EXPECT_EQ(PlayingLength(), lengths[2]) << "a refused next changes nothing";

  libreel_playlist_prev(reel_, &exc_);
  EXPECT_EQ(PlayingLength(), lengths[1]);
  // Playing by id also moves the place that prev steps from. Had it stayed on the second item,
  // prev would have gone to the first instead of being refused.
  libreel_playlist_play(reel_, 1, 0, nullptr, &exc_);
  libreel_playlist_prev(reel_, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_ITEM, "the playlist has no item before the first one"}));
}

TEST_F(Playlist, ItemOptionsTurnStreamsOffAndPlayOptionsOverrideThem) {
  const char* no_video[] = {"video=off"};
  const std::string path = ClipPath("av.avi");
  const int id = libreel_playlist_add_extended(reel_, path.c_str(), "sound only", 1, no_video, &exc_);
  libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
  ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
  EXPECT_EQ(TakeRaised(), Raised{});
  // A width of 0 comes with an exception here, which is taken at once so that the next play's
  // check starts from none.
  EXPECT_EQ(libreel_video_get_width(input, &exc_), 0);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_NO_VIDEO);

  const char* video_on[] = {"video=on"};
  // The item still carries video=off; the play's option for the same key wins, and the width is
  // the picture's again.
  libreel_playlist_play(reel_, id, 1, video_on, &exc_);
  input = libreel_playlist_get_input(reel_, &exc_);
  EXPECT_EQ(libreel_video_get_width(input, &exc_), 640);
  EXPECT_EQ(TakeRaised(), Raised{});

  const char* nothing_left[] = {"video=off", "audio=off"};
  libreel_playlist_play(reel_, id, 2, nothing_left, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NOT_MEDIA, "cannot play '" + path + "': nothing is left to play"}));
}

TEST_F(Playlist, BadOptionsAndNamesAreRefusedAndQueueNothing) {
  const char* unknown[] = {"speed=2"};
  const char* bad_value[] = {"audio=maybe"};
  const char* null_option[] = {nullptr};
  // Each row has a single fault, so its message can come from nothing else: the file name rows
  // pass no options, and the option rows pass a usable name. The null array is a fault only
  // because its count is 2; with a count of 0 it is accepted elsewhere.
  const struct {
    const char* what;
    const char* file;
    int count;
    const char* const* options;
    std::string message;
  } cases[] = {
      {"unknown key", "a.avi", 1, unknown, "unknown option 'speed=2'"},
      {"bad value", "a.avi", 1, bad_value, "option 'audio=maybe': the value is on or off"},
      {"null option", "a.avi", 1, null_option, "option 0 is null"},
      {"null array", "a.avi", 2, nullptr, "the option array is null but its count is 2"},
      {"null file name", nullptr, 0, nullptr, "the file name is null"},
      {"empty file name", "", 0, nullptr, "the file name is empty"},
  };
  for (const auto& bad : cases) {
    // 0 means that nothing was added, and cannot be mistaken for an id, as those start at 1.
    EXPECT_EQ(libreel_playlist_add_extended(reel_, bad.file, "item", bad.count, bad.options, &exc_), 0) << bad.what;
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_ARGUMENT, bad.message})) << bad.what;
  }
  EXPECT_EQ(Count(), 0);
}

TEST_F(Playlist, FreedInputLeavesPlaybackGoing) {
  ReelInput* input = Play("av.avi");
  // Gives up only the caller's handle; the playback goes on under the instance, which hands out a
  // handle to it again when asked.
  libreel_input_free(input);
  EXPECT_TRUE(Playing());
  ReelInput* again = libreel_playlist_get_input(reel_, &exc_);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(libreel_playlist_get_input(reel_, &exc_), again) << "the same handle until it is freed";
  EXPECT_EQ(libreel_video_get_width(again, &exc_), 640);
  EXPECT_EQ(TakeRaised(), Raised{});
}

}  // namespace
}  // namespace engine_test

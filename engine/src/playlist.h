// The instance's queue of items: ids, names and which item was played last. It
// knows nothing of playback; the instance asks it what to play.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace reel {

struct PlaylistItem {
  int id;
  std::string file_name;  // UTF-8
  std::string item_name;
  ItemOptions options;
};

class Playlist {
 public:
  int Add(std::string file_name, std::string item_name, ItemOptions options);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }

  // The item to play; each throws EngineError(REEL_ERROR_NO_ITEM) when there is none.
  // Selecting makes the item the current one.
  const PlaylistItem& Select(int id);
  const PlaylistItem& SelectNext();
  const PlaylistItem& SelectPrevious();

 private:
  std::vector<PlaylistItem> items_;
  std::optional<std::size_t> current_;  // index of the item played last
  int next_id_ = 1;
};

}  // namespace reel

// The instance's queue of items: ids, names and which item was played last. It
// knows nothing of playback; the instance asks it what to play.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/options.h"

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
  // Finding changes nothing: a play that fails leaves the position where it was.
  const PlaylistItem& Find(int id) const;
  const PlaylistItem& FindNext() const;
  const PlaylistItem& FindPrevious() const;
  // Once the item plays: it becomes the one played last. An id no longer queued is ignored.
  void MakeCurrent(int id);

 private:
  std::vector<PlaylistItem> items_;
  std::optional<std::size_t> current_;  // index of the item played last
  int next_id_ = 1;
};

}  // namespace reel

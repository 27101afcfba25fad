/*
 * Keeps items in the order they were added and remembers the last played one by its index. The
 * lookups return references into the vector, which hold only until the next Add or Clear.
 */
#include "api/playlist.h"

#include "api/engine_error.h"

namespace reel {

int Playlist::Add(std::string file_name, std::string item_name, ItemOptions options) {
  // Clear leaves next_id_ alone, so an id from before it never names a later item.
  const int id = next_id_++;
  items_.push_back(PlaylistItem{id, std::move(file_name), std::move(item_name), options});
  return id;
}

void Playlist::Clear() {
  items_.clear();
  // An index kept past the clearing would let FindPrevious read outside the empty vector.
  current_.reset();
}

const PlaylistItem& Playlist::Find(int id) const {
  for (const PlaylistItem& item : items_)
    if (item.id == id) return item;
  throw EngineError(REEL_ERROR_NO_ITEM, "the playlist has no item " + std::to_string(id));
}

const PlaylistItem& Playlist::FindNext() const {
  // Before anything has played, the next item is the first.
  const std::size_t next = current_ ? *current_ + 1 : 0;
  if (next >= items_.size())
    throw EngineError(REEL_ERROR_NO_ITEM, items_.empty() ? "the playlist is empty"
                                                         : "the playlist has no item after the last one");
  return items_[next];
}

const PlaylistItem& Playlist::FindPrevious() const {
  if (!current_ || *current_ == 0)
    throw EngineError(REEL_ERROR_NO_ITEM, current_ ? "the playlist has no item before the first one"
                                                   : "no item has been played yet");
  return items_[*current_ - 1];
}

void Playlist::MakeCurrent(int id) {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].id == id) current_ = i;
}

}  // namespace reel

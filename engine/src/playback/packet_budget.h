// How far the reader reads ahead of the decoders (packet_queues.h has the rules).
#pragma once

#include <cstddef>

namespace reel {

struct PacketBudget {
  std::size_t max_bytes;        // all queues together, each packet counted with its bookkeeping
  double enough_seconds;        // a stream whose queued packets play this long has enough ...
  std::size_t enough_untimed;   // ... and so has one holding this many packets of unknown duration
  std::size_t starved_bytes;    // while a stream's queue is empty, the reader reads on to this many
};

}  // namespace reel

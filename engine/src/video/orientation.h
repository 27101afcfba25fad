// How a video is turned for showing, as its display matrix says: phones record
// upright pictures sideways and say in the file how to turn them back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reel {

// The shown picture is the decoded one, mirrored left to right when mirrored,
// then turned clockwise by a quarter turn quarter_turns times.
struct Orientation {
  int quarter_turns = 0;  // 0 to 3
  bool mirrored = false;
  bool Sideways() const { return quarter_turns % 2 != 0; }
  bool operator==(const Orientation&) const = default;
};

// Reads a display matrix as FFmpeg stores it (nine 32-bit numbers, native byte
// order). Whatever is no quarter turn, mirrored or not, leaves the picture upright:
// data too short to hold a matrix, a singular or skewed matrix, an angle between two
// quarters. The matrix's scale and offset play no part (the sample aspect ratio and
// the window place the picture).
Orientation OrientationFromDisplayMatrix(const std::uint8_t* data, std::size_t size);

}  // namespace reel

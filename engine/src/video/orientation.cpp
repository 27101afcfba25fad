#include "video/orientation.h"

#include <cmath>
#include <cstring>

namespace reel {
namespace {

// Matrices written for a quarter turn are exact; this only absorbs rounding in
// the 16.16 fixed-point numbers.
constexpr double kToleranceDegrees = 1.0;
constexpr double kQuarter = 1.5707963267948966;  // radians

}  // namespace

Orientation OrientationFromDisplayMatrix(const std::uint8_t* data, std::size_t size) {
  std::int32_t matrix[9];
  if (data == nullptr || size < sizeof matrix) return {};
  std::memcpy(matrix, data, sizeof matrix);
  // The matrix takes a source point (p, q) to (a p + c q, b p + d q), with y pointing
  // down the screen: the picture's rightward direction goes to (a, b) and its
  // downward direction to (c, d).
  const double a = matrix[0];
  const double b = matrix[1];
  const double c = matrix[3];
  const double d = matrix[4];
  const double right = std::hypot(a, b);
  const double down = std::hypot(c, d);
  if (!(right > 0) || !(down > 0)) return {};
  // A mirror turns the orientation of the plane over. Mirrored first, the
  // rightward direction points left before the turn.
  const bool mirrored = a * d - b * c < 0;
  const double turn = mirrored ? std::atan2(-b, -a) : std::atan2(b, a);  // clockwise
  const double quarters = std::round(turn / kQuarter);
  const double tolerance = kToleranceDegrees / 90.0 * kQuarter;
  if (std::abs(turn - quarters * kQuarter) > tolerance) return {};
  // The downward direction must go with it, to (-sin, cos) of the turn; otherwise
  // the matrix skews the picture.
  const double along = (-c * std::sin(quarters * kQuarter) + d * std::cos(quarters * kQuarter)) / down;
  if (along < std::cos(tolerance)) return {};
  return Orientation{(static_cast<int>(quarters) % 4 + 4) % 4, mirrored};
}

}  // namespace reel

// The display matrix is the file's to write: whatever it holds, reading it gives an
// upright picture or a quarter-turn one, never an undefined one. (What each proper
// matrix shows is checked against ffmpeg's own picture in picture_test.cpp.)
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/display.h>
}

#include "video/orientation.h"

namespace reel {
namespace {

struct MatrixCase {
  const char* what;
  std::vector<std::int32_t> numbers;  // fewer than nine: too short a side data
  Orientation expected;
};

void PrintTo(const MatrixCase& matrix, std::ostream* out) { *out << matrix.what; }

std::vector<std::int32_t> Turned(double clockwise, double scale = 1.0) {
  std::vector<std::int32_t> matrix(9);
  av_display_rotation_set(matrix.data(), clockwise);
  for (int i : {0, 1, 3, 4}) matrix[i] = static_cast<std::int32_t>(matrix[i] * scale);
  return matrix;
}

class DisplayMatrix : public testing::TestWithParam<MatrixCase> {};

TEST_P(DisplayMatrix, ReadsAsAQuarterTurnOrUpright) {
  const std::vector<std::int32_t>& numbers = GetParam().numbers;
  // Side data has no alignment to speak of: the bytes are read from an odd address.
  std::vector<std::uint8_t> bytes(numbers.size() * sizeof(std::int32_t) + 1);
  if (!numbers.empty()) std::memcpy(bytes.data() + 1, numbers.data(), numbers.size() * sizeof(std::int32_t));
  EXPECT_EQ(OrientationFromDisplayMatrix(bytes.data() + 1, bytes.size() - 1), GetParam().expected);
}

constexpr std::int32_t kOne = 1 << 16;
constexpr std::int32_t kW = 1 << 30;

INSTANTIATE_TEST_SUITE_P(Matrices, DisplayMatrix, testing::Values(
    MatrixCase{"none", {}, {}},
    MatrixCase{"eight numbers", {0, kOne, 0, -kOne, 0, 0, 0, 0}, {}},
    MatrixCase{"all zero", std::vector<std::int32_t>(9, 0), {}},
    MatrixCase{"all the most negative number", std::vector<std::int32_t>(9, INT_MIN), {}},
    MatrixCase{"all the largest number", std::vector<std::int32_t>(9, INT_MAX), {}},
    MatrixCase{"a right column only", {0, kOne, 0, 0, 0, 0, 0, 0, kW}, {}},
    MatrixCase{"an eighth of a turn", Turned(45), {}},
    MatrixCase{"a skew", {kOne, 0, 0, kOne, kOne, 0, 0, 0, kW}, {}},
    MatrixCase{"a quarter turn at twice the size", Turned(90, 2.0), {1, false}},
    MatrixCase{"a quarter turn at a 65536th of the size", Turned(90, 1.0 / kOne), {1, false}},
    MatrixCase{"a quarter turn less half a degree", Turned(89.5), {1, false}}),
    [](const testing::TestParamInfo<MatrixCase>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace reel

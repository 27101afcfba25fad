// What an SDL window shows on an X display (run under Xvfb with a window manager),
// read back from the X server by ffmpeg's x11grab, against ffmpeg's own RGB picture
// of the same file: colours decoded with each file's matrix and range, pictures
// turned and mirrored as each file's display matrix says, in the window and in full
// screen. Every clip shows one still picture, so whichever frame is up is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "clips.h"
#include "command_output.h"
#include "reel.h"

namespace engine_test {
namespace {

// Levels per channel. The two conversions round differently and the encoder blurs
// the bars' edges, which the samples keep clear of; a wrong matrix or range puts a
// bar 13 to 20 levels off.
constexpr int kTolerance = 5;
// Levels per channel for every pixel of a one-pixel grating scaled to the screen. A
// renderer places its samples in fixed point, SDL's software one drifting by about a
// twentieth of a pixel across the screen, where the grating's ramps climb some 60
// levels a pixel; a scale without filtering, or one that skips source pixels, is 50
// to 200 levels off.
constexpr int kScaledTolerance = 12;

struct Rgb {
  int r, g, b;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// A binary PPM with 8-bit samples, as ffmpeg's ppm encoder writes it.
std::optional<Image> ReadPpm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  Image image;
  int depth = 0;
  if (!(in >> magic >> image.width >> image.height >> depth) || magic != "P6" || depth != 255) return std::nullopt;
  in.get();
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  if (!in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size())))
    return std::nullopt;
  return image;
}

constexpr const char* kPpmOut = " -frames:v 1 -pix_fmt rgb24 -f image2pipe -vcodec ppm - 2>/dev/null";

// ffmpeg's first frame of the clip in RGB, turned as ffmpeg turns it by itself, then
// through the filters when there are any.
std::optional<Image> FfmpegPicture(const std::string& clip, const std::string& filters) {
  const std::string options = filters.empty() ? "" : " -vf '" + filters + "'";
  return ReadPpm(CommandOutput("ffmpeg -nostdin -v error -i '" + ClipPath(clip) + "'" + options + kPpmOut));
}

struct Size {
  int width;
  int height;
};

struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where xwininfo's window (-name MyVideo, -root) is on the screen.
std::optional<Placement> WindowPlacement(const std::string& which) {
  const std::string text = CommandOutput("xwininfo " + which + " 2>/dev/null");
  std::smatch x, y, width, height;
  if (!std::regex_search(text, x, std::regex("Absolute upper-left X: +(-?[0-9]+)")) ||
      !std::regex_search(text, y, std::regex("Absolute upper-left Y: +(-?[0-9]+)")) ||
      !std::regex_search(text, width, std::regex("Width: ([0-9]+)")) ||
      !std::regex_search(text, height, std::regex("Height: ([0-9]+)")))
    return std::nullopt;
  return Placement{std::stoi(x[1]), std::stoi(y[1]), std::stoi(width[1]), std::stoi(height[1])};
}

// What the X server holds in the window's place on the screen.
std::optional<Image> ScreenPicture(const Placement& where) {
  const char* display = std::getenv("DISPLAY");
  return ReadPpm(CommandOutput("ffmpeg -nostdin -v error -f x11grab -draw_mouse 0 -video_size " + std::to_string(where.width) +
                        "x" + std::to_string(where.height) + " -grab_x " + std::to_string(where.x) + " -grab_y " +
                        std::to_string(where.y) + " -i '" + (display != nullptr ? display : "") + "'" + kPpmOut));
}

// The centres of an 8 by 4 grid: the middle of every bar, and well inside every
// quarter of a picture however it is turned.
std::vector<std::pair<int, int>> SamplePoints(int width, int height) {
  std::vector<std::pair<int, int>> points;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 8; ++column)
      points.emplace_back((2 * column + 1) * width / 16, (2 * row + 1) * height / 8);
  return points;
}

bool AllBlack(const Image& image) {
  for (const auto& [x, y] : SamplePoints(image.width, image.height)) {
    const Rgb c = image.At(x, y);
    if (c.r + c.g + c.b > 0) return false;
  }
  return true;
}

// Every pixel, for pictures whose every pixel is known (fine patterns, lossless).
std::vector<std::pair<int, int>> EveryPoint(int width, int height) {
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) points.emplace_back(x, y);
  return points;
}

// Where the two pictures differ by more than the tolerance, one line per point (the
// first few of them).
std::string Differences(const Image& shown, const Image& expected, bool every_pixel, int tolerance) {
  constexpr int kListed = 8;
  std::string lines;
  int count = 0;
  const auto points = every_pixel ? EveryPoint(expected.width, expected.height)
                                  : SamplePoints(expected.width, expected.height);
  for (const auto& [x, y] : points) {
    const Rgb s = shown.At(x, y);
    const Rgb e = expected.At(x, y);
    if (std::abs(s.r - e.r) <= tolerance && std::abs(s.g - e.g) <= tolerance && std::abs(s.b - e.b) <= tolerance)
      continue;
    if (++count > kListed) continue;
    lines += "at " + std::to_string(x) + "," + std::to_string(y) + " shown " + std::to_string(s.r) + "," +
             std::to_string(s.g) + "," + std::to_string(s.b) + ", ffmpeg " + std::to_string(e.r) + "," +
             std::to_string(e.g) + "," + std::to_string(e.b) + "\n";
  }
  if (count > kListed) lines += "and " + std::to_string(count - kListed) + " more points\n";
  return lines;
}

struct PictureCase {
  const char* clip;
  // What ffprobe must say of the file, so that a fixture that lost its tags fails
  // rather than passing by agreeing with itself; null: anything.
  const char* pix_fmt;
  const char* color_space;
  const char* color_range;
  // Filters for ffmpeg's decode that say how to read the picture, where ffmpeg's
  // own guess is not the one players make.
  const char* oracle_filters;
  // Whether every pixel is compared (a pattern of single pixels, coded losslessly),
  // not the middles of bars only.
  bool every_pixel = false;
  // Where ffprobe must place the chroma samples; null: anywhere.
  const char* chroma_location = nullptr;
};

void PrintTo(const PictureCase& row, std::ostream* out) { *out << row.clip; }

std::string CaseName(const testing::TestParamInfo<PictureCase>& info) {
  std::string name = info.param.clip;
  name = name.substr(0, name.find('.'));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class Picture : public testing::TestWithParam<PictureCase> {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    const PictureCase& row = GetParam();
    const ProbedFacts facts = ReadFacts(row.clip);
    if (row.pix_fmt != nullptr) {
      ASSERT_EQ(facts.pix_fmt, row.pix_fmt);
    }
    if (row.color_space != nullptr) {
      ASSERT_EQ(facts.color_space, row.color_space);
    }
    if (row.color_range != nullptr) {
      ASSERT_EQ(facts.color_range, row.color_range);
    }
    if (row.chroma_location != nullptr) {
      ASSERT_EQ(facts.chroma_location, row.chroma_location);
    }
    std::optional<Image> expected = FfmpegPicture(row.clip, row.oracle_filters);
    ASSERT_TRUE(expected) << "ffmpeg gave no picture of " << row.clip;
    expected_ = std::move(*expected);

    const char* argv[] = {"", "--video=sdl", "--audio=null", nullptr};
    reel_ = libreel_new(3, argv, &exc_);
    const int id = libreel_playlist_add(reel_, ClipPath(row.clip).c_str(), "MyVideo", &exc_);
    libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
    input_ = libreel_playlist_get_input(reel_, &exc_);
    ASSERT_EQ(exc_.code, 0) << exc_.message;
  }

  void TearDown() override {
    libreel_destroy(reel_);
    libreel_exception_clear(&exc_);
  }

  // Play returns before the window is open and has its first frame (and the window
  // manager has placed it); the engine says when it has.
  void AwaitFirstPicture() {
    ReelEvent event{};
    while (!first_picture_ && libreel_event_wait(reel_, 20000, &event, &exc_) == 1)
      first_picture_ = event.type == REEL_EVENT_PLAYING;
    EXPECT_TRUE(first_picture_) << "the first picture was never shown";
  }

  // The window, once it has the picture's size (a picture larger than the screen
  // scaled down to fit it, keeping its shape); the test fails when it does not.
  std::optional<Placement> Window() {
    AwaitFirstPicture();
    EXPECT_EQ(libreel_video_get_width(input_, &exc_), expected_.width);
    EXPECT_EQ(libreel_video_get_height(input_, &exc_), expected_.height);
    const std::optional<Placement> screen = WindowPlacement("-root");
    if (!screen) return std::nullopt;
    const double fit = std::min({1.0, static_cast<double>(screen->width) / expected_.width,
                                 static_cast<double>(screen->height) / expected_.height});
    const int width = static_cast<int>(expected_.width * fit);
    const int height = static_cast<int>(expected_.height * fit);
    std::optional<Placement> where;
    const bool sized = WaitFor([&] {
      where = WindowPlacement(kWindow);
      return where && where->width == width && where->height == height;
    });
    EXPECT_TRUE(sized) << "no " << width << "x" << height << " window titled MyVideo";
    return sized ? where : std::nullopt;
  }

  // Waits for the first picture at that place (the window is black until its first
  // frame is drawn), pauses, and compares what the screen holds there with ffmpeg's
  // picture.
  void ExpectShown(const Placement& where, const Image& expected, int tolerance = kTolerance) {
    AwaitFirstPicture();
    std::optional<Image> shown;
    ASSERT_TRUE(WaitFor([&] {
      shown = ScreenPicture(where);
      return shown && !AllBlack(*shown);
    }, std::chrono::seconds(20))) << "the window showed no picture";
    libreel_playlist_pause(reel_, &exc_);
    shown = ScreenPicture(where);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, expected.width);
    ASSERT_EQ(shown->height, expected.height);
    const std::string differences = Differences(*shown, expected, GetParam().every_pixel, tolerance);
    EXPECT_TRUE(differences.empty()) << differences;
    EXPECT_EQ(exc_.code, 0) << exc_.message;
  }

  static constexpr const char* kWindow = "-name MyVideo";
  bool first_picture_ = false;
  Image expected_;
  ReelException exc_{};
  ReelInstance* reel_ = nullptr;
  ReelInput* input_ = nullptr;
};

// Eight colour bars encoded from the same RGB values with each matrix, range, bit
// depth and chroma layout; ffmpeg reads each file's tags as the engine must.
class PictureColours : public Picture {};

TEST_P(PictureColours, AsFfmpegConvertsThem) {
  const std::optional<Placement> window = Window();
  ASSERT_TRUE(window);
  ExpectShown(*window, expected_);
}

// An untagged picture is BT.601 to ffmpeg whatever its size; players take HD as
// BT.709, so ffmpeg is told so for the HD bars.
INSTANTIATE_TEST_SUITE_P(Clips, PictureColours, testing::Values(
    PictureCase{"bars-601-tv.mp4", "yuv420p", "smpte170m", "tv", ""},
    PictureCase{"bars-709-tv.mp4", "yuv420p", "bt709", "tv", ""},
    PictureCase{"bars-601-pc.mp4", "yuvj420p", "smpte170m", "pc", ""},
    PictureCase{"bars-709-pc.mp4", "yuvj420p", "bt709", "pc", ""},
    PictureCase{"bars-709-tv-10bit.mp4", "yuv420p10le", "bt709", "tv", ""},
    PictureCase{"bars-601-pc-10bit.mp4", "yuv420p10le", "smpte170m", "pc", ""},
    PictureCase{"bars-2020-tv-10bit.mp4", "yuv420p10le", "bt2020nc", "tv", ""},
    PictureCase{"bars-709-tv-422.mp4", "yuv422p", "bt709", "tv", ""},
    PictureCase{"bars-709-tv-444.mp4", "yuv444p", "bt709", "tv", ""},
    PictureCase{"bars-untagged-sd.mp4", "yuv420p", "unknown", "unknown", ""},
    PictureCase{"bars-untagged-hd.mp4", "yuv420p", "unknown", "unknown", "scale=in_color_matrix=bt709"},
    // Decoders tag 4:4:4 pictures with 4:2:0's chroma location, which must not move
    // the chroma of a one-pixel colour checker off its pixels.
    PictureCase{"checker-444.mp4", "yuv444p", "bt709", "tv", "", true, "left"},
    // Bars from opaque to transparent, as ffmpeg composes them on black.
    PictureCase{"alpha.mov", "argb", nullptr, nullptr, "color=black:s=512x128[bg];[bg][in]overlay=shortest=1:format=rgb"}),
    CaseName);

// Four coloured quarters, wider than high, with every display matrix that turns or
// mirrors them; ffmpeg turns its own decode by the matrix (its autorotate).
class PictureTurns : public Picture {};

TEST_P(PictureTurns, AsFfmpegTurnsThem) {
  const bool sideways = std::abs(ReadFacts(GetParam().clip).rotation) == 90;
  EXPECT_EQ(expected_.width < expected_.height, sideways) << "ffprobe's rotation and ffmpeg's picture disagree";
  if (std::string(GetParam().clip) != "quarters.mp4") {
    const std::optional<Image> upright = FfmpegPicture("quarters.mp4", "");
    ASSERT_TRUE(upright);
    EXPECT_FALSE(upright->width == expected_.width && upright->rgb == expected_.rgb)
        << "the clip's display matrix changes nothing";
  }
  const std::optional<Placement> window = Window();
  ASSERT_TRUE(window);
  ExpectShown(*window, expected_);
}

INSTANTIATE_TEST_SUITE_P(Clips, PictureTurns, testing::Values(
    PictureCase{"quarters.mp4", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"turned-90.mp4", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"turned-180.mp4", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"turned-270.mp4", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"mirrored.mp4", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"mirrored-vertically.mp4", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"turned-90-mirrored.mp4", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"turned-270-mirrored.mp4", "yuv420p", nullptr, nullptr, ""}),
    CaseName);

// What ffprobe says of the last picture of a clip: its size and sample aspect ratio.
struct FrameShape {
  int width = 0;
  int height = 0;
  int aspect_num = 1;
  int aspect_den = 1;
  int display_width() const { return static_cast<int>(static_cast<long long>(width) * aspect_num / aspect_den); }
};

std::optional<FrameShape> LastFrameShape(const std::string& clip) {
  const std::string text = CommandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                  "frame=width,height,sample_aspect_ratio -of csv=p=0 '" + ClipPath(clip) +
                                  "' | tail -n 1");
  std::smatch fields;
  if (!std::regex_search(text, fields, std::regex("([0-9]+),([0-9]+),([0-9]+):([0-9]+)"))) return std::nullopt;
  FrameShape shape{std::stoi(fields[1]), std::stoi(fields[2]), std::stoi(fields[3]), std::stoi(fields[4])};
  if (shape.aspect_num < 1 || shape.aspect_den < 1) shape.aspect_num = shape.aspect_den = 1;
  return shape;
}

// MPEG-TS parts joined end to end whose pictures change shape in mid-stream, 16:9
// to 4:3 by the sample aspect ratio and 640x360 to 480x360: the window keeps the
// size it opened with and shows the later pictures at their own shape, pillarboxed,
// as ffmpeg scales and pads the second part's picture; the size getters follow
// ffprobe's last frame.
class PictureShapeSwitch : public Picture {};

TEST_P(PictureShapeSwitch, ShowsEachPictureAtItsOwnShape) {
  const std::optional<Placement> window = Window();
  ASSERT_TRUE(window);
  const std::string clip = GetParam().clip;
  const std::optional<FrameShape> last = LastFrameShape(clip);
  ASSERT_TRUE(last) << "ffprobe gave no frame of " << clip;
  ASSERT_NE(last->display_width(), expected_.width) << "the clip's pictures keep their shape";
  const double scale = std::min(static_cast<double>(window->width) / last->display_width(),
                                static_cast<double>(window->height) / last->height);
  const int box_width = static_cast<int>(last->display_width() * scale);
  const int box_height = static_cast<int>(last->height * scale);
  const std::string second_part = clip.substr(0, clip.rfind('.')) + "-second.ts";
  const std::optional<Image> later = FfmpegPicture(
      second_part, "scale=" + std::to_string(box_width) + ":" + std::to_string(box_height) +
                       ":flags=bilinear,setsar=1,pad=" + std::to_string(window->width) + ":" +
                       std::to_string(window->height) + ":(ow-iw)/2:(oh-ih)/2");
  ASSERT_TRUE(later) << "ffmpeg gave no picture of " << second_part;
  ASSERT_TRUE(WaitFor([&] {
    return libreel_video_get_width(input_, &exc_) == last->display_width() &&
           libreel_video_get_height(input_, &exc_) == last->height;
  }, std::chrono::seconds(20))) << "the size getters never reported " << last->display_width() << "x" << last->height;
  // The picture drawn, then read back from the X server: the two may be a moment apart.
  WaitFor([&] {
    const std::optional<Image> shown = ScreenPicture(*window);
    return shown && Differences(*shown, *later, false, kTolerance).empty();
  });
  ExpectShown(*window, *later);
}

INSTANTIATE_TEST_SUITE_P(Clips, PictureShapeSwitch, testing::Values(
    PictureCase{"aspect-switch.ts", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"size-switch.ts", "yuv420p", nullptr, nullptr, ""}),
    CaseName);

// The viewer resizes the paused window, smaller than the picture and then larger:
// the picture is drawn again from the one shown, letterboxed to its shape, as ffmpeg
// scales and pads it.
class PictureResized : public Picture {};

TEST_P(PictureResized, AsFfmpegScalesAndPadsIt) {
  std::optional<Placement> window = Window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(WaitFor([&] {
    const std::optional<Image> shown = ScreenPicture(*window);
    return shown && !AllBlack(*shown);
  }, std::chrono::seconds(20))) << "the window showed no picture";
  libreel_playlist_pause(reel_, &exc_);
  for (const Size size : {Size{300, 200}, Size{1000, 700}}) {
    const std::string resize = "xdotool search --name '^MyVideo$' windowsize --sync " + std::to_string(size.width) +
                               " " + std::to_string(size.height) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(resize.c_str()), 0) << "xdotool could not resize the window";
    ASSERT_TRUE(WaitFor([&] {
      window = WindowPlacement(kWindow);
      return window && window->width == size.width && window->height == size.height;
    })) << "the window manager left the window at another size than " << size.width << "x" << size.height;
    const double scale = std::min(static_cast<double>(size.width) / expected_.width,
                                  static_cast<double>(size.height) / expected_.height);
    const std::string box = std::to_string(static_cast<int>(expected_.width * scale)) + ":" +
                            std::to_string(static_cast<int>(expected_.height * scale));
    const std::optional<Image> scaled =
        FfmpegPicture(GetParam().clip, "scale=" + box + ":flags=bilinear,pad=" + std::to_string(size.width) + ":" +
                                           std::to_string(size.height) + ":(ow-iw)/2:(oh-ih)/2");
    ASSERT_TRUE(scaled);
    // Drawn once the window manager's resize reaches SDL, then read back from the X server.
    WaitFor([&] {
      const std::optional<Image> shown = ScreenPicture(*window);
      return shown && Differences(*shown, *scaled, true, kScaledTolerance).empty();
    });
    ExpectShown(*window, *scaled, kScaledTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, PictureResized, testing::Values(
    PictureCase{"grating-small.mp4", "yuv420p", nullptr, nullptr, "", true}),
    CaseName);

// Full screen shows the same picture, scaled to fit the screen and centred, as
// ffmpeg's bilinear scale does: one clip that SDL converts, one that swscale
// converts, one turned and mirrored, and a one-pixel grating made larger and one
// made smaller (a picture larger than the screen), which a scale without filtering
// shows in stripes of two grey levels.
class PictureFullScreen : public Picture {};

TEST_P(PictureFullScreen, AsFfmpegScalesThem) {
  ASSERT_TRUE(Window());
  const std::optional<Placement> screen = WindowPlacement("-root");
  ASSERT_TRUE(screen);
  libreel_set_fullscreen(input_, &exc_);
  ASSERT_EQ(libreel_get_fullscreen(input_, &exc_), 1) << "no full screen: is there a window manager?";
  const double scale = std::min(static_cast<double>(screen->width) / expected_.width,
                                static_cast<double>(screen->height) / expected_.height);
  Placement box;
  box.width = static_cast<int>(expected_.width * scale);
  box.height = static_cast<int>(expected_.height * scale);
  box.x = (screen->width - box.width) / 2;
  box.y = (screen->height - box.height) / 2;
  std::string filters = GetParam().oracle_filters;
  filters += (filters.empty() ? "" : ",") + std::string("scale=") + std::to_string(box.width) + ":" +
             std::to_string(box.height) + ":flags=bilinear";
  const std::optional<Image> scaled = FfmpegPicture(GetParam().clip, filters);
  ASSERT_TRUE(scaled);
  ExpectShown(box, *scaled, GetParam().every_pixel ? kScaledTolerance : kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Clips, PictureFullScreen, testing::Values(
    PictureCase{"bars-709-tv.mp4", "yuv420p", "bt709", "tv", ""},
    PictureCase{"bars-709-pc.mp4", "yuvj420p", "bt709", "pc", ""},
    PictureCase{"turned-90-mirrored.mp4", "yuv420p", nullptr, nullptr, ""},
    PictureCase{"grating-small.mp4", "yuv420p", nullptr, nullptr, "", true},
    PictureCase{"grating-large.mp4", "yuv420p", nullptr, nullptr, "", true}),
    CaseName);

}  // namespace
}  // namespace engine_test

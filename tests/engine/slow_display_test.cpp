// A live X server that is slow to answer (one far off behind ssh -X, or loaded): the
// test's X server behind a relay on the loopback that holds each connection's first
// reply, the connection setup, for longer than the engine's probe waits. The
// playback goes on without a picture output at first, as it says, and the window
// comes once the server has answered, for the rest of the playback.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clips.h"
#include "command_output.h"
#include "reel.h"

namespace engine_test {
namespace {

using std::chrono::milliseconds;

// Relays TCP connections on 127.0.0.1 to a local X server's socket, holding what the
// server says first on each for 'hold'. Every thread ends with the relay.
class SlowRelay {
 public:
  SlowRelay(std::string server_socket, milliseconds hold) : server_socket_(std::move(server_socket)), hold_(hold) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~SlowRelay() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard lock(mutex_);
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
    for (std::thread& pump : pumps_) pump.join();
    for (int fd : sockets_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  SlowRelay(const SlowRelay&) = delete;
  SlowRelay& operator=(const SlowRelay&) = delete;

  // X numbers its TCP displays from port 6000.
  std::optional<std::string> Display() const {
    if (port_ <= 6000) return std::nullopt;
    return "127.0.0.1:" + std::to_string(port_ - 6000);
  }

 private:
  static bool Readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeout_ms) > 0;
  }

  void Accept() {
    while (!stop_) {
      if (!Readable(listener_, 50)) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, server_socket_.c_str(), sizeof address.sun_path - 1);
      if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        if (server >= 0) close(server);
        continue;
      }
      std::lock_guard lock(mutex_);
      sockets_.insert(sockets_.end(), {client, server});
      pumps_.emplace_back([this, client, server] { Pump(client, server, false); });
      pumps_.emplace_back([this, client, server] { Pump(server, client, true); });
    }
  }

  void Pump(int from, int to, bool hold_first) {
    char buffer[65536];
    bool first = true;
    while (!stop_) {
      if (!Readable(from, 50)) continue;
      const ssize_t got = recv(from, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      if (first && hold_first) {
        for (auto until = std::chrono::steady_clock::now() + hold_; !stop_ && std::chrono::steady_clock::now() < until;)
          std::this_thread::sleep_for(milliseconds(10));
      }
      first = false;
      if (send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) break;
    }
    shutdown(to, SHUT_WR);
  }

  const std::string server_socket_;
  const milliseconds hold_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;  // guards sockets_ and pumps_
  std::vector<int> sockets_;
  std::vector<std::thread> pumps_;
};

// The local X server's socket, from DISPLAY=:N.
std::optional<std::string> LocalServerSocket() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] != ':') return std::nullopt;
  const std::string number = std::string(display + 1).substr(0, std::string(display + 1).find('.'));
  return "/tmp/.X11-unix/X" + number;
}

// Whether the window titled MyVideo on the display shows a picture: the clip's test
// pattern, where a window that has shown nothing yet is black. Asked of the X
// server directly, not through the relay.
bool WindowShowsAPicture(const std::string& display) {
  const std::string where = CommandOutput("DISPLAY=" + display + " xwininfo -name MyVideo 2>/dev/null");
  const auto field = [&](const char* name) -> std::optional<int> {
    const std::size_t at = where.find(name);
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(where.c_str() + at + std::strlen(name));
  };
  const std::optional<int> x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:"),
                           width = field("Width:"), height = field("Height:");
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return false;
  // Gray, one byte a pixel: any bright pixel is a picture.
  const std::string pixels =
      CommandOutput("ffmpeg -nostdin -v error -f x11grab -draw_mouse 0 -video_size " + std::to_string(*width) + "x" +
             std::to_string(*height) + " -i " + display + "+" + std::to_string(*x) + "," + std::to_string(*y) +
             " -frames:v 1 -pix_fmt gray -f rawvideo - 2>/dev/null");
  for (const char pixel : pixels)
    if (static_cast<unsigned char>(pixel) > 64) return true;
  return false;
}

struct SeenEvent {
  int type;
  int code;
  std::string message;
};

TEST(SlowDisplay, PlaysOnWithoutTheWindowAndShowsItOnceTheServerAnswers) {
  const std::optional<std::string> server = LocalServerSocket();
  if (!server) GTEST_SKIP() << "needs a local X display";
  const std::string local_display = std::getenv("DISPLAY");
  // Longer than the probe's 1000 ms for each connection: the probe's and SDL's own.
  const SlowRelay relay(*server, milliseconds(1500));
  const std::optional<std::string> slow_display = relay.Display();
  ASSERT_TRUE(slow_display) << "the relay listens on no port above 6000";
  setenv("DISPLAY", slow_display->c_str(), 1);  // before the engine has a thread
  const char* argv[] = {"", "--video=auto", "--audio=null", nullptr};
  ReelException exc{};
  ReelInstance* reel = libreel_new(3, argv, &exc);
  ASSERT_NE(reel, nullptr);
  const int id = libreel_playlist_add(reel, ClipPath("sample.avi").c_str(), "MyVideo", &exc);
  libreel_playlist_play(reel, id, 0, nullptr, &exc);
  EXPECT_EQ(exc.code, 0) << (exc.message ? exc.message : "");
  std::vector<SeenEvent> seen;
  ReelEvent event{};
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < until && (seen.empty() || seen.back().type != REEL_EVENT_PLAYING);)
    if (libreel_event_wait(reel, 100, &event, &exc) == 1)
      seen.push_back({event.type, event.code, event.message ? event.message : ""});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, REEL_EVENT_VIDEO_SIZE);
  EXPECT_EQ(seen[1].type, REEL_EVENT_ERROR);
  EXPECT_EQ(seen[1].code, REEL_ERROR_OUTPUT);
  EXPECT_NE(seen[1].message.find("did not answer within 1000 ms"), std::string::npos) << seen[1].message;
  EXPECT_EQ(seen[2].type, REEL_EVENT_PLAYING);
  const auto window = [&] { return !CommandOutput("DISPLAY=" + local_display + " xwininfo -name MyVideo 2>/dev/null").empty(); };
  EXPECT_TRUE(WaitFor([&] { return WindowShowsAPicture(local_display); }, std::chrono::seconds(20)))
      << "the window never came, or never showed a picture";
  ReelInput* input = libreel_playlist_get_input(reel, &exc);
  const std::int64_t time = libreel_input_get_time(input, &exc);
  EXPECT_TRUE(WaitFor([&] { return libreel_input_get_time(input, &exc) > time; })) << "playback did not go on";
  EXPECT_EQ(libreel_playlist_isplaying(reel, &exc), 1);
  libreel_playlist_stop(reel, &exc);
  EXPECT_TRUE(WaitFor([&] { return !window(); })) << "the window outlived the playback";
  // Nothing more was wrong than the server's slowness.
  while (libreel_event_wait(reel, 0, &event, &exc) == 1) EXPECT_NE(event.type, REEL_EVENT_ERROR) << event.message;
  libreel_destroy(reel);
  libreel_exception_clear(&exc);
  setenv("DISPLAY", local_display.c_str(), 1);
}

}  // namespace
}  // namespace engine_test

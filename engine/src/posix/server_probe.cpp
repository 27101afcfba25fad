// The X server's and the PulseAudio server's first exchange, asked with a bound:
// X answers a connection setup request, PulseAudio an AUTH command (either with a
// refusal, which is an answer too). Only a server that stays silent counts.
#include "output/server_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace reel {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Endpoint {
  std::string unix_path;  // empty for TCP
  bool abstract = false;  // Linux's abstract socket namespace
  std::string host;
  std::string port;
  std::string Describe() const { return unix_path.empty() ? host + ":" + port : unix_path; }
  static Endpoint Local(std::string path, bool abstract = false) { return {std::move(path), abstract, {}, {}}; }
};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int MillisecondsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
}

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// How often a waiting probe asks whether it is still wanted.
constexpr int kGivenUpPollMs = 20;

enum class Outcome { kAnswered, kSilent, kUnreachable, kGivenUp };

// How long a probe waits: until the deadline, and past it, for a server that may
// answer late, on until given up (after telling the caller once).
struct Patience {
  SteadyClock::time_point deadline;
  std::function<void()> past_deadline;  // empty: silent at the deadline
  GivenUp given_up;
};

// Waits for the socket to become ready for 'events': kAnswered, or kSilent when the
// deadline passed, or kGivenUp.
Outcome Ready(int fd, short events, Patience& patience) {
  pollfd entry{fd, events, 0};
  for (;;) {
    if (patience.given_up()) return Outcome::kGivenUp;
    const int left = MillisecondsLeft(patience.deadline);
    const int ready = poll(&entry, 1, std::min(left, kGivenUpPollMs));
    if (ready > 0) return Outcome::kAnswered;
    if (ready == 0 && left <= kGivenUpPollMs) {
      if (!patience.past_deadline) return Outcome::kSilent;
      std::exchange(patience.past_deadline, nullptr)();
      patience.deadline = SteadyClock::time_point::max();
    }
    if (ready < 0 && errno != EINTR) return Outcome::kAnswered;  // an error is for SDL to meet
  }
}

// Connects without blocking, says 'question' and waits for any answer (or the end).
Outcome Ask(int fd, const sockaddr* address, socklen_t length, const std::vector<unsigned char>& question,
            Patience& patience) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (connect(fd, address, length) != 0) {
    if (errno != EINPROGRESS) return Outcome::kUnreachable;
    const Outcome connected = Ready(fd, POLLOUT, patience);
    if (connected != Outcome::kAnswered) return connected;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Outcome::kUnreachable;
  }
  if (send(fd, question.data(), question.size(), MSG_NOSIGNAL) < 0) return Outcome::kUnreachable;
  const Outcome answer = Ready(fd, POLLIN, patience);
  // An answer that comes once the output is no longer wanted leads to nothing either.
  return patience.given_up() ? Outcome::kGivenUp : answer;
}

Outcome AskEndpoint(const Endpoint& endpoint, const std::vector<unsigned char>& question, Patience& patience) {
  if (!endpoint.unix_path.empty()) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = endpoint.abstract ? 1 : 0;
    if (endpoint.unix_path.size() + offset >= sizeof address.sun_path) return Outcome::kUnreachable;
    std::memcpy(address.sun_path + offset, endpoint.unix_path.data(), endpoint.unix_path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + endpoint.unix_path.size() + (offset ? 0 : 1));
    Socket socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket_fd.fd() < 0) return Outcome::kUnreachable;
    return Ask(socket_fd.fd(), reinterpret_cast<const sockaddr*>(&address), length, question, patience);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found) != 0 || found == nullptr)
    return Outcome::kUnreachable;
  Outcome outcome = Outcome::kUnreachable;
  for (addrinfo* entry = found; entry != nullptr && outcome == Outcome::kUnreachable; entry = entry->ai_next) {
    Socket socket_fd(socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol));
    if (socket_fd.fd() >= 0)
      outcome = Ask(socket_fd.fd(), entry->ai_addr, entry->ai_addrlen, question, patience);
  }
  freeaddrinfo(found);
  return outcome;
}

// DISPLAY is [host]:display[.screen]; no host (or "unix") is the local socket.
std::vector<Endpoint> DisplayEndpoints(const std::string& display) {
  if (!display.empty() && display[0] == '/') return {Endpoint::Local(display)};
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return {};
  std::string host = display.substr(0, colon);
  if (const std::size_t slash = host.find('/'); slash != std::string::npos) host = host.substr(slash + 1);
  const std::string rest = display.substr(colon + 1);
  const std::string number = rest.substr(0, rest.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5) return {};
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    // Xlib tries the abstract socket first, then the file.
    return {Endpoint::Local(path, true), Endpoint::Local(path)};
  }
  return {Endpoint{"", false, host, std::to_string(6000 + std::stoi(number))}};
}

// PULSE_SERVER lists servers by spaces; each may carry a {machine} prefix and is
// unix:PATH, tcp:HOST[:PORT], a PATH, or HOST[:PORT].
std::optional<Endpoint> SoundEndpoint() {
  std::string server = Environment("PULSE_SERVER");
  if (server.empty()) {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return std::nullopt;
    const std::string path = runtime + "/pulse/native";
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return std::nullopt;
    return Endpoint::Local(path);
  }
  server = server.substr(server.find_first_not_of(' ') == std::string::npos ? 0 : server.find_first_not_of(' '));
  server = server.substr(0, server.find(' '));
  if (!server.empty() && server[0] == '{') {
    const std::size_t close = server.find('}');
    server = close == std::string::npos ? "" : server.substr(close + 1);
  }
  if (server.rfind("unix:", 0) == 0) return Endpoint::Local(server.substr(5));
  if (!server.empty() && server[0] == '/') return Endpoint::Local(server);
  for (const char* prefix : {"tcp:", "tcp4:", "tcp6:"})
    if (server.rfind(prefix, 0) == 0) server = server.substr(std::strlen(prefix));
  if (server.empty()) return std::nullopt;
  Endpoint endpoint{"", false, server, "4713"};
  // [v6]:port, host:port
  if (server[0] == '[') {
    const std::size_t close = server.find(']');
    if (close == std::string::npos) return std::nullopt;
    endpoint.host = server.substr(1, close - 1);
    if (close + 1 < server.size() && server[close + 1] == ':') endpoint.port = server.substr(close + 2);
  } else if (const std::size_t colon = server.find(':'); colon != std::string::npos) {
    endpoint.host = server.substr(0, colon);
    endpoint.port = server.substr(colon + 1);
  }
  return endpoint;
}

// An X connection setup request: little-endian, protocol 11.0, no authorisation.
// (Made where it is used: a probe left behind may outlive the process's statics.)
std::vector<unsigned char> X11Setup() { return {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

void PutU32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// PulseAudio's native protocol: a 20-byte frame descriptor (length, channel -1 for
// commands, offset, flags), then a tag struct: AUTH (8), tag 0, protocol version
// 8, and a 256-byte cookie (zeros: the server refuses or accepts it, either way it answers).
std::vector<unsigned char> PulseAuth() {
  std::vector<unsigned char> payload;
  const auto put_tagged = [&](std::uint32_t value) {
    payload.push_back('L');
    PutU32(payload, value);
  };
  put_tagged(8);
  put_tagged(0);
  put_tagged(8);
  payload.push_back('x');
  PutU32(payload, 256);
  payload.insert(payload.end(), 256, 0);
  std::vector<unsigned char> frame;
  PutU32(frame, static_cast<std::uint32_t>(payload.size()));
  PutU32(frame, 0xFFFFFFFFu);
  PutU32(frame, 0);
  PutU32(frame, 0);
  PutU32(frame, 0);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

bool DriverIsOneOf(const char* variable, std::initializer_list<std::string_view> drivers) {
  const std::string driver = Environment(variable);
  if (driver.empty()) return true;
  for (std::string_view known : drivers)
    if (driver == known) return true;
  return false;
}

}  // namespace

std::string GivenUpText() { return "no longer wanted"; }

std::string DisplayServerAnswer(std::chrono::milliseconds bound, const TellSilent& tell_silent,
                                const GivenUp& given_up) {
  if (!DriverIsOneOf("SDL_VIDEODRIVER", {"x11"})) return {};
  const std::string display = Environment("DISPLAY");
  if (display.empty()) return {};
  for (const Endpoint& endpoint : DisplayEndpoints(display)) {
    const std::string silence = "the display server of DISPLAY=" + display + " (" + endpoint.Describe() +
                                ") did not answer within " + std::to_string(bound.count()) + " ms";
    Patience patience{SteadyClock::now() + bound, nullptr, given_up};
    if (tell_silent) patience.past_deadline = [&] { tell_silent(silence); };
    const Outcome outcome = AskEndpoint(endpoint, X11Setup(), patience);
    if (outcome == Outcome::kAnswered) return {};
    if (outcome == Outcome::kGivenUp) return GivenUpText();
    if (outcome == Outcome::kSilent) return silence;
  }
  return {};
}

std::string SilentSoundServer(std::chrono::milliseconds bound, const TellSilent& tell_silent, const GivenUp& given_up) {
  if (!DriverIsOneOf("SDL_AUDIODRIVER", {"pulseaudio", "pulse"})) return {};
  const std::optional<Endpoint> endpoint = SoundEndpoint();
  if (!endpoint) return {};
  const std::string silence =
      "the sound server at " + endpoint->Describe() + " did not answer within " + std::to_string(bound.count()) + " ms";
  Patience patience{SteadyClock::now() + bound, nullptr, given_up};
  if (tell_silent) patience.past_deadline = [&] { tell_silent(silence); };
  const Outcome outcome = AskEndpoint(*endpoint, PulseAuth(), patience);
  if (outcome == Outcome::kGivenUp) return GivenUpText();
  if (outcome == Outcome::kSilent) return silence;
  return {};
}

}  // namespace reel

#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace engine_test {
namespace {

// Waits up to a short slice for the socket to be readable, so loops see stop in time.
bool Readable(int socket) {
  pollfd entry{socket, POLLIN, 0};
  return poll(&entry, 1, 50) > 0;
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first byte asked for by "Range: bytes=N-", 0 without one.
std::size_t RangeStart(const std::string& request) {
  const std::size_t at = request.find("Range: bytes=");
  if (at == std::string::npos) return 0;
  return std::stoull(request.substr(at + 13));
}

}  // namespace

LoopbackPeer::LoopbackPeer(Kind kind, const std::string& file, std::size_t stall_after)
    : kind_(kind), content_(kind == Kind::kSilent ? std::string() : ReadAll(file)), stall_after_(stall_after) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    throw std::runtime_error("cannot listen on the loopback");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

LoopbackPeer::~LoopbackPeer() {
  stop_ = true;
  acceptor_.join();
  std::lock_guard lock(mutex_);
  // Unblocks a server still sending to a client that stopped reading.
  for (int connection : connections_) shutdown(connection, SHUT_RDWR);
  for (std::thread& server : servers_) server.join();
  for (int connection : connections_) close(connection);
  close(listener_);
}

void LoopbackPeer::Accept() {
  while (!stop_) {
    if (!Readable(listener_)) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.push_back(connection);
    servers_.emplace_back([this, connection] { Serve(connection); });
    ++accepted_;
  }
}

void LoopbackPeer::Serve(int connection) {
  std::string request;
  char buffer[4096];
  // Reads whatever comes until the request's headers are in (never, for a silent peer).
  const auto read = [&] {
    while (!stop_ && (kind_ == Kind::kSilent || request.find("\r\n\r\n") == std::string::npos)) {
      if (!Readable(connection)) continue;
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      received_ += static_cast<std::size_t>(got);
      if (request.size() < 65536) request.append(buffer, static_cast<std::size_t>(got));
    }
    return !stop_;
  };
  if (!read()) return;

  const bool stalls = kind_ == Kind::kHttpStalling;
  std::ostringstream head;
  std::size_t start = 0;
  if (stalls) {
    // No length and no ranges: a stream whose end FFmpeg cannot know or seek to.
    head << "HTTP/1.1 200 OK\r\n";
  } else if (request.find("Range: bytes=") != std::string::npos) {
    start = std::min(RangeStart(request), content_.size());
    head << "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " << start << "-" << content_.size() - 1 << "/"
         << content_.size() << "\r\nAccept-Ranges: bytes\r\nContent-Length: " << content_.size() - start << "\r\n";
  } else {
    head << "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " << content_.size() << "\r\n";
  }
  head << "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  const std::string reply = head.str() + content_.substr(start, stalls ? stall_after_ : std::string::npos);
  std::size_t sent = 0;
  while (!stop_ && sent < reply.size()) {
    const ssize_t put = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) return;  // the client went away, as FFmpeg does when it seeks
    sent += static_cast<std::size_t>(put);
  }
  if (!stalls) {
    shutdown(connection, SHUT_WR);
    return;
  }
  stalled_ = true;
  // The rest never comes; the connection stays open until the client closes it.
  request.clear();
  read();
}

}  // namespace engine_test

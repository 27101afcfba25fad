// A TCP peer on 127.0.0.1 at a port the system picks, for the engine's network
// cases: one that accepts and never answers, an HTTP server of one file (with
// byte ranges, so FFmpeg can seek in it), or one that streams the file's first
// bytes as of unknown length and then sends nothing more. It runs on threads of its
// own and ends with the object.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine_test {

class LoopbackPeer {
 public:
  enum class Kind { kSilent, kHttpFile, kHttpStalling };
  // The HTTP kinds serve 'file' for any path; kSilent ignores it. kHttpStalling
  // stops after stall_after bytes of it (all of it, if it is shorter).
  explicit LoopbackPeer(Kind kind, const std::string& file = {}, std::size_t stall_after = 4096);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int port() const { return port_; }
  // Connections accepted, and bytes received on all of them so far.
  int accepted() const { return accepted_.load(); }
  std::size_t received() const { return received_.load(); }
  // kHttpStalling: everything it will send is on its way.
  bool stalled() const { return stalled_.load(); }

 private:
  void Accept();
  void Serve(int connection);

  const Kind kind_;
  const std::string content_;  // of the file served
  const std::size_t stall_after_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<std::size_t> received_{0};
  std::atomic<bool> stalled_{false};
  std::mutex mutex_;  // guards connections_ and servers_
  std::vector<int> connections_;
  std::vector<std::thread> servers_;
  std::thread acceptor_;
};

}  // namespace engine_test

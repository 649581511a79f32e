#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;

namespace platform {

// One running program per user session, and the way later starts reach it.
//
// The running instance holds an exclusive lock on <folder>/instance.lock for its whole life. The
// kernel drops the lock when the process ends, crash included, so files left behind by a crash
// never block the next start, and two starts at the same moment cannot both win. The instance
// listens on <folder>/instance.sock; a later start finds the lock taken, sends one line there and
// reads one line back.
class QtInstanceChannel {
 public:
  enum class Role { Instance, LaterStart, Unavailable };
  using Answer = std::function<std::string(const std::string& line)>;
  using Log = std::function<void(const std::string& line)>;
  // Longest request line accepted; a peer that sends more is cut off.
  static constexpr std::size_t kMaxLine = 256;
  // How long a connection may stay without a complete line.
  static constexpr int kIdleLimitMs = 5000;

  explicit QtInstanceChannel(std::string folder);
  ~QtInstanceChannel();
  QtInstanceChannel(const QtInstanceChannel&) = delete;
  QtInstanceChannel& operator=(const QtInstanceChannel&) = delete;

  // Makes the folder (0700; refused when it belongs to another user or is not a folder) and
  // tries the lock. Unavailable says why in problem().
  Role claim();
  const std::string& problem() const { return problem_; }
  const std::string& socketPath() const { return socketPath_; }

  // The instance: serves requests on the Qt event loop; each complete line gets the reply that
  // `answer` gives, then the connection is closed. Bad peers are cut off and reported to `log`.
  bool listen(Answer answer, Log log);

  // A later start: sends the line and returns the reply line. Retries the connection while the
  // instance is still starting (it locks before it listens), at most limitMs in all.
  std::optional<std::string> request(const std::string& line, int limitMs);

 private:
  void serve();

  std::string folder_;
  std::string socketPath_;
  std::string problem_;
  int lockFd_ = -1;
  std::unique_ptr<QLocalServer> server_;
  Answer answer_;
  Log log_;
};

}  // namespace platform

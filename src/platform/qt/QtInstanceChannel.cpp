/*
 * Lets one process act as the running instance and later starts talk to it. claim() creates a
 * private folder and takes an exclusive, non-blocking flock on its lock file; the holder becomes
 * the instance, and a busy lock means a later start. The instance calls listen() after claiming,
 * and serve() then answers one newline-ended line per local-socket connection through the answer
 * callback. A later start sends its line with request() and waits for one reply line, all within a
 * single deadline.
 */
#include "platform/qt/QtInstanceChannel.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::string systemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// The folder must be ours and closed to others: whoever can write there could pose as the
// running instance.
bool makePrivateFolder(const std::string& folder, std::string* problem) {
  // An existing folder is accepted here and checked below; lstat rather than stat makes a symlink
  // in its place fail the folder test.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *problem = systemError("cannot make " + folder, errno);
    return false;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    *problem = systemError("cannot read " + folder, errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *problem = folder + " is not a folder";
    return false;
  }
  if (info.st_uid != ::getuid()) {
    *problem = folder + " belongs to another user";
    return false;
  }
  // chmod only when group or other bits are set: mode 0755 gives 0755 & 077 = 055, so it is reset
  // to 0700.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    *problem = systemError("cannot close " + folder + " to other users", errno);
    return false;
  }
  return true;
}

}  // namespace

QtInstanceChannel::QtInstanceChannel(std::string folder)
    : folder_(std::move(folder)), socketPath_(folder_ + "/instance.sock") {}

QtInstanceChannel::~QtInstanceChannel() {
  if (server_) server_->close();  // removes the socket file
  if (lockFd_ >= 0) ::close(lockFd_);
}

QtInstanceChannel::Role QtInstanceChannel::claim() {
  // A repeated claim by the holder keeps its descriptor rather than locking a second time.
  if (lockFd_ >= 0) return Role::Instance;
  if (!makePrivateFolder(folder_, &problem_)) return Role::Unavailable;
  const std::string lockPath = folder_ + "/instance.lock";
  // Close-on-exec: programs we start (xdg-open, ...) must not inherit, and so keep, the lock.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    problem_ = systemError("cannot open " + lockPath, errno);
    return Role::Unavailable;
  }
  // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lockFd_ = fd;
    return Role::Instance;
  }
  const int error = errno;
  ::close(fd);
  // Only a busy lock means another instance runs; any other failure leaves the role unknown.
  if (error == EWOULDBLOCK) return Role::LaterStart;
  problem_ = systemError("cannot lock " + lockPath, error);
  return Role::Unavailable;
}

bool QtInstanceChannel::listen(Answer answer, Log log) {
  if (lockFd_ < 0) {
    problem_ = "listen without the instance lock";
    return false;
  }
  answer_ = std::move(answer);
  log_ = std::move(log);
  // We hold the lock, so a socket file here is a crashed instance's: remove it.
  QLocalServer::removeServer(QString::fromStdString(socketPath_));
  server_ = std::make_unique<QLocalServer>();
  server_->setMaxPendingConnections(8);
  if (!server_->listen(QString::fromStdString(socketPath_))) {
    problem_ = "cannot listen on " + socketPath_ + ": " + server_->errorString().toStdString();
    server_.reset();
    return false;
  }
  // server_ is also the context, so the handler goes away with the server.
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { serve(); });
  return true;
}

void QtInstanceChannel::serve() {
  // One newConnection signal may stand for several queued peers, so all are taken.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never finishes its line must not hold the connection.
    QTimer::singleShot(kIdleLimitMs, socket, [this, socket] {
      // The socket is the timer's context: a socket already deleted after its disconnect never
      // gets here.
      if (log_) log_("instance channel: a request did not arrive in time");
      socket->abort();
      socket->deleteLater();
    });
    struct Pending {
      QByteArray line;
      bool answered = false;
    };
    auto pending = std::make_shared<Pending>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, pending] {
      if (pending->answered) {
        socket->readAll();  // one request per connection
        return;
      }
      // Reads no more than fills the buffer to kMaxLine + 1 bytes, so the buffer stays bounded
      // whatever the peer sends.
      pending->line.append(socket->read(static_cast<qint64>(kMaxLine + 1) - pending->line.size()));
      const qsizetype end = pending->line.indexOf('\n');
      if (end < 0) {
        // Without a newline, only a full buffer of kMaxLine + 1 bytes counts as too long; a
        // shorter one waits for more data.
        if (static_cast<std::size_t>(pending->line.size()) > kMaxLine) {
          if (log_) log_("instance channel: a request longer than a line was cut off");
          socket->abort();
          socket->deleteLater();
        }
        return;
      }
      // Set before answering, so bytes arriving after the line are discarded by the branch above.
      pending->answered = true;
      // The newline is left out of what the callback sees, and one is added to its reply.
      const std::string reply = answer_(pending->line.left(end).toStdString()) + "\n";
      socket->write(reply.data(), static_cast<qint64>(reply.size()));
      socket->flush();  // a quit request ends the loop soon: the reply goes out now
      socket->disconnectFromServer();
    });
  }
}

std::optional<std::string> QtInstanceChannel::request(const std::string& line, int limitMs) {
  // A single deadline spans connecting, writing and reading, so the whole request takes at most
  // limitMs.
  const QDeadlineTimer deadline(limitMs);
  QLocalSocket socket;
  for (;;) {
    socket.connectToServer(QString::fromStdString(socketPath_));
    if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) break;
    socket.abort();
    if (deadline.hasExpired()) return std::nullopt;
    QThread::msleep(50);  // the instance has the lock but does not listen yet
  }
  const std::string message = line + "\n";
  socket.write(message.data(), static_cast<qint64>(message.size()));
  if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return std::nullopt;
  QByteArray reply;
  // Stops at the first newline, or once more than kMaxLine bytes arrived without one.
  while (!reply.contains('\n') && static_cast<std::size_t>(reply.size()) <= kMaxLine) {
    if (!socket.bytesAvailable() &&
        !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      return std::nullopt;
    }
    reply.append(socket.read(static_cast<qint64>(kMaxLine + 1) - reply.size()));
  }
  const qsizetype end = reply.indexOf('\n');
  // A reply that filled kMaxLine + 1 bytes without a newline counts as no answer.
  if (end < 0) return std::nullopt;
  return reply.left(end).toStdString();
}

}  // namespace platform

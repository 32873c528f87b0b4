#pragma once
// A process of another user on this machine: a forked child that drops to
// uid and gid 65534 ("nobody"), connects to 127.0.0.1:<port>, sends its
// bytes and reports back what the server answered. The tests run as root,
// which may take any uid.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace other_user {

inline constexpr uid_t kNobody = 65534;

class Client {
 public:
  // Connects as `uid` and sends `bytes`; the child then keeps its socket
  // open until release() (or the end of this object).
  Client(std::uint16_t port, std::string bytes, uid_t uid = kNobody) : bytes_(std::move(bytes)) {
    int report[2];
    int hold[2];
    if (::pipe(report) != 0 || ::pipe(hold) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(hold[1]);
      run_child(port, uid, report[1], hold[0]);
    }
    ::close(report[1]);
    ::close(hold[0]);
    report_ = report[0];
    hold_ = hold[1];
  }
  ~Client() {
    release();
    if (report_ >= 0) ::close(report_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // True once the child runs as the other user, is connected and has sent
  // everything (waiting up to 10 s).
  bool connected() {
    if (connected_) return *connected_;
    char mark = 0;
    pollfd watch{report_, POLLIN, 0};
    connected_ = report_ >= 0 && ::poll(&watch, 1, 10'000) == 1 && ::read(report_, &mark, 1) == 1 && mark == 'C';
    return *connected_;
  }

  // What the server sent before it closed the connection (waiting up to
  // 10 s for the close); none when the child failed or the server kept the
  // connection open.
  std::optional<std::string> answer() {
    if (!connected()) return std::nullopt;
    release();
    std::string text;
    char buffer[4096];
    while (true) {
      const ssize_t n = ::read(report_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    if (text.empty() || text.back() != 'E') return std::nullopt;  // the child's end mark
    text.pop_back();
    return text;
  }

  // Lets the child read the server's answer and end.
  void release() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
  }

 private:
  // After fork: only calls that are safe in the child of a threaded process.
  [[noreturn]] void run_child(std::uint16_t port, uid_t uid, int report, int hold) {
    const gid_t gid = static_cast<gid_t>(uid);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    for (std::size_t at = 0; at < bytes_.size();) {
      const ssize_t n = ::send(fd, bytes_.data() + at, bytes_.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;  // a server that closed at once may refuse the rest
      at += static_cast<std::size_t>(n);
    }
    const char mark = 'C';
    if (::write(report, &mark, 1) != 1) ::_exit(4);
    char ignored = 0;
    while (::read(hold, &ignored, 1) > 0) {
    }
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[4096];
    while (true) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ::_exit(7);  // still open
      if (n <= 0) break;  // closed or reset
      if (::write(report, buffer, static_cast<std::size_t>(n)) != n) ::_exit(5);
    }
    const char end = 'E';
    if (::write(report, &end, 1) != 1) ::_exit(6);
    ::_exit(0);
  }

  std::string bytes_;
  std::optional<bool> connected_;
  pid_t pid_ = -1;
  int report_ = -1;
  int hold_ = -1;
};

// Makes links and folders as `uid` in a forked child: each entry of `entries`
// is {where, what it points at} (an empty target makes a folder there
// instead, with `mode`: open to everyone unless told). True when the child
// made all of them.
inline bool plant(const std::vector<std::pair<std::string, std::string>>& entries, uid_t uid = kNobody,
                  mode_t mode = 0777) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t gid = static_cast<gid_t>(uid);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    for (const auto& [where, target] : entries) {
      const int made = target.empty() ? ::mkdir(where.c_str(), mode) : ::symlink(target.c_str(), where.c_str());
      if (made != 0 || (target.empty() && ::chmod(where.c_str(), mode) != 0)) ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Exchanges the entries `a` and `b` once, as `uid` in a forked child
// (renameat2 RENAME_EXCHANGE). True when the child did.
inline bool exchange(const std::string& a, const std::string& b, uid_t uid = kNobody) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t gid = static_cast<gid_t>(uid);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    ::_exit(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : 3);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process of `uid` that keeps exchanging each pair of entries
// {a folder, that user's link} (renameat2 RENAME_EXCHANGE) until stopped;
// stopping puts each folder back under its own name. A write through a
// folder's name meets the link half the time, whatever the pace: an
// exchange every tenth of a millisecond leaves each of the program's writes
// (milliseconds apart) to chance as surely as a loop without pause, at a
// tenth of its processor time.
class Swapper {
 public:
  explicit Swapper(std::vector<std::pair<std::string, std::string>> pairs, uid_t uid = kNobody)
      : pairs_(std::move(pairs)) {
    void* shared =
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    exchanges_ = new (shared) std::atomic<long>(0);
    pid_ = ::fork();
    if (pid_ == 0) {
      const gid_t gid = static_cast<gid_t>(uid);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
        ::_exit(2);
      }
      while (true) {
        for (const auto& [folder, link] : pairs_) {
          if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) {
            exchanges_->fetch_add(1, std::memory_order_relaxed);
          }
        }
        const timespec pause{0, 100'000};
        ::nanosleep(&pause, nullptr);
      }
    }
  }
  ~Swapper() {
    stop();
    if (exchanges_ != nullptr) ::munmap(exchanges_, sizeof(std::atomic<long>));
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    for (const auto& [folder, link] : pairs_) {
      struct stat info {};
      if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
      }
    }
  }
  long exchanges() const { return exchanges_ != nullptr ? exchanges_->load() : 0; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::atomic<long>* exchanges_ = nullptr;
  pid_t pid_ = -1;
};

// Connects as `uid` over and over for `milliseconds`, each time waiting
// for the server to close the connection and then resetting it (so that no
// port is left waiting); the number of connections the server took and
// closed, or -1 when the child failed.
inline long flood(std::uint16_t port, long milliseconds, uid_t uid = kNobody) {
  int report[2];
  if (::pipe(report) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    const gid_t gid = static_cast<gid_t>(uid);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    long taken = 0;
    while (true) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000 >= milliseconds) break;
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) ::_exit(3);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        timeval wait{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte = 0;
        ssize_t n = 0;
        do {
          n = ::recv(fd, &byte, 1, 0);
        } while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) ++taken;
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      ::close(fd);
    }
    if (::write(report[1], &taken, sizeof taken) != sizeof taken) ::_exit(4);
    ::_exit(0);
  }
  ::close(report[1]);
  long taken = -1;
  if (pid < 0 || ::read(report[0], &taken, sizeof taken) != sizeof taken) taken = -1;
  ::close(report[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return taken;
}

}  // namespace other_user

/*
 * Runs the separation engine as a child process and collects its result. The mix is written to a
 * job folder, the child is spawned with its standard output on a pipe and its errors in a log, and
 * a reader thread passes the output lines through a Channel to the calling thread, which handles
 * progress and the outcome. The results come back as files in the same folder, so they must be
 * read before it is removed. Whether the job is done, failed or cancelled, a spawned child is
 * killed and waited for before run_in returns.
 */
#include "davud/stems/worker/runner.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

extern char** environ;

namespace davud_stems::worker {

namespace {

// Lines handed from the output reader to the runner; closed when the reader stops.
struct Channel {
  // Both threads reach lines, closed and abandoned, so each method takes this lock first.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> lines;
  bool closed = false;
  bool abandoned = false;  // the runner no longer listens

  bool send(std::string line) {
    const std::lock_guard lock(mutex);
    if (abandoned) return false;
    lines.push_back(std::move(line));
    ready.notify_one();
    return true;
  }
  void close() {
    const std::lock_guard lock(mutex);
    closed = true;
    ready.notify_one();
  }
  // Needs no wake-up: the one thread that waits in receive is the runner, which is also the one
  // that calls this.
  void abandon() {
    const std::lock_guard lock(mutex);
    abandoned = true;
  }
  enum class Got { Line, Timeout, Closed };
  // Queued lines go out before Closed is reported, so a "D" sent just before the worker's output
  // ended is still acted on. Timeout lets the caller look at its cancel flag when no line comes.
  Got receive(std::string& out, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex);
    ready.wait_for(lock, wait, [&] { return !lines.empty() || closed; });
    if (!lines.empty()) {
      out = std::move(lines.front());
      lines.pop_front();
      return Got::Line;
    }
    return closed ? Got::Closed : Got::Timeout;
  }
};

// Strict check: lead bytes 0xC0, 0xC1 and those above 0xF4 are refused, as are overlong forms,
// surrogates and values beyond 0x10FFFF. Empty text passes.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1FU;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0FU;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07U;
    } else {
      return false;
    }
    if (i + n >= text.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0U) != 0x80U) return false;
      // 0xE2 0x82 0xAC starts with cp = 0x2, which becomes 0x82 and then 0x20AC, the euro sign.
      cp = (cp << 6) | (d & 0x3FU);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// Reads the worker's output line by line until it ends, a line is not
// UTF-8, or the runner stops listening.
void read_output(int fd, const std::shared_ptr<Channel>& channel) {
  // "stems worker output" is longer than the 15 bytes Linux keeps of a thread name.
  pthread_setname_np(pthread_self(), "stems worker");
  std::string pending;
  char buffer[8192];
  bool going = true;
  auto deliver = [&](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!valid_utf8(line)) return false;
    return channel->send(std::move(line));
  };
  while (going) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // At a proper end of output the last line may lack its newline and is still delivered; after
      // a read error the remainder is dropped.
      if (got == 0 && !pending.empty()) deliver(std::move(pending));
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      if (!deliver(pending.substr(start, end - start))) {
        going = false;
        break;
      }
      start = end + 1;
    }
    pending.erase(0, start);
  }
  ::close(fd);
  // Wakes the runner, which would otherwise go on polling for lines that cannot come.
  channel->close();
}

struct Worker {
  pid_t pid = -1;
  // Once waitpid has collected the process, its number may be given to another one, so terminate
  // must not signal it any more.
  bool reaped = false;
  int status = 0;

  void terminate() {
    if (pid > 0 && !reaped) ::kill(pid, SIGKILL);
  }
  // Waits until the process has ended; its exit code, or the error text.
  std::expected<std::int32_t, std::string> wait() {
    if (pid <= 0) return 0;
    while (!reaped) {
      const pid_t got = ::waitpid(pid, &status, 0);
      if (got == pid) {
        reaped = true;
      } else if (got < 0 && errno != EINTR) {
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
      }
    }
    if (WIFEXITED(status)) return static_cast<std::int32_t>(WEXITSTATUS(status));
    // A signal shows as a negative code: death by SIGKILL, signal 9, gives -9, which cannot be
    // mixed up with an exit code of 0 to 255.
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
  }
};

std::expected<Stereo, std::string> read_all(const std::filesystem::path& job, std::string (*name)(std::size_t),
                                            std::size_t index) {
  return read_stereo(job / name(index));
}

}  // namespace

// Owns the job folder around run_in. Removal can come last because the Separated holds the audio
// itself and any error text has already been taken from the log; a failed removal does not change
// the result.
std::expected<Separated, std::string> run(const Request& request, const Stereo& mix,
                                          const std::atomic<bool>& cancel, const ProgressFn& progress) {
  const auto job = job_folder();
  if (!job) return std::unexpected("no temporary folder for the work: " + job.error().message());
  auto result = run_in(*job, request, mix, cancel, progress);
  std::error_code ignored;
  std::filesystem::remove_all(*job, ignored);
  return result;
}

std::expected<Separated, std::string> run_in(const std::filesystem::path& job, const Request& request,
                                             const Stereo& mix, const std::atomic<bool>& cancel,
                                             const ProgressFn& progress) {
  if (auto written = write_stereo(job / "mix.raw", mix); !written)
    return std::unexpected("could not hand the audio to the separation engine: " + written.error().message());
  const auto log = job / "worker.log";
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log_fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends and the log out of the child under their own numbers; the dup2
  // actions below make the copies 1 and 2 that survive the exec.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    const auto text = std::error_code(errno, std::generic_category()).message();
    ::close(log_fd);
    return std::unexpected("the separation engine could not be started (" + request.program.string() + "): " + text);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  const std::string program = request.program.string();
  // The worker counts on this order: after the flag come job folder, runtime, model and "1" or "0"
  // for the drum pieces.
  std::vector<std::string> args{program, "--stems-worker", job.string(), request.runtime.string(),
                                request.model.string(), request.pieces ? "1" : "0"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Worker worker;
  // posix_spawn returns the error number instead of setting errno, and takes program as a path
  // without searching PATH. The parent's copy of the write end is closed right after, or the
  // reader would never see the end of the output.
  const int spawned = ::posix_spawn(&worker.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  ::close(log_fd);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::unexpected("the separation engine could not be started (" + program +
                           "): " + std::error_code(spawned, std::generic_category()).message());
  }

  auto channel = std::make_shared<Channel>();
  std::thread reader;
  try {
    reader = std::thread(read_output, pipe_fds[0], channel);
  } catch (const std::system_error&) {
    ::close(pipe_fds[0]);
    channel->close();
  }
  // Detaching is possible because the reader owns the read end and shares the channel, so it uses
  // nothing from this call's stack.
  auto cancelled = [&]() -> std::expected<Separated, std::string> {
    channel->abandon();
    worker.terminate();
    (void)worker.wait();
    if (reader.joinable()) reader.detach();
    return std::unexpected(std::string("cancelled"));
  };
  if (cancel.load()) return cancelled();

  enum class Outcome { Done, Failed, Ended } outcome = Outcome::Ended;
  std::string message;
  for (bool looping = true; looping;) {
    std::string text;
    const auto got = channel->receive(text, std::chrono::milliseconds(100));
    if (got == Channel::Got::Closed) break;
    if (got == Channel::Got::Line) {
      const Line line = Line::read(text);
      switch (line.kind) {
        case Line::Kind::Progress:
          if (progress) progress(line.fraction, line.stage);
          break;
        case Line::Kind::Done:
          // Leaves the loop before the cancel check, so a finished job is not thrown away by a
          // late cancel.
          outcome = Outcome::Done;
          looping = false;
          break;
        case Line::Kind::Failed:
          outcome = Outcome::Failed;
          message = line.message;
          looping = false;
          break;
        case Line::Kind::Ignored:
          break;
      }
      if (!looping) break;
    }
    if (cancel.load()) return cancelled();
  }
  // The worker does not exit after "D" or "E" but waits to be ended. Its result files are written
  // before "D", so the kill loses nothing; it also closes the worker's write end of the pipe,
  // which lets the reader finish and join return. A worker that had already ended keeps its own
  // exit status.
  channel->abandon();
  worker.terminate();
  const auto code = worker.wait();
  if (reader.joinable()) reader.join();
  if (!code) return std::unexpected(code.error());
  if (outcome == Outcome::Failed) return std::unexpected(message);
  if (outcome == Outcome::Ended) return std::unexpected(died(*code, log));
  Separated out;
  for (std::size_t i = 0; i < kStemCount; ++i) {
    auto stem = read_all(job, stem_file, i);
    if (!stem) return std::unexpected(std::move(stem.error()));
    out.stems.push_back(std::move(*stem));
  }
  if (request.pieces) {
    for (std::size_t i = 0; i < kPieceCount; ++i) {
      auto piece = read_all(job, piece_file, i);
      if (!piece) return std::unexpected(std::move(piece.error()));
      out.pieces.push_back(std::move(*piece));
    }
  }
  return out;
}

namespace {

// The first `count` code points of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    // One lead byte plus its continuation bytes make one character, so the cut never splits a
    // sequence: "é" as two bytes counts once.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U) ++i;
  }
  return std::string(text.substr(0, i));
}

// Holds a character other than white space (ASCII and the common Unicode spaces).
bool has_ink(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) continue;
    if (c == 0xC2 && i + 1 < line.size() &&
        (static_cast<unsigned char>(line[i + 1]) == 0x85 || static_cast<unsigned char>(line[i + 1]) == 0xA0)) {
      ++i;
      continue;
    }
    if (c == 0xE2 && i + 2 < line.size()) {
      const auto b = static_cast<unsigned char>(line[i + 1]);
      const auto d = static_cast<unsigned char>(line[i + 2]);
      if ((b == 0x80 && (d <= 0x8A || d == 0xA8 || d == 0xA9 || d == 0xAF)) || (b == 0x81 && d == 0x9F)) {
        i += 2;
        continue;
      }
    }
    if (c == 0xE3 && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x80 &&
        static_cast<unsigned char>(line[i + 2]) == 0x80) {
      i += 2;
      continue;
    }
    if (c == 0xE1 && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x9A &&
        static_cast<unsigned char>(line[i + 2]) == 0x80) {
      i += 2;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

// Takes the last line of the log with visible text as the reason, shortened to 200 characters.
// Code 1 with a log of "loading" and then "no memory" gives "... exit code 1: no memory. The
// project was not changed". A log that cannot be opened, is empty or is not UTF-8 leaves the
// detail out.
std::string died(std::int32_t code, const std::filesystem::path& log) {
  std::string detail;
  std::ifstream in(log, std::ios::binary);
  if (in) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad() && valid_utf8(text)) {
      std::vector<std::string_view> lines;
      std::size_t start = 0;
      while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
      }
      for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (has_ink(*it)) {
          detail = ": " + first_chars(*it, 200);
          break;
        }
      }
    }
  }
  return "the separation engine stopped unexpectedly, exit code " + std::to_string(code) + detail +
         ". The project was not changed";
}

}  // namespace davud_stems::worker

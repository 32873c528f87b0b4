/*
 * Fetches short texts over HTTPS by running curl as a child process, and starts the system's sound
 * panel as a detached program. `read_text` checks the URL, finds curl and passes both to
 * `read_text_with`, which captures the child's output and accepts it only whole and as valid
 * UTF-8. Any failure on that path comes back as an empty optional, with no reason given. The panel
 * half waits for nothing but the spawn itself.
 */
#include "davud/studio/net.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "davud/studio/text.h"

extern char** environ;

namespace davud_studio::net {

namespace {

// Leaves out brackets and braces, which curl would expand as patterns, as well as spaces, quotes,
// control characters and '@'.
bool url_char_allowed(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("._~:/?#&=%+-").find(c) != std::string_view::npos;
}

// Owns both ends, so every early return closes them. An end closed by hand must be set to -1, or
// the destructor would close a number that may by then belong to another file.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// Runs `program` with `args`, stdin and stderr on /dev/null and stdout into
// a pipe read through `body_limit + 1` bytes. Returns the output when the
// program exited with status 0 and printed at most `body_limit` bytes.
std::optional<std::string> run_capture(const std::filesystem::path& program, const std::vector<std::string>& args) {
  Pipe out;
  int fds[2];
  // Close-on-exec keeps both ends out of the started program; only the copy that dup2 makes on
  // descriptor 1 survives the exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  out.read = fds[0];
  out.write = fds[1];

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  // argv needs writable, null-terminated strings. `copies` must not grow once the pointers are
  // taken, and must live until the spawn returns.
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  ::close(out.write);
  // With the parent's write end closed, the read below can reach end of file once the child's side
  // is closed; otherwise it would block forever.
  out.write = -1;

  std::string body;
  bool read_error = false;
  char buf[16384];
  while (body.size() <= body_limit) {
    // One byte beyond the limit tells a full body from one too long. With a limit of 10 and 8
    // bytes held, 3 are wanted, and reaching 11 means refusal.
    const std::size_t want = std::min(sizeof buf, body_limit + 1 - body.size());
    const ssize_t n = ::read(out.read, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read_error = true;
      break;
    }
    if (n == 0) break;
    body.append(buf, static_cast<std::size_t>(n));
  }
  // A child with more to print could go on running, and the wait below would last as long as it
  // did.
  if (body.size() > body_limit) ::kill(pid, SIGKILL);
  ::close(out.read);
  out.read = -1;

  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return std::nullopt;
  if (read_error || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || body.size() > body_limit) return std::nullopt;
  return body;
}

}  // namespace

bool url_allowed(std::string_view url) {
  if (url.size() < 9 || url.size() > 300) return false;
  if (!url.starts_with("https://")) return false;
  const char first = url[8];
  if (first == '.' || first == '-' || first == '/') return false;
  for (char c : url) {
    if (!url_char_allowed(c)) return false;
  }
  return true;
}

// curl honours --disable only as the first argument; it skips the user's configuration file.
// --fail turns HTTP errors into a non-zero exit, which `run_capture` refuses. Redirects, at most
// 3, are held to https too, and "--" ends the options before the URL.
std::vector<std::string> arguments(std::string_view url) {
  return {"--disable",      "--silent",   "--fail",        "--location",   "--max-redirs",
          "3",              "--proto",    "=https",        "--proto-redir", "=https",
          "--tlsv1.2",      "--connect-timeout", "6",      "--max-time",   "12",
          "--max-filesize", "65536",      "--user-agent",  std::string(user_agent), "--",
          std::string(url)};
}

std::optional<std::filesystem::path> tool(std::string_view name) {
  const std::filesystem::path candidate = std::filesystem::path("/usr/bin") / std::string(name);
  std::error_code ec;
  if (candidate.is_absolute() && std::filesystem::is_regular_file(candidate, ec)) return candidate;
  return std::nullopt;
}

std::optional<std::string> read_text_with(const std::filesystem::path& program, std::string_view url) {
  if (!url_allowed(url)) return std::nullopt;
  auto body = run_capture(program, arguments(url));
  if (!body || !text::is_valid_utf8(*body)) return std::nullopt;
  return body;
}

std::optional<std::string> read_text(std::string_view url) {
  if (!url_allowed(url)) return std::nullopt;
  const auto curl = tool("curl");
  if (!curl) return std::nullopt;
  return read_text_with(*curl, url);
}

}  // namespace davud_studio::net

namespace davud_studio::system_panel {

Panel panel() { return {"/usr/bin/pavucontrol", {}}; }

bool available() {
  std::error_code ec;
  return std::filesystem::is_regular_file(panel().program, ec);
}

// True means that the program was started, not that it went on to succeed.
bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec)) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own detaches the program from the studio's terminal, so a Ctrl-C there does
  // not reach it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string program_text = program.string();
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program_text.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program_text.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return false;
  // Reap it in the background so it never lingers as a zombie.
  try {
    // The pid is captured by value because this function returns while the thread is still
    // waiting.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the finished panel stays a zombie until we exit.
  }
  return true;
}

bool open() {
  const Panel p = panel();
  return start_detached(p.program, p.arguments);
}

}  // namespace davud_studio::system_panel

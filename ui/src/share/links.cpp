/*
 * Runs a helper process for each shared file and turns its output into the state of a link.
 * Shares::start prepares the folder, secret and port, then Share::start spawns the helper with two
 * reader threads that put its lines on the share's channel. Shares::poll must be called
 * repeatedly: it drains the channel, applies the lines through hear, reaps the child and chooses
 * between stopped, failed and another try. Readers touch the channel, their counter and the
 * repaint callback but no Share field, so those fields need no lock.
 */
#include "davud/ui/share/links.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "davud/anchored/own_folder.h"
#include "davud/ui/share/code.h"
#include "davud/ui/records/updates/text.h"

extern char** environ;

namespace davud_ui::share {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLogLimit = 4000;

bool regular_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Binds a UDP socket to port 0, lets the system choose a number, reads it back and closes the
// socket. Nothing holds the port afterwards, so the helper's own bind can still fail; poll then
// tries again without a fixed port. A result of 0 means none was found, and Share::start leaves
// the address argument out.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = 0;
  std::uint16_t port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// One reader per stream and run: trimmed, non-empty lines onto the channel.
void listen(int fd, std::shared_ptr<SaidChannel> channel, std::uint32_t run, Repaint repaint,
            std::shared_ptr<std::atomic<int>> readers) {
  std::string pending;
  char buffer[8192];
  auto deliver = [&](std::string_view raw) {
    std::string line(updates::text::trim(raw));
    if (line.empty()) return;
    channel->send(Said{run, std::move(line)});
    if (repaint) repaint();
  };
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    // A read can end in the middle of a line. With "ab\ncd" in the buffer, "ab" is delivered and
    // "cd" stays pending until a later read completes it or the stream ends.
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
      deliver(std::string_view(pending).substr(start, end - start));
    pending.erase(0, start);
  }
  if (!pending.empty()) deliver(pending);
  ::close(fd);
  // Counted down after the last line is sent, so a count of 0 tells poll that the run's output is
  // complete on the channel.
  --*readers;
  if (repaint) repaint();
}

// Keeps at most the last 4000 bytes, cut at a character boundary.
void cap_log(std::string& log) {
  if (log.size() <= kLogLimit) return;
  // UTF-8 continuation bytes look like 10xxxxxx, so the cut moves forward past them. A log of 4003
  // bytes starts with a cut at 3; if bytes 3 and 4 are continuations, the cut ends at 5 and 3998
  // bytes remain.
  std::size_t cut = log.size() - kLogLimit;
  while (cut < log.size() && (static_cast<unsigned char>(log[cut]) & 0xC0U) == 0x80U) ++cut;
  log.erase(0, cut);
}

// Searches backwards for a line that is not blank. hear ends each line with a newline, so the
// first piece is normally empty: "a\nb\n" gives an empty tail, is shortened to "a\nb", and the
// second pass returns "b". A blank log gives an empty string.
std::string last_line(const std::string& log) {
  std::string_view rest(log);
  while (!rest.empty()) {
    const auto end = rest.find_last_of('\n', rest.size() - 1);
    std::string_view line = end == std::string_view::npos ? rest : rest.substr(end + 1);
    if (!updates::text::trim(line).empty()) return std::string(line);
    if (end == std::string_view::npos) break;
    rest = rest.substr(0, end);
  }
  return {};
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The whole text must be a finite number: "12x", "inf" and empty text give no value.
std::optional<double> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A recognised line of the helper's output applied to its link.
void apply(Share& share, const std::string& line) {
  if (line.starts_with("imported ") && !share.size) share.size = size_in(line);
  // A ticket is taken only while preparing, so a repeated line cannot replace the link of a share
  // that is already ready.
  if (line.starts_with("sendme receive ") && share.state == ShareState::Preparing) {
    if (const auto ticket = code::ticket_in(line)) {
      share.ticket = std::string(*ticket);
      share.link = code::short_code(*ticket);
      share.state = ShareState::Ready;
      share.retries = 0;
    }
  }
  if (line.starts_with("quist receipt confirmed") || line == "quist receipt") {
    ++share.received;
    share.sending = false;
  }
  if (line.starts_with("quist upload ")) {
    std::string_view rest = std::string_view(line).substr(13);
    std::vector<std::string_view> words;
    // Takes the first two words and skips repeated spaces. "quist upload 50 200" sets sent to 50
    // and total to 200 and marks the share as sending; "quist upload 200 200" clears that mark.
    // With a word missing or not a number, the old progress stays.
    while (!rest.empty() && words.size() < 2) {
      const auto space = rest.find(' ');
      const auto word = rest.substr(0, space);
      if (!word.empty()) words.push_back(word);
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
    if (words.size() == 2) {
      const auto sent = number(words[0]);
      const auto total = number(words[1]);
      if (sent && total) {
        share.sent = *sent;
        share.total = *total;
        share.sending = *total > *sent;
      }
    }
  }
}

// The helper's whole process group, killed.
void kill_child(pid_t child) {
  // A negative pid addresses a process group, which exists because Share::start makes the child
  // the leader of its own. The guard is essential: a child of -1 would otherwise signal every
  // process this user may signal, and 0 would hit the program's own group.
  if (child > 0) {
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
  }
}

// Reaps the child if it has ended. A normal exit gives its code, a signal gives the negative
// number, so SIGKILL is -9; no value means that it still runs or waitpid failed. Once a value is
// returned the system may reuse the pid, so it must not be signalled again, which is why callers
// look at exit_code first.
std::optional<std::int32_t> exited(pid_t child, bool wait) {
  int status = 0;
  const pid_t got = ::waitpid(child, &status, wait ? 0 : WNOHANG);
  if (got != child) return std::nullopt;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

void SaidChannel::send(Said said) {
  const std::lock_guard lock(mutex);
  waiting.push_back(std::move(said));
}

// Moves the queue out under the lock, so the lines are handled while readers can go on sending.
std::vector<Said> SaidChannel::take() {
  const std::lock_guard lock(mutex);
  std::vector<Said> out(std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
  waiting.clear();
  return out;
}

void hear(Share& share, const std::string& line) {
  share.log += line;
  share.log += '\n';
  cap_log(share.log);
  apply(share, line);
}

std::optional<fs::path> helper_in(const fs::path& dir) {
  for (const fs::path& candidate : {dir / "../Helpers" / "sendme", dir / "Helpers" / "sendme", dir / "sendme"})
    if (regular_file(candidate)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> helper() {
  // A set variable is final: if it does not name a regular file there is no helper, and the
  // folders beside the program are not searched.
  if (const char* set = std::getenv("DAVUD_SHARE_HELPER")) {
    if (regular_file(set)) return fs::path(set);
    return std::nullopt;
  }
  std::error_code error;
  const auto exe = fs::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return std::nullopt;
  return helper_in(exe.parent_path());
}

// Reads the second last of the pieces between ", " marks and needs at least three. "imported a,
// b.wav, 12.5 MB, x" yields "12.5 MB"; counting from the end lets the name contain commas. The
// number is computed just to reject pieces that are not a size, and the piece itself is returned
// as written.
std::optional<std::string> size_in(std::string_view line) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const auto at = line.find(", ", start);
    pieces.push_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 2;
  }
  if (pieces.size() < 3) return std::nullopt;
  const std::string_view piece = pieces[pieces.size() - 2];
  const std::string_view trimmed = updates::text::trim(piece);
  std::size_t digits = 0;
  while (digits < trimmed.size() && ((trimmed[digits] >= '0' && trimmed[digits] <= '9') || trimmed[digits] == '.')) ++digits;
  const auto value = number(trimmed.substr(0, digits));
  const std::string_view unit = updates::text::trim(trimmed.substr(digits));
  double scale = 1.0;
  if (unit == "KB") scale = 1e3;
  if (unit == "MB") scale = 1e6;
  if (unit == "GB") scale = 1e9;
  if (unit == "TB") scale = 1e12;
  if (unit == "KiB") scale = 1024.0;
  if (unit == "MiB") scale = 1048576.0;
  if (unit == "GiB") scale = 1073741824.0;
  if (unit == "TiB") scale = 1099511627776.0;
  if (!value) return std::nullopt;
  const double bytes = *value * scale;
  // The limits come before the cast because converting a double outside the integer's range is
  // undefined. Values below one byte truncate to 0 and are rejected.
  const std::uint64_t count = bytes >= 18446744073709551615.0 ? UINT64_MAX : bytes <= 0.0 ? 0 : static_cast<std::uint64_t>(bytes);
  if (count == 0) return std::nullopt;
  return std::string(piece);
}

std::string megabytes(double bytes) {
  char text[64];
  if (bytes >= 1e9) {
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  }
  return text;
}

// getrandom may fill only part of the buffer or be interrupted, so the loop goes on until all 32
// bytes are there. They become 64 hex digits, a byte of 0xAF giving "af". Any other failure
// returns nothing instead of a partly filled key.
std::optional<std::string> make_secret() {
  std::uint8_t bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (const auto b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

// Used for the first start and for each retry, with the share's file, folder, secret and port
// already set. An earlier child must have been reaped, because child is overwritten. Failures are
// not returned: they show as the Failed state with a message.
void Share::start(const fs::path& helper, const fs::path& cache, const Repaint& repaint) {
  std::error_code error;
  (void)fs::symlink_status(file, error);
  if (error || !fs::exists(fs::symlink_status(file, error))) {
    state = ShareState::Failed;
    message = "The file is no longer there.";
    return;
  }
  // The shares' root in the shared temporary folder and each folder in it
  // are the program's own, so the helper never writes into another user's.
  if (!davud_anchored::own_folder(folder, 2) || !davud_anchored::own_folder(cache, 2)) {
    state = ShareState::Failed;
    message = "No folder to prepare the link in.";
    return;
  }
  std::vector<std::string> args{helper.string(), "send", "--no-progress", "--cache", cache.string(), "--revisions",
                                (folder / "revisions").string()};
  if (port != 0) {
    args.emplace_back("--magic-ipv4-addr");
    args.push_back("0.0.0.0:" + std::to_string(port));
  }
  args.push_back(file.string());
  // The new number lets poll discard lines still arriving from an earlier run, whose detached
  // readers may outlive their helper.
  ++run;
  log.clear();

  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // The inherited values are dropped so that each name occurs once, with the value added below.
    if (entry.starts_with("TERM=") || entry.starts_with("IROH_SECRET=")) continue;
    env_text.emplace_back(entry);
  }
  env_text.emplace_back("TERM=xterm-256color");
  env_text.push_back("IROH_SECRET=" + secret);
  std::vector<char*> argv;
  // These arrays point into args and env_text, so neither vector may change until posix_spawn has
  // returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the original descriptors out of spawned programs; the copies on 1 and 2
  // stay open in the helper. The parent also closes its write ends after the spawn, since a reader
  // sees the end of the stream only when no write end is left.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    state = ShareState::Failed;
    message = std::error_code(errno, std::generic_category()).message();
    return;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    state = ShareState::Failed;
    message = std::error_code(errno, std::generic_category()).message();
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 means a new group with the child's own pid as its number, which kill_child relies on.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    state = ShareState::Failed;
    message = std::error_code(spawned, std::generic_category()).message();
    return;
  }
  child = pid;
  exit_code.reset();
  exited_at.reset();
  // Each run gets its own counter, so late readers of an earlier run cannot lower this one.
  readers = std::make_shared<std::atomic<int>>(0);
  for (const int fd : {out[0], err[0]}) {
    ++*readers;
    try {
      std::thread(listen, fd, channel, run, repaint, readers).detach();
    } catch (const std::system_error&) {
      --*readers;
      ::close(fd);
    }
  }
  state = ShareState::Preparing;
  message.clear();
  stopping_since.reset();
}

// With a child still recorded, this only notes the request and kills the group; poll sets Stopped
// once the exit is seen. With none, as while waiting for a retry, the state changes at once.
// Clearing retry_at keeps a planned restart from bringing the link back.
void Share::stop(Clock::time_point now) {
  retry_at.reset();
  if (child > 0) {
    stopping_since = now;
    if (!exit_code) kill_child(child);
  } else if (live()) {
    state = ShareState::Stopped;
  }
}

std::optional<std::string> Share::copy_text() const {
  if (link) return "https://" + *link;
  return ticket;
}

Share::~Share() {
  retry_at.reset();
  if (child > 0 && !exit_code) {
    stopping_since = Clock::now();
    kill_child(child);
    bool ended = false;
    // Checks every 30 ms for about half a second, then kills again and waits without a limit. The
    // child is thus normally reaped before its folder is removed below, and the caller is blocked
    // meanwhile.
    for (int waited = 0; waited < 500 && !ended; waited += 30) {
      ended = exited(child, false).has_value();
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    if (!ended) {
      kill_child(child);
      (void)exited(child, true);
    }
    child = -1;
  } else if (live()) {
    state = ShareState::Stopped;
  }
  std::error_code ignored;
  if (!folder.empty()) fs::remove_all(folder, ignored);
}

Shares::Shares() : Shares(share::helper(), fs::path()) {}

Shares::Shares(std::optional<fs::path> helper, fs::path root) : root_(std::move(root)), helper_(std::move(helper)) {}

Shares::~Shares() {
  // The shares go first, because their destructors end the helpers that still use folders under
  // the root.
  list_.clear();
  // Only what the program made goes: its own folder through its handle.
  if (private_root_) {
    private_root_.reset();
  } else if (!root_.empty()) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

bool Shares::available() const { return helper_ && regular_file(*helper_); }

Share* Shares::find(std::uint64_t id) {
  for (auto& share : list_)
    if (share->id == id) return share.get();
  return nullptr;
}

// An error is returned when the helper, file, folder or secret is missing. A helper that fails to
// spawn still yields an id, and its share is listed as Failed with the reason.
std::expected<std::uint64_t, std::string> Shares::start(const fs::path& file, const Repaint& repaint, Clock::time_point now) {
  if (!available()) return std::unexpected(std::string("This copy of DAVUD has no transfer helper."));
  if (!regular_file(file)) return std::unexpected(file.string() + " is not there to share.");
  // The private root is made at the first share and reused; a root given to the constructor skips
  // this.
  if (root_.empty()) {
    std::error_code error;
    const fs::path shared = fs::temp_directory_path(error);
    auto made = error ? std::unexpected(shared.string() + ": " + error.message())
                      : davud_anchored::PrivateFolder::make(shared, "davud-share-");
    if (!made) return std::unexpected("No folder to prepare the link in: " + made.error());
    private_root_.emplace(std::move(*made));
    root_ = private_root_->path();
  }
  auto secret = make_secret();
  if (!secret) return std::unexpected(std::string("No key could be made for the link."));
  auto share = std::make_unique<Share>();
  share->id = next_id_++;
  share->file = file;
  share->name = file.has_filename() ? file.filename().string() : "file";
  share->secret = std::move(*secret);
  share->folder = root_ / ("send-" + std::to_string(share->id));
  share->port = free_port();
  share->start(*helper_, root_ / "cache", repaint);
  for (auto& older : list_)
    if (older->live() && older->file == file) older->stop(now);
  const std::uint64_t id = share->id;
  // Newest first, which is also the order in which the window draws the rows.
  list_.insert(list_.begin(), std::move(share));
  keep_awake();
  return id;
}

// Returns true while a retry, a stop or a held back exit waits on time, when no new output may
// come to ask for a repaint.
bool Shares::poll(const Repaint& repaint, Clock::time_point now) {
  if (!helper_) return false;
  bool timed = false;
  for (auto& owned : list_) {
    Share& share = *owned;
    // The exit travels through the channel like a line. After posting it, a second pass takes it
    // in the same call, behind any lines queued before it.
    for (bool again = true; again;) {
      again = false;
      for (auto& said : share.channel->take()) {
        if (said.run != share.run) continue;
        if (const auto* line = std::get_if<std::string>(&said.what)) {
          hear(share, *line);
          continue;
        }
        const std::int32_t code = std::get<std::int32_t>(said.what);
        share.child = -1;
        share.exit_code.reset();
        if (share.stopping_since) {
          share.state = ShareState::Stopped;
          share.stopping_since.reset();
        } else if (share.state == ShareState::Preparing && share.port != 0 &&
                   lower(share.log).find("bind") != std::string::npos) {
          // With port 0 the next start passes no address. The condition above needs a port other
          // than 0, so a second bind failure ends as Failed instead of looping.
          share.port = 0;
          share.retry_at = now;
        } else if (share.state == ShareState::Ready && share.retries < 5) {
          // The state stays Ready until the retry is due, so the link remains on show meanwhile.
          // With retries at 0 the wait is 2 seconds.
          share.retry_at = now + std::chrono::seconds(2 + 2 * share.retries);
          ++share.retries;
        } else {
          const std::string last = last_line(share.log);
          share.state = ShareState::Failed;
          share.message = !last.empty() ? last : "The helper stopped (" + std::to_string(code) + ").";
        }
      }
      if (share.child > 0 && !share.exit_code) {
        if (share.stopping_since && now - *share.stopping_since > std::chrono::seconds(3)) kill_child(share.child);
        if (const auto code = exited(share.child, false)) {
          share.exit_code = code;
          share.exited_at = Clock::now();
        }
      }
      // The exit follows the lines its run wrote before it.
      if (share.exit_code && (*share.readers == 0 || Clock::now() - *share.exited_at > std::chrono::milliseconds(500))) {
        share.channel->send(Said{share.run, *share.exit_code});
        share.exit_code.reset();
        share.exited_at.reset();
        timed = true;
        again = true;
      }
      if (share.exit_code) timed = true;
    }
    if (share.retry_at && now >= *share.retry_at) {
      share.retry_at.reset();
      share.state = ShareState::Preparing;
      share.message.clear();
      share.start(*helper_, root_ / "cache", repaint);
    }
    if (share.retry_at || share.stopping_since) timed = true;
  }
  keep_awake();
  return timed;
}

void Shares::forget(std::uint64_t id) {
  // Erasing runs the share's destructor, which kills a running helper and may block while it ends.
  std::erase_if(list_, [id](const auto& share) { return share->id == id; });
  keep_awake();
}

void Shares::keep_awake() {
  const bool any_live = std::any_of(list_.begin(), list_.end(), [](const auto& s) { return s->live(); });
  if (any_live) {
    if (awake_tries_ <= 2) awake_tries_ = 3;
  } else {
    awake_tries_ = 0;
  }
}

}  // namespace davud_ui::share

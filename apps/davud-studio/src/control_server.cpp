#include "davud/studio/control_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "davud/plugin_guard/own_descriptors.h"
#include "davud/studio/json_shape.h"
#include "davud/studio/logging.h"
#include "davud/studio/owed_replies.h"
#include "davud/studio/peer_owner.h"
#include "davud/studio/refusal_tally.h"
#include "davud/studio/text.h"

namespace davud_studio::control_server {

namespace {

using davud_ui::control::ControlRequest;
using davud_ui::control::ControlSender;
using Json = nlohmann::json;

constexpr std::string_view log_target = "davud_studio::control_server";
constexpr std::size_t read_buffer_bytes = 8192;

std::string sys_text(int err) { return std::error_code(err, std::generic_category()).message(); }

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool send_reply(int fd, const Json& reply) {
  return send_all(fd, reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

Json error_reply(std::string_view text) { return {{"error", text}, {"ok", false}}; }

// Reads lines through a fixed buffer, each at most `limit` bytes, and gives
// up on a peer that stalls or idles: a started line with no byte for
// `partial_line_wait`, or no complete request `idle_wait` after the
// connection was made or its last reply was sent.
class LineReader {
public:
  enum class Status { Line, End, TooLong, Error, Stalled, NoRequest, Idle };
  using Clock = std::chrono::steady_clock;

  LineReader(int fd, const Limits& limits, Clock::time_point connected)
      : fd_(fd), limit_(limits.line_bytes), partial_wait_(limits.partial_line_wait), idle_wait_(limits.idle_wait),
        request_by_(connected + limits.idle_wait) {}

  // A reply has been sent: the next request is awaited from now on.
  void replied() {
    replied_ = true;
    request_by_ = Clock::now() + idle_wait_;
  }

  Status next(std::string& line, int& error) {
    // A huge earlier line does not keep its memory for the connection's life.
    if (line.capacity() > kKeptLineBytes) std::string().swap(line);
    line.clear();
    // The partial line's clock starts again whenever reading resumes.
    Clock::time_point last_byte = Clock::now();
    while (true) {
      while (pos_ < end_) {
        const char* start = buffer_ + pos_;
        const std::size_t avail = end_ - pos_;
        const void* nl = std::memchr(start, '\n', avail);
        const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail;
        if (line.size() + take > limit_) return Status::TooLong;
        // Grown as usual, but never past the limit: a line near the limit
        // holds no more than it.
        if (line.size() + take > line.capacity()) {
          line.reserve(std::min(limit_, std::max(line.capacity() * 2, line.size() + take)));
        }
        line.append(start, take);
        pos_ += take;
        if (nl) {
          ++pos_;
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return Status::Line;
        }
      }
      const bool partial = !line.empty();
      if (auto stalled = wait_for_bytes(partial, last_byte)) return *stalled;
      const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) {
        error = errno;
        return Status::Error;
      }
      if (n == 0) return line.empty() ? Status::End : Status::Line;
      last_byte = Clock::now();
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
  }

private:
  static constexpr std::size_t kKeptLineBytes = 1 << 20;

  // Waits until bytes can be read; the stall when a deadline passes first.
  std::optional<Status> wait_for_bytes(bool partial, Clock::time_point last_byte) {
    while (true) {
      const auto now = Clock::now();
      Clock::time_point deadline = Clock::time_point::max();
      Status reason = Status::Stalled;
      if (partial) deadline = last_byte + partial_wait_;
      if (request_by_ < deadline) {
        deadline = request_by_;
        reason = replied_ ? Status::Idle : Status::NoRequest;
      }
      int timeout_ms = -1;
      if (deadline != Clock::time_point::max()) {
        if (now >= deadline) return reason;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        timeout_ms = static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
      }
      pollfd watch{fd_, POLLIN, 0};
      const int ready = ::poll(&watch, 1, timeout_ms);
      if (ready > 0) return std::nullopt;  // readable, closed or failed: recv tells which
      if (ready < 0 && errno != EINTR) return std::nullopt;
    }
  }

  int fd_;
  std::size_t limit_;
  std::chrono::milliseconds partial_wait_;
  std::chrono::milliseconds idle_wait_;
  Clock::time_point request_by_;
  bool replied_ = false;
  char buffer_[read_buffer_bytes];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// At most `most` bytes of `text`, never ending inside a character.
std::string_view prefix_at_char(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text;
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// "30 s", or "250 ms" for a wait that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  return std::to_string(wait.count()) + " ms";
}

// The JSON reader's error text with the piece of the line it quotes cut to a
// short prefix: the reply to a bad line stays small however long the line.
std::string parse_error_text(std::string_view what) {
  constexpr std::string_view marker = "last read: '";
  constexpr std::size_t quoted_bytes = 40;
  constexpr std::size_t most_bytes = 400;
  std::string out;
  const auto at = what.find(marker);
  if (at != std::string_view::npos) {
    const std::size_t start = at + marker.size();
    std::size_t close = what.rfind("'; expected '");
    if (close == std::string_view::npos || close < start) close = what.rfind('\'');
    if (close == std::string_view::npos || close < start) close = what.size();
    std::string_view quoted = what.substr(start, close - start);
    std::string_view cut = prefix_at_char(quoted, quoted_bytes);
    out.append(what.substr(0, start)).append(cut);
    if (cut.size() < quoted.size()) out += "...";
    out.append(what.substr(close));
  } else {
    out = what;
  }
  if (out.size() > most_bytes) out = std::string(prefix_at_char(out, most_bytes)) + "...";
  return out;
}

bool is_blank(std::string_view line) { return text::trim(line).empty(); }

// Lines longer than this are checked against the JSON grammar before the
// JSON reader sees them; its error text for a broken token of many megabytes
// would hold several copies of that token.
constexpr std::size_t kCheckedLineBytes = 64 * 1024;

// The error text for a long line that is not JSON, quoting a short prefix
// of the token where it broke; none for a short line or one that is JSON.
std::optional<std::string> long_line_break(std::string_view line) {
  if (line.size() <= kCheckedLineBytes) return std::nullopt;
  const auto broken = json_shape::first_break(line);
  if (!broken) return std::nullopt;
  constexpr std::size_t quoted_bytes = 40;
  const std::string_view token = line.substr(broken->token_start, broken->at - broken->token_start + 1);
  const std::string_view cut = prefix_at_char(token, quoted_bytes);
  return "parse error at byte " + std::to_string(broken->at) + ": " + std::string(broken->reason) + "; last read: '" +
         std::string(cut) + (cut.size() < token.size() ? "..." : "") + "'";
}

// The longest id, in compact JSON, that a request may carry.
constexpr std::size_t kIdBytes = 1024;
// The longest error text a reply carries: what an error quotes of the
// request (a name, a path) is cut to a prefix, so a huge field does not
// come back whole.
constexpr std::size_t kErrorBytes = 1024;

void shorten_error(Json& reply) {
  const auto it = reply.find("error");
  if (it == reply.end() || !it->is_string()) return;
  std::string& text = it->get_ref<std::string&>();
  if (text.size() <= kErrorBytes) return;
  const std::size_t whole = text.size();
  std::string cut(prefix_at_char(text, kErrorBytes));
  cut += "... (" + std::to_string(whole) + " bytes in all)";
  text = std::move(cut);
}

// Once a request of a megabyte or more has been answered, the memory it
// took (the line, the parsed value, texts quoting it) goes back to the
// system: each connection thread allocates from an arena of its own, which
// would otherwise keep it for the next huge request of that connection only.
class MemoryBack {
 public:
  explicit MemoryBack(std::size_t line_bytes) : huge_(line_bytes >= kHugeLineBytes) {}
  ~MemoryBack() {
    if (huge_) ::malloc_trim(0);
  }
  MemoryBack(const MemoryBack&) = delete;
  MemoryBack& operator=(const MemoryBack&) = delete;

 private:
  static constexpr std::size_t kHugeLineBytes = 1 << 20;
  bool huge_;
};

// One reply owed to the client while it is in scope.
class ReplyOwing {
 public:
  explicit ReplyOwing(OwedReplies* owed) : owed_(owed) {
    if (owed_ != nullptr) owed_->owe();
  }
  ~ReplyOwing() {
    if (owed_ != nullptr) owed_->paid();
  }
  ReplyOwing(const ReplyOwing&) = delete;
  ReplyOwing& operator=(const ReplyOwing&) = delete;

 private:
  OwedReplies* owed_;
};

// Serves one connection; the caller closes it.
void serve(int fd, ControlSender sender, const UiWake& wake, const Limits& limits, LineReader::Clock::time_point connected,
           OwedReplies* owed) {
  // A peer that takes none of a reply for as long ends the connection too.
  const auto send_wait = std::chrono::duration_cast<std::chrono::microseconds>(limits.partial_line_wait);
  timeval send_timeout{static_cast<time_t>(send_wait.count() / 1'000'000),
                       static_cast<suseconds_t>(send_wait.count() % 1'000'000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  auto reader = std::make_unique<LineReader>(fd, limits, connected);
  std::string line;
  bool first_line = true;
  while (true) {
    int error = 0;
    switch (reader->next(line, error)) {
      case LineReader::Status::End: return;
      case LineReader::Status::Error: send_reply(fd, error_reply(sys_text(error))); return;
      case LineReader::Status::TooLong:
        send_reply(fd, error_reply("request line longer than " + std::to_string(limits.line_bytes) +
                                   " bytes; closing the connection"));
        return;
      case LineReader::Status::Stalled:
        send_reply(fd, error_reply("request line incomplete with no byte for " +
                                   duration_text(limits.partial_line_wait) + "; closing the connection"));
        return;
      case LineReader::Status::NoRequest:
        send_reply(fd, error_reply("no request within " + duration_text(limits.idle_wait) +
                                   " of connecting; closing the connection"));
        return;
      case LineReader::Status::Idle:
        send_reply(fd, error_reply("no request within " + duration_text(limits.idle_wait) +
                                   " of the last reply; closing the connection"));
        return;
      case LineReader::Status::Line: break;
    }
    const MemoryBack memory_back(line.size());
    if (!text::is_valid_utf8(line)) return;
    if (is_blank(line)) continue;

    Json value;
    std::optional<std::string> broken = long_line_break(line);
    if (!broken) {
      try {
        value = Json::parse(line);
      } catch (const Json::exception& e) {
        broken = parse_error_text(e.what());
      }
    }
    if (broken) {
      if (!send_reply(fd, error_reply("bad JSON: " + *broken))) return;
      reader->replied();
      // A first line that is not JSON is not a control client (for example a
      // browser's cross-site HTTP request): answer it, then hang up so no
      // later line of it can reach the UI.
      if (first_line) return;
      continue;
    }
    first_line = false;
    // The line's own text is no longer needed while the request runs.
    std::string().swap(line);

    Json id = nullptr;
    std::string method;
    Json params = Json::object();
    if (value.is_object()) {
      if (auto it = value.find("id"); it != value.end()) id = std::move(*it);
      if (auto it = value.find("method"); it != value.end() && it->is_string()) {
        method = std::move(it->get_ref<std::string&>());
      }
      if (auto it = value.find("params"); it != value.end()) params = std::move(*it);
    }
    value = nullptr;
    // Every reply carries the id back, so an id is kept short.
    if (const std::size_t id_size = id.dump(-1, ' ', false, Json::error_handler_t::replace).size();
        id_size > kIdBytes) {
      if (!send_reply(fd, error_reply("request id of " + std::to_string(id_size) + " bytes is longer than " +
                                      std::to_string(kIdBytes) + " bytes"))) {
        return;
      }
      reader->replied();
      continue;
    }

    auto [request, reply_future] = ControlRequest::make(std::move(method), std::move(params));
    // Owed before the UI can take it: an answer given at once by a program
    // that then ends is still waited for.
    const ReplyOwing owing(owed);
    switch (sender.try_send(request)) {
      case davud_ui::control::SendResult::Full: {
        Json reply = error_reply("control queue full");
        reply["id"] = id;
        if (!send_reply(fd, reply)) return;
        reader->replied();
        continue;
      }
      case davud_ui::control::SendResult::Closed: return;
      case davud_ui::control::SendResult::Accepted: break;
    }
    if (wake) wake();

    Json reply;
    bool answered = false;
    if (reply_future.wait_for(limits.reply_wait) == std::future_status::ready) {
      try {
        reply = reply_future.get();
        answered = true;
      } catch (const std::future_error&) {
        // The UI dropped the request without answering.
      }
    }
    if (!answered) reply = error_reply("timeout");
    if (reply.is_object()) {
      reply["id"] = id;
      shorten_error(reply);
    }
    if (!send_reply(fd, reply)) return;
    reader->replied();
  }
}

struct AcceptState {
  int listener = -1;
  ControlSender sender;
  UiWake wake;
  Limits limits;
  std::shared_ptr<OwedReplies> owed;
  std::atomic<std::size_t> active{0};
};

// A served connection's slot and socket. The slot is given back before the
// socket is closed, so that a client that has seen its connection end may
// open another at once without being refused.
class Served {
 public:
  Served(AcceptState& state, int fd) : state_(state), fd_(fd) {}
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  ~Served() {
    state_.active.fetch_sub(1);
    ::close(fd_);
  }

 private:
  AcceptState& state_;
  int fd_;
};

// Only processes of this program's own user drive it: a connection of any
// other user, root included, is closed before any of its bytes is read. The
// reason it was refused, when it was.
// How many times the owner of a connection is looked up while a plug-in's
// calls keep taking descriptors away.
constexpr int kOwnerLookups = 5;

// The owner of the connection `fd`, as the system's tables tell it. The
// lookup reads them through descriptors of its own: one a plug-in's call
// took meanwhile (a sweep of every descriptor) leaves the lookup without an
// answer, which says nothing of the peer, so it is made again.
std::expected<uid_t, std::string> peer_owner_kept_from_sweeps(int fd) {
  for (int lookup = 1;; ++lookup) {
    const std::uint64_t takings = davud_plugin_guard::takings_in_calls();
    auto owner = peer_owner::peer_uid(fd);
    if (owner || lookup == kOwnerLookups || davud_plugin_guard::takings_in_calls() == takings) return owner;
  }
}

std::optional<std::string> refusal(int fd) {
  const uid_t ours = ::geteuid();
  const auto owner = peer_owner_kept_from_sweeps(fd);
  if (owner && *owner == ours) return std::nullopt;
  if (owner) {
    return "control connection from uid " + std::to_string(*owner) + " refused: only uid " + std::to_string(ours) +
           " may drive this program";
  }
  return "control connection refused: its owner is unknown: " + owner.error();
}

// Waits until the listener has a connection to take or `due` has come.
void wait_for_connection(int listener, std::optional<LineReader::Clock::time_point> due) {
  int timeout_ms = -1;
  if (due) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - LineReader::Clock::now()).count();
    timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
  }
  pollfd watch{listener, POLLIN, 0};
  ::poll(&watch, 1, timeout_ms);
}

void accept_loop(std::shared_ptr<AcceptState> state) {
  logging::set_thread_name("davud-control");
  // A flood of refused connections would otherwise write a line each until
  // the log file is full and records nothing more.
  RefusalTally refusals(state->limits.refusal_summary_every);
  while (true) {
    if (auto summary = refusals.due(LineReader::Clock::now())) logging::warn(log_target, *summary);
    wait_for_connection(state->listener, refusals.next_due());
    const int fd = ::accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors and the like: pause briefly rather than spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const auto connected = LineReader::Clock::now();
    if (auto reason = refusal(fd)) {
      ::close(fd);
      if (auto summary = refusals.due(connected)) logging::warn(log_target, *summary);
      if (auto line = refusals.refused(std::move(*reason), connected)) logging::warn(log_target, *line);
      continue;
    }
    // The program's own while it is served: no plug-in's call may close it.
    davud_plugin_guard::keep_descriptor(fd);
    // One small reply per request: send it at once instead of waiting to
    // coalesce it with data that will not come.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::size_t before = state->active.fetch_add(1);
    if (before >= state->limits.connections) {
      state->active.fetch_sub(1);
      send_reply(fd, error_reply("too many control connections"));
      ::close(fd);
      continue;
    }
    try {
      std::thread([state, fd, connected] {
        logging::set_thread_name("davud-control-conn");
        const Served served(*state, fd);
        try {
          serve(fd, state->sender, state->wake, state->limits, connected, state->owed.get());
        } catch (...) {
          // A failure inside one connection ends that connection only.
        }
      }).detach();
    } catch (const std::system_error&) {
      state->active.fetch_sub(1);
      ::close(fd);
    }
  }
}

}  // namespace

Started start_with(std::uint16_t port, UiWake ui_wake, const Limits& limits, std::shared_ptr<OwedReplies> owed) {
  auto [sender, receiver] = davud_ui::control::make_queue(limits.queue);
  Started started{std::move(receiver), std::nullopt};

  const auto bind_failed = [&](int err) {
    logging::error(log_target,
                   "control server failed to bind 127.0.0.1:" + std::to_string(port) + ": " + sys_text(err));
  };
  // Not blocking: the accept thread waits in poll, so that it can also tell
  // the log of refusals when their period ends.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) {
    bind_failed(errno);
    return started;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never any other interface
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0) {
    bind_failed(errno);
    ::close(listener);
    return started;
  }
  std::uint16_t bound = port;
  socklen_t len = sizeof addr;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0) bound = ntohs(addr.sin_port);
  logging::info(log_target, "control server listening on 127.0.0.1:" + std::to_string(bound));
  std::printf("DAVUD_CONTROL_PORT=%u\n", static_cast<unsigned>(bound));
  std::fflush(stdout);

  // The listener and each connection it accepts, from the moment it is
  // made: a plug-in sweeping the descriptors before the accept thread keeps
  // the new number would otherwise take the connection with it.
  if (!davud_plugin_guard::keep_connections_of(listener)) davud_plugin_guard::keep_descriptor(listener);
  auto state = std::make_shared<AcceptState>();
  state->listener = listener;
  state->sender = std::move(sender);
  state->wake = std::move(ui_wake);
  state->limits = limits;
  state->owed = std::move(owed);
  try {
    std::thread(accept_loop, state).detach();
  } catch (const std::system_error& e) {
    logging::error(log_target, std::string("control thread failed: ") + e.what());
    return started;
  }
  started.port = bound;
  return started;
}

Limits limits_from_env(Limits limits, const std::function<const char*(const char*)>& lookup) {
  const auto seconds = [&](const char* name) -> std::optional<std::chrono::milliseconds> {
    const char* text = lookup(name);
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0.0) || value > 86'400.0) {
      logging::warn(log_target, std::string(name) + " ignored: not a number of seconds above 0: " +
                                    std::string(prefix_at_char(text, 40)));
      return std::nullopt;
    }
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(value * 1000.0)));
  };
  if (auto wait = seconds("DAVUD_CONTROL_IDLE_SECONDS")) limits.idle_wait = *wait;
  if (auto every = seconds("DAVUD_CONTROL_REFUSAL_SUMMARY_SECONDS")) limits.refusal_summary_every = *every;
  return limits;
}

davud_ui::control::ControlReceiver start(std::uint16_t port, UiWake ui_wake, std::shared_ptr<OwedReplies> owed) {
  const Limits limits = limits_from_env({}, [](const char* name) { return std::getenv(name); });
  return start_with(port, std::move(ui_wake), limits, std::move(owed)).requests;
}

}  // namespace davud_studio::control_server

#pragma once
// Share links: each exported file shared through the outside transfer
// helper ("sendme send ..."), which runs while the link lives and prints a
// ticket, upload progress and receipts. The ticket is packed into a short
// link; the helper's lines drive the link's state. Links belong to the UI
// thread and are polled once per frame; two reader threads per helper run
// only pass lines on. Nothing is saved.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "davud/anchored/private_folder.h"

namespace davud_ui::share {

using Clock = std::chrono::steady_clock;
// Asks the UI for a frame soon; may be empty (no UI context).
using Repaint = std::function<void()>;

enum class ShareState : std::uint8_t { Preparing, Ready, Stopped, Failed };

// One message of a helper run: an output line, or its exit code (death by
// signal n is -n).
struct Said {
  std::uint32_t run = 0;
  std::variant<std::string, std::int32_t> what;
};

struct SaidChannel {
  std::mutex mutex;
  std::deque<Said> waiting;
  void send(Said said);
  std::vector<Said> take();
};

struct Share {
  bool sending = false;
  double sent = 0.0;
  double total = 0.0;
  pid_t child = -1;  // the running helper, leader of its own process group
  // The helper's exit once reaped, held back until both readers of its run
  // have delivered their last lines (or half a second has passed).
  std::optional<std::int32_t> exit_code;
  std::optional<Clock::time_point> exited_at;
  std::shared_ptr<std::atomic<int>> readers = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<SaidChannel> channel = std::make_shared<SaidChannel>();
  std::filesystem::path file;
  std::string name;
  std::string secret;
  std::filesystem::path folder;
  std::string log;
  std::optional<std::string> ticket;
  std::optional<std::string> link;
  std::optional<std::string> size;
  ShareState state = ShareState::Preparing;
  std::string message;  // Failed
  std::optional<Clock::time_point> retry_at;
  std::optional<Clock::time_point> stopping_since;
  std::uint64_t id = 0;
  std::uint32_t received = 0;
  std::uint32_t run = 0;
  std::uint32_t retries = 0;
  std::uint16_t port = 0;

  Share() = default;
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;
  // Stops the helper (waiting for its end) and removes the link's folder.
  ~Share();

  // Starts or restarts the helper; failures land in `state`.
  void start(const std::filesystem::path& helper, const std::filesystem::path& cache, const Repaint& repaint);
  // "Stop Sharing".
  void stop(Clock::time_point now);
  // "https://" and the short link, else the raw ticket, else nothing.
  std::optional<std::string> copy_text() const;
  bool live() const { return state == ShareState::Preparing || state == ShareState::Ready; }
};

class Shares {
 public:
  // The helper is located once, here. The links are prepared in a folder of
  // the user's alone made new in the shared temporary folder when the first
  // one starts, and removed with it at the end.
  Shares();
  // With `root`, in that folder instead (made where missing).
  explicit Shares(std::optional<std::filesystem::path> helper, std::filesystem::path root);
  ~Shares();
  Shares(const Shares&) = delete;
  Shares& operator=(const Shares&) = delete;

  bool available() const;
  // A new link for a file, first in the list; its id, or the error text.
  std::expected<std::uint64_t, std::string> start(const std::filesystem::path& file, const Repaint& repaint,
                                                  Clock::time_point now = Clock::now());
  // Everything the helpers said and did since the last call; true while a
  // restart or a stop is pending (the caller looks again within 200 ms).
  bool poll(const Repaint& repaint, Clock::time_point now = Clock::now());
  void forget(std::uint64_t id);
  // No keep-awake process is started on this system; the count of tries
  // is kept as the schedule asks.
  void keep_awake();

  const std::vector<std::unique_ptr<Share>>& list() const { return list_; }
  Share* find(std::uint64_t id);
  // Where the links are prepared; empty until the first one starts.
  const std::filesystem::path& root() const { return root_; }
  bool open = false;

 private:
  std::uint32_t awake_tries_ = 0;
  std::filesystem::path root_;
  std::optional<davud_anchored::PrivateFolder> private_root_;  // the root, when the program made it
  std::vector<std::unique_ptr<Share>> list_;  // newest first
  std::optional<std::filesystem::path> helper_;
  std::uint64_t next_id_ = 1;
};

// One line of the helper's current run: logged (the last 4000 bytes kept)
// and applied when it is one the link reacts to.
void hear(Share& share, const std::string& line);

// "DAVUD_SHARE_HELPER" when set (and a file), else "sendme" beside the program.
std::optional<std::filesystem::path> helper();
std::optional<std::filesystem::path> helper_in(const std::filesystem::path& exe_dir);

// The size piece of an "imported " line, when it names a size above 0.
std::optional<std::string> size_in(std::string_view line);
// "12.5 MB" below 10^9 bytes, "1.00 GB" from there.
std::string megabytes(double bytes);
// 64 lower-case hexadecimal characters from the system's random source.
std::optional<std::string> make_secret();

}  // namespace davud_ui::share

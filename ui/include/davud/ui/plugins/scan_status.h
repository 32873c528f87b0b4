#pragma once
// Following the plug-in scan and the guards from the UI thread: the guarded
// lists copied into the settings when they change, a rescan the scan window
// asked for, the scan's progress in the status text, and how many new
// plug-ins the finished scan found. The process-wide scan state is reached
// through hooks, each holding its lock only while it copies a few values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace davud_ui::app::plugins {

struct ScanHooks {
  std::function<std::uint64_t()> guardian_revision;
  std::function<void()> copy_guardian_list;  // into the settings' `guardian_blocked`
  std::function<std::uint64_t()> guard_revision;
  std::function<void()> copy_guard_list;  // into the settings' `vst3_guarded`
  // Whether the registry holds scanned descriptors.
  std::function<bool()> has_cached;
  // (done, total) while a scan runs.
  std::function<std::optional<std::pair<std::size_t, std::size_t>>()> scanning;
  // Puts the scanned plug-ins into the menus; may write the status text.
  std::function<void(std::string& status)> publish;
  // The scan window's finish request, taken.
  std::function<bool()> take_finish_request;
  std::function<void()> start_rescan;
  // The scan-running flag, and clearing it.
  std::function<bool()> running;
  std::function<void()> clear_running;
  // The scan-finished flag, taken, and the count of new plug-ins.
  std::function<bool()> take_finished;
  std::function<std::size_t()> new_count;
  // Another frame after that many milliseconds.
  std::function<void(int)> repaint_after;
};

class ScanFollower {
 public:
  // One logic pass.
  void step(const ScanHooks& hooks, std::string& status);

 private:
  std::optional<std::uint64_t> guardian_seen_;
  std::optional<std::uint64_t> guard_seen_;
  std::string found_said_;  // the count this follower last put on the line
};

}  // namespace davud_ui::app::plugins

#include "davud/ui/plugins/scan_status.h"

#include <fmt/format.h>

#include "davud/ui/i18n/translate.h"

namespace davud_ui::app::plugins {

namespace {

std::string found_text(std::size_t count) {
  if (count == 1) return std::string(i18n::tr("1 new plug-in found: it is in Effects and MODULES."));
  std::string text(i18n::tr("%N new plug-ins found: they are in Effects and MODULES."));
  const std::string number = std::to_string(count);
  for (auto at = text.find("%N"); at != std::string::npos; at = text.find("%N", at + number.size())) {
    text.replace(at, 2, number);
  }
  return text;
}

bool is_progress(const std::string& text) { return text.size() >= 16 && text.starts_with("Looking for VST3"); }

}  // namespace

void ScanFollower::step(const ScanHooks& hooks, std::string& status) {
  if (const auto revision = hooks.guardian_revision(); revision != guardian_seen_) {
    guardian_seen_ = revision;
    hooks.copy_guardian_list();
  }
  if (const auto revision = hooks.guard_revision(); revision != guard_seen_) {
    guard_seen_ = revision;
    hooks.copy_guard_list();
    if (hooks.has_cached() && !hooks.scanning()) {
      // Publishing here keeps whatever the status text says.
      std::string kept = std::move(status);
      status.clear();
      hooks.publish(status);
      status = std::move(kept);
    }
  }
  if (hooks.take_finish_request() && !hooks.scanning()) hooks.start_rescan();
  if (!hooks.running()) return;
  if (const auto progress = hooks.scanning()) {
    // A message of its own (a plug-in set aside at this start, say) stays up
    // while the scan runs: the progress takes only an empty line or its own.
    if (status.empty() || is_progress(status) || status == found_said_) {
      status = fmt::format("Looking for VST3 plug-ins\u2026 {} of {}", progress->first, progress->second);
    }
    hooks.repaint_after(150);
    return;
  }
  if (!hooks.has_cached()) return;
  hooks.clear_running();
  std::string before = std::move(status);
  status.clear();
  hooks.publish(status);
  if (!hooks.take_finished()) return;
  const std::size_t found = hooks.new_count();
  const bool ours = is_progress(before) || before == found_said_;
  if (found == 0) {
    status = ours ? std::string() : std::move(before);
    return;
  }
  // What the line said before the scan ended is still news: the count follows it.
  found_said_ = found_text(found);
  status = ours || before.empty() ? found_said_ : before + " " + found_said_;
}

}  // namespace davud_ui::app::plugins

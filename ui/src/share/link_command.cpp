/*
 * Starts links for exported files and opens the share window. The command starts one when the last
 * export is still a file and no live share has it, while the path run after an export does not
 * look for an earlier share. Both put a failed start's message in the status string.
 */
#include "davud/ui/share/link_command.h"

#include <algorithm>
#include <system_error>

#include "davud/ui/app_core.h"
#include "davud/ui/share/links.h"

namespace davud_ui::share {

bool should_share(const Shares& shares, const std::optional<std::filesystem::path>& file) {
  if (!file) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*file, error)) return false;
  // Stopped and failed shares do not count, so running the command again can replace an ended
  // link.
  const bool shared = std::ranges::any_of(shares.list(), [&](const auto& share) {
    return share->live() && share->file == *file;
  });
  return !shared && shares.available();
}

nlohmann::ordered_json share_link(Shares& shares, const std::optional<std::filesystem::path>& last_export,
                                  std::string& status) {
  shares.open = true;
  if (should_share(shares, last_export)) {
    if (auto started = shares.start(*last_export, {}); !started) status = started.error();
  }
  return nlohmann::ordered_json{{"links", shares.list().size()}};
}

nlohmann::ordered_json share_link(AppCore& core, const Sharing& sharing) {
  return share_link(shares_of(sharing.shares), sharing.last_export, core.status);
}

Shares& shares_of(std::unique_ptr<Shares>& shares) {
  if (!shares) shares = std::make_unique<Shares>();
  return *shares;
}

bool after_export(Shares& shares, bool share_after_export, std::optional<std::filesystem::path>& last_export,
                  std::string& status, const std::filesystem::path& file) {
  // Recorded before the early return, so share_link can still make a link for this export when
  // none is started here.
  last_export = file;
  if (!share_after_export || !shares.available()) return false;
  // The open window looks at its links four times a second: the readers need not wake it.
  auto started = shares.start(file, {});
  if (!started) {
    status = started.error();
    return false;
  }
  shares.open = true;
  return true;
}

void after_export(AppCore& core, const Sharing& sharing, const std::filesystem::path& file) {
  (void)after_export(shares_of(sharing.shares), core.state.share_after_export, sharing.last_export, core.status, file);
}

}  // namespace davud_ui::share

#include "davud/ui/share/link_command.h"

#include <algorithm>
#include <system_error>

#include "davud/ui/share/links.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::share {

bool should_share(const Shares& shares, const std::optional<std::filesystem::path>& file) {
  if (!file) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*file, error)) return false;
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

nlohmann::ordered_json share_link(SoundApp& app) { return share_link(shares_of(app), app.last_export, app.status); }

Shares& shares_of(SoundApp& app) {
  if (!app.shares) app.shares = std::make_unique<Shares>();
  return *app.shares;
}

bool after_export(Shares& shares, bool share_after_export, std::optional<std::filesystem::path>& last_export,
                  std::string& status, const std::filesystem::path& file) {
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

void after_export(SoundApp& app, const std::filesystem::path& file) {
  (void)after_export(shares_of(app), app.state.share_after_export, app.last_export, app.status, file);
}

}  // namespace davud_ui::share

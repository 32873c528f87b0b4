#include "davud/ui/share/link_command.h"

#include <algorithm>
#include <system_error>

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

nlohmann::ordered_json share_link(SoundApp& app) {
  if (!app.shares) app.shares = std::make_unique<Shares>();
  return share_link(*app.shares, app.last_export, app.status);
}

}  // namespace davud_ui::share

#pragma once
// When the update check runs and what its outcome does to `Known`. The
// manifest is fetched on an "update-check" thread (never joined) through the
// program's text fetch; its answer comes back over a one-message channel
// that `tick` polls once per frame on the UI thread without waiting.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/records/updates/known.h"

namespace davud_ui::updates {

// The program's text fetch: an HTTPS URL in, the body or nothing out. Blocks.
using TextFetch = std::function<std::optional<std::string>(std::string_view url)>;
using SharedFetch = std::shared_ptr<const TextFetch>;

inline constexpr std::uint64_t kCheckEvery = 86'400;  // after a success
inline constexpr std::uint64_t kRetryAfter = 3'600;   // after a start

class UpdateCheck {
 public:
  struct Channel;

  UpdateCheck();
  ~UpdateCheck();
  UpdateCheck(const UpdateCheck&) = delete;
  UpdateCheck& operator=(const UpdateCheck&) = delete;

  // Once per frame: starts a check when asked or due, or takes the running
  // check's answer. `repaint` is called from the check's thread when its
  // answer is ready. `url` is the manifest's address.
  void tick(Known& known, const SharedFetch& fetch, std::uint64_t now, const std::function<void()>& repaint,
            std::string_view url = kManifestUrl);
  void start(Known& known, const SharedFetch& fetch, std::uint64_t now, const std::function<void()>& repaint,
             std::string_view url = kManifestUrl);
  bool running() const noexcept { return channel_ != nullptr; }

 private:
  std::shared_ptr<Channel> channel_;
};

// "app.checkForUpdates" / "help.checkForUpdates": asks for a check at the
// next tick and answers {"version": running version}. The caller opens the
// Settings window on its About page.
nlohmann::ordered_json command(Known& known);

}  // namespace davud_ui::updates

namespace davud_ui::updates {

// "Never checked", "Checked today", "Checked yesterday" or "Checked N days
// ago" (translated) for the last successful check at `now`.
std::string checked_text(std::optional<std::uint64_t> checked_at, std::uint64_t now);

}  // namespace davud_ui::updates

namespace davud_ui::updates {

// A release date "2025-03-05" as "March 5, 2025" in English and "05/03/2025"
// in every other language; nothing when it is not year-month-day.
std::optional<std::string> release_date(std::string_view date, bool english);

// "Install Update", "Remind Me Later" or Escape: no announcement for a day.
void remind_later(Known& known, std::uint64_t now);

// "DAVUD FREE 1.3.0 is available. You have version 1.2.32. Would you like to
// download it now?" (translated pieces).
std::string available_line(std::string_view release_version, std::string_view running = kRunningVersion);

}  // namespace davud_ui::updates

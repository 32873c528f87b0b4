#pragma once
// How the Settings pages read stored values into what a row shows: the
// listen mode and exclusivity of solo, the scrolling option, the options of
// the choice rows, and the version status of the About page.

#include <string>
#include <string_view>
#include <vector>

#include "davud/ui/cards/cards.h"
#include "davud/ui/records/updates/known.h"

namespace davud_ui::settings {

// The listen mode of a solo setting: the text before its first "+", or all of it.
std::string_view solo_base(std::string_view solo_mode);
// Whether soloing is exclusive: "xor" anywhere in the setting.
bool solo_exclusive(std::string_view solo_mode);
// The Solo row's option label for a listen mode ("In place" for anything unknown).
std::string_view solo_label(std::string_view base);
// The Solo row's options, keeping `exclusive`.
std::vector<Option> solo_options(bool exclusive);

// The Scrolling row's options and the label of a stored mode ("No scrolling" for anything unknown).
const std::vector<Option>& scrolling_options();
std::string_view scrolling_label(std::string_view mode);

// The about page's status: a title and a line (may be empty).
struct VersionStatus {
  std::string title;
  std::string line;
  bool newer = false;
  friend bool operator==(const VersionStatus&, const VersionStatus&) = default;
};

// The status the About page shows for the update state at `now` (Unix seconds).
VersionStatus version_status(const updates::Known& known, std::uint64_t now);

// "%N active links" for n, with "No active links" and "1 active link".
std::string active_links_text(std::size_t n);

// Whether `link` may be handed to the browser: an https address without
// white space or control characters.
bool opens_safely(std::string_view link);

}  // namespace davud_ui::settings

/*
 * Turns stored settings into the words and command parameters that the settings pages show and
 * send. The solo helpers split a mode string such as "afl+xor" into its base and its exclusive
 * flag. The option lists pair a label with the JSON that goes with it. The functions keep no state
 * between calls apart from one constant list.
 */
#include "davud/ui/settings/page_values.h"

#include <algorithm>
#include <string>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/updates/check.h"

namespace davud_ui::settings {

// Without a '+', find gives npos and substr returns the whole string. The result is a view into
// the argument's storage and must not outlive it.
std::string_view solo_base(std::string_view solo_mode) { return solo_mode.substr(0, solo_mode.find('+')); }

bool solo_exclusive(std::string_view solo_mode) { return solo_mode.find("xor") != std::string_view::npos; }

std::string_view solo_label(std::string_view base) {
  if (base == "afl") return "After fader";
  if (base == "pfl") return "Pre fader";
  return "In place";
}

// Every option carries the current exclusive flag, so choosing another mode does not switch
// exclusivity off.
std::vector<Option> solo_options(bool exclusive) {
  return {{"In place", Json{{"mode", "sip"}, {"xor", exclusive}}},
          {"After fader", Json{{"mode", "afl"}, {"xor", exclusive}}},
          {"Pre fader", Json{{"mode", "pfl"}, {"xor", exclusive}}}};
}

// The list is static, so the label that scrolling_label returns as a view stays valid. Each entry
// needs a "mode" key, because the lookup there reads it through a const JSON object, which cannot
// add a missing one.
const std::vector<Option>& scrolling_options() {
  static const std::vector<Option> options{
      {"No scrolling", Json{{"mode", "none"}}},       {"After playback", Json{{"mode", "after_playback"}}},
      {"Page", Json{{"mode", "page"}}},               {"Continuous", Json{{"mode", "continuous"}}},
      {"Centered playhead", Json{{"mode", "center"}}}};
  return options;
}

std::string_view scrolling_label(std::string_view mode) {
  for (const auto& [label, params] : scrolling_options())
    if (params["mode"] == mode) return label;
  return "No scrolling";
}

std::string active_links_text(std::size_t n) {
  if (n == 0) return std::string(i18n::tr("No active links"));
  if (n == 1) return std::string(i18n::tr("1 active link"));
  // The sentence is translated before the number goes in, so a language can put %N where it likes.
  // A translation without %N is shown without the count.
  std::string text(i18n::tr("%N active links"));
  if (auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, std::to_string(n));
  return text;
}

bool opens_safely(std::string_view link) {
  // The prefix alone is 8 characters, so at least one more must follow it.
  if (!link.starts_with("https://") || link.size() <= 8) return false;
  return std::ranges::none_of(link, [](char c) {
    // The cast keeps UTF-8 bytes of 0x80 and above from turning negative and being caught by the
    // control character test.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

// The order of the tests decides what the user sees. A running check hides everything else, and a
// newer version already known is still offered after a failed check. The checked_at test must come
// before the last return, which needs a time to describe.
VersionStatus version_status(const updates::Known& known, std::uint64_t now) {
  const std::string running(updates::kRunningVersion);
  auto tr = [](std::string_view t) { return std::string(i18n::tr(t)); };
  if (known.status == updates::CheckStatus::Checking) return {tr("Looking for a new version…"), "", false};
  if (auto newer = known.newer()) {
    std::string line = tr("You have version") + " " + running;
    if (!newer->date.empty()) line += " \u00b7 " + tr("released") + " " + newer->date;
    return {"DAVUD FREE " + newer->version + " " + tr("is available"), line, true};
  }
  if (known.status == updates::CheckStatus::Failed) {
    return {tr("The version could not be checked"), tr("Check the internet connection and try again"), false};
  }
  if (!known.checked_at) return {tr("Version") + " " + running, tr("Never checked"), false};
  return {tr("DAVUD FREE is up to date"),
          tr("Version") + " " + running + " \u00b7 " + updates::checked_text(known.checked_at, now), false};
}

}  // namespace davud_ui::settings

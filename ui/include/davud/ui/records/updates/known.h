#pragma once
// What the program knows about its maker's releases: the update state kept
// under "updates" in ui.json, the manifest reader, version comparison and
// the release notes. Plain data and functions, used on the UI thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace davud_ui::updates {

// The running program's version.
inline constexpr std::string_view kRunningVersion = "1.2.32";
// The maker's domain: links on it or its subdomains are accepted.
inline constexpr std::string_view kMakerDomain = "davud.audio";
// The one public source-code host whose links are accepted too.
inline constexpr std::string_view kCodeHost = "github.com";
// Where "Install Update" goes when the manifest names no acceptable link.
inline constexpr std::string_view kHomePage = "https://davud.audio/";
inline constexpr std::string_view kManifestUrl = "https://davud.audio/updates/davud-free.json";

inline constexpr std::size_t kManifestLimit = 65'536;

using Version = std::array<std::uint32_t, 4>;
using Notes = std::map<std::string, std::string>;  // by lower-case language code

struct Past {
  std::string version;
  std::string date;
  Notes notes;
  friend bool operator==(const Past&, const Past&) = default;
};

struct Release {
  std::string version;  // trimmed, without a leading "v"
  std::string date;     // at most 10 of digits and "-"
  Notes notes;
  std::string link;     // the checked HTTPS address "Install Update" opens
  std::vector<Past> history;
  friend bool operator==(const Release&, const Release&) = default;
};

enum class CheckStatus : std::uint8_t { Idle, Checking, UpToDate, Newer, Failed };

struct Known {
  // Saved.
  bool automatic = true;
  std::optional<std::uint64_t> checked_at;
  std::optional<Release> release;
  std::string dismissed;
  std::optional<std::uint64_t> later_until;
  // This run only.
  std::optional<std::uint64_t> tried_at;
  bool check_now = false;
  CheckStatus status = CheckStatus::Idle;

  // The stored release when it is newer than the running version.
  std::optional<Release> newer(std::string_view running = kRunningVersion) const;
  // The stored release when the Software Update window may show it at `now`.
  std::optional<Release> announces(std::uint64_t now, std::string_view running = kRunningVersion) const;

  friend bool operator==(const Known&, const Known&) = default;
};

// The saved form: {"automatic", "checked_at", "release", "dismissed",
// "later_until"}; missing keys take their defaults, an array gives the
// values by position.
nlohmann::ordered_json to_json(const Known& known);
Known known_from_json(const nlohmann::ordered_json& saved);

// Up to four dot-separated numbers of 1 to 6 digits, an optional leading "v".
std::optional<Version> numbers(std::string_view text);

// The release a manifest text describes, or nothing.
std::optional<Release> read(std::string_view text);
Notes notes_in(const nlohmann::ordered_json& object);
std::string date_in(const nlohmann::ordered_json& object);
// A link the manifest may send the user to.
bool link_acceptable(std::string_view link);

// Control characters but line feeds dropped, at most 4,000 characters, trimmed.
std::string tidy(std::string_view text);
// The notes for the interface language (its code given), else English.
std::optional<std::string> notes_from(const Notes& notes, std::string_view language);
std::optional<std::string> notes_of(const Release& release, std::string_view language);

enum class GroupKind : std::uint8_t { New, Improved, Fixed, Plain };
struct Group {
  std::string title;
  std::vector<std::string> items;
  GroupKind kind = GroupKind::Plain;
  friend bool operator==(const Group&, const Group&) = default;
};
// "NEW:", "IMPROVED:" and "FIXED:" lines start groups; other lines are
// items, their leading "*", "-" and bullets removed.
std::vector<Group> groups(std::string_view text);

// Unix seconds now; 0 before 1970.
std::uint64_t now_seconds();

}  // namespace davud_ui::updates

#pragma once
// What the Welcome screen shows and does, apart from its drawing: the rows
// of the recent-projects list, the addresses its link cards open, the
// project name Create uses, and the watch that closes the screen when the
// engine's session path changes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace davud_ui::welcome {

// The program's web page, opened by the User Guide card when no guide is installed.
inline constexpr std::string_view kProductPage = "https://davud.audio/free";
inline constexpr std::string_view kSupportAddress = "support@davud.audio";

struct Recent {
  std::string path;    // as stored in the recent list
  std::string name;    // the file name without its last extension
  std::string folder;  // the parent folder, empty without one
  std::string day;     // the file's date text
  bool exists = false;
  friend bool operator==(const Recent&, const Recent&) = default;
};

// One row of the recent list.
Recent list(const std::string& path);

// The rows for the stored recent paths, rebuilt only when the paths changed.
struct RecentRows {
  std::vector<std::string> paths;
  std::vector<Recent> rows;
  // True when the rows were rebuilt.
  bool refresh(const std::vector<std::string>& recent);
};

// Card 1: the guide's percent-encoded file link, else the product page.
std::string guide_url(const std::optional<std::filesystem::path>& guide);
// Card 2: "mailto:" the support address with a subject naming the version.
std::string support_url(std::string_view version);

// The name Create uses: the typed one trimmed, or "Untitled".
std::string project_name(std::string_view typed);

// The engine's session path as first seen after opening, compared each
// frame; a change (opened, saved under a path, closed) closes the screen.
struct SessionWatch {
  bool seen = false;
  std::optional<std::string> opened_with;
  // True when the screen is to close.
  bool changed(const std::optional<std::string>& current);
};

}  // namespace davud_ui::welcome

#pragma once
// The Browser window: one folder of the computer, its subfolders and the
// files the program opens or imports (audio, MIDI, projects). The folder is
// the `workspace_dir` preference; the list is read, filtered and sorted anew
// every frame, so it follows the disk while the window is open.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

struct BrowserEntry {
  std::filesystem::path path;
  std::string name;  // the file name as text, invalid sequences replaced
  bool is_folder = false;  // a real folder; a link to a folder counts as a file
};

// Rows drawn at most; the rest of a larger folder is listed but not shown.
inline constexpr std::size_t kBrowserRows = 2000;

// The folder shown: `workspace_dir`, else `home` when given, else ".".
std::filesystem::path browser_folder(std::string_view workspace_dir, std::optional<std::string_view> home);
// The folder the "⬆" button goes to: the path without its last component;
// none for a root or an empty path.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& folder);
// Whether a listed entry stays: hidden names go, folders stay, files stay
// when their extension is audio, MIDI or a project.
bool browser_keeps(std::string_view name, bool is_folder);
// Folders first, then by the lower-cased name byte by byte; equal names keep their order.
void sort_browser(std::vector<BrowserEntry>& entries);
// The kept entries of `folder` in listing order; empty when it cannot be read.
std::vector<BrowserEntry> list_browser(const std::filesystem::path& folder);
// The path as text, invalid sequences replaced.
std::string path_text(const std::filesystem::path& path);
// Whether the path's bytes are valid UTF-8.
bool valid_text(const std::filesystem::path& path);

// Opens a file as the File menu's Open does for its type.
using OpenPath = std::function<void(const std::filesystem::path& path)>;

// The window's content; a double click on a file hands it to `open_path`.
void workspace(AppCore& core, const OpenPath& open_path);

}  // namespace davud_ui::panels::windows

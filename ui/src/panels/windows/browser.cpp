// The Browser window: lists one folder, goes up or into a subfolder, and on a
// double-click opens a project or imports a file at the insertion point.

#include "davud/ui/panels/windows/browser.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <imgui.h>

#include "davud/audio-io/format.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/app_core.h"
#include "davud/ui/text_case.h"

namespace davud_ui::panels::windows {

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when none starts there.
std::size_t sequence_at(std::string_view text, std::size_t at) {
  // The caller must keep `at` below the text's size, as this byte is read unchecked.
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t least = 0;
  // Lead bytes 0x80 to 0xC1 fall through to 0: they are continuation bytes or could only begin an
  // overlong form. For C3 A9 the lead gives 3, and the loop below makes (3 << 6) | 0x29 = 0xE9.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // `least` is the smallest code point that needs n bytes, which catches overlong forms: E0 80 AF
  // decodes to 0x2F, below 0x800. Surrogates, such as ED A0 80 for 0xD800, and values past
  // 0x10FFFF are refused too.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Copies valid sequences whole and puts U+FFFD for each byte that starts none. It then moves on by
// that single byte, so good text after a bad byte is picked up again. The result can be longer
// than the input and cannot be turned back into the original bytes.
std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_at(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool valid(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_at(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The escaped, quoted form of a path for the status line.
std::string quoted_path(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_at(bytes, i);
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Tested before the other cases, since n is 0 here and the shared step at the loop's end would
    // not advance. A stray byte 0xFF is written as \xff.
    if (n == 0) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
      ++i;
      continue;
    }
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", b);
      out += hex;
    } else {
      out.append(bytes.substr(i, n));
    }
    i += n;
  }
  return out + "\"";
}

// Expects the extension in lower case and without its dot, as browser_keeps prepares it.
bool midi_or_project(std::string_view extension) {
  return extension == "mid" || extension == "midi" || extension == "kelx" || extension == "klx" || extension == "kelxz";
}

}  // namespace

// Passes the native path as narrow bytes, so this relies on a platform whose paths are char
// strings.
std::string path_text(const std::filesystem::path& path) { return lossy(path.native()); }

bool valid_text(const std::filesystem::path& path) { return valid(path.native()); }

// The set folder wins, then the home folder if it is valid UTF-8, then the current directory.
std::filesystem::path browser_folder(std::string_view workspace_dir, std::optional<std::string_view> home) {
  if (!workspace_dir.empty()) return std::filesystem::path(std::string(workspace_dir));
  if (home && valid(*home)) return std::filesystem::path(std::string(*home));
  return std::filesystem::path(".");
}

std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& folder) {
  if (folder.empty() || folder == folder.root_path()) return std::nullopt;
  // A trailing separator names the same folder: "a/b/" goes up to "a".
  std::filesystem::path trimmed = folder;
  // The standard library treats "a/b/" as having an empty filename, with "a/b" as its parent.
  // Without this step going up would land on the same folder again.
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
  if (trimmed.empty() || trimmed == trimmed.root_path()) return std::nullopt;
  return trimmed.parent_path();
}

// Takes the raw file name, not the lossy one. Dot names are dropped for files and folders alike,
// other folders are kept, and a file must have an extension the audio library or midi_or_project
// knows. "Mix.v2.MID" is kept: the last dot gives "MID", lowered to "mid".
bool browser_keeps(std::string_view name, bool is_folder) {
  if (name.starts_with('.')) return false;
  if (is_folder) return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view raw = name.substr(dot + 1);
  if (!valid(raw)) return false;
  std::string extension(raw);
  // Lowers A to Z alone, so the result does not depend on the locale.
  std::ranges::transform(extension, extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (extension.empty()) return false;
  return davud_audio_io::from_extension(extension).has_value() || midi_or_project(extension);
}

// Folders come first, then names compare by their lowered form. The sort is stable, so names
// differing just in case keep the order they were listed in.
void sort_browser(std::vector<BrowserEntry>& entries) {
  const text_case::LowerCase lower;
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(entries.size());
  // Lowered once up front, so the comparison does not convert names again and again.
  for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(lower(entries[i].name), i);
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    if (entries[a].is_folder != entries[b].is_folder) return entries[a].is_folder;
    return keys[a].first < keys[b].first;
  });
  std::vector<BrowserEntry> sorted;
  sorted.reserve(entries.size());
  // `order` holds each index once, so no entry is moved from twice.
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

// An unreadable folder gives an empty list, just like an empty one. Directory order is
// unspecified, so workspace sorts the result.
std::vector<BrowserEntry> list_browser(const std::filesystem::path& folder) {
  std::vector<BrowserEntry> out;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return out;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::filesystem::directory_entry& entry = *it;
    std::error_code kind_error;
    // Does not follow links, so a link to a folder counts as a file here and is kept only if its
    // name has a known extension.
    const std::filesystem::file_status status = entry.symlink_status(kind_error);
    if (kind_error) continue;
    const bool is_folder = std::filesystem::is_directory(status);
    std::string name = lossy(entry.path().filename().native());
    // The view points into a temporary path that lives until this expression ends, so it must not
    // be stored in a variable first.
    if (!browser_keeps(std::string_view(entry.path().filename().native()), is_folder)) continue;
    out.push_back(BrowserEntry{entry.path(), std::move(name), is_folder});
  }
  return out;
}

// Reads the folder anew on each frame. Moving up or down just assigns workspace_dir, and the new
// folder is listed on the next frame.
void workspace(AppCore& core, const OpenPath& open_path) {
  const char* home = std::getenv("HOME");
  const std::filesystem::path folder =
      browser_folder(core.state.workspace_dir, home ? std::optional<std::string_view>(home) : std::nullopt);
  if (ImGui::Button("\xE2\xAC\x86")) {
    if (auto parent = parent_folder(folder)) core.state.workspace_dir = path_text(*parent);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::tr("Parent folder")).c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted(path_text(folder).c_str());
  ImGui::Separator();

  std::vector<BrowserEntry> entries = list_browser(folder);
  sort_browser(entries);
  const float footer = ImGui::GetTextLineHeightWithSpacing() + 4.0F;
  // The negative height leaves room below the rows for the hint line.
  if (ImGui::BeginChild("browser_rows", ImVec2(0, -footer))) {
    // Cut after sorting, so it is the end of the order that goes unshown in a large folder.
    const std::size_t shown = std::min(entries.size(), kBrowserRows);
    for (std::size_t i = 0; i < shown; ++i) {
      const BrowserEntry& entry = entries[i];
      // The index after "##" keeps ids distinct when two entries show the same name, as different
      // invalid bytes can after lossy conversion.
      const std::string label =
          std::string(entry.is_folder ? "\xF0\x9F\x93\x81 " : "\xF0\x9F\x94\x8A ") + entry.name + "##row" + std::to_string(i);
      ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick);
      if (!(ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))) continue;
      if (!entry.is_folder) {
        open_path(entry.path);
      } else if (valid_text(entry.path)) {
        // Stored as the exact native bytes, which the check above has shown to be valid UTF-8.
        // Other folders are refused with a warning that spells out the bad bytes.
        core.state.workspace_dir = entry.path.native();
      } else {
        core.warn(quoted_path(entry.path.native()) + " is not valid Unicode");
      }
    }
  }
  // ImGui wants this call even when BeginChild returned false, hence its place outside the if.
  ImGui::EndChild();
  ImGui::TextDisabled("%s",
                      std::string(i18n::tr("Double-click to import audio/MIDI at the insertion point or open a project."))
                          .c_str());
}

}  // namespace davud_ui::panels::windows

/*
 * Turns the recent paths into rows ready to draw, and builds the links and the project name the
 * screen uses. RecentRows asks the disk about its files when the list has changed, not in every
 * frame. SessionWatch remembers the session path it first saw and reports a later difference.
 */
#include "davud/ui/welcome/rows.h"

#include "davud/ui/records/updates/text.h"
#include "davud/ui/welcome/files.h"

namespace davud_ui::welcome {

namespace fs = std::filesystem;

namespace {

bool valid_utf8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    std::size_t length = 1;
    const char32_t c = updates::text::decode(s, at, length);
    // A character from 0x80 up needs at least two bytes in UTF-8, so a length of one means a stray
    // byte.
    if (length == 1 && c >= 0x80) return false;
    at += length;
  }
  return true;
}

}  // namespace

Recent list(const std::string& path) {
  const fs::path p(path);
  Recent row;
  row.path = path;
  const std::string file = p.filename().string();
  std::string stem = file;
  const auto dot = file.rfind('.');
  // "a.b.kelx" becomes "a.b"; a name whose only dot comes first stays whole.
  if (dot != std::string::npos && dot > 0 && file != "..") stem = file.substr(0, dot);
  row.name = !file.empty() && valid_utf8(stem) ? stem : path;
  row.folder = p.has_parent_path() ? p.parent_path().string() : std::string();
  std::error_code error;
  (void)fs::status(p, error);
  row.exists = !error && fs::exists(p, error);
  row.day = day_of(p);
  return row;
}

bool RecentRows::refresh(const std::vector<std::string>& recent) {
  // Welcome::open empties paths to force a rebuild here.
  if (recent == paths && rows.empty() == recent.empty() && rows.size() == recent.size()) return false;
  paths = recent;
  rows.clear();
  for (const auto& path : recent) rows.push_back(list(path));
  return true;
}

std::string guide_url(const std::optional<fs::path>& guide) {
  return guide ? file_url(*guide) : std::string(kProductPage);
}

std::string support_url(std::string_view version) {
  return "mailto:" + std::string(kSupportAddress) + "?subject=DAVUD%20" + std::string(version);
}

std::string project_name(std::string_view typed) {
  const std::string_view trimmed = updates::text::trim(typed);
  return trimmed.empty() ? std::string("Untitled") : std::string(trimmed);
}

bool SessionWatch::changed(const std::optional<std::string>& current) {
  if (!seen) {
    seen = true;
    opened_with = current;
    return false;
  }
  return current != opened_with;
}

}  // namespace davud_ui::welcome

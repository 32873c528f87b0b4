#pragma once
// What opens the Share Link window. "Share Link...": opens the share list's
// window and, when the last export is still there as a plain file that no
// live link shares yet, starts a link for it. The answer is only the number
// of links; the link's key never leaves the share list. A finished export:
// with "share_after_export" on, its file gets a link at once and the window
// opens.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/ui/share/links.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::share {

// Whether a new link for `file` should start: the file exists as a regular
// file (a link to one counts, a folder does not), no live link shares that
// path, and the transfer helper is there.
bool should_share(const Shares& shares, const std::optional<std::filesystem::path>& file);

// The command over the list: opens it, maybe starts a link (a refusal's text
// lands in `status`), and answers {"links": count}. It never fails.
nlohmann::ordered_json share_link(Shares& shares, const std::optional<std::filesystem::path>& last_export,
                                  std::string& status);

// The application's sharing: its share list, none until first used, and the
// last export, which a new link shares.
struct Sharing {
  std::unique_ptr<Shares>& shares;
  std::optional<std::filesystem::path>& last_export;
};

// The same over the application's list, last export and status line.
nlohmann::ordered_json share_link(AppCore& core, const Sharing& sharing);

// The application's share list, made on first use (the helper is located then).
Shares& shares_of(std::unique_ptr<Shares>& shares);

// An export has written `file`: it becomes the last export; with
// `share_after_export` on and the helper there a link starts for it and the
// window opens, and a refusal's text lands in `status`. True when a link started.
bool after_export(Shares& shares, bool share_after_export, std::optional<std::filesystem::path>& last_export,
                  std::string& status, const std::filesystem::path& file);

// The same over the application's list, setting and status line.
void after_export(AppCore& core, const Sharing& sharing, const std::filesystem::path& file);

}  // namespace davud_ui::share

#pragma once
// The Clip Library: the project's audio files and the clips of every track's
// active version, found by name, selected by a click, placed on a track from
// a row's menu and dragged onto the edit window. The list of rows is rebuilt
// only when the session or the search text changes, and only rows in view
// are drawn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::dialogs {
struct Dialogs;
}
namespace davud_model::session {
struct Session;
}

namespace davud_ui::panels::clips {

// A reference into the session: a source by index, or a clip by track and
// clip index in that track's active version.
struct ClipRow {
  bool source = true;
  std::size_t index = 0;  // source index, or track index for a clip
  std::size_t clip = 0;
  friend bool operator==(const ClipRow&, const ClipRow&) = default;
};

struct ClipRows {
  std::string filter;  // lower case
  std::shared_ptr<const std::vector<ClipRow>> rows;
  std::uint64_t counter = 0;
};

// Unicode lower case of UTF-8 text.
std::string lower(std::string_view text);
// A source's label: "Kick (2ch)".
std::string source_label(std::string_view name, std::uint16_t channels);
// Sources whose label holds the filter, then the active clips whose name does.
std::vector<ClipRow> clip_rows(const davud_model::session::Session& session, std::string_view filter);
// The Remove Unused button as the last frame drew it: left, top, right and
// bottom in screen points, the frame, and whether it could be clicked.
struct DrawnButton {
  std::array<float, 4> rect{};
  int frame = 0;
  bool enabled = false;
};
// None when the panel was not drawn in the last frame.
std::optional<DrawnButton> drawn_button(const AppCore& core);
// The number of audio files used nowhere, computed once per session change.
std::size_t remove_unused_key(AppCore& core);
// The panel's body, drawn in the current window; its Remove Unused button
// opens the dialog that lists the files and asks first.
void clip_list(AppCore& core, dialogs::Dialogs& dialogs);

}  // namespace davud_ui::panels::clips

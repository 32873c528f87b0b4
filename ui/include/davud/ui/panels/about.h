#pragma once
// The About window (the program's identity card) and the Project Info window:
// its tabs, the overview of the session's figures, tracks and markers, and
// the forms whose fields become session.info commands, one field each.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "davud/kit/ui/kit.h"
#include "davud/time/tempo.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}
namespace davud_model::session {
struct Session;
}
namespace davud_model::track {
struct Track;
}

namespace davud_ui::panels::about {

struct Palette {
  widgets::Rgba ink;
  widgets::Rgba muted;
  widgets::Rgba line;
};
inline constexpr Palette kInfoPalette{{24, 26, 32, 255}, {112, 118, 130, 255}, {228, 230, 235, 255}};

// The tabs of the Project Info window: key and label.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kInfoTabs{{{"overview", "Overview"},
                                                                                        {"credits", "Credits"},
                                                                                        {"song", "Song"},
                                                                                        {"release", "Release"},
                                                                                        {"contacts", "Contacts"},
                                                                                        {"storage", "Storage & Notes"}}};

// A field left with a changed text: the key and its new text.
struct FieldEdit {
  std::string key;
  std::string text;
  friend bool operator==(const FieldEdit&, const FieldEdit&) = default;
};

// ---- texts ----
// The tempo and meter in force at the start of the session.
double tempo_at_start(const davud_time::tempo::TempoMap& map);
std::pair<std::uint32_t, std::uint32_t> meter_at_start(const davud_time::tempo::TempoMap& map);
// The Song tab's tempo line: "120 BPM", "98.5 BPM", with "  ·  with tempo changes" when it changes.
std::string song_tempo_line(const davud_time::tempo::TempoMap& map);
// The largest clip end of the active versions (saturating); 0 without clips.
std::int64_t session_length(const davud_model::session::Session& session);

struct Figure {
  std::string_view label;  // English; translated when drawn
  std::string value;
};
std::array<Figure, 10> overview_figures(const davud_model::session::Session& session);
// "midi · 1 clip · muted · solo"
std::string track_summary(const davud_model::track::Track& track);
// The marker number right-aligned in two characters.
std::string marker_number_text(std::uint32_t number);
// The title line: the info's title, else the session's name.
std::string title_text(const davud_model::session::Session& session);
// The line under it: "artist  ·  path", or the translated "Not saved yet" without a file.
std::string subtitle_text(const davud_model::session::Session& session, const std::optional<std::string>& path);
// A field's hint, untranslated; empty without one.
std::string_view info_hint(std::string_view key);
// The Key field's hint: the first key change's text, else "C minor".
std::string key_hint(const davud_model::session::Session& session);

// ---- drawing ----
void info_overview(const davud_model::session::Session& session, const Palette& palette);
// A figure's label as the overview draws it in a column `room` wide: at 10.5
// points, smaller down to four fifths of that, then cut with "…", so that a
// longer language never runs into the next column.
struct ShownLabel {
  float size = 10.5F;
  std::string text;
};
ShownLabel figure_label(std::string_view shown, float room);
// Draws one form tab; the field left this frame with a changed text, if any.
std::optional<FieldEdit> info_form(davud_kit::ui::Context& kit, const davud_model::session::Session& session,
                                   std::string_view tab, const Palette& palette);
// The Project Info window while `show_session_info` is on.
void session_info(AppCore& core, davud_kit::ui::Context& kit);
// The About window while `show_about` is on.
void about(AppCore& core, davud_kit::ui::Context& kit);

}  // namespace davud_ui::panels::about

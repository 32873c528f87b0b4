// The grid, nudge and format menus and the short labels of grid values.

#include "davud/ui/toolbar/grid_menus.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "davud/ui/app_core.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::toolbar {

namespace {

namespace grid = davud_time::grid;

// The label is what the menu shows, while the id is what commands carry and what note_text builds
// on. Lengths count 960 ticks to a quarter note.
struct NoteRow {
  grid::NoteValue value;
  std::string_view label;
  std::string_view id;
  std::int64_t ticks;  // 0 for a bar of the meter in force
};
// This order is the menu order. row_of also relies on the quarter note staying at index 3.
constexpr std::array<NoteRow, 8> note_rows{{
    {grid::NoteValue::Bar, "1 bar", "1 bar", 0},
    {grid::NoteValue::Whole, "Whole note", "whole", 3840},
    {grid::NoteValue::Half, "1/2 note", "1/2", 1920},
    {grid::NoteValue::Quarter, "1/4 note", "1/4", 960},
    {grid::NoteValue::Eighth, "1/8 note", "1/8", 480},
    {grid::NoteValue::Sixteenth, "1/16 note", "1/16", 240},
    {grid::NoteValue::ThirtySecond, "1/32 note", "1/32", 120},
    {grid::NoteValue::SixtyFourth, "1/64 note", "1/64", 60},
}};

// A value missing from the table falls back to the quarter note, so callers always get a valid
// row. The reference points into the constant table and stays good.
const NoteRow& row_of(grid::NoteValue value) {
  for (const auto& row : note_rows) {
    if (row.value == value) return row;
  }
  return note_rows[3];
}

// The compact text is a fixed step written as a timecode, with hundredths of a frame after the
// point. It does not depend on the session's frame rate.
struct StepRow {
  grid::TimecodeValue value;
  std::string_view compact;
};
constexpr std::array<StepRow, 6> timecode_rows{{
    {grid::TimecodeValue::Second, "00:00:01:00.00"},
    {grid::TimecodeValue::FiveFrames, "00:00:00:05.00"},
    {grid::TimecodeValue::Frame, "00:00:00:01.00"},
    {grid::TimecodeValue::HalfFrame, "00:00:00:00.50"},
    {grid::TimecodeValue::QuarterFrame, "00:00:00:00.25"},
    {grid::TimecodeValue::SubFrame, "00:00:00:00.01"},
}};

// The compact text reads feet, a plus sign, then frames, so one foot is "1+00" and a quarter frame
// is "0+00.25".
struct FeetRow {
  grid::FeetFramesValue value;
  std::string_view compact;
};
constexpr std::array<FeetRow, 4> feet_rows{{
    {grid::FeetFramesValue::Foot, "1+00"},
    {grid::FeetFramesValue::Frame, "0+01"},
    {grid::FeetFramesValue::QuarterFrame, "0+00.25"},
    {grid::FeetFramesValue::SubFrame, "0+00.01"},
}};

// The menu compares these with the current value by exact equality, so a value such as 0.25 leaves
// every row unticked.
constexpr std::array<double, 5> seconds_choices{1.0, 0.5, 0.1, 0.01, 0.001};
constexpr std::array<std::int64_t, 6> samples_choices{10000, 1000, 100, 10, 2, 1};

nlohmann::ordered_json value_params(nlohmann::ordered_json value) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  params["value"] = std::move(value);
  return params;
}

// Used by the rows that change the scale and not the step: the command gets a format where
// value_params would give it a value.
nlohmann::ordered_json scale_params(std::string_view id) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  params["format"] = id;
  params["follow_main"] = false;
  return params;
}

MenuEntry separator() { return MenuEntry{.kind = MenuEntry::Kind::Separator}; }

// Rounds halves away from zero, so -2.5 gives -3. NaN gives 0, and infinities go to the nearer
// limit.
std::int64_t round_saturating(double v) {
  if (!std::isfinite(v)) return v > 0 ? std::numeric_limits<std::int64_t>::max() : (v < 0 ? std::numeric_limits<std::int64_t>::min() : 0);
  const double r = std::round(v);
  // The literal is 2 to the power 63, one more than the largest 64-bit integer, which a double
  // cannot hold exactly. Testing with >= keeps that value away from the cast, where it would be
  // undefined behaviour.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace

std::string_view short_note_id(davud_time::grid::NoteValue value) { return row_of(value).id; }

std::string_view note_menu_label(davud_time::grid::NoteValue value) {
  return row_of(value).label;
}

// Adds one mark at most, and the dot wins if both flags are set: a dotted eighth gives "1/8." and
// a triplet eighth "1/8t".
std::string note_text(const davud_time::grid::Note& note) {
  std::string text(short_note_id(note.value));
  if (note.dotted) {
    text += '.';
  } else if (note.triplet) {
    text += 't';
  }
  return text;
}

// The kind of value now shown picks the choices offered, so a note value lists notes and a seconds
// value lists times. The two scale rows at the end are added for every kind and are the way to
// another kind.
std::vector<MenuEntry> value_menu_entries(const davud_time::grid::GridValue& shown, bool clips_markers) {
  using Kind = MenuEntry::Kind;
  std::vector<MenuEntry> entries;
  if (const auto* note = shown.get_if<grid::Note>()) {
    // Note rows keep the current dot or triplet: with a dotted eighth shown, picking the quarter
    // note sends "1/4.".
    const std::string mark = note->dotted ? "." : (note->triplet ? "t" : "");
    for (const auto& row : note_rows) {
      entries.push_back({.kind = Kind::Note,
                         .label = std::string(row.label),
                         .selected = row.value == note->value,
                         .params = value_params(std::string(row.id) + mark),
                         .note = row.value});
    }
    entries.push_back(separator());
    const std::string id(short_note_id(note->value));
    // Each modifier row works as a switch. If its mark is on, it sends the bare id; otherwise it
    // sends the id with its own mark alone. From "1/8." Dotted sends "1/8", and Triplet sends
    // "1/8t", which replaces the dot.
    entries.push_back({.kind = Kind::Modifier,
                       .label = "Dotted",
                       .selected = note->dotted,
                       .params = value_params(note->dotted ? id : id + "."),
                       .glyph = "\u00B7"});
    entries.push_back({.kind = Kind::Modifier,
                       .label = "Triplet",
                       .selected = note->triplet,
                       .params = value_params(note->triplet ? id : id + "t"),
                       .glyph = "3"});
  } else if (const auto* seconds = shown.get_if<grid::Seconds>()) {
    for (double v : seconds_choices) {
      entries.push_back({.label = grid::GridValue(grid::Seconds{v}).label(),
                         .selected = seconds->value == v,
                         .params = value_params({{"seconds", v}})});
    }
  } else if (const auto* feet = shown.get_if<grid::FeetFrames>()) {
    for (const auto& row : feet_rows) {
      entries.push_back({.label = std::string(grid::label(row.value)),
                         .selected = feet->value == row.value,
                         .params = value_params({{"feet_frames", grid::id(row.value)}})});
    }
  } else if (const auto* samples = shown.get_if<grid::Samples>()) {
    for (std::int64_t n : samples_choices) {
      entries.push_back({.label = grid::GridValue(grid::Samples{n}).label(),
                         .selected = samples->value == n,
                         .params = value_params({{"samples", n}})});
    }
  } else {
    // Timecode and plain frame counts share this list. Either pointer may be null, and if both
    // are, no row is ticked.
    const auto* timecode = shown.get_if<grid::Timecode>();
    const auto* frames = shown.get_if<grid::Frames>();
    for (const auto& row : timecode_rows) {
      bool selected = false;
      if (timecode) selected = timecode->value == row.value;
      if (frames) {
        // Frame counts of 5 and 1 have a matching timecode row. Other counts, such as 3, leave the
        // list unticked.
        selected = (frames->value == 5 && row.value == grid::TimecodeValue::FiveFrames) ||
                   (frames->value == 1 && row.value == grid::TimecodeValue::Frame);
      }
      entries.push_back({.label = std::string(grid::label(row.value)),
                         .selected = selected,
                         .params = value_params({{"timecode", grid::id(row.value)}})});
    }
  }
  entries.push_back(separator());
  // While clips and markers are in use neither scale row is ticked, even though the value
  // underneath still has a kind.
  entries.push_back({.label = "Bars & Beats",
                     .selected = !clips_markers && shown.is<grid::Note>(),
                     .params = scale_params("bars_beats")});
  entries.push_back({.label = "Time",
                     .selected = !clips_markers && shown.is<grid::Seconds>(),
                     .params = scale_params("min_secs")});
  return entries;
}

// Only two formats are offered; if the current one is neither of them, no row is ticked.
std::vector<MenuEntry> format_menu_entries(davud_time::format::TimeFormat current) {
  using davud_time::format::TimeFormat;
  return {
      {.label = "Bars & Beats", .selected = current == TimeFormat::BarsBeats, .params = {{"format", "bars_beats"}}},
      {.label = "Time", .selected = current == TimeFormat::MinSecs, .params = {{"format", "min_secs"}}},
  };
}

// Notes, seconds and frame counts are worked out from the session, while timecode and feet steps
// come straight from the tables above. A value that matches nothing gives an empty string.
std::string compact_grid_label(const davud_model::session::Session& session,
                               const davud_time::grid::GridValue& value) {
  const std::uint32_t rate = session.sample_rate.hz;
  if (const auto* note = value.get_if<grid::Note>()) {
    // The length of a bar or beat depends on the meter, and the one at the start of the selection
    // is used. The same grid value can therefore read differently after the selection moves.
    const std::int64_t tick = session.tempo.samples_to_ticks(session.edit.selection.start, rate);
    const davud_time::tempo::MeterEvent meter = session.tempo.meter_at_tick(tick);
    // Raising both parts of the meter to at least 1 keeps the divisions below from dividing by
    // zero. The beat gets the same floor, since a denominator above 3840 would round it down to 0.
    const std::int64_t denominator = std::max<std::int64_t>(meter.denominator, 1);
    const std::int64_t numerator = std::max<std::int64_t>(meter.numerator, 1);
    const std::int64_t beat = std::max<std::int64_t>(3840 / denominator, 1);
    const std::int64_t bar = beat * numerator;
    std::int64_t length = note->value == grid::NoteValue::Bar ? bar : row_of(note->value).ticks;
    // A dotted eighth is 480 + 240 = 720 ticks, and a triplet quarter is 960 * 2 / 3 = 640.
    if (note->dotted) length += length / 2;
    if (note->triplet) length = length * 2 / 3;
    // Bars, beats and ticks are counted from 0, because this is a length and not a position. In
    // 6/8 a beat is 480 and a bar 2880, so a whole note of 3840 reads "1|2|000"; in 4/4 it reads
    // "1|0|000".
    return fmt::format("{}|{}|{:03}", length / bar, (length % bar) / beat, (length % bar) % beat);
  }
  if (const auto* seconds = value.get_if<grid::Seconds>()) {
    // A step of 0.1 seconds at 48000 Hz becomes 4800 samples.
    const std::int64_t samples = round_saturating(static_cast<double>(rate) * seconds->value);
    return session.format_position(samples, davud_time::format::TimeFormat::MinSecs);
  }
  if (const auto* frames = value.get_if<grid::Frames>()) {
    namespace tc = davud_time::timecode;
    // The sign is taken off in 128 bits, because negating the smallest 64-bit value would overflow
    // in 64.
    const __int128 count = frames->value < 0 ? -static_cast<__int128>(frames->value) : frames->value;
    const __int128 num = tc::numerator(session.frame_rate);
    const __int128 den = tc::denominator(session.frame_rate);
    // Adding num before dividing by twice num rounds to the nearest sample. One frame at
    // 30000/1001 and 48000 Hz is 1601.6 samples and gives 1602. Working on the magnitude makes
    // negative counts round the same way.
    __int128 samples = (count * rate * den * 2 + num) / (2 * num);
    if (frames->value < 0) samples = -samples;
    const __int128 top = std::numeric_limits<std::int64_t>::max();
    // Brings the result back into the 64-bit range before the cast below; -top - 1 is the smallest
    // such value.
    samples = std::clamp<__int128>(samples, -top - 1, top);
    // The count is in whole frames, so the hundredths are added as a fixed ".00" to match the form
    // of the timecode table.
    return davud_time::format::format_length(0, static_cast<std::int64_t>(samples),
                                             davud_time::format::TimeFormat::Timecode, rate, session.tempo,
                                             session.frame_rate) +
           ".00";
  }
  if (const auto* timecode = value.get_if<grid::Timecode>()) {
    for (const auto& row : timecode_rows) {
      if (row.value == timecode->value) return std::string(row.compact);
    }
  }
  if (const auto* feet = value.get_if<grid::FeetFrames>()) {
    for (const auto& row : feet_rows) {
      if (row.value == feet->value) return std::string(row.compact);
    }
  }
  if (const auto* samples = value.get_if<grid::Samples>()) return std::to_string(samples->value);
  return {};
}

// Head, stem and flags are placed from the left edge at fixed offsets, so a wider box does not
// stretch the note; x1 only places the dot. Whole and half notes have hollow heads, and the whole
// note has no stem.
void draw_note_value_icon(ImDrawList& painter, float x0, float y0, float x1, float y1,
                          davud_time::grid::NoteValue value, bool dotted, bool triplet, widgets::Rgba colour) {
  using davud_time::grid::NoteValue;
  const ImU32 c = widgets::packed(colour);
  const float w = 1.2F;
  const ImVec2 head(x0 + 4.0F, y1 - 3.5F);
  if (value == NoteValue::Bar) {
    painter.AddLine(ImVec2(x0 + 2, y0 + 2), ImVec2(x0 + 2, y1 - 2), c, w);
    painter.AddLine(ImVec2(x0 + 5, y0 + 2), ImVec2(x0 + 5, y1 - 2), c, w);
    painter.AddLine(ImVec2(x0 + 2, y0 + 3), ImVec2(x0 + 10, y0 + 3), c, w);
  } else if (value == NoteValue::Whole || value == NoteValue::Half) {
    painter.AddCircle(head, 2.2F, c, 0, w);
    if (value == NoteValue::Half) painter.AddLine(ImVec2(x0 + 6, y1 - 3.5F), ImVec2(x0 + 6, y0 + 2), c, w);
  } else {
    painter.AddCircleFilled(head, 2.2F, c);
    painter.AddLine(ImVec2(x0 + 6, y1 - 3.5F), ImVec2(x0 + 6, y0 + 2), c, w);
    // The flag count is the enumerator's distance from Quarter: one for an eighth, four for a
    // sixty-fourth. This needs the shorter notes to follow Quarter in steps of one, so reordering
    // that enum would change the icons.
    const int flags = static_cast<int>(value) - static_cast<int>(NoteValue::Quarter);
    for (int i = 0; i < flags; ++i) {
      const auto f = static_cast<float>(i);
      painter.AddLine(ImVec2(x0 + 6, y0 + 2 + 2 * f), ImVec2(x0 + 10, y0 + 4.5F + 2 * f), c, w);
    }
  }
  if (dotted) painter.AddCircleFilled(ImVec2(x1 - 1.5F, y1 - 3.5F), 1.0F, c);
  if (triplet) widgets::draw_text(painter, widgets::Family::Proportional, 7.0F, x0, y0, widgets::Anchor::LeftTop,
                                  colour, "3");
}

namespace {

// Multiplies each colour channel by the alpha, then rounds to a byte by adding 0.5. White at half
// alpha gives 128 in all four channels.
widgets::Rgba menu_text_colour() {
  const ImVec4 t = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F); };
  return {byte(t.x * t.w), byte(t.y * t.w), byte(t.z * t.w), byte(t.w)};
}

// Draws the rows; a pick runs the command and closes the popup.
void draw_entries(AppCore& core, std::string_view command, const std::vector<MenuEntry>& entries, float min_width) {
  ImGui::Dummy(ImVec2(min_width, 0.0F));
  int index = 0;
  for (const auto& entry : entries) {
    // The index gives each row its own ImGui id even if two labels are alike. Every path through
    // the loop must pop it, including the separator's early continue.
    ImGui::PushID(index++);
    if (entry.kind == MenuEntry::Kind::Separator) {
      ImGui::Separator();
      ImGui::PopID();
      continue;
    }
    if (entry.kind != MenuEntry::Kind::Value) {
      // The position is read before the Dummy, which reserves the 18 by 18 icon space and moves
      // the cursor on. The icon is then painted into that space, and the label follows on the same
      // line.
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(18.0F, 18.0F));
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      if (entry.kind == MenuEntry::Kind::Note) {
        // Dot and triplet are left out of the icon even when the row's command carries them; the
        // modifier rows below show that state.
        draw_note_value_icon(painter, p.x, p.y, p.x + 18.0F, p.y + 18.0F, entry.note, false, false,
                             menu_text_colour());
      } else {
        widgets::draw_text(painter, widgets::Family::Proportional, 11.0F, p.x + 9.0F, p.y + 9.0F,
                           widgets::Anchor::Center, menu_text_colour(), entry.glyph);
      }
      ImGui::SameLine();
    }
    // The entries were built before drawing began, so a command that changes the session cannot
    // alter the list during the loop.
    if (ImGui::Selectable(entry.label.c_str(), entry.selected)) {
      (void)core.run(command, entry.params);
      ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
  }
}

}  // namespace

// The entries are rebuilt from the current value on each call, so ticks and modifier commands
// follow the session. The width of 210 is a minimum.
void value_menu(AppCore& core, std::string_view command, const davud_time::grid::GridValue& shown, bool clips_markers) {
  draw_entries(core, command, value_menu_entries(shown, clips_markers), 210.0F);
}

// Passes no minimum width, so the labels alone set how wide the menu is.
void format_menu(AppCore& core, std::string_view command, davud_time::format::TimeFormat current) {
  draw_entries(core, command, format_menu_entries(current), 0.0F);
}

}  // namespace davud_ui::toolbar

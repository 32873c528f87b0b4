/*
 * Edits a list of rows, each describing a number of new tracks of one kind, and returns the list
 * as JSON once the user confirms. On each call show applies the Ctrl+arrow keys first, then draws
 * the rows, then carries out at most one remove or insert asked for by a row's buttons, and last
 * checks the total and draws the confirm buttons. Keys and buttons share the same NewTracks
 * methods, which keep the current row and the focus request in step with the list. A frame in
 * which the number of rows changed never confirms.
 */
#include "davud/ui/dialogs/new_tracks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/kit/imgui/input.h"
#include "davud/model/track.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/outside_menu/anchor.h"
#include "davud/ui/outside_menu/outside_menu.h"

namespace davud_ui::dialogs::new_tracks {

namespace {

using davud_model::track::TrackKind;

// The kinds a row offers, in list order, with their labels.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOffered{
    {{"audio", "Audio Track"}, {"aux", "Aux Track"}, {"master", "Master Track"}, {"instrument", "MIDI Track"}}};
// These English words are what a row stores and what goes into the parameters; translation happens
// just for display.
constexpr std::array<std::string_view, 2> kFormats{"Mono", "Stereo"};

std::optional<TrackKind> kind_of(std::string_view text) {
  return davud_model::track::from_id<TrackKind>(text);
}

// The inverse of kind_of for the kinds listed. The return after the switch covers a value that
// matches no enumerator.
std::string_view kind_id(TrackKind kind) {
  switch (kind) {
    case TrackKind::Audio: return "audio";
    case TrackKind::Aux: return "aux";
    case TrackKind::Master: return "master";
    case TrackKind::Midi: return "midi";
    case TrackKind::Instrument: return "instrument";
    case TrackKind::Vca: return "vca";
    case TrackKind::Folder: return "folder";
    case TrackKind::Video: return "video";
  }
  return "audio";
}

// A kind that is not offered, such as "midi", counts as position 0. Stepping down from it
// therefore lands on "aux", and stepping up wraps to "instrument".
std::size_t offered_position(std::string_view kind) {
  for (std::size_t i = 0; i < kOffered.size(); ++i) {
    if (kOffered[i].first == kind) return i;
  }
  return 0;
}

// The kind picked from the list, with the format the pick gives.
void pick_kind(NewTrackRow& row, std::string_view kind) {
  set_new_track_kind(row.kind, row.name, kind);
  // Each pick resets the format, even one the user had chosen: Mono for audio, Stereo for the
  // rest.
  row.format = kind == "audio" ? "Mono" : "Stereo";
}

// Passes both ends of the text, since a string_view need not end in a null character.
float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

template <std::size_t N>
std::vector<std::string> labels(const std::array<std::string_view, N>& texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

// An unknown kind counts as having a format, so its format is still shown and sent.
bool has_format(std::string_view kind) {
  const auto known = kind_of(kind);
  return !known || (*known != TrackKind::Midi && *known != TrackKind::Vca && *known != TrackKind::Video);
}

// The name a row carries until the user types another; set_new_track_kind compares against it.
// "midi" and "instrument" share one label, so switching between them leaves the name alone.
// Unknown kinds have no default.
std::optional<std::string_view> default_label(std::string_view kind) {
  const auto known = kind_of(kind);
  if (!known) return std::nullopt;
  switch (*known) {
    case TrackKind::Audio: return "Audio";
    case TrackKind::Aux: return "Aux";
    case TrackKind::Master: return "Master";
    case TrackKind::Midi:
    case TrackKind::Instrument: return "MIDI";
    case TrackKind::Vca: return "VCA";
    case TrackKind::Folder: return "Folder";
    case TrackKind::Video: return "Video";
  }
  return std::nullopt;
}

// Unlike default_label this always gives a text, falling back to the audio label, because the kind
// box needs something to show.
std::string_view kind_label(std::string_view kind) {
  const auto known = kind_of(kind);
  if (!known) return "Audio Track";
  switch (*known) {
    case TrackKind::Audio: return "Audio Track";
    case TrackKind::Aux: return "Aux Track";
    case TrackKind::Master: return "Master Track";
    case TrackKind::Midi:
    case TrackKind::Instrument: return "MIDI Track";
    case TrackKind::Vca: return "VCA Track";
    case TrackKind::Folder: return "Folder Track";
    case TrackKind::Video: return "Video Track";
  }
  return "Audio Track";
}

// Changes the kind and lets an untouched name follow it: "Audio" becomes "Aux" when an audio row
// turns into aux, while "Drums" stays.
void set_new_track_kind(std::string& kind, std::string& name, std::string_view new_kind) {
  const auto target = kind_of(new_kind);
  // Must run before kind is overwritten, since the old default is worked out from the old kind.
  if (const auto old = default_label(kind); old && name == *old) {
    if (const auto label = default_label(new_kind)) name = std::string(*label);
  }
  // A known kind is stored under its canonical id, an unknown one exactly as given.
  kind = target ? std::string(kind_id(*target)) : std::string(new_kind);
}

nlohmann::ordered_json row_params(const NewTrackRow& row) {
  nlohmann::ordered_json out{{"count", row.count}, {"kind", row.kind}, {"name", row.name}};
  // Kinds without a format leave the key out, though the row itself still remembers its format for
  // a later change of kind.
  if (has_format(row.kind)) out["format"] = row.format;
  return out;
}

// Does nothing when the list is full, the index is out of range or the ids have run out. Callers
// notice this by comparing the number of rows before and after.
void NewTracks::insert_after(std::size_t index) {
  if (rows.size() >= kMaxTracks || index >= rows.size() || next_id == std::numeric_limits<std::uint64_t>::max()) {
    return;
  }
  NewTrackRow row;
  // The id comes from a counter that only goes up here, so a removed row's id is not handed out
  // again. The drawing code keys its widgets on it, and a position would shift with each insert or
  // remove.
  row.id = next_id++;
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(row));
  current = index + 1;
  focus = true;
}

// Keeps at least one row: the last one left cannot be removed.
void NewTracks::remove(std::size_t index) {
  if (index >= rows.size() || rows.size() < 2) return;
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
  if (index == current) {
    // The row that slides into the gap becomes current, or the new last row if the end was
    // removed: taking index 2 out of three rows makes index 1 current.
    current = std::min(index, rows.size() - 1);
    focus = true;
  } else if (index < current) {
    // A row above the current one went away, so the index drops by one to stay on the same row.
    --current;
  }
}

// Handles one arrow key and returns whether it was taken. With Shift, Down inserts below the
// current row and Up removes it, while Left and Right are declined. Without Shift, Up and Down
// step through the offered kinds. The caller has already checked that Ctrl is held.
bool NewTracks::key(Arrow arrow, bool shift, bool alt, bool& changed) {
  if (shift) {
    if (arrow != Arrow::Down && arrow != Arrow::Up) return false;
    const std::size_t before = rows.size();
    if (arrow == Arrow::Down) {
      insert_after(current);
    } else {
      remove(current);
    }
    // Sizes are compared because both calls may refuse. A true value from an earlier key in the
    // same frame is kept.
    changed = changed || rows.size() != before;
    return true;
  }
  if (alt || current >= rows.size()) return false;
  NewTrackRow& row = rows[current];
  if (arrow == Arrow::Down || arrow == Arrow::Up) {
    const std::size_t count = kOffered.size();
    const std::size_t at = offered_position(row.kind);
    // Wraps at both ends. Adding count - 1 in place of subtracting 1 keeps the unsigned index from
    // going below zero: Up from 0 gives (0 + 3) % 4 = 3.
    const std::size_t next = arrow == Arrow::Down ? (at + 1) % count : (at + count - 1) % count;
    pick_kind(row, kOffered[next].first);
    return true;
  }
  // Left and Right toggle the format; a kind without one swallows the key.
  if (has_format(row.kind)) row.format = row.format == "Stereo" ? "Mono" : "Stereo";
  return true;
}

// Stops at the largest value on overflow, so a sum that is too big still fails the limit check in
// show and cannot wrap to a small number.
std::uint64_t NewTracks::total() const {
  std::uint64_t sum = 0;
  for (const auto& row : rows) {
    if (__builtin_add_overflow(sum, row.count, &sum)) return std::numeric_limits<std::uint64_t>::max();
  }
  return sum;
}

nlohmann::ordered_json NewTracks::params() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& row : rows) list.push_back(row_params(row));
  return nlohmann::ordered_json{{"rows", std::move(list)}};
}

namespace {

// The dialog's keys, taken from the fields of this frame.
bool keys(NewTracks& state, bool& changed) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl) return false;
  constexpr std::array<std::pair<ImGuiKey, Arrow>, 4> kArrows{{{ImGuiKey_UpArrow, Arrow::Up},
                                                               {ImGuiKey_DownArrow, Arrow::Down},
                                                               {ImGuiKey_LeftArrow, Arrow::Left},
                                                               {ImGuiKey_RightArrow, Arrow::Right}}};
  const ImGuiID owner = ImGui::GetID("new_tracks_keys");
  bool handled = false;
  for (const auto& [key, arrow] : kArrows) {
    // The true argument accepts key repeat, so holding an arrow keeps stepping.
    if (!ImGui::IsKeyPressed(key, true)) continue;
    // Only a key that was taken gets locked. Ctrl+Shift+Left and Ctrl+Shift+Right are declined by
    // key and stay available to the text field.
    if (state.key(arrow, io.KeyShift, io.KeyAlt, changed)) {
      davud_kit::imgui::lock_key_owner(key, owner);
      handled = true;
    }
  }
  return handled;
}

// Widths worked out once per frame and shared by the rows, so their columns line up.
struct Columns {
  float count = 0;
  float format = 0;
  float kind = 0;
};

Columns columns() {
  const ImGuiStyle& style = ImGui::GetStyle();
  // What a combo box needs besides its text: a square arrow as tall as the frame, the gap before
  // it, the padding on both sides and 2 points to spare.
  const float combo_extra = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + style.FramePadding.x * 2 + 2.0F;
  Columns c;
  c.count = std::max(std::ceil(text_width("128") + style.FramePadding.x * 2), 40.0F);
  // As wide as the longest choice in the language shown.
  for (auto format : kFormats) c.format = std::max(c.format, std::ceil(text_width(i18n::tr(format)) + combo_extra));
  for (const auto& offered : kOffered) {
    c.kind = std::max(c.kind, std::ceil(text_width(i18n::tr(offered.second)) + combo_extra));
  }
  return c;
}

// One row; its remove and insert requests.
void row(davud_kit::ui::Context& kit, NewTracks& state, std::size_t index, const Columns& widths, std::optional<std::size_t>& remove_request,
         std::optional<std::size_t>& insert_request) {
  NewTrackRow& r = state.rows[index];
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(i18n::tr("Create").data());
  ImGui::SameLine();
  // A one-time request set by insert_after and remove. It has to sit directly before the count
  // field, since ImGui gives the focus to the next widget, and it is cleared so that the user can
  // move on afterwards.
  if (state.focus && index == state.current) {
    ImGui::SetKeyboardFocusHere();
    state.focus = false;
  }
  ImGui::SetNextItemWidth(widths.count);
  const std::uint32_t lo = 1;
  const std::uint32_t hi = static_cast<std::uint32_t>(kMaxTracks);
  ImGui::DragScalar("##count", ImGuiDataType_U32, &r.count, 1.0F, &lo, &hi, "%u", ImGuiSliderFlags_AlwaysClamp);
  // The widget clamps when it is edited; this also brings a count that was already out of range
  // back, such as 0 to 1.
  r.count = std::clamp<std::uint32_t>(r.count, lo, hi);
  // Keeps the current row on the one being used, because the Ctrl+arrow keys act on that row.
  if (ImGui::IsItemActive() || ImGui::IsItemFocused()) state.current = index;
  if (ImGui::IsItemFocused() && ImGui::IsItemActivated()) ImGui::SetScrollHereY(0.5F);
  ImGui::SameLine();
  ImGui::TextUnformatted(i18n::tr("new").data());
  ImGui::SameLine();
  if (has_format(r.kind)) {
    const auto anchor = outside_menu::choice_box(kit, "##nt_fmt", "Format", i18n::tr(r.format), widths.format);
    if (anchor.clicked) state.current = index;
    // A format that is neither Mono nor Stereo leaves the list without a marked entry.
    const auto chosen = std::ranges::find(kFormats, r.format);
    const auto format = outside_menu::field(
        kit, anchor, labels(kFormats),
        chosen == kFormats.end() ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(chosen - kFormats.begin())));
    if (format.picked) r.format = std::string(kFormats[*format.index]);
  } else {
    // Fills the format column for kinds without one, so the kind and name boxes stay aligned with
    // the other rows.
    ImGui::Dummy(ImVec2(widths.format, ImGui::GetFrameHeight()));
  }
  ImGui::SameLine();
  const auto anchor = outside_menu::choice_box(kit, "##nt_kind", "Track Type", i18n::tr(kind_label(r.kind)), widths.kind);
  if (anchor.clicked) state.current = index;
  // Stays empty for a kind that is not offered, such as "vca": the box still shows its label, but
  // no entry is marked.
  std::optional<std::size_t> offered;
  for (std::size_t i = 0; i < kOffered.size(); ++i) {
    if (kOffered[i].first == r.kind) offered = i;
  }
  std::vector<std::string> kinds;
  for (const auto& entry : kOffered) kinds.emplace_back(entry.second);
  const auto kind = outside_menu::field(kit, anchor, kinds, offered);
  if (kind.picked) pick_kind(r, kOffered[*kind.index].first);
  ImGui::SameLine();
  ImGui::TextUnformatted(i18n::tr("Name:").data());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(260.0F);
  ImGui::InputText("##name", &r.name);
  if (ImGui::IsItemActivated()) state.current = index;
  ImGui::SameLine();
  ImGui::BeginDisabled(state.rows.size() <= 1);
  // Only noted here and carried out after the loop in show. Erasing or inserting now would
  // invalidate the reference r and shift the rows still to be drawn.
  if (ImGui::Button("\xE2\x88\x92", ImVec2(22.0F, 0.0F))) remove_request = index;
  ImGui::EndDisabled();
  // Without this flag ImGui reports a disabled button as not hovered, and the tooltip would be
  // missing.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", i18n::tr("Remove this row").data());
  ImGui::SameLine();
  ImGui::BeginDisabled(state.rows.size() >= kMaxTracks);
  if (ImGui::Button("+", ImVec2(22.0F, 0.0F))) insert_request = index;
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", i18n::tr("Add a row below").data());
}

}  // namespace

// Call once per frame; it returns the parameters in the frame of the confirmation and nothing
// otherwise. Keys are applied before anything is measured or drawn, so this frame already shows
// their result.
std::optional<nlohmann::ordered_json> show(davud_kit::ui::Context& kit, NewTracks& state, bool enter) {
  bool changed = false;
  (void)keys(state, changed);
  const Columns widths = columns();
  const ImGuiStyle& style = ImGui::GetStyle();
  // Nine items in a row make eight gaps. The fixed parts are the 260-point name field, two buttons
  // of 22 and 8 points to spare.
  const float width = style.ItemSpacing.x * 8 + widths.count + widths.format + widths.kind + text_width("Create") +
                      text_width("new") + text_width("Name:") + 260.0F + 44.0F + 8.0F;
  const float row_height = ImGui::GetFrameHeightWithSpacing();
  // Grows with the rows up to 360 points, after which the list scrolls.
  const float height = std::min(row_height * static_cast<float>(state.rows.size()) + style.WindowPadding.y, 360.0F);
  std::optional<std::size_t> remove_request;
  std::optional<std::size_t> insert_request;
  if (ImGui::BeginChild("new_tracks_rows", ImVec2(width, height))) {
    for (std::size_t i = 0; i < state.rows.size(); ++i) {
      ImGui::PushID(static_cast<int>(state.rows[i].id));
      row(kit, state, i, widths, remove_request, insert_request);
      ImGui::PopID();
    }
  }
  // ImGui wants EndChild even when BeginChild returned false, so it stands outside the condition.
  ImGui::EndChild();
  if (remove_request) {
    // Makes the row current first, so that remove picks the neighbour and asks for the focus.
    state.current = *remove_request;
    const std::size_t before = state.rows.size();
    state.remove(*remove_request);
    changed = changed || state.rows.size() != before;
  } else if (insert_request) {
    const std::size_t before = state.rows.size();
    state.insert_after(*insert_request);
    changed = changed || state.rows.size() != before;
  }
  const std::uint64_t total = state.total();
  const bool valid = !state.rows.empty() && total <= kMaxTracks;
  if (!valid) {
    const auto error = theme::Tokens::current()[theme::Token::record];
    ImGui::TextColored(ImVec4(theme::red(error) / 255.0F, theme::green(error) / 255.0F, theme::blue(error) / 255.0F, 1.0F),
                       "%s", "Create up to 128 tracks at a time.");
  }
  // Enter is ignored in a frame that added or removed a row, and the next line holds back a click
  // in the same way, so the user sees the new list before it is used.
  const bool confirmed = buttons_enabled("Create", enter && !changed, valid);
  if (!confirmed || changed) return std::nullopt;
  return state.params();
}

}  // namespace davud_ui::dialogs::new_tracks

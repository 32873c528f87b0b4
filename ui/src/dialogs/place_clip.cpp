/*
 * Turns a position typed or chosen in a small table into one engine command. A builder fills a
 * PlaceAt for moving clips, trimming one clip edge or placing a source; fields draws it each frame
 * and writes edits straight back; command turns the result into a call. Positions are kept as
 * start, length and hit, with the hit point and end rows derived from them, so a typed position
 * ends up in start or length. Sums saturate instead of wrapping at the 64-bit limits.
 */
#include "davud/ui/dialogs/place_clip.h"

#include <algorithm>
#include <array>
#include <span>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/engine/edit/move.h"
#include "davud/kit/imgui/items.h"
#include "davud/time/saturating.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::dialogs::place_at {

namespace {

using Json = nlohmann::ordered_json;
using davud_time::sat_add;
using davud_time::sat_sub;

// Values above the signed maximum become that maximum; a plain cast would turn them into negative
// positions.
std::int64_t to_i64(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(davud_time::kInt64Max) ? davud_time::kInt64Max : static_cast<std::int64_t>(v);
}

Json id_list(const std::vector<ClipId>& ids) {
  Json out = Json::array();
  for (const auto id : ids) out.push_back(id.value);
  return out;
}

constexpr std::array<TimeFormat, 5> kScales{TimeFormat::BarsBeats, TimeFormat::MinSecs, TimeFormat::Timecode,
                                            TimeFormat::FeetFrames, TimeFormat::Samples};
// Indexed by row number; value, editable and typed use the same numbering, so the order must stay
// start, hit point, end.
constexpr std::array<const char*, 3> kRowLabels{"Start", "Hit Point", "End"};

void label_cell(const char* text) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::TableNextColumn();
}

void position_row(PlaceAt& state, const Session& session, int row) {
  label_cell(i18n::tr(kRowLabels[static_cast<std::size_t>(row)]).data());
  const std::string shown = session.format_position(state.value(row), state.format);
  if (!state.editable(row)) {
    ImGui::TextUnformatted(shown.c_str());
    return;
  }
  const std::string id = "##place_at_field" + std::to_string(row);
  // Taken under the same ID stack as the InputText below, so it equals the active id exactly while
  // that field is being edited.
  const ImGuiID widget = ImGui::GetID(id.c_str());
  std::string& text = state.texts[static_cast<std::size_t>(row)];
  // While the user types the text is theirs; otherwise it follows the value and the scale.
  if (davud_kit::imgui::active_id() != widget) text = shown;
  // Asked for once and then cleared, or the field would grab the keyboard again every frame.
  if (state.focus) {
    state.focus = false;
    ImGui::SetKeyboardFocusHere();
  }
  ImGui::SetNextItemWidth(150.0F);
  if (ImGui::InputText(id.c_str(), &text, ImGuiInputTextFlags_AutoSelectAll)) (void)state.typed(session, row, text);
}

}  // namespace

std::optional<PlaceAt> PlaceAt::clips(const Session& session, std::vector<ClipId> ids, std::optional<TrackId> track,
                                      std::int64_t delta) {
  const auto first = davud_engine::edit::first_movable(session, ids);
  if (!first) return std::nullopt;
  PlaceAt out{.target = Clips{std::move(ids), track}};
  out.start = sat_add(first->start, delta);
  out.length = first->length;
  out.hit = first->snap_point;
  out.format = session.edit.main_counter;
  if (const auto source = first->audio_source()) {
    if (const auto* file = session.source(*source)) {
      // The file's time reference relative to the session's timecode start, with the clip's source
      // offset added: reference 48000, session start 40000 and offset 500 give 8500.
      out.time_stamp = sat_add(sat_sub(to_i64(file->time_reference), session.timecode_start),
                               davud_model::clip::source_offset(first->content));
    }
  }
  return out;
}

// Keeps the length at one or more. For a clip from 100 to 200, a start asked for at 250 becomes
// 199, and an end asked for at 50 becomes 101, both with length 1.
std::optional<PlaceAt> PlaceAt::trim(const Session& session, ClipId clip, bool at_start, std::int64_t pos) {
  const auto found = session.find_clip(clip);
  if (!found) return std::nullopt;
  const std::int64_t clip_start = found->clip->start;
  const std::int64_t end = found->clip->end();
  PlaceAt out{.target = Trim{clip, at_start}};
  if (at_start) {
    out.start = std::min(sat_sub(end, 1), pos);
    out.length = sat_sub(end, out.start);
  } else {
    out.start = clip_start;
    out.length = sat_sub(std::max(pos, sat_add(clip_start, 1)), clip_start);
  }
  out.format = session.edit.main_counter;
  return out;
}

std::optional<PlaceAt> PlaceAt::source(const Session& session, SourceId source, TrackId track, std::int64_t at) {
  const auto* file = session.source(source);
  if (file == nullptr) return std::nullopt;
  PlaceAt out{.target = Source{source, track}};
  out.start = at;
  out.length = to_i64(file->frames);
  out.time_stamp = sat_sub(to_i64(file->time_reference), session.timecode_start);
  out.format = session.edit.main_counter;
  return out;
}

std::int64_t PlaceAt::value(int row) const {
  if (row == 1) return sat_add(start, hit);
  if (row == 2) return sat_add(start, length);
  return start;
}

bool PlaceAt::shown(int row) const { return row != 1 || !std::holds_alternative<Trim>(target); }

bool PlaceAt::editable(int row) const {
  if (const auto* trim = std::get_if<Trim>(&target)) return row == (trim->at_start ? 0 : 2);
  return row >= 0 && row <= 2;
}

// Returns false and changes nothing for a locked row, unreadable text or a position beyond
// kTypedLimit either way. For clips and sources the row decides what is subtracted: with hit 120,
// typing 500 as the hit point gives start 380.
bool PlaceAt::typed(const Session& session, int row, std::string_view text) {
  if (!editable(row)) return false;
  const auto read = session.parse_position(text, format);
  if (!read || *read < -kTypedLimit || *read > kTypedLimit) return false;
  const std::int64_t w = *read;
  if (const auto* trim = std::get_if<Trim>(&target)) {
    if (trim->at_start) {
      // The end stays where it was.
      length = sat_sub(sat_add(start, length), w);
      // Set after length, which needs the old start: from start 100 and length 100, typing 150
      // gives length 50 and an end still at 200.
      start = w;
    } else {
      length = sat_sub(w, start);
    }
    return true;
  }
  // The clips keep their length: the typed position becomes their start, hit point or end.
  start = row == 0 ? w : sat_sub(w, row == 1 ? hit : length);
  return true;
}

// Looks the clips or the source up again, since the session may have changed while the state was
// open; nullopt means there is nothing to run.
std::optional<Call> PlaceAt::command(const Session& session) const {
  if (const auto* clips = std::get_if<Clips>(&target)) {
    const auto first = davud_engine::edit::first_movable(session, clips->ids);
    if (!first) return std::nullopt;
    // An unchanged start is still a move when a track was given.
    if (!clips->track && start == first->start) return std::nullopt;
    // The shift is measured from where the first movable clip is now: at 1000 with start 1500, by
    // is 500 and goes out with all the ids.
    Json params{{"clips", id_list(clips->ids)}, {"by", sat_sub(start, first->start)}, {"crossfade", true}};
    if (clips->track) params["track"] = clips->track->value;
    return Call{"edit.move_clips", std::move(params)};
  }
  if (const auto* trim = std::get_if<Trim>(&target)) {
    if (trim->at_start) return Call{"edit.trim_clip", Json{{"clip", trim->clip.value}, {"start", start}}};
    return Call{"edit.trim_clip", Json{{"clip", trim->clip.value}, {"end", sat_add(start, length)}}};
  }
  const auto& source = std::get<Source>(target);
  // A source deleted meanwhile has nothing left to place.
  if (session.source(source.source) == nullptr) return std::nullopt;
  return Call{"clip.place_source", Json{{"source", source.source.value}, {"track", source.track.value}, {"at", start}}};
}

void fields(PlaceAt& state, const Session& session) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0F, 3.0F));
  if (ImGui::BeginTable("place_at", 2, ImGuiTableFlags_SizingFixedFit)) {
    label_cell(i18n::tr("Time Scale").data());
    ImGui::SetNextItemWidth(150.0F);
    const std::string current(i18n::tr(davud_time::format::label(state.format)));
    if (ImGui::BeginCombo("##place_at_scale", current.c_str())) {
      for (const TimeFormat scale : kScales) {
        const std::string name(i18n::tr(davud_time::format::label(scale)));
        // Only the display changes; the rows below are drawn after this and use the new scale in
        // the same frame.
        if (ImGui::Selectable(name.c_str(), scale == state.format)) state.format = scale;
      }
      ImGui::EndCombo();
    }
    for (int row = 0; row < 3; ++row) {
      if (state.shown(row)) position_row(state, session, row);
    }
    label_cell(i18n::tr("Duration").data());
    const std::string duration = davud_time::format::format_length(state.start, state.length, state.format,
                                                                   session.sample_rate.hz, session.tempo,
                                                                   session.frame_rate);
    ImGui::TextUnformatted(duration.c_str());
    if (state.time_stamp) {
      label_cell(i18n::tr("Original Time Stamp").data());
      const std::string stamp = session.format_position(*state.time_stamp, TimeFormat::Timecode);
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(stamp.c_str());
      ImGui::SameLine();
      // The rows above are already drawn, so they show the new start from the next frame.
      if (ImGui::Button(i18n::tr("Use").data())) state.start = *state.time_stamp;
      ImGui::SetItemTooltip("%s", i18n::tr("Place it where it was recorded").data());
    }
    ImGui::EndTable();
  }
  // Outside the if, because the push happened even when BeginTable returned false.
  ImGui::PopStyleVar();
}

}  // namespace davud_ui::dialogs::place_at

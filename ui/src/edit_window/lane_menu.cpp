/*
 * Builds the context menu of a track lane as a list of MenuItem values, draws it with Dear ImGui
 * and runs the commands of the chosen item. lane_menu notes the clip under a right click by its id
 * in the kit's memory and opens a popup; while the popup is open, the id is checked against the
 * track and the items are built again from the current session. draw_items walks the item tree and
 * hands a chosen item to run_menu_item, which sends its steps to the host in order. The builders
 * only read the session; edits travel as named commands with JSON parameters.
 */
#include "davud/ui/edit_window/lane_menu.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <span>
#include <thread>
#include <variant>

#include <imgui.h>
#include <spawn.h>
#include <sys/wait.h>

#include "davud/engine/io/session_open.h"
#include "davud/kit/imgui/popups.h"
#include "davud/kit/ui/memory.h"
#include "davud/time/saturating.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/app_gesture_host.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/i18n/translate.h"

// POSIX leaves this declaration to the program; reveal passes it on so that the file browser
// inherits the environment.
extern char** environ;

namespace davud_ui::edit_window::input {

namespace {

using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::clip::AudioContent;
using davud_model::clip::Clip;
using davud_model::clip::MidiContent;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;
namespace kit = davud_kit::ui;

// Both spans are half open: a clip over 0 to 100 does not overlap a range over 100 to 200, because
// 100 < 100 fails.
bool overlaps(const Clip& clip, const davud_time::Range& range) {
  return clip.start < range.end && range.start < clip.end();
}

bool track_selected(const Session& session, TrackId track) {
  const auto& selected = session.edit.selected_tracks;
  return std::find(selected.begin(), selected.end(), track) != selected.end();
}

bool is_midi_clip(const Session& session, ClipId id) {
  const auto found = session.find_clip(id);
  return found && std::holds_alternative<MidiContent>(found->clip->content);
}

Json menu_id_list(std::span<const ClipId> ids) {
  Json out = Json::array();
  for (const ClipId id : ids) out.push_back(id.value);
  return out;
}

Json own_clip(ClipId clip) { return Json{{"clips", Json::array({clip.value})}}; }

MenuItem separator() { return MenuItem{.kind = ItemKind::Separator}; }
MenuItem header(std::string label) { return MenuItem{.label = std::move(label), .kind = ItemKind::Header}; }

// A MIDI item: the clicked clip selected first when it is not, then the command on the targets.
MenuItem midi_item(const Session& session, ClipId clip, const std::vector<ClipId>& targets, std::string label,
                   std::string command, Json params, std::string result_text) {
  MenuItem item{.label = std::move(label), .closes = true, .report = Report::Count,
                .result_text = std::move(result_text)};
  // For a clip outside the selection midi_targets returns that clip alone, so selecting it first
  // makes the selection agree with what the command changes.
  if (!clip_in_selection(session, clip)) item.steps.push_back({"edit.select", own_clip(clip)});
  // The targets are written out by id, so the command does not depend on how the selection was
  // made, by clips or by time range.
  params["clips"] = menu_id_list(targets);
  item.steps.push_back({std::move(command), std::move(params)});
  return item;
}

MenuItem submenu(std::string label, std::vector<MenuItem> children) {
  return MenuItem{.label = std::move(label), .kind = ItemKind::Submenu, .children = std::move(children)};
}

// The targets are worked out once and shared by every item below. The caller has already found
// that the clip holds MIDI.
std::vector<MenuItem> midi_section(const Session& session, ClipId clip) {
  const auto targets = midi_targets(session, clip);
  const std::string grid = session.edit.grid.label();
  std::vector<MenuItem> out;

  struct Quantize {
    const char* label;
    const char* grid;
  };
  std::vector<MenuItem> quantize{header("Move the notes to the nearest")};
  for (const Quantize q : {Quantize{"1/4 note", "1/4"}, Quantize{"1/8 note", "1/8"}, Quantize{"1/16 note", "1/16"},
                           Quantize{"1/32 note", "1/32"}, Quantize{"1/8 note triplet", "1/8t"},
                           Quantize{"1/16 note triplet", "1/16t"}}) {
    auto item = midi_item(session, clip, targets, q.label, "event.quantize", Json{{"grid", q.grid}, {"strength", 100}},
                          std::string("Quantized {n} notes to ") + q.label);
    // The tick compares the session's grid label with the item's label, "1/8 note", and not with
    // the short grid name "1/8" sent to the command. A changed label therefore also changes which
    // item is ticked.
    item.selected = grid == q.label;
    quantize.push_back(std::move(item));
  }
  out.push_back(submenu("Quantize", std::move(quantize)));

  std::vector<MenuItem> velocity{header("Make the notes softer or harder")};
  for (const int add : {-20, -10, -5, 5, 10, 20}) {
    // std::to_string writes the minus sign but no plus, so 5 becomes "+5" here and -5 stays "-5".
    const std::string label = (add > 0 ? "+" : "") + std::to_string(add);
    auto item = midi_item(session, clip, targets, label, "event.change_velocity", Json{{"add", add}},
                          "Velocity " + label + " on {n} notes");
    item.tooltip = "Add to every note's velocity";
    item.button_row = true;
    // The first value starts a new row and the others join it. The test names that first value, so
    // it must follow any change at the head of the list; the row of set values below works the
    // same way with 40.
    item.same_line = add != -20;
    velocity.push_back(std::move(item));
  }
  velocity.push_back(header("Set every note to"));
  for (const int set : {40, 64, 80, 100, 127}) {
    const std::string label = std::to_string(set);
    auto item = midi_item(session, clip, targets, label, "event.change_velocity", Json{{"set", set}},
                          "Velocity set to " + label + " on {n} notes");
    item.button_row = true;
    item.same_line = set != 40;
    velocity.push_back(std::move(item));
  }
  out.push_back(submenu("Change Velocity", std::move(velocity)));

  std::vector<MenuItem> transpose;
  for (const auto& [label, semitones] : {std::pair{"Octave Up", 12}, std::pair{"Fifth Up", 7},
                                         std::pair{"Semitone Up", 1}, std::pair{"Semitone Down", -1},
                                         std::pair{"Fourth Down", -5}, std::pair{"Octave Down", -12}}) {
    transpose.push_back(midi_item(session, clip, targets, label, "event.transpose", Json{{"semitones", semitones}},
                                  std::string(label) + ": {n} notes"));
  }
  out.push_back(submenu("Transpose", std::move(transpose)));

  struct Length {
    const char* label;
    Json params;
    const char* tooltip;
  };
  std::vector<MenuItem> length;
  // The set lengths are in ticks at 960 to the quarter note: a 1/16 note is 960 / 4 = 240 and a
  // 1/2 note is 960 * 2 = 1920. Scale multiplies the present length instead.
  for (const Length& l : {Length{"Legato", Json{{"legato", 0}}, "Every note lasts until the next one starts"},
                          Length{"Half as Long", Json{{"scale", 0.5}}, ""},
                          Length{"Twice as Long", Json{{"scale", 2.0}}, ""},
                          Length{"1/16 note", Json{{"set", 240}}, ""}, Length{"1/8 note", Json{{"set", 480}}, ""},
                          Length{"1/4 note", Json{{"set", 960}}, ""}, Length{"1/2 note", Json{{"set", 1920}}, ""}}) {
    auto item = midi_item(session, clip, targets, l.label, "event.change_duration", l.params,
                          std::string("Note length, ") + l.label + ": {n} notes");
    item.tooltip = l.tooltip;
    length.push_back(std::move(item));
  }
  out.push_back(submenu("Note Length", std::move(length)));

  std::vector<MenuItem> humanize{header("Play the notes a little off the grid and uneven")};
  for (const auto& [label, timing, velocity_amount] :
       {std::tuple{"Light", 6, 5}, std::tuple{"Medium", 14, 10}, std::tuple{"Strong", 28, 18}}) {
    auto item = midi_item(session, clip, targets, label, "event.humanize",
                          Json{{"timing", timing}, {"velocity", velocity_amount}},
                          std::string("Humanize, ") + label + ": {n} notes");
    // This action makes run_menu_item add a seed to the command when the item is chosen; the seed
    // cannot be set here, as the items are built again in every frame the menu is open.
    item.action = ItemAction::Humanize;
    humanize.push_back(std::move(item));
  }
  out.push_back(submenu("Humanize", std::move(humanize)));

  out.push_back(midi_item(session, clip, targets, "Remove Duplicate Notes", "event.remove_duplicate_notes",
                          Json::object(), "Removed {n} duplicate notes"));
  out.push_back(separator());
  return out;
}

std::vector<MenuItem> audio_section(const Session& session, const Clip& clip) {
  const bool in_selection = clip_in_selection(session, clip.id);
  // Inside the selection no clips are named, which leaves the choice of clips to the command;
  // outside it the clicked clip is named, so the selection is neither used nor changed.
  const Json target = in_selection ? Json::object() : own_clip(clip.id);
  // A re-time map counts only while it was made for the audio the clip plays now. With another
  // source the clip is shown as having no re-time: Polyphonic is unticked and the remove item is
  // left out.
  const bool valid_retime = clip.retime && clip.audio_source() == clip.retime->audio;
  const bool polyphonic = valid_retime && clip.retime->polyphonic;
  std::vector<MenuItem> out;
  out.push_back(MenuItem{.label = "Re-time", .selected = session.edit.flag("edit.retime"), .closes = true,
                         .steps = {{"edit.retime", Json::object()}}});
  out.push_back(MenuItem{.label = "Time Points at Attacks", .closes = true,
                         .steps = {{"clip.retime_attacks", target}}, .report = Report::ErrorAgain});
  Json quantize = target;
  quantize["strength"] = 1.0;
  out.push_back(MenuItem{.label = "Quantize Time Points", .closes = true,
                         .steps = {{"clip.retime_quantize", quantize}}, .report = Report::ErrorAgain});
  Json poly = target;
  // The item is a toggle worked out from the clicked clip: when that one is polyphonic the command
  // gets false, and the same value goes out for the whole selection.
  poly["value"] = !polyphonic;
  out.push_back(MenuItem{.label = "Polyphonic",
                         .selected = polyphonic,
                         .tooltip = "Polyphonic: the audio is rebuilt from its spectrum, for chords, pads and whole "
                                    "mixes; off, from its waveform, for a voice, a solo instrument and drums",
                         .closes = true,
                         .steps = {{"clip.retime_polyphonic", poly}},
                         .report = Report::ErrorAgain});
  // Unlike the items above, this one names the clicked clip even when it is part of a larger
  // selection.
  if (valid_retime) {
    out.push_back(MenuItem{.label = "Remove Re-time", .closes = true,
                           .steps = {{"clip.retime_clear", own_clip(clip.id)}}});
  }
  out.push_back(separator());
  return out;
}

// "Show in Explorer": enabled only for a file that exists where the project says.
MenuItem reveal_item(const Session& session, const Clip& clip, const std::optional<std::string>& document) {
  // The item starts disabled, and each early return leaves it so with a tooltip that tells the
  // reason. Only the last part of the function, reached with a file found on disk, enables it.
  MenuItem item{.label = "Show in Explorer", .enabled = false, .closes = true, .action = ItemAction::Reveal};
  const auto source_id = clip.audio_source();
  const auto* source = source_id ? session.source(*source_id) : nullptr;
  if (source == nullptr) {
    item.tooltip = "This clip has no audio file";
    return item;
  }
  // A stored path is resolved against the project document, so without a document there is nothing
  // to resolve it from.
  if (source->unsaved || !document) {
    item.tooltip = "Save the project first: this audio has no file yet";
    return item;
  }
  const auto resolved = davud_engine::io::stored_path(source->path, std::filesystem::path(*document));
  std::error_code error;
  // The overload with an error code reports a failed lookup as false instead of throwing, which
  // matters as this runs while the menu is being drawn.
  if (!resolved || !std::filesystem::is_regular_file(*resolved, error)) {
    item.tooltip = "The file of this clip was not found";
    return item;
  }
  item.enabled = true;
  item.path = resolved->string();
  item.tooltip = item.path;
  // The tooltip is a path here and must not go through the translation that draw_items gives to
  // other tooltips.
  item.tooltip_literal = true;
  return item;
}

std::vector<MenuItem> common_section(const Session& session, ClipId id, const Clip* clip,
                                     const std::optional<std::string>& document) {
  const bool in_selection = clip_in_selection(session, id);
  const Json target = in_selection ? Json::object() : own_clip(id);
  std::vector<MenuItem> out;
  out.push_back(MenuItem{.label = "Mute/Unmute", .steps = {{"edit.mute_clips", target}}});
  out.push_back(MenuItem{.label = "Lock/Unlock Editing", .steps = {{"clip.edit_lock", target}}});
  out.push_back(MenuItem{.label = "Lock/Unlock Position", .steps = {{"clip.time_lock", target}}});
  out.push_back(separator());
  // The clip pointer may be null, when the id was not found in the session; the other items need
  // only the id.
  if (clip != nullptr && std::holds_alternative<AudioContent>(clip->content)) {
    out.push_back(reveal_item(session, *clip, document));
  }
  // The rename asks for the new name: the dialog layer takes the command up.
  out.push_back(MenuItem{.label = "Rename...",
                         .steps = {{"clip.rename", Json{{"clip", id.value}}}},
                         .action = ItemAction::Rename,
                         .path = clip != nullptr ? clip->name : std::string()});
  MenuItem remove{.label = "Delete"};
  const auto found = session.find_clip(id);
  const auto& selected = session.edit.selected_clips;
  // Delete has three cases. Selected clips are sent by id, a time selection is left to the command
  // with no parameters, and a clip outside the selection is selected first and then cleared.
  if (in_selection && !selected.empty()) {
    Json tracks = Json::array();
    // Only the track of the clicked clip is named, even when the selected clips lie on several
    // tracks; the list stays empty if the clip is not found.
    if (found) tracks.push_back(found->track.value);
    remove.steps.push_back({"edit.clear", Json{{"clips", menu_id_list(selected)}, {"tracks", tracks}, {"start", 0}}});
  } else if (in_selection) {
    remove.steps.push_back({"edit.clear", Json::object()});
  } else {
    // The order matters: clear has no clips named, so the selection must already be the clicked
    // clip when it runs.
    remove.steps.push_back({"edit.select", own_clip(id)});
    remove.steps.push_back({"edit.clear", Json::object()});
  }
  out.push_back(std::move(remove));
  return out;
}

// Puts the count in place of the first {n}: "Velocity +5 on {n} notes" with 12 gives "Velocity +5
// on 12 notes". A text without the mark comes back as it is.
std::string with_count(const std::string& text, std::uint64_t n) {
  std::string out = text;
  if (const auto at = out.find("{n}"); at != std::string::npos) out.replace(at, 3, std::to_string(n));
  return out;
}

// Starts the desktop's file browser on the file's folder, not waited for; the
// failure's text, or none.
std::optional<std::string> reveal(const std::string& file) {
  static constexpr const char* kBrowser = "xdg-open";
  std::string program = kBrowser;
  std::string folder = std::filesystem::path(file).parent_path().string();
  // posix_spawnp wants pointers to writable characters and a null at the end. The pointers refer
  // to the two local strings, which must stay alive and unchanged until the call returns.
  std::vector<char*> argv{program.data(), folder.data(), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, kBrowser, nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself and need not set errno, so the text is made from
  // the returned value.
  if (error != 0) return file + ": " + std::strerror(error);
  // A detached thread reaps the browser whenever it ends.
  try {
    // A child that nobody waits for stays in the process table as a zombie after it ends, and
    // waiting on this thread would freeze the interface. If no thread can be started, the browser
    // still runs, so that is not reported as a failure.
    std::thread([pid] { (void)::waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
  }
  return std::nullopt;
}

// Both keys are derived from the lane's id, so each lane keeps its own clip and its own popup.
kit::Id memory_key(kit::Id lane_id) { return kit::derive(lane_id, "menu_clip"); }
kit::Id popup_id(kit::Id lane_id) { return kit::derive(lane_id, "lane_menu"); }

void note_drawn(const Host& host, const std::string& path) {
  // These calls describe the item submitted last, so note_drawn has to follow the widget directly,
  // before anything else is drawn.
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 size = ImGui::GetItemRectSize();
  auto& drawn = host.lane_menu_drawn;
  // The first item noted in a new frame empties the list, so the list holds the rectangles of one
  // frame only.
  if (drawn.frame != ImGui::GetFrameCount()) {
    drawn.frame = ImGui::GetFrameCount();
    drawn.items.clear();
  }
  drawn.items.emplace_back(path, std::array<float, 4>{lo.x, lo.y, size.x, size.y});
}

// Draws the items at one level; true when an item asks for the whole menu to close.
bool draw_items(const Host& host, const std::vector<MenuItem>& items, const std::string& path, ClipId clip) {
  bool close = false;
  for (const MenuItem& item : items) {
    const std::string label(item.kind == ItemKind::Separator ? std::string_view() : i18n::tr(item.label));
    // The path is built from untranslated labels, as in "Lane > Quantize > 1/4 note", so ids and
    // noted names do not change with the language.
    const std::string here = path + " > " + item.label;
    ImGui::PushID(here.c_str());
    bool chosen = false;
    switch (item.kind) {
      case ItemKind::Separator:
        ImGui::Separator();
        break;
      case ItemKind::Header:
        ImGui::TextDisabled("%s", label.c_str());
        break;
      case ItemKind::Submenu:
        if (ImGui::BeginMenu(label.c_str())) {
          note_drawn(host, here);
          // The call stands left of the || on purpose: the other way round, a close already asked
          // for would skip drawing the open submenu.
          close = draw_items(host, item.children, here, clip) || close;
          ImGui::EndMenu();
        } else {
          note_drawn(host, here);
        }
        break;
      case ItemKind::Button:
        if (item.same_line) ImGui::SameLine();
        if (item.button_row) {
          ImGui::BeginDisabled(!item.enabled);
          chosen = ImGui::Button(label.c_str());
          ImGui::EndDisabled();
        } else {
          chosen = ImGui::MenuItem(label.c_str(), nullptr, item.selected, item.enabled);
        }
        note_drawn(host, here);
        // Disabled items show their tooltip too, since that is where reveal_item explains why it
        // cannot be used.
        if (!item.tooltip.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
          const std::string tip = item.tooltip_literal ? item.tooltip : std::string(i18n::tr(item.tooltip));
          ImGui::SetTooltip("%s", tip.c_str());
        }
        break;
    }
    ImGui::PopID();
    // Separators, headers and submenus leave chosen false, so only buttons get past this point.
    if (!chosen || !item.enabled) continue;
    if (item.action == ItemAction::Reveal) {
      // Success leaves the status line as it was; only a failure writes to it.
      if (auto failed = reveal(item.path)) host.core().status = *failed;
    } else {
      AppGestureHost gesture_host(host);
      const std::uint64_t seed = humanize_seed(ImGui::GetTime(), clip);
      if (auto status = run_menu_item(gesture_host, item, seed)) host.core().status = *status;
    }
    // ImGui::Button does not close the popup around it, as ImGui::MenuItem does by default, so the
    // wish to close is passed up through the levels to lane_menu.
    close = close || item.closes;
  }
  return close;
}

}  // namespace

// Selected clips take precedence over the time selection: while there are any, a clip that merely
// lies inside the range does not count. Otherwise the clip must be on a selected track and overlap
// the range.
bool clip_in_selection(const davud_model::session::Session& session, davud_model::ClipId clip) {
  const auto& edit = session.edit;
  if (!edit.selected_clips.empty()) {
    return std::find(edit.selected_clips.begin(), edit.selected_clips.end(), clip) != edit.selected_clips.end();
  }
  if (edit.selection.empty()) return false;
  const auto found = session.find_clip(clip);
  if (!found || !track_selected(session, found->track)) return false;
  return overlaps(*found->clip, edit.selection);
}

// Lists the MIDI clips a command should change, by the same rules as clip_in_selection. With two
// MIDI clips and one audio clip selected and a click on one of the MIDI clips, the result is the
// two MIDI clips.
std::vector<davud_model::ClipId> midi_targets(const davud_model::session::Session& session, davud_model::ClipId clip) {
  const auto& edit = session.edit;
  std::vector<ClipId> out;
  if (!edit.selected_clips.empty()) {
    if (std::find(edit.selected_clips.begin(), edit.selected_clips.end(), clip) != edit.selected_clips.end()) {
      for (const ClipId id : edit.selected_clips) {
        if (is_midi_clip(session, id)) out.push_back(id);
      }
    }
  } else if (!edit.selection.empty()) {
    const auto found = session.find_clip(clip);
    if (found && track_selected(session, found->track) && overlaps(*found->clip, edit.selection)) {
      for (const auto& track : session.tracks) {
        if (!track_selected(session, track.id)) continue;
        for (const Clip& c : track.clips()) {
          if (overlaps(c, edit.selection) && std::holds_alternative<MidiContent>(c.content)) out.push_back(c.id);
        }
      }
    }
  }
  // The clicked clip is part of the result in every case, so the list is never empty; for a click
  // outside the selection it is the only entry.
  if (std::find(out.begin(), out.end(), clip) == out.end()) out.push_back(clip);
  return out;
}

// Takes the count from "notes" or, failing that, from "removed". A missing key, a negative number
// or a value that is no integer is passed over, and the count is 0 when neither key serves.
std::uint64_t result_count(const nlohmann::ordered_json& result) {
  if (!result.is_object()) return 0;
  for (const char* key : {"notes", "removed"}) {
    const auto found = result.find(key);
    if (found == result.end()) continue;
    // The JSON library keeps signed and unsigned integers apart, so a count stored as a signed
    // value needs the second test.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
      return static_cast<std::uint64_t>(found->get<std::int64_t>());
    }
  }
  return 0;
}

std::vector<MenuItem> clip_menu_items(const davud_model::session::Session& session, bool has_clip,
                                      davud_model::ClipId clip, const std::optional<std::string>& document) {
  // Off any clip the menu is Paste alone, and the clip id passed in is not read.
  if (!has_clip) return {MenuItem{.label = "Paste", .steps = {{"edit.paste", Json::object()}}}};
  const auto found = session.find_clip(clip);
  const Clip* c = found ? found->clip : nullptr;
  std::vector<MenuItem> out;
  auto append = [&out](std::vector<MenuItem> part) {
    for (auto& item : part) out.push_back(std::move(item));
  };
  // The part for the clip's content comes before the common one. When the id is not found in the
  // session the pointer is null and only the common items appear.
  if (c != nullptr && std::holds_alternative<MidiContent>(c->content)) append(midi_section(session, clip));
  if (c != nullptr && std::holds_alternative<AudioContent>(c->content)) append(audio_section(session, *c));
  append(common_section(session, clip, c, document));
  return out;
}

// Runs the steps in order and keeps the result of the last one, which is what the report is made
// from. An item without steps counts as a success with an empty result.
std::optional<std::string> run_menu_item(GestureHost& host, const MenuItem& item, std::uint64_t seed) {
  std::expected<Json, std::string> last = Json::object();
  for (std::size_t i = 0; i < item.steps.size(); ++i) {
    // The parameters are copied because the item is const and the seed is added to this one run.
    Json params = item.steps[i].params;
    const bool final_step = i + 1 == item.steps.size();
    if (final_step && item.action == ItemAction::Humanize) params["seed"] = seed;
    last = host.run(item.steps[i].command, params);
  }
  switch (item.report) {
    case Report::Nothing:
      return std::nullopt;
    case Report::ErrorAgain:
      if (!last) return last.error();
      return std::nullopt;
    case Report::Count:
      if (!last) return last.error();
      return with_count(item.result_text, result_count(*last));
  }
  return std::nullopt;
}

// Gives nothing both for an unknown position and for a position between clips; the menu treats the
// two alike.
std::optional<davud_model::ClipId> menu_clip_at(const davud_model::track::Track& track,
                                                std::optional<std::int64_t> at) {
  if (!at) return std::nullopt;
  const auto* clip = clip_at(track, *at);
  if (clip == nullptr) return std::nullopt;
  return clip->id;
}

// The clip may be removed while the menu is open, and the id is looked for on this track only, so
// a clip moved to another track counts as gone and the menu falls back to Paste.
std::optional<davud_model::ClipId> menu_clip_still_there(const davud_model::track::Track& track,
                                                         std::optional<davud_model::ClipId> stored) {
  if (!stored) return std::nullopt;
  const auto& clips = track.clips();
  const bool there = std::any_of(clips.begin(), clips.end(), [&](const auto& c) { return c.id == *stored; });
  return there ? stored : std::nullopt;
}

// Mixes the bits of the clock with the clip id, so that choosing the item again later gives
// another seed. With now at 1.0, whose bits are 0x3FF0000000000000, and clip 5, the seed is
// 0x3FF0000000000005.
std::uint64_t humanize_seed(double now, davud_model::ClipId clip) noexcept {
  return std::bit_cast<std::uint64_t>(now) ^ clip.value;
}

void lane_menu(const Host& host, davud_kit::ui::Id lane_id, const davud_model::track::Track& track,
               const davud_kit::ui::Response& response, float timeline_left) {
  auto& memory = docking::kit_context(host.core()).memory();
  // Held in a local until the end, since session refers to what it points at and the chosen item
  // may run commands during the call.
  const auto snapshot = host.core().engine.snapshot();
  const Session& session = *snapshot;
  if (response.secondary_clicked) {
    const ImGuiIO& io = ImGui::GetIO();
    std::optional<std::int64_t> at;
    // ImGui marks an absent mouse with an invalid position, which must not be turned into a
    // sample; the position then stays empty.
    if (ImGui::IsMousePosValid(&io.MousePos)) at = sample_at(session, timeline_left, io.MousePos.x);
    // Stored even when no clip was hit, so that the clip of an earlier click does not come back.
    memory.insert(memory_key(lane_id), menu_clip_at(track, at));
    davud_kit::imgui::open_popup(popup_id(lane_id));
  }
  // Called in every frame, not just on the click. EndPopup may follow only when this returned
  // true, hence the early return.
  if (!davud_kit::imgui::begin_popup(popup_id(lane_id),
                           ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                               ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  // The outer optional tells whether anything was stored, the inner one whether a clip was hit;
  // value_or folds both into one "no clip".
  const auto stored = memory.get<std::optional<ClipId>>(memory_key(lane_id)).value_or(std::nullopt);
  const auto clip = menu_clip_still_there(track, stored);
  const auto items = clip_menu_items(session, clip.has_value(), clip.value_or(ClipId{}), host.core().engine.path());
  if (draw_items(host, items, "Lane", clip.value_or(ClipId{}))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace davud_ui::edit_window::input

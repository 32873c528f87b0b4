/*
 * Gives each kind of dialog a stable name and a window title, and opens the rename dialogs. Both
 * texts come from tables indexed by the position of the held type in the Dialog variant, with
 * exceptions checked first where the form's content decides. Dialogs keeps at most one dialog in
 * `pending`, so opening a rename replaces whatever was there.
 */
#include "davud/ui/dialogs/dialog.h"

#include <array>

namespace davud_ui::dialogs {

namespace {

// Entries must follow the order of the variant's alternatives. The compiler rejects too many but
// fills in empty names for too few, and it cannot notice a wrong order.
constexpr std::array<std::string_view, std::variant_size_v<Dialog>> kNames{
    "new_tracks",    "new_session",   "bounce",        "rename_track",          "rename_clip",  "rename_marker",
    "new_bus",       "clear_clips",   "remove_unused", "path",                  "number",       "tempo_change",
    "place_at",      "fades",         "remove_silence", "remove_silence_rename", "auto_rename", "group",
    "session",       "move_in_time",  "click_count_in", "clip_looping",         "score_setup",  "save_changes"};

// Same order as kNames. The two empty entries belong to the path and number prompts, which bring
// their own titles.
constexpr std::array<std::string_view, std::variant_size_v<Dialog>> kTitles{
    "New Tracks",  "New Project",   "Export Mix",     "Rename Track",          "Rename Clip",           "Rename Marker",
    "New Bus",     "Clear",         "Remove Unused",  "",                      "",                      "BPM Change",
    "Place Clip",  "Fades",         "Remove Silence", "Rename Selected Clips", "Rename Selected Clips", "Create Group",
    "Project Format", "Move in Time", "Click and Count-In", "Loop Clip",        "Score Setup",           "Unsaved Changes"};

}  // namespace

std::string_view kind_name(const Dialog& dialog) {
  // One form type serves two dialogs: with a group set it modifies that group, without one it
  // creates a new one.
  if (const auto* group = std::get_if<GroupForm>(&dialog); group && group->group) return "modify_group";
  return kNames[dialog.index()];
}

std::string title(const Dialog& dialog) {
  if (const auto* path = std::get_if<PathPrompt>(&dialog)) return path->title;
  if (const auto* number = std::get_if<NumberPrompt>(&dialog)) return number->title;
  if (const auto* group = std::get_if<GroupForm>(&dialog); group && group->group) return "Modify Group";
  // The same question is asked before a revert, told apart by the id of the command being held.
  if (const auto* save = std::get_if<SaveChanges>(&dialog); save && save->held.id == "session.revert") {
    return "Revert to Saved";
  }
  return std::string(kTitles[dialog.index()]);
}

std::optional<std::string_view> Dialogs::open_name() const {
  if (!pending) return std::nullopt;
  // The view points at literal text, so it stays valid after the dialog closes.
  return kind_name(*pending);
}

void Dialogs::open_rename_track(davud_model::TrackId track, std::string name) {
  pending = RenameTrack{std::move(name), track};
}

void Dialogs::open_rename_clip(davud_model::ClipId clip, std::string name) {
  pending = RenameClip{std::move(name), clip};
}

void Dialogs::open_rename_marker(std::uint64_t marker, std::string name) {
  pending = RenameMarker{std::move(name), marker};
}

}  // namespace davud_ui::dialogs

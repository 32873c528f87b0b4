// The clip the MIDI windows edit and the preview notes they sound.

#include <imgui.h>

#include <algorithm>
#include <limits>

#include "davud/model/session.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/window.h"

namespace davud_ui::panels::midi_editor {

namespace {

using davud_model::clip::Clip;
using davud_model::track::Track;

bool is_midi_track(const Track& track) {
  return track.kind == davud_model::track::TrackKind::Midi || track.kind == davud_model::track::TrackKind::Instrument;
}

bool is_selected(const davud_model::session::Session& session, davud_model::TrackId id) {
  const auto& list = session.edit.selected_tracks;
  return std::find(list.begin(), list.end(), id) != list.end();
}

std::int64_t end_of(const Clip& clip) {
  std::int64_t end = 0;
  // A sum past the 64-bit limit becomes the largest value, so such a clip reaches to the end of
  // time instead of wrapping to a negative end.
  if (__builtin_add_overflow(clip.start, clip.length, &end)) return std::numeric_limits<std::int64_t>::max();
  return end;
}

// The clip with that id in some track's active clip set.
const Clip* active_clip(const davud_model::session::Session& session, davud_model::ClipId id) {
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      if (clip.id == id) return &clip;
    }
  }
  return nullptr;
}

}  // namespace

// Tries three sources in turn: a selected clip with MIDI content, then a clip on a selected MIDI
// or instrument track that meets the time selection, then the first clip of the first such track
// that has one.
std::optional<davud_model::ClipId> target_clip(const davud_model::session::Session& session) {
  for (const auto id : session.edit.selected_clips) {
    const Clip* clip = active_clip(session, id);
    // Selected ids that are in no track's active clips, or whose clip is not MIDI, are passed over
    // and the search goes on.
    if (clip != nullptr && std::holds_alternative<davud_model::clip::MidiContent>(clip->content)) return id;
  }
  const davud_time::Range& selection = session.edit.selection;
  for (const auto& track : session.tracks) {
    if (!is_midi_track(track) || !is_selected(session, track.id)) continue;
    for (const auto& clip : track.clips()) {
      const std::int64_t end = end_of(clip);
      // Needed for an empty selection, which is just a cursor. With a clip from 100 to 200 and the
      // cursor at 100, the overlap test fails because 100 < 100 is false, yet the clip holds the
      // cursor. At 200 both fail, as the end is exclusive.
      const bool holds_start = clip.start <= selection.start && selection.start < end;
      const bool overlaps = clip.start < selection.end && end > selection.start;
      if (holds_start || overlaps) return clip.id;
    }
  }
  for (const auto& track : session.tracks) {
    if (!is_midi_track(track) || !is_selected(session, track.id)) continue;
    const auto& clips = track.clips();
    if (!clips.empty()) return clips.front().id;
  }
  return std::nullopt;
}

std::optional<davud_model::ClipId> target_clip(const AppCore& core) { return target_clip(core.engine.session()); }

// At most one preview note is recorded at a time, in the editor's audition slot, and a new one
// first releases the old. The slot is filled even when there is no player.
void audition(const Host& host, davud_model::TrackId track, int pitch, std::uint8_t velocity, double now) {
  const auto clamped = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
  auto& slot = host.editor.audition;
  // Asking for the note already sounding neither strikes it again nor restarts its time, so a drag
  // within one row stays quiet.
  if (slot && slot->track == track && slot->pitch == clamped) return;
  if (slot) {
    const Audition old = *slot;
    slot.reset();
    if (host.core.player) host.core.player->audition(old.track, old.pitch, 0);
  }
  // Velocity 0 is the release on the player's audition call, so a starting note is raised to at
  // least 1.
  const std::uint8_t heard = velocity == 0 ? std::uint8_t{1} : std::min<std::uint8_t>(velocity, 127);
  if (host.core.player) host.core.player->audition(track, clamped, heard);
  slot = Audition{track, now, clamped};
}

// Returns true only while a released note still has time to sound and another look is needed. Time
// counts from the start of the note: a quick click sounds for at least 0.16 seconds, while a note
// held for 0.5 seconds stops at the first tick after release.
bool audition_tick(const Host& host, bool button_down, double now) {
  const auto& slot = host.editor.audition;
  if (!slot || button_down) return false;
  if (now - slot->started >= 0.16) {
    audition_stop(host);
    return false;
  }
  return true;
}

void audition_tick(const Host& host, Window& window) {
  if (!host.editor.audition || ImGui::GetCurrentContext() == nullptr) return;
  const ImGuiIO& io = ImGui::GetIO();
  // Without pointer movement no frame might come to end the note, so one is asked for 0.03 seconds
  // ahead while it rings on.
  if (audition_tick(host, io.MouseDown[ImGuiMouseButton_Left], ImGui::GetTime())) window.request_repaint_after(0.03);
}

void audition_stop(const Host& host) {
  auto& slot = host.editor.audition;
  if (!slot) return;
  // Copied because the reset empties the slot, and the release still needs its track and pitch.
  const Audition old = *slot;
  slot.reset();
  if (host.core.player) host.core.player->audition(old.track, old.pitch, 0);
}

}  // namespace davud_ui::panels::midi_editor

// What the MIDI Keyboard plays, the note it sounds, and step writing.

#include "davud/ui/panels/studio_windows/keyboard_sound.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/clap_host/registry.h"
#include "davud/dsp/registry.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/app/audio_session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/studio_windows/studio_widgets.h"
#include "davud/ui/panels/windows/event_list.h"
#include "davud/ui/app_core.h"
#include "davud/ui/panels/studio_windows/host.h"
#include "davud/vst3_host/registry.h"

namespace davud_ui::panels::studio_windows {

namespace {

using davud_model::track::Track;
using davud_model::track::TrackKind;

// An Instrument track whose instrument slot is still empty does not count, so the keyboard and its
// menu both pass over it.
bool has_instrument(const Track& track) { return track.kind == TrackKind::Instrument && track.instrument.has_value(); }

// Rounds to the nearest whole tick: a position of 479.6 ticks becomes 480, where a plain cast
// would cut it to 479 and put a step one tick early.
std::int64_t nearest_tick(const davud_model::session::Session& session, std::int64_t samples) {
  return static_cast<std::int64_t>(std::llround(session.tempo.samples_to_ticks_f(samples, session.sample_rate.hz)));
}

void keyboard_caption(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(palette::secondary_text()));
  ImGui::TextUnformatted(std::string(text).c_str());
  ImGui::PopStyleColor();
}

}  // namespace

davud_model::TrackId trial_target() { return davud_model::TrackId{app::audio_session::kKeyboardTrackId}; }

// Settles what a key press plays, in a fixed order: a tried instrument wins without a look at the
// session, then the pinned track, then the first selected instrument track, then the fallback
// instrument. The result carries either a track or a trial processor id, not both, and note_target
// and sound_name rely on that.
KeyboardPlaying keyboard_playing(const davud_model::session::Session& session, const KeyboardSound& sound) {
  if (sound.kind == KeyboardSound::Kind::Try) return {std::nullopt, sound.processor};
  if (sound.kind == KeyboardSound::Kind::Track) {
    // A pinned track that is gone or has lost its instrument falls through to the selection below.
    // The stored choice is left as it is, so the track plays again as soon as it qualifies again.
    const auto* track = session.track(sound.track);
    if (track != nullptr && has_instrument(*track)) return {track->id, {}};
  }
  const auto& selected = session.edit.selected_tracks;
  // The walk is in session order, not in the order of selection: with tracks 3 and 7 in the
  // session and 7 selected before 3, track 3 plays.
  for (const auto& track : session.tracks) {
    if (has_instrument(track) && std::find(selected.begin(), selected.end(), track.id) != selected.end()) {
      return {track.id, {}};
    }
  }
  return {std::nullopt, kFallbackInstrument};
}

KeyboardPlaying keyboard_playing(const Host& host) {
  return keyboard_playing(host.core.engine.session(), host.keyboard.sound);
}

// A track id that no longer resolves gives an empty name. A trial id is looked up among the
// built-in processors, then CLAP, then VST3, and is shown as it stands when none of them knows it.
std::string sound_name(const davud_model::session::Session& session, const KeyboardPlaying& playing) {
  if (playing.track) {
    const auto* track = session.track(*playing.track);
    return track != nullptr ? track->name : std::string();
  }
  if (const auto* info = davud_dsp::plugin_info(playing.trial)) return info->name;
  if (auto info = davud_clap_host::registry::plugin_info(playing.trial)) return info->get().name;
  if (const auto* info = davud_vst3_host::registry::plugin_info(playing.trial)) return info->name;
  return playing.trial;
}

davud_model::TrackId note_target(const KeyboardPlaying& playing) { return playing.track.value_or(trial_target()); }

// Must be called inside an open popup. A click is only noted in picked while the entries are
// drawn, and is stored after the submenu has ended, so the popup is closed from its own level.
void sound_menu(const Host& host) {
  std::optional<KeyboardSound> picked;
  if (ImGui::MenuItem(std::string(i18n::tr("Follow the selected track")).c_str())) picked = KeyboardSound{};
  const auto& session = host.core.engine.session();
  const bool any_track = std::any_of(session.tracks.begin(), session.tracks.end(), has_instrument);
  if (any_track) {
    ImGui::Separator();
    keyboard_caption(i18n::tr("Tracks of this project"));
    for (const auto& track : session.tracks) {
      if (!has_instrument(track)) continue;
      // The id keeps tracks of the same name apart, since ImGui would otherwise take their equal
      // labels for one item. The mask keeps the low 31 bits, so the cast to int cannot turn
      // negative.
      ImGui::PushID(static_cast<int>(track.id.value & 0x7fffffff));
      if (ImGui::MenuItem(track.name.c_str())) picked = KeyboardSound{KeyboardSound::Kind::Track, track.id, {}};
      ImGui::PopID();
    }
  }
  ImGui::Separator();
  keyboard_caption(i18n::tr("Try an instrument"));
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (!info->is_instrument) continue;
    if (ImGui::MenuItem(info->name.c_str())) picked = KeyboardSound{KeyboardSound::Kind::Try, {}, info->id};
  }
  // The hosted instruments (and the program's own), as the Track menu offers them.
  std::vector<menus::InstrumentChoice> hosted;
  for (auto& choice : host.instrument_choices()) {
    // Choices the built-in registry knows are left out here, because its instruments already stand
    // in the list above.
    if (davud_dsp::plugin_info(choice.id) == nullptr) hosted.push_back(std::move(choice));
  }
  if (!hosted.empty() && ImGui::BeginMenu(std::string(i18n::tr("Plug-in Instruments")).c_str())) {
    for (const auto& choice : hosted) {
      ImGui::PushID(choice.id.c_str());
      if (ImGui::MenuItem(choice.name.c_str())) picked = KeyboardSound{KeyboardSound::Kind::Try, {}, choice.id};
      ImGui::PopID();
    }
    ImGui::EndMenu();
  }
  if (picked) {
    host.keyboard.sound = std::move(*picked);
    ImGui::CloseCurrentPopup();
  }
}

// Gives the playhead's place inside the clip, in ticks. With the clip at tick 960, a playhead at
// 1440 gives 480; a playhead at 480 would give -480 and is held at 0, the clip's start.
std::int64_t step_start_ticks(const davud_model::session::Session& session, std::int64_t clip_start) {
  return std::max<std::int64_t>(0, nearest_tick(session, session.edit.playhead) - nearest_tick(session, clip_start));
}

// Writes one note of 480 ticks at the playhead and moves the playhead on by as much, so repeated
// calls lay notes end to end. With no target clip it returns before either command, and the
// playhead stays put.
void write_step(AppCore& core, std::uint8_t note, std::uint8_t velocity) {
  using Json = nlohmann::ordered_json;
  const auto target = windows::midi_target_clip(core.engine.session());
  if (!target) return;
  std::int64_t clip_start = 0;
  if (const auto found = core.engine.session().find_clip(*target); found && found->clip)
    clip_start = found->clip->start;
  const std::int64_t start = step_start_ticks(core.engine.session(), clip_start);
  (void)core.run("midi.note_add", Json{{"clip", target->value},
                                       {"pitch", note},
                                       {"velocity", velocity},
                                       {"start_ticks", start},
                                       {"length_ticks", 480}});
  // The next key lands one eighth later, with the tempo in force after the note went in.
  const auto& session = core.engine.session();
  const double at = std::round(session.tempo.samples_to_ticks_f(session.edit.playhead, session.sample_rate.hz));
  // Casting a NaN or an infinity to an integer is undefined, hence the test, with tick 480 as the
  // way out. Normally a playhead at tick 960.3 rounds to 960 and moves to 1440.
  const std::int64_t next = std::isfinite(at) ? static_cast<std::int64_t>(at) + 480 : 480;
  (void)core.run("transport.locate", Json{{"at", session.tempo.tick_to_samples(next, session.sample_rate.hz)}});
}

// Sounds one note at a time. A repeat of the note already sounding on the same target returns at
// once, so calling this on every frame of a held key neither retriggers the note nor renews its
// start time; a changed velocity is ignored too.
void audition(const Host& host, davud_model::TrackId target, std::uint8_t note, std::uint8_t velocity, double now) {
  auto& sounding = host.keyboard.sounding;
  if (sounding && sounding->target == target && sounding->note == note) return;
  // The old note has to stop before sounding is overwritten, since audition_stop reads from there
  // which note to end.
  audition_stop(host);
  sounding = SoundingNote{target, note, now};
  if (host.core.player) host.core.player->audition(target, note, velocity);
}

// Velocity 0 ends the note. It goes to the target stored when the note began, so a sound picked in
// the meantime does not leave the old note hanging. The record is emptied first, which makes a
// second call do nothing.
void audition_stop(const Host& host) {
  const auto sounding = std::exchange(host.keyboard.sounding, std::nullopt);
  if (sounding && host.core.player) host.core.player->audition(sounding->target, sounding->note, 0);
}

// Here now must come from the same clock as the one given to audition, because the two are
// subtracted. While a button is held the note goes on, however long ago it started.
void audition_tick(const Host& host, double now, bool button_held) {
  const auto& sounding = host.keyboard.sounding;
  if (sounding && !button_held && now - sounding->started >= kAuditionHold) audition_stop(host);
}

}  // namespace davud_ui::panels::studio_windows

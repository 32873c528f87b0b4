/*
 * Builds a copy of the session in which the clip open in the audio editor plays alone, and applies
 * an insert effect to that clip. audition looks up the open clip and wraps the result of
 * audition_of in a shared, immutable snapshot, so the session passed in stays as it was.
 * apply_effect goes through the editor's edit operation instead, after asking rings_on whether the
 * effect needs room for a tail.
 */
#include "davud/ui/audio_editor/audition.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix/inserts.h"
#include "davud/ui/app_core.h"
#include "davud/ui/audio_editor/operations.h"
#include "davud/ui/audio_editor/view.h"
#include "davud/ui/plugins/applied_effect.h"

namespace davud_ui::audio_editor {

namespace {

constexpr std::array<std::string_view, 8> kRingingWords{"reverb", "verb", "delay", "echo",
                                                        "room",   "hall", "plate", "space"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only A to Z change; bytes of other UTF-8 letters stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

davud_model::session::Session audition_of(const davud_model::session::Session& session, davud_model::TrackId track,
                                          davud_model::ClipId clip) {
  davud_model::session::Session copy = session;
  for (std::size_t i = 0; i < copy.tracks.size(); ++i) {
    if (copy.tracks[i].id == track) {
      auto& edited = copy.tracks.mut(i);
      if (edited.active_clipset < edited.clipsets.size()) {
        edited.clipsets[edited.active_clipset].clips.retain([&](const auto& c) { return c.id == clip; });
      }
      // Cleared so the clip is heard even if its track was muted, and the sends are emptied so
      // nothing reaches other tracks. The master is left alone because the sound still has to pass
      // through it.
      edited.mixer.mute = false;
      edited.mixer.solo = false;
      for (auto& send : edited.mixer.sends) send.reset();
    } else if (copy.tracks[i].kind != davud_model::track::TrackKind::Master) {
      auto& other = copy.tracks.mut(i);
      other.mixer.mute = true;
      other.mixer.solo = false;
    }
  }
  return copy;
}

std::optional<davud_engine::Snapshot> audition(const AppCore& core, const davud_engine::Snapshot& session) {
  if (!session) return std::nullopt;
  const auto open = find_audio_clip(*session, core.state.audio_editor_clip);
  if (!open) return std::nullopt;
  return std::make_shared<const davud_model::session::Session>(audition_of(*session, open->track, open->clip.id));
}

bool rings_on(std::string_view processor_id) {
  const auto info = davud_engine::cmd::clap::plugin_info(processor_id);
  if (info && (info->category == davud_dsp::Category::Reverb || info->category == davud_dsp::Category::Delay)) {
    return true;
  }
  // Without a telling category the name decides, or the id when the plugin is unknown. Words match
  // anywhere, so "MyReverb2" counts.
  const std::string text = ascii_lower(info ? std::string_view(info->name) : processor_id);
  return std::ranges::any_of(kRingingWords,
                             [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

// False means the track is not that of the open clip. True also covers an edit that failed, in
// which case status, windows and offers stay untouched.
bool apply_effect(AppCore& core, davud_model::TrackId track, std::uint64_t slot) {
  const auto open = open_clip(core);
  if (!open || open->track != track) return false;
  bool tail = false;
  if (core.state.effect_tail) {
    const auto* owner = core.engine.session().track(track);
    if (owner != nullptr && slot < owner->mixer.inserts.size() && owner->mixer.inserts[slot]) {
      tail = rings_on(owner->mixer.inserts[slot]->plugin);
    }
  }
  if (!edit(core, "effect", nlohmann::ordered_json{{"slot", slot}, {"tail", tail}})) return true;
  core.status = tail ? "Effect applied, its tail ringing on" : "Effect applied";
  const WindowKey key{track.value, slot};
  std::erase(core.state.plugin_windows, key);
  std::erase(core.state.apply_offers, key);
  app::plugins::applied_effect_is_one_undo(core.engine, track, static_cast<std::size_t>(slot));
  return true;
}

}  // namespace davud_ui::audio_editor

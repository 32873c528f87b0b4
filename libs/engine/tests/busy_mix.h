#pragma once
// A busy session for tests that solo one track at a time: buses, a send,
// a keyed compressor whose key is muted, a synth, muted and unsoloed strips
// behind processors that delay the mix, a solo-safe track and master
// automation, each bearing on what a solo lets be heard.

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/midi/sequence.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace busy_mix {

using davud_model::BusId;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::Route;
using davud_model::session::Session;
using davud_model::track::TrackKind;

inline constexpr std::uint32_t kRate = 48000;
inline constexpr std::int64_t kFrames = kRate;  // one second a clip

// A tone whose level swells and falls, so that dynamics and keys have work.
inline std::vector<float> tone(double hz, double level, double wobble) {
  std::vector<float> out(static_cast<std::size_t>(kFrames));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double envelope = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * wobble * t);
    out[i] = static_cast<float>(level * envelope * std::sin(2.0 * std::numbers::pi * hz * t));
  }
  return out;
}

struct Mix {
  Session session = Session::create("Solo", kRate);
  std::uint64_t next_source = 500;

  davud_model::track::Track& at(TrackId id) { return session.tracks.mut(*session.track_index(id)); }

  TrackId audio(const std::string& name, double hz, double level, double wobble) {
    const TrackId id = session.add_track(TrackKind::Audio, ChannelFormat::stereo(), name);
    const davud_model::SourceId source{next_source++};
    davud_audio_io::AudioBuffer buffer;
    buffer.sample_rate = kRate;
    buffer.channels = {tone(hz, level, wobble), tone(hz * 1.01, level, wobble)};
    session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    auto& track = at(id);
    track.clipsets[track.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(session.new_clip_id(), name, source, 0, 0, kFrames));
    return id;
  }

  TrackId aux(const std::string& name, BusId input, const std::string& plugin) {
    const TrackId id = session.add_track(TrackKind::Aux, ChannelFormat::stereo(), name);
    at(id).mixer.input = Route{Route::Bus{input}};
    at(id).mixer.inserts[0] = Insert::create(plugin);
    return id;
  }

  TrackId name(const std::string& track) const {
    for (const auto& t : session.tracks) {
      if (t.name == track) return t.id;
    }
    ADD_FAILURE() << "no track " << track;
    return TrackId{};
  }
};

// Lead sends to a reverb return; Kick plays into a drum bus; Bass is
// compressed by the muted Ghost's key; Keys is a synth; Pad is muted behind a
// maximizer and Choir unsoloed behind a pitch shifter (both delay the mix);
// Safe is solo safe; the master fader rides automation.
inline Mix busy_mix() {
  Mix m;
  const BusId verb = m.session.add_bus("Verb", ChannelFormat::stereo());
  const BusId drums = m.session.add_bus("Drums", ChannelFormat::stereo());

  const TrackId lead = m.audio("Lead", 440.0, 0.3, 1.5);
  davud_model::mixer::SendSlot send;
  send.target = Route{Route::Bus{verb}};
  send.level_db = -6.0F;
  m.at(lead).mixer.sends[0] = send;
  m.at(lead).mixer.pan = {-0.4F, 0.6F};

  const TrackId kick = m.audio("Kick", 60.0, 0.8, 4.0);
  m.at(kick).mixer.output = Route{Route::Bus{drums}};

  const TrackId bass = m.audio("Bass", 55.0, 0.5, 0.5);
  const TrackId ghost = m.audio("Ghost", 2000.0, 0.9, 3.0);
  m.at(ghost).mixer.mute = true;
  Insert keyed = Insert::create("compressor");
  keyed.params = {{"threshold", -30.0F}, {"ratio", 8.0F}};
  keyed.key = ghost;
  m.at(bass).mixer.inserts[0] = keyed;

  const TrackId keys = m.session.add_track(TrackKind::Instrument, ChannelFormat::stereo(), "Keys");
  m.at(keys).instrument = Insert::create("subtractive_synth");
  davud_midi::sequence::Sequence notes;
  for (int k = 0; k < 6; ++k) {
    davud_midi::sequence::Note note;
    note.start = k * 480;
    note.length = 400;
    note.pitch = static_cast<std::uint8_t>(60 + 2 * k);
    notes.notes.push_back(note);
  }
  auto& keys_track = m.at(keys);
  keys_track.clipsets[keys_track.active_clipset].clips.push_back(
      davud_model::clip::Clip::midi(m.session.new_clip_id(), "Keys", 0, kFrames, std::move(notes)));

  const TrackId pad = m.audio("Pad", 330.0, 0.4, 0.7);
  m.at(pad).mixer.mute = true;
  m.at(pad).mixer.inserts[0] = Insert::create("maximizer");
  const TrackId choir = m.audio("Choir", 523.0, 0.3, 0.9);
  m.at(choir).mixer.inserts[0] = Insert::create("pitch_shifter");
  const TrackId safe = m.audio("Safe", 880.0, 0.1, 2.0);
  m.at(safe).mixer.solo_safe = true;

  m.aux("Verb Return", verb, "room_reverb");
  m.aux("Drum Bus", drums, "compressor");

  for (std::size_t i = 0; i < m.session.tracks.size(); ++i) {
    if (m.session.tracks[i].kind != TrackKind::Master) continue;
    auto& master = m.session.tracks.mut(i);
    master.mixer.automation_mode = davud_model::automation::AutomationMode::Read;
    master.automation.push_back(
        {davud_model::automation::AutoParam::volume(), {{0, -12.0F, 0.0F}, {kFrames, 0.0F, 0.0F}}, true});
  }
  return m;
}

}  // namespace busy_mix

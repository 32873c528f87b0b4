#pragma once
// A session and an engine for the whole-mix tests: tracks with clips of
// known samples, probe processors handed to the engine as prepared
// instances, and block renders into owned output buffers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "clip_fixture.h"
#include "davud/mix/mix_engine.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "probe_plugin.h"

namespace davud_mix_test {

using davud_mix::MixEngine;
namespace strip = davud_mix::strip;
namespace instances = davud_mix::instances;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::track::TrackKind;
using Buffers = std::vector<std::vector<float>>;

inline std::vector<float> sine(std::size_t n, double frequency, float amplitude, double rate = 48000.0) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  }
  return out;
}

struct EngineRig {
  davud_model::session::Session session = davud_model::session::Session::create("mix", 48000);
  std::shared_ptr<ProbeLog> log = std::make_shared<ProbeLog>();
  std::uint64_t next_source = 500;

  std::size_t add(TrackKind kind, ChannelFormat format = ChannelFormat::stereo()) {
    return *session.track_index(session.add_track(kind, format));
  }
  davud_model::track::Track& at(std::size_t i) { return session.tracks.mut(i); }
  davud_model::TrackId id(std::size_t i) const { return session.tracks[i].id; }

  // A clip at `start` playing the given channels; returns its id.
  std::uint64_t clip(std::size_t track, Buffers channels, std::int64_t start = 0) {
    const std::uint64_t source = next_source++;
    const auto length = static_cast<std::int64_t>(channels.front().size());
    add_source(session, source, std::move(channels));
    const std::uint64_t clip_id = source + 10'000;
    auto& t = at(track);
    t.clipsets[t.active_clipset].clips.push_back(davud_model::clip::Clip::audio(
        davud_model::ClipId{clip_id}, "c", davud_model::SourceId{source}, 0, start, length));
    return clip_id;
  }
  std::uint64_t constant(std::size_t track, float value, std::size_t length = 48'000, std::size_t channels = 1) {
    return clip(track, Buffers(channels, std::vector<float>(length, value)));
  }

  // Puts a probe into insert slot `slot` (or the instrument slot) and hands it to the engine.
  Probe& probe(MixEngine& engine, std::size_t track, std::size_t slot, std::size_t channels = 2) {
    const std::string id = "vst3:probe";
    if (slot == strip::kInstrumentSlotIndex) {
      at(track).instrument = davud_model::mixer::Insert::create(id);
    } else {
      at(track).mixer.inserts[slot] = davud_model::mixer::Insert::create(id);
    }
    auto made = std::make_unique<Probe>(log);
    Probe& ref = *made;
    std::vector<instances::PreparedInstance> list;
    list.push_back({id, std::move(made), this->id(track), slot, channels});
    engine.adopt(std::move(list));
    return ref;
  }

  // A compressor in insert slot `slot` of `listener`, keyed by `source`.
  void key_listener(std::size_t listener, std::size_t slot, std::size_t source) {
    auto insert = davud_model::mixer::Insert::create("compressor");
    insert.key = id(source);
    at(listener).mixer.inserts[slot] = insert;
  }

  Buffers render(MixEngine& engine, std::int64_t position, std::size_t frames, std::size_t channels = 2) {
    Buffers out(channels, std::vector<float>(frames, 0.0F));
    std::vector<std::span<float>> views(out.begin(), out.end());
    engine.render(session, position, frames, views);
    return out;
  }
  // Renders [0, total) in blocks and returns the concatenated channels.
  Buffers render_all(MixEngine& engine, std::size_t total, std::size_t block = 512, std::size_t channels = 2) {
    Buffers all(channels);
    for (std::size_t at = 0; at < total; at += block) {
      const std::size_t n = std::min(block, total - at);
      const Buffers out = render(engine, static_cast<std::int64_t>(at), n, channels);
      for (std::size_t c = 0; c < channels; ++c) all[c].insert(all[c].end(), out[c].begin(), out[c].end());
    }
    return all;
  }
};

// An engine that plays: not stopped, live-engine flags off.
inline MixEngine playing_engine(float rate = 48000.0F, std::size_t block = 512) {
  MixEngine engine(rate, block);
  engine.stopped = false;
  return engine;
}

}  // namespace davud_mix_test

/*
 * Builds a small project in memory for the audio editor tests, so that they need no files and no
 * audio device. Tracks are made through the application's commands, while the source, its samples
 * and the clips are written straight into the session. Tests then set a selection, act through the
 * application or the editor, and read the result back from the session or the journal. Track
 * indexes 0, 1 and 2 follow from the order of creation, and the tests rely on them.
 */
#pragma once
// An application with two audio tracks and a MIDI track: the tone clip the
// editor edits (one second at 1 s on "Voice", its source decoded in memory),
// a second clip after it, a clip on "Other" and a MIDI clip.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/audio-io/buffer.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/ui/sound_app.h"

namespace editor_fixture {

using Json = nlohmann::ordered_json;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;

constexpr std::int64_t kRate = 48'000;
// Start and length equal the rate, so the edited clip covers exactly 1 s to 2 s and expected times
// can be worked out in the head.
constexpr std::int64_t kStart = 48'000;
constexpr std::int64_t kLength = 48'000;
constexpr ClipId kEdited{101};
constexpr ClipId kNeighbour{102};
constexpr ClipId kElsewhere{103};
constexpr ClipId kNotes{104};
constexpr SourceId kSource{7};

// The channels have different pitches, so swapped or merged channels can be told apart. The peak
// of 0.25 leaves room for a gain of 12 dB, about four times, just below full scale.
inline float tone(std::size_t frame, std::size_t channel) {
  const double t = static_cast<double>(frame) / static_cast<double>(kRate);
  return static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * (channel == 0 ? 440.0 : 660.0) * t));
}

class EditorTest : public testing::Test {
 protected:
  // The application is a member and is therefore ready before this body runs.
  EditorTest() {
    for (const char* name : {"Voice", "Other"}) {
      EXPECT_TRUE(app.run("track.new", Json{{"kind", "audio"}, {"name", name}}).has_value());
    }
    EXPECT_TRUE(app.run("track.new", Json{{"kind", "midi"}, {"name", "Keys"}}).has_value());
    auto& session = app.engine.session_mut();
    davud_model::source::Source source;
    source.id = kSource;
    source.name = "tone";
    source.channels = 2;
    // Four seconds, so there is source audio left after the one-second clips that read from it.
    source.frames = 4 * kRate;
    source.sample_rate = kRate;
    session.sources.push_back(source);
    auto buffer = davud_audio_io::AudioBuffer::make(kRate, 2, static_cast<std::size_t>(4 * kRate));
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t f = 0; f < buffer.channels[c].size(); ++f) buffer.channels[c][f] = tone(f, c);
    }
    // The samples go into the pool under the same id as the entry in sources; the clips reach both
    // through that id.
    session.pool.insert(kSource, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    put(0, Clip::audio(kEdited, "Take", kSource, 0, kStart, kLength));
    // Reads the source's second second but stands at 3 s to 4 s, leaving a one-second gap after
    // the edited clip.
    put(0, Clip::audio(kNeighbour, "Later", kSource, kLength, kStart + 2 * kLength, kLength));
    put(1, Clip::audio(kElsewhere, "Else", kSource, 0, 0, kLength));
    put(2, Clip::midi(kNotes, "Notes", 0, kLength, {}));
  }

  // Adds to the active clipset, the one that clips() reads, and runs no command.
  void put(std::size_t track, Clip clip) {
    auto& owner = app.engine.session_mut().tracks.mut(track);
    owner.clipsets.at(owner.active_clipset).clips.push_back(std::move(clip));
  }
  TrackId track(std::size_t index) const { return app.engine.session().tracks[index].id; }
  // Selects [start, end) on the tracks with those indexes.
  void select(std::int64_t start, std::int64_t end, std::initializer_list<std::size_t> tracks = {0}) {
    auto& edit = app.engine.session_mut().edit;
    edit.selection = {start, end};
    edit.selected_tracks.clear();
    for (auto index : tracks) edit.selected_tracks.push_back(track(index));
  }
  // Returns nullptr when no clip has this id. Tests look the clip up again after an edit and do
  // not keep the pointer.
  const davud_model::clip::Clip* clip(ClipId id) const {
    const auto found = app.engine.session().find_clip(id);
    return found ? found->clip : nullptr;
  }
  std::size_t journal_size() const { return app.engine.journal().size(); }
  // The last journaled command and its parameters.
  std::pair<std::string, Json> last_command() const {
    const auto& entries = app.engine.journal().entries();
    if (entries.empty()) return {};
    return {entries.back().id, *entries.back().params};
  }

  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

}  // namespace editor_fixture

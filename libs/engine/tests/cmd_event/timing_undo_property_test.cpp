// Undo and redo over long random timing and MIDI edits: a seeded script of
// 500 commands of the "Timing & MIDI" list (song start, tempo shapes and
// stretches, beat analysis, bar identification, step input, captured takes,
// note splitting, stored performances, chord names) on a project with a
// click track, MIDI clips and markers. No command fails inside its handler, a
// refusal changes nothing, the last session saved reopens equal, undoing
// everything gives back the first session and redoing everything the last.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/undo_script.h"
#include "../io_files_fixture.h"
#include "davud/engine/cmd/command.h"
#include "davud/midi/sequence.h"

namespace event_more_undo_property_test {

using namespace edit_fixture;
using Rng = std::mt19937_64;

constexpr int kCommands = 500;
constexpr std::int64_t kSpan = 480'000;  // ten seconds at 48 kHz

class Draw : public undo_script::Draws {
 public:
  using Draws::Draws;

  std::int64_t position() { return between(0, kSpan); }
  // Mostly a range of a tenth of a second to two seconds; now and then an empty one.
  Json range(Json j = Json::object()) {
    const std::int64_t start = position();
    j["start"] = start;
    j["end"] = between(0, 19) == 0 ? start : start + between(4'800, 96'000);
    return j;
  }
  Json midi_track() {
    std::vector<std::uint64_t> ids;
    for (const auto& t : session_.tracks) {
      if (t.kind == TrackKind::Midi || t.kind == TrackKind::Instrument) ids.push_back(t.id.value);
    }
    if (between(0, 9) == 0) return session_.tracks[0].id.value;  // the audio track
    return ids[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(ids.size()) - 1))];
  }
  Json resolution() {
    static const char* const kValues[] = {"1/4", "1/8", "1/8t", "1/16", "bar"};
    if (coin()) return between(1, 2'000);
    return kValues[between(0, 4)];
  }
  Json bpm() { return between(0, 19) == 0 ? Json(-5) : Json(between(30, 300)); }
};

using Maker = std::function<Json(Draw&)>;

Json shape(Draw& d) {
  Json j = d.range({{"end_bpm", d.bpm()}, {"resolution", d.resolution()}});
  if (d.coin()) j["start_bpm"] = d.bpm();
  return j;
}

// The rows of the list that change the document through an undo step.
const std::map<std::string, Maker>& makers() {
  static const std::map<std::string, Maker> table = {
      {"event.move_song_start", [](Draw& d) { return Json{{"to", d.position()}}; }},
      {"event.tempo_linear", shape},
      {"event.tempo_s_curve", shape},
      {"event.tempo_parabolic",
       [](Draw& d) {
         Json j = shape(d);
         j["curvature"] = static_cast<double>(d.between(-12, 12)) / 10.0;
         return j;
       }},
      {"event.tempo_stretch",
       [](Draw& d) {
         if (d.coin()) return d.range({{"factor", static_cast<double>(d.between(-1, 40)) / 10.0}});
         return d.range({{"length", d.between(-100, 200'000)}});
       }},
      {"event.identify_beat", [](Draw& d) { return d.range({{"bars", d.between(0, 4)}, {"beats", d.between(0, 3)}}); }},
      {"event.beat_analysis",
       [](Draw& d) {
         return d.range({{"tracks", d.tracks()},
                         {"sensitivity", static_cast<double>(d.between(0, 10)) / 10.0},
                         {"separate", d.between(0, 3) == 0},
                         {"set_tempo", d.coin()}});
       }},
      {"event.extract_chords", [](Draw& d) { return d.range({{"tracks", d.tracks()}}); }},
      {"event.step_input",
       [](Draw& d) {
         static const char* const kDurations[] = {"1/4", "1/8", "1/16t", "1/2"};
         Json j = {{"track", d.midi_track()}, {"duration", kDurations[d.between(0, 3)]}, {"velocity", d.between(0, 140)}};
         if (d.between(0, 4) == 0) {
           j["rest"] = true;
         } else if (d.coin()) {
           j["pitches"] = {d.between(30, 90), d.between(30, 90)};
         } else {
           j["pitch"] = d.between(0, 130);
         }
         return j;
       }},
      {"event.retrospective_record",
       [](Draw& d) {
         Json notes = Json::array();
         for (std::int64_t i = d.between(0, 5); i > 0; --i) {
           if (d.coin()) {
             notes.push_back({{"pitch", d.between(30, 90)}, {"start", d.position()}, {"velocity", d.between(1, 127)}});
           } else {
             notes.push_back({{"pitch", d.between(30, 90)}, {"start_ticks", d.between(0, 20'000)}, {"length_ticks", d.between(1, 1'000)}});
           }
         }
         return Json{{"track", d.midi_track()}, {"notes", notes}};
       }},
      {"event.select_split_notes",
       [](Draw& d) {
         const std::int64_t low = d.between(0, 127);
         return Json{{"clips", d.clips()}, {"pitch_from", low}, {"pitch_to", low + d.between(-5, 30)},
                     {"action", d.coin() ? "split" : "select"}};
       }},
      {"event.flatten_performance", [](Draw& d) { return Json{{"clips", d.clips()}}; }},
      {"event.restore_performance", [](Draw& d) { return Json{{"clips", d.clips()}}; }},
  };
  return table;
}

// A mono click track (a 10 ms burst every half second) on audio track A, a
// MIDI track M and an instrument track I with clips of chords, and markers.
Session timing_project() {
  Session session = session_with({{TrackKind::Audio, "A"}, {TrackKind::Midi, "M"}, {TrackKind::Instrument, "I"}});
  davud_audio_io::AudioBuffer clicks = davud_audio_io::AudioBuffer::make(kRate, 1, static_cast<std::size_t>(kSpan));
  for (std::int64_t beat = 0; beat < kSpan; beat += kRate / 2) {
    for (std::int64_t f = 0; f < kRate / 100 && beat + f < kSpan; ++f) {
      clicks.channels[0][static_cast<std::size_t>(beat + f)] =
          0.7F * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(f) / kRate));
    }
  }
  const auto source = io_files_test::add_pool_source(
      session, "clicks", "", std::make_shared<const davud_model::source::SourceAudio>(std::move(clicks)), true);
  add_clip(session, 0, 0, kSpan, source);
  for (const std::size_t t : {1U, 2U}) {
    for (int c = 0; c < 3; ++c) {
      davud_midi::sequence::Sequence notes;
      for (int n = 0; n < 12; ++n) {
        davud_midi::sequence::Note note;
        note.pitch = static_cast<std::uint8_t>(48 + (n % 3) * 4 + c);
        note.start = (n / 3) * 960 + (n % 2) * 11;
        note.length = 900;
        note.velocity = static_cast<std::uint8_t>(50 + 5 * n);
        notes.notes.push_back(note);
      }
      notes.sort();
      put_clip(session, t, Clip::midi(session.new_clip_id(), "chords", 150'000 * c + 20'000 * static_cast<std::int64_t>(t), 96'000, std::move(notes)));
    }
  }
  for (int m = 0; m < 3; ++m) session.add_marker("Marker", davud_model::markers::MarkerKind::Marker, 100'000 * (m + 1), 100'000 * (m + 1));
  session.edit.selection = {24'000, 120'000};
  session.edit.selected_tracks = {session.tracks[1].id};
  return session;
}

class EventMoreUndoProperty : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(EventMoreUndoProperty, UndoingEverythingGivesBackTheFirstSessionAndRedoingTheLast) {
  Rng rng(GetParam());
  Engine engine(timing_project());
  undo_script::expect_script_undoes_and_reopens(engine, rng, makers(), kCommands,
                                                [&] { return Draw(rng, engine.session()); });
}

INSTANTIATE_TEST_SUITE_P(Seeds, EventMoreUndoProperty, ::testing::Values(1U, 2U, 3U));

}  // namespace event_more_undo_property_test

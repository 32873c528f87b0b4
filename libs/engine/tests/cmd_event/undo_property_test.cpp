// Undo and redo over long random time and MIDI edits: a seeded script of 500
// commands of the event list with random but plausible parameters, run
// through Engine::execute on a project with audio, MIDI notes, automation,
// markers and key changes. Undoing everything gives back the first session
// exactly, redoing everything the last; no command fails inside its handler
// or as not built, and a command that fails leaves the session as it was.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../cmd_edit/edit_fixture.h"

namespace event_undo_property_test {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_engine::EngineError;
using davud_model::session::Session;
using Rng = std::mt19937_64;

constexpr std::uint32_t kRate = 48'000;
// Positions are drawn from 0 to here. Audio clips end by 320,000 at the latest and the last
// automation point is at 350,000, so some edits land beyond all the material.
constexpr std::int64_t kSpan = 400'000;
constexpr int kCommands = 500;

// Takes the generator by reference, so the clip layout differs by seed and the script goes on with
// the same stream. The order of tracks matters: 0 and 1 are audio and 2 is MIDI, and Draw::clips
// relies on those indexes.
Session project(Rng& rng) {
  Session session = Session::create("Property", kRate);
  const davud_model::SourceId source{90'000};
  edit_fixture::add_source(session, source, "take", 1, 240'000);
  for (int t = 0; t < 2; ++t) {
    const auto id = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(),
                                      "Audio " + std::to_string(t));
    auto& track = session.tracks.mut(*session.track_index(id));
    auto& clips = track.clipsets[track.active_clipset].clips;
    std::int64_t at = 0;
    for (int c = 0; c < 5; ++c) {
      const std::int64_t length = std::uniform_int_distribution<std::int64_t>(4'000, 40'000)(rng);
      clips.push_back(davud_model::clip::Clip::audio(session.new_clip_id(), "clip", source, 0, at, length));
      // A gap of 0 makes two clips touch, but they never overlap: a clip of 10,000 at 0 with a gap
      // of 5,000 puts the next at 15,000.
      at += length + std::uniform_int_distribution<std::int64_t>(0, 30'000)(rng);
    }
    auto& volume = track.lane_mut(*davud_model::automation::AutoParam::parse("volume"));
    // Eight points, from 0 to 350,000, all at the same level.
    for (std::int64_t p = 0; p < kSpan; p += 50'000) volume.set_point(p, -6.0F);
  }
  const auto midi =
      session.add_track(davud_model::track::TrackKind::Midi, davud_model::mixer::ChannelFormat::mono(), "Keys");
  auto& keys = session.tracks.mut(*session.track_index(midi));
  for (int c = 0; c < 3; ++c) {
    davud_midi::sequence::Sequence notes;
    for (int n = 0; n < 8; ++n) {
      davud_midi::sequence::Note note;
      note.pitch = static_cast<std::uint8_t>(48 + n % 5);
      // The uneven step keeps notes off a regular grid: starts run 0, 477, 954, 1410, so
      // quantizing has something to move. Each note is 240 long and ends before the next one
      // begins.
      note.start = n * 470 + (n % 3) * 7;
      note.length = 240;
      note.velocity = static_cast<std::uint8_t>(40 + 10 * n);
      notes.notes.push_back(note);
    }
    notes.sort();
    keys.clipsets[keys.active_clipset].clips.push_back(
        davud_model::clip::Clip::midi(session.new_clip_id(), "notes", 100'000 * c, 60'000, std::move(notes)));
  }
  for (int m = 0; m < 3; ++m) session.add_marker("Marker", davud_model::markers::MarkerKind::Marker, 70'000 * (m + 1), 70'000 * (m + 1));
  session.key_signatures = {{0, "C major"}, {150'000, "G major"}};
  session.edit.selection = {20'000, 120'000};
  session.edit.selected_tracks = {session.tracks[2].id};
  return session;
}

// Draws parameters that fit the session as it stands. Both members are references: each draw
// advances the caller's generator, so an added, dropped or reordered draw changes every later step
// of a seed's script.
class Draw {
 public:
  Draw(Rng& rng, const Session& session) : rng_(rng), session_(session) {}
  // Both ends are included, and `low` must not be greater than `high`.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
  }
  bool coin() { return between(0, 1) == 1; }
  std::int64_t position() { return between(0, kSpan); }
  // Never empty, as the end is at least 1,000 after the start. It may pass kSpan, up to 460,000.
  Json range() {
    const std::int64_t start = position();
    return {{"start", start}, {"end", start + between(1'000, 60'000)}};
  }
  // Takes each clip of the MIDI track with even odds, so the list can be empty.
  Json clips() {
    Json ids = Json::array();
    for (const auto& c : session_.tracks[2].clips()) {
      if (coin()) ids.push_back(c.id.value);
    }
    // One time in ten a clip of an audio track joins the list, so note commands also meet the
    // wrong kind. Earlier cuts may have emptied track 0, hence the check before taking its first
    // clip.
    if (between(0, 9) == 0) ids.push_back(session_.tracks[0].clips().empty() ? 1 : session_.tracks[0].clips()[0].id.value);
    return ids;
  }
  // Picks the number of a present marker, or 999 one time in ten. The empty check comes first
  // because an empty list would otherwise ask `between` for 0 to -1.
  std::uint32_t marker() {
    if (session_.markers.empty() || between(0, 9) == 0) return 999;
    return session_.markers[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(session_.markers.size()) - 1))]
        .number;
  }

 private:
  Rng& rng_;
  const Session& session_;
};

using Maker = std::function<Json(Draw&)>;

// The rows that change the document through an undo step, or change nothing.
const std::map<std::string, Maker>& makers() {
  // The map is sorted by id, and the test picks rows by their place in that order. Adding or
  // renaming a row therefore gives every seed a different script.
  static const std::map<std::string, Maker> table = {
      {"event.tempo", [](Draw& d) { return Json{{"bpm", d.between(40, 240)}, {"at", d.position()}}; }},
      {"event.tempo_remove", [](Draw& d) { return Json{{"at", d.position()}}; }},
      {"event.tempo_edit",
       [](Draw& d) {
         // Two pairs of position and tempo. They are drawn independently, so they can come out of
         // order or share a position.
         Json j = {{"set", {{d.between(0, 20'000), d.between(30, 300)}, {d.between(0, 20'000), d.between(30, 300)}}}};
         // The two bounds are independent too and may be reversed, such as 8,000 and 3,000.
         if (d.coin()) j["clear"] = {d.between(0, 10'000), d.between(0, 20'000)};
         return j;
       }},
      {"event.meter",
       [](Draw& d) {
         return Json{{"numerator", d.between(1, 12)}, {"denominator", d.coin() ? 4 : 8}, {"at", d.position()}};
       }},
      {"event.tempo_scale", [](Draw& d) { return Json{{"factor", d.coin() ? 0.9 : 1.1}}; }},
      {"event.tempo_constant",
       [](Draw& d) {
         Json j = d.range();
         j["bpm"] = d.between(60, 200);
         return j;
       }},
      {"event.insert_time", [](Draw& d) { return d.range(); }},
      {"event.cut_time", [](Draw& d) { return d.range(); }},
      {"event.quantize",
       [](Draw& d) {
         // The index drawn below runs from 0 to 3 and must follow the length of this array.
         static const char* const kGrids[] = {"1/8", "1/16", "1/4t", "1/8t"};
         return Json{{"clips", d.clips()}, {"grid", kGrids[d.between(0, 3)]}, {"strength", d.between(0, 100)}};
       }},
      {"event.transpose", [](Draw& d) { return Json{{"clips", d.clips()}, {"semitones", d.between(-12, 12)}}; }},
      {"event.change_velocity", [](Draw& d) { return Json{{"clips", d.clips()}, {"add", d.between(-20, 20)}}; }},
      {"event.change_duration",
       [](Draw& d) {
         return d.coin() ? Json{{"clips", d.clips()}, {"scale", 1.5}} : Json{{"clips", d.clips()}, {"legato", 10}};
       }},
      {"event.humanize", [](Draw& d) { return Json{{"clips", d.clips()}, {"seed", d.between(0, 100)}}; }},
      {"event.remove_duplicate_notes", [](Draw& d) { return Json{{"clips", d.clips()}}; }},
      {"event.add_key_change", [](Draw& d) { return Json{{"key", d.coin() ? "D minor" : "F major"}, {"at", d.position()}}; }},
      {"event.renumber_bars", [](Draw&) { return Json::object(); }},
      {"event.all_notes_off", [](Draw&) { return Json::object(); }},
      {"event.midi_note",
       [](Draw& d) {
         Json clips = d.clips();
         return Json{{"clips", clips}, {"pitch", d.between(30, 90)}, {"start_ticks", d.between(0, 4000)}};
       }},
      {"markers.add", [](Draw& d) { return Json{{"at", d.position()}, {"ruler", d.between(1, 5)}}; }},
      {"markers.delete", [](Draw& d) { return Json{{"number", d.marker()}}; }},
      {"markers.edit",
       [](Draw& d) {
         return Json{{"number", d.marker()}, {"at", d.position()}, {"comments", "c"}, {"color", {1, 2, 3}}};
       }},
  };
  return table;
}

TEST(EventUndoProperty, UndoingEverythingGivesBackTheFirstSessionAndRedoingTheLast) {
  for (const std::uint64_t seed : {1U, 2U}) {
    Rng rng(seed);
    Engine engine(project(rng));
    // Room for 1,000 steps, twice the number of commands. If old steps were dropped, undoing could
    // not get back to `first`.
    engine.set_history_limit(2 * kCommands);
    const std::shared_ptr<const Session> first = engine.snapshot();
    std::vector<std::string> ids;
    for (const auto& [id, maker] : makers()) ids.push_back(id);

    int succeeded = 0;
    for (int step = 0; step < kCommands; ++step) {
      const std::string& id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
      // Made anew for each step, so that ids and marker numbers come from the session the earlier
      // commands left.
      Draw draw(rng, engine.session());
      const Json params = makers().at(id)(draw);
      // Taken right before the command and consulted only if it fails. A command that succeeds is
      // judged later, by the undo and redo passes.
      const edit_fixture::Unchanged unchanged(engine);
      const auto result = engine.execute(id, params);
      // Stays in force to the end of this pass of the loop, so a failed check below names the
      // seed, step, command and parameters that reproduce it.
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + id + " " + params.dump());
      if (result) {
        ++succeeded;
        continue;
      }
      // Refusals are expected here, for instance for marker 999. Only these two kinds of error
      // count as failures of the test.
      EXPECT_NE(result.error().kind, EngineError::Kind::Internal) << result.error().display();
      EXPECT_NE(result.error().kind, EngineError::Kind::Unsupported) << result.error().display();
      EXPECT_TRUE(unchanged.still(engine)) << "after the failure " << result.error().display();
    }
    // Keeps the test from passing on refusals alone: more than 250 of the 500 commands must
    // succeed.
    EXPECT_GT(succeeded, kCommands / 2);
    const std::size_t steps = engine.undo_list().size();
    // The bar is lower than for successes, as a command may succeed and change nothing.
    EXPECT_GT(steps, static_cast<std::size_t>(kCommands / 4));
    const std::shared_ptr<const Session> last = engine.snapshot();

    // What these commands write saves and reads back as it is.
    const auto text = last->to_json();
    // Stops the test here on failure, since the text is dereferenced next.
    ASSERT_TRUE(text.has_value());
    const auto reopened = Session::from_json(*text);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->tempo, last->tempo);
    EXPECT_EQ(reopened->key_signatures, last->key_signatures);
    EXPECT_EQ(reopened->markers, last->markers);
    // The loop indexes both track lists by the same number, so the sizes must agree before it
    // starts.
    ASSERT_EQ(reopened->tracks.size(), last->tracks.size());
    for (std::size_t t = 0; t < last->tracks.size(); ++t) {
      EXPECT_EQ(reopened->tracks[t].clips(), last->tracks[t].clips()) << t;
      EXPECT_EQ(reopened->tracks[t].automation, last->tracks[t].automation) << t;
    }

    // Counting the steps catches a history that runs out early or holds more than its list showed,
    // which comparing sessions alone might not.
    std::size_t undone = 0;
    while (engine.undo()) ++undone;
    EXPECT_EQ(undone, steps);
    EXPECT_TRUE(engine.session() == *first) << "undoing every step did not give back the first session";
    std::size_t redone = 0;
    while (engine.redo()) ++redone;
    // Redoing must pass through as many steps as were undone, with no new command in between.
    EXPECT_EQ(redone, steps);
    EXPECT_TRUE(engine.session() == *last) << "redoing every step did not give back the last session";
  }
}

}  // namespace event_undo_property_test

// Saved is what was made, over long random edits: a seeded script of 500
// commands (layering, clip attributes and naming, moves, time edits up to and
// past the file's 2^40-sample reach, MIDI extraction, note splitting, stored
// performances, removals) on a project of audio, MIDI and instrument tracks.
// After every command the session is written as the file holds it and read
// back, and the document read equals the document in memory; every 25
// commands, and at the end, through a real project file. The only changes
// the reader makes are the ones it is there for: naming schemes and stored
// performances that no clip refers to any more are dropped.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../cmd_edit/edit_fixture.h"
#include "../cmd_edit/undo_script.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/dirty.h"
#include "davud/engine/engine.h"
#include "davud/midi/sequence.h"
#include "davud/model/session.h"

namespace reopen_property_test {

using namespace edit_fixture;
using Rng = std::mt19937_64;

constexpr int kCommands = 500;
constexpr std::int64_t kSpan = 400'000;
constexpr std::int64_t kBound = std::int64_t{1} << 40;

class Params : public undo_script::Draws {
 public:
  using Draws::Draws;

  // Mostly on the project; now and then at the edge of what the file holds, or past it.
  std::int64_t position() {
    switch (between(0, 19)) {
      case 0: return kBound - between(0, 100'000);
      case 1: return kBound + between(0, 100'000);
      default: return between(0, kSpan);
    }
  }
  std::int64_t distance() {
    switch (between(0, 9)) {
      case 0: return kBound - between(0, 500'000);
      case 1: return -between(0, 100'000);
      default: return between(1, 100'000);
    }
  }
  Json track_of_kind(bool midi) {
    std::vector<std::uint64_t> ids;
    for (const auto& t : session_.tracks) {
      const bool notes = t.kind == TrackKind::Midi || t.kind == TrackKind::Instrument;
      if (notes == midi) ids.push_back(t.id.value);
    }
    if (ids.empty()) return session_.tracks[0].id.value;
    return ids[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(ids.size()) - 1))];
  }
  Json on_clips(Json j = Json::object()) {
    j["clips"] = clips();
    return j;
  }
};

using Maker = std::function<Json(Params&)>;

const std::map<std::string, Maker>& makers() {
  static const std::map<std::string, Maker> table = {
      {"clip.send_to_back", [](Params& p) { return p.on_clips(); }},
      {"clip.bring_to_front", [](Params& p) { return p.on_clips(); }},
      {"clip.rename", [](Params& p) { return p.on_clips(Json{{"name", p.coin() ? "Kick" : "Snare"}}); }},
      {"clip.auto_rename", [](Params& p) { return p.on_clips(Json{{"name", "Take"}, {"number", p.between(0, 9)}}); }},
      {"clip.level", [](Params& p) { return p.on_clips(Json{{p.coin() ? "db" : "delta_db", p.between(-20, 20)}}); }},
      {"clip.loop", [](Params& p) { return p.on_clips(Json{{"count", p.between(0, 3)}}); }},
      {"clip.group", [](Params& p) { return p.on_clips(); }},
      {"clip.clear", [](Params& p) { return Json{{"clips", Json::array({p.clip()})}}; }},
      {"edit.mute_clips", [](Params& p) { return p.on_clips(); }},
      {"edit.move_clips",
       [](Params& p) {
         Json j = p.on_clips();
         if (p.coin()) {
           j["by"] = p.distance();
         } else {
           j["to"] = p.position();
         }
         if (p.between(0, 3) == 0) j["track"] = p.track_of_kind(false);
         return j;
       }},
      {"event.insert_time", [](Params& p) { return Json{{"start", p.position()}, {"length", p.distance()}}; }},
      {"event.cut_time",
       [](Params& p) {
         const std::int64_t start = p.position();
         return Json{{"start", start}, {"end", start + p.distance()}};
       }},
      {"track.extract_midi", [](Params& p) { return Json{{"tracks", Json::array({p.track_of_kind(true)})}}; }},
      {"event.select_split_notes",
       [](Params& p) {
         const std::int64_t low = p.between(40, 60);
         return p.on_clips(Json{{"pitch_from", low}, {"pitch_to", low + p.between(0, 12)}, {"action", "split"}});
       }},
      {"event.flatten_performance", [](Params& p) { return p.on_clips(); }},
      {"event.restore_performance", [](Params& p) { return p.on_clips(); }},
  };
  return table;
}

// Three audio tracks of overlapping clips, a MIDI and an instrument track of
// chord clips, and markers.
Session project(Rng& rng) {
  Session session = Session::create("Reopen", kRate);
  add_source(session, kSource, "take", 1, 96'000);
  session.next_id = kSource.value + 1;  // the source's id is taken as the program takes ids
  load_audio(session, kSource, [](std::int64_t i, std::size_t) {
    return 0.5F * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
  });
  for (int t = 0; t < 3; ++t) {
    (void)undo_script::add_scattered_audio_track(session, rng, t, kSource, 96'000, {5, 4'000, 30'000, -8'000, 20'000});
  }
  for (const auto kind : {TrackKind::Midi, TrackKind::Instrument}) {
    const auto id = session.add_track(kind, davud_model::mixer::ChannelFormat::stereo(), "Notes");
    const std::size_t index = *session.track_index(id);
    for (int c = 0; c < 3; ++c) {
      davud_midi::sequence::Sequence notes;
      for (int n = 0; n < 9; ++n) {
        davud_midi::sequence::Note note;
        note.pitch = static_cast<std::uint8_t>(44 + 3 * n);
        note.start = n * 480;
        note.length = 400;
        notes.notes.push_back(note);
      }
      put_clip(session, index, Clip::midi(session.new_clip_id(), "chords", 120'000 * c, 90'000, std::move(notes)));
    }
  }
  for (int m = 0; m < 3; ++m) {
    session.add_marker("Marker", davud_model::markers::MarkerKind::Marker, 90'000 * (m + 1), 90'000 * (m + 1));
  }
  session.edit.selection = {10'000, 200'000};
  return session;
}

// The session as its stored text reads back, compared as a document with the
// one in memory less what the reader drops by design.
void expect_text_reopens_equal(const Session& memory) {
  const auto text = memory.to_json();
  ASSERT_TRUE(text.has_value());
  auto read = Session::from_json(*text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  Session expected = memory;
  undo_script::as_the_reader_keeps_it(expected);
  read->pool = expected.pool;
  read->project_folder = expected.project_folder;
  if (davud_engine::dirty::same_document(expected, *read)) return;
  const std::string wanted = *expected.to_json();
  const std::string again = *read->to_json();
  const auto differs = std::mismatch(again.begin(), again.end(), wanted.begin(), wanted.end());
  const auto at = static_cast<std::size_t>(differs.first - again.begin());
  const std::size_t from = at > 300 ? at - 300 : 0;
  ADD_FAILURE() << "read back differs at " << at << ": in memory\n"
                << wanted.substr(from, 600) << "\n---- read back\n" << again.substr(from, 600);
}

class ReopenProperty : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(ReopenProperty, EveryCommandSavedReopensAsTheDocumentInMemory) {
  Rng rng(GetParam());
  Engine engine(project(rng));
  std::vector<std::string> ids;
  for (const auto& [id, maker] : makers()) {
    ASSERT_NE(davud_engine::cmd::find_command(id), nullptr) << id;
    ids.push_back(id);
  }
  std::map<std::string, int> succeeded;
  for (int step = 0; step < kCommands; ++step) {
    const std::string& id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
    Params draw(rng, engine.session());
    const Json params = makers().at(id)(draw);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + id + " " + params.dump());
    const edit_fixture::Unchanged unchanged(engine);
    const auto result = engine.execute(id, params);
    if (result) {
      ++succeeded[id];
    } else {
      undo_script::expect_clean_refusal(engine, unchanged, result.error());
    }
    expect_text_reopens_equal(engine.session());
    if (step % 25 == 24) undo_script::expect_reopens_equal(engine);
    if (::testing::Test::HasFailure()) return;
  }
  for (const auto& id : ids) EXPECT_TRUE(succeeded.contains(id)) << id << " never succeeded";
  undo_script::expect_reopens_equal(engine);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReopenProperty, ::testing::Values(7U, 62U));

}  // namespace reopen_property_test

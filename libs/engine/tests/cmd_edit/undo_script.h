#pragma once
// The common ground of the undo property tests: a seeded script of random
// commands run through Engine::execute, every refusal held to leave all as it
// was, then the whole script undone and redone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "edit_fixture.h"

namespace undo_script {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_engine::EngineError;
using davud_model::session::Session;

// The random draws every script's parameter makers share, made against the
// session as it is when the step runs.
class Draws {
 public:
  Draws(std::mt19937_64& rng, const Session& session) : rng_(rng), session_(session) {}

  std::int64_t between(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
  }
  bool coin() { return between(0, 1) == 1; }

  std::uint64_t clip() {
    std::vector<std::uint64_t> ids;
    for (const auto& track : session_.tracks) {
      for (const auto& c : track.clips()) ids.push_back(c.id.value);
    }
    if (ids.empty() || between(0, 19) == 0) return 777'777;  // now and then a clip that does not exist
    return ids[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(ids.size()) - 1))];
  }

  Json clips() {
    Json ids = Json::array();
    const std::int64_t count = between(1, 3);
    for (std::int64_t i = 0; i < count; ++i) ids.push_back(clip());
    return ids;
  }

  // Each track by id on a coin toss; the first track when the coins chose none.
  Json tracks() {
    Json ids = Json::array();
    for (const auto& track : session_.tracks) {
      if (coin()) ids.push_back(track.id.value);
    }
    if (ids.empty()) ids.push_back(session_.tracks[0].id.value);
    return ids;
  }

 protected:
  std::mt19937_64& rng_;
  const Session& session_;
};

// How the clips of a random audio track lie: `count` clips of a length drawn
// from [min_length, max_length], each next one starting a distance drawn from
// [min_gap, max_gap] after the end of the one before (below 0 they overlap).
struct ClipScatter {
  int count;
  std::int64_t min_length, max_length;
  std::int64_t min_gap, max_gap;
};

// Adds a mono audio track "Audio <n>" of clips playing random stretches of
// `source` (`source_frames` long), placed as `scatter` says from a random
// start in [0, 20000], and answers the track.
inline davud_model::track::Track& add_scattered_audio_track(Session& session, std::mt19937_64& rng, int n,
                                                            davud_model::SourceId source, std::int64_t source_frames,
                                                            const ClipScatter& scatter) {
  const davud_model::TrackId id = session.add_track(
      davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "Audio " + std::to_string(n));
  auto& track = session.tracks.mut(*session.track_index(id));
  auto& clips = track.clipsets[track.active_clipset].clips;
  std::int64_t at = std::uniform_int_distribution<std::int64_t>(0, 20'000)(rng);
  for (int c = 0; c < scatter.count; ++c) {
    const std::int64_t length = std::uniform_int_distribution<std::int64_t>(scatter.min_length, scatter.max_length)(rng);
    const std::int64_t offset = std::uniform_int_distribution<std::int64_t>(0, source_frames - length)(rng);
    clips.push_back(davud_model::clip::Clip::audio(session.new_clip_id(), "clip", source, offset, at, length));
    at += length + std::uniform_int_distribution<std::int64_t>(scatter.min_gap, scatter.max_gap)(rng);
  }
  track.clipsets[track.active_clipset].sort();
  return track;
}

// A command that fails must fail as a refusal (never inside its handler, never
// as not built) and leave the session and the clipboard as they were.
inline void expect_clean_refusal(const Engine& engine, const edit_fixture::Unchanged& unchanged,
                                 const EngineError& error) {
  EXPECT_NE(error.kind, EngineError::Kind::Internal) << error.display();
  EXPECT_NE(error.kind, EngineError::Kind::Unsupported) << error.display();
  EXPECT_TRUE(unchanged.still(engine)) << "after the failure " << error.display();
}

// Runs `commands` steps: each draws one of `ids` with `rng`, then its
// parameters with `draw(id)`. Answers how many times each id succeeded.
template <typename Draw>
std::map<std::string, int> run(Engine& engine, std::mt19937_64& rng, const std::vector<std::string>& ids,
                               int commands, Draw&& draw) {
  std::map<std::string, int> succeeded;
  for (int step = 0; step < commands; ++step) {
    const std::string& id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
    const Json params = draw(id);
    const edit_fixture::Unchanged unchanged(engine);
    const auto result = engine.execute(id, params);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + id + " " + params.dump());
    if (result) {
      ++succeeded[id];
      continue;
    }
    expect_clean_refusal(engine, unchanged, result.error());
  }
  return succeeded;
}

inline int total(const std::map<std::string, int>& succeeded) {
  int sum = 0;
  for (const auto& [id, count] : succeeded) sum += count;
  return sum;
}

// Undoes `commands` times, then redoes as often: the undos must take back
// exactly the `steps` steps and give back `first`, the redos all of them again
// and give back `last`.
inline void expect_undo_all_redo_all(Engine& engine, int commands, std::size_t steps, const Session& first,
                                     const Session& last) {
  std::size_t undone = 0;
  for (int i = 0; i < commands; ++i) {
    const auto answer = engine.execute("edit.undo", Json::object());
    if (answer && (*answer)["undone"] == true) ++undone;
  }
  EXPECT_EQ(undone, steps);
  EXPECT_TRUE(engine.undo_list().empty());
  EXPECT_TRUE(engine.session() == first) << "undoing every step did not give back the first session";
  std::size_t redone = 0;
  for (int i = 0; i < commands; ++i) {
    const auto answer = engine.execute("edit.redo", Json::object());
    if (answer && (*answer)["redone"] == true) ++redone;
  }
  EXPECT_EQ(redone, steps);
  EXPECT_EQ(engine.undo_list().size(), steps);
  EXPECT_TRUE(engine.session() == last) << "redoing every step did not give back the last session";
}

// What the session reader drops from every session it reads, by design, done
// to `session`: the naming schemes and stored MIDI performances that no clip
// refers to any more. Everything else comes back as it was written, the
// order of clip lists (their layering) and the kinds of tracks included.
inline void as_the_reader_keeps_it(Session& session) {
  session.prune_auto_names();
  std::set<std::uint64_t> clips;
  for (const auto& clip : session.all_clips()) clips.insert(clip.id.value);
  std::erase_if(session.midi_originals, [&](const auto& entry) { return !clips.contains(entry.first); });
}

// Saves the engine's session as a project file in a scratch folder of the
// running test, opens that file in a fresh engine and expects the session read
// to be the session written (less what the reader drops by design). Decoded
// audio is compared by its samples.
inline void expect_reopens_equal(const Engine& engine) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = std::string(test->test_suite_name()) + "." + test->name();
  std::replace(leaf.begin(), leaf.end(), '/', '_');
  const std::filesystem::path folder = std::filesystem::path(DAVUD_TEST_TMP) / "reopen" / leaf;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto file = folder / "Reopened.kelx";
  auto written = davud_engine::io::write_session(engine.session(), file);
  ASSERT_TRUE(written.has_value()) << written.error().display();
  Engine reopened;
  const auto opened = davud_engine::io::session::open_session(reopened, file);
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  EXPECT_TRUE(opened->empty()) << "the reader warned: " << opened->front();

  Session expected = std::move(written->session);
  as_the_reader_keeps_it(expected);
  Session got = reopened.session();
  for (const auto& [id, audio] : got.pool.entries()) {
    const auto kept = expected.pool.get(id);
    ASSERT_NE(kept, nullptr) << "source " << id.value << " came back from nowhere";
    EXPECT_TRUE(audio->copy().channels == kept->copy().channels) << "the samples of source " << id.value << " differ";
  }
  EXPECT_EQ(got.pool.size(), expected.pool.size());
  got.pool = expected.pool;
  got.project_folder = expected.project_folder;
  if (got == expected) return;
  const std::string wanted = *expected.to_json();
  const std::string again = *got.to_json();
  const auto differs = std::mismatch(again.begin(), again.end(), wanted.begin(), wanted.end());
  if (differs.first == again.end() && differs.second == wanted.end()) {
    ADD_FAILURE() << "the reopened session differs from the saved one in what the file does not show";
    return;
  }
  const auto at = static_cast<std::size_t>(differs.first - again.begin());
  const std::size_t from = at > 300 ? at - 300 : 0;
  ADD_FAILURE() << "the reopened session differs at " << at << ": saved\n"
                << wanted.substr(from, 500) << "\n---- read back\n" << again.substr(from, 500);
}

// The whole property for a family: `commands` steps drawn from `makers` (ids
// of undoable rows of the program's table, each maker taking the draw that
// `new_draw()` makes against the session of the moment) run on `engine`; each
// id succeeds at least once and more than a quarter of the steps are undo
// steps; then the session saved reopens equal, undoing everything gives back
// the first session and redoing everything the last.
template <class Makers, class NewDraw>
void expect_script_undoes_and_reopens(Engine& engine, std::mt19937_64& rng, const Makers& makers, int commands,
                                      NewDraw new_draw) {
  engine.set_history_limit(static_cast<std::size_t>(2 * commands));
  const auto first = engine.snapshot();
  std::vector<std::string> ids;
  for (const auto& [id, maker] : makers) {
    const auto* found = davud_engine::cmd::find_command(id);
    ASSERT_NE(found, nullptr) << id;
    ASSERT_TRUE(found->undoable) << id;
    ids.push_back(id);
  }
  const auto succeeded = run(engine, rng, ids, commands, [&](const std::string& id) {
    auto draw = new_draw();
    return makers.at(id)(draw);
  });
  for (const auto& id : ids) EXPECT_TRUE(succeeded.contains(id)) << id << " never succeeded";
  const std::size_t steps = engine.undo_list().size();
  EXPECT_GT(steps, static_cast<std::size_t>(commands / 4));
  const auto last = engine.snapshot();
  expect_reopens_equal(engine);
  expect_undo_all_redo_all(engine, commands, steps, *first, *last);
}

}  // namespace undo_script

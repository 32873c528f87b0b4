// What is saved is what was made: a project saved and opened again holds the
// document that was in memory (layering, track kinds), an edit whose result
// the file cannot hold is refused, commands that change nothing leave no undo
// step, and backups and bundles open with their audio.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../autosave_fixture.h"
#include "../cmd_edit/edit_fixture.h"
#include "../cmd_fixture.h"
#include "davud/engine/dirty.h"
#include "davud/engine/engine.h"
#include "davud/model/clip_list.h"
#include "davud/model/session.h"

namespace saved_as_made_test {

namespace fs = std::filesystem;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::session::Session;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

constexpr std::int64_t kBound = std::int64_t{1} << 40;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

Json run(Engine& engine, std::string_view id, const Json& params) {
  auto result = engine.execute(id, params);
  EXPECT_TRUE(result.has_value()) << id << " " << params.dump() << ": " << result.error().display();
  return result ? *result : Json();
}

std::vector<std::uint64_t> clip_order(const Session& session, std::size_t track) {
  std::vector<std::uint64_t> ids;
  for (const auto& c : session.tracks[track].clips()) ids.push_back(c.id.value);
  return ids;
}

// Two audio tracks of overlapping clips on a stored source, a MIDI clip on an
// instrument track and a marker.
void fill(Engine& engine) {
  const TrackId a = cmd_test::add_track(engine, "A");
  cmd_test::add_track(engine, "B");
  const TrackId keys = cmd_test::add_track(engine, "Keys", TrackKind::Instrument);
  auto& session = engine.session_mut();
  const auto source = autosave_test::add_source(session, "take", "Audio Files/take.wav",
                                                autosave_test::audio(1, 96'000), true);
  cmd_test::add_clip(engine, a, 0, 48'000, source);
  cmd_test::add_clip(engine, a, 24'000, 48'000, source);
  cmd_test::add_clip(engine, a, 36'000, 48'000, source);
  auto& track = cmd_test::track_mut(engine, keys);
  track.clipsets[track.active_clipset].clips.push_back(
      davud_model::clip::Clip::midi(engine.session_mut().new_clip_id(), "notes", 0, 96'000, {}));
  davud_model::markers::MarkerEntry marker;
  marker.id = engine.session_mut().alloc();
  marker.name = "Verse";
  marker.start = marker.end = 96'000;
  engine.session_mut().markers.push_back(marker);
}

class SavedAsMade : public autosave_test::ScratchTest {
 protected:
  // Saves the engine's project under `name` and opens it in a fresh engine,
  // which the answer holds.
  Engine reopened(Engine& engine, const std::string& name) {
    const fs::path file = base_ / name / "Song.kelx";
    run(engine, "session.save_as", Json{{"path", file.string()}});
    Engine again;
    const Json opened = run(again, "session.open", Json{{"path", file.string()}});
    EXPECT_EQ(opened["missing"], Json::array()) << name;
    return again;
  }

  // The reopened document equals the one in memory; decoded audio is
  // compared by its samples, not by the buffer it lies in.
  static ::testing::AssertionResult same_as_saved(const Engine& saved, const Engine& reopened) {
    Session got = reopened.session();
    const Session& kept = saved.session();
    if (got.pool.size() != kept.pool.size()) return ::testing::AssertionFailure() << "other sources decoded";
    for (const auto& [id, audio] : got.pool.entries()) {
      const auto mine = kept.pool.get(id);
      if (mine == nullptr || mine->copy().channels != audio->copy().channels) {
        return ::testing::AssertionFailure() << "the samples of source " << id.value << " differ";
      }
    }
    got.pool = kept.pool;
    got.project_folder = kept.project_folder;
    if (davud_engine::dirty::same_document(kept, got)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saved\n" << *kept.to_json() << "\nread back\n" << *got.to_json();
  }
};

TEST_F(SavedAsMade, ReopensAsItWasInMemory) {
  struct Case {
    std::string name;
    std::function<void(Engine&)> edit;
    std::function<void(const Session&)> check;
  };
  const std::vector<Case> cases = {
      {"send_to_back",
       [](Engine& e) { run(e, "clip.send_to_back", Json{{"clips", {clip_order(e.session(), 0)[2]}}}); },
       [](const Session& s) {
         const auto& clips = s.tracks[0].clips();
         EXPECT_TRUE(davud_model::clip::lies_above(clips, 0, 2) && davud_model::clip::lies_above(clips, 1, 2))
             << "the last clip did not go to the back";
       }},
      {"bring_to_front",
       [](Engine& e) { run(e, "clip.bring_to_front", Json{{"clips", {clip_order(e.session(), 0)[0]}}}); },
       [](const Session& s) {
         const auto& clips = s.tracks[0].clips();
         EXPECT_TRUE(davud_model::clip::lies_above(clips, 0, 1) && davud_model::clip::lies_above(clips, 0, 2))
             << "the first clip did not come to the front";
       }},
      {"extract_midi",
       [](Engine& e) { run(e, "track.extract_midi", Json{{"tracks", {e.session().tracks[2].id.value}}}); },
       [](const Session& s) {
         ASSERT_GE(s.tracks.size(), 4U);
         EXPECT_EQ(s.tracks[3].kind, TrackKind::Midi);
       }},
      {"insert_time_within_the_file",
       [](Engine& e) { run(e, "event.insert_time", Json{{"start", 0}, {"length", kBound - 200'000}}); },
       [](const Session& s) { EXPECT_EQ(s.markers[0].start, kBound - 200'000 + 96'000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    fill(engine);
    c.edit(engine);
    const Engine again = reopened(engine, c.name);
    c.check(again.session());
    EXPECT_TRUE(same_as_saved(engine, again));
  }
}

// The file holds positions up to 2^40 samples either side of zero; an edit
// that would put anything farther is refused by the command that was asked,
// and so is a range given backwards.
TEST_F(SavedAsMade, EditsTheFileCannotHoldAreRefused) {
  const std::string too_far =
      "the edit would move material past 1099511627776 samples (2^40) from the start, farther than a project file "
      "holds";
  struct Case {
    std::string id;
    std::function<Json(const Session&)> params;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"event.insert_time", [](const Session&) { return Json{{"start", 0}, {"length", kBound}}; }, too_far},
      {"event.insert_time", [](const Session&) { return Json{{"start", 48'000}, {"end", kMax}}; }, too_far},
      {"event.insert_time", [](const Session&) { return Json{{"start", kMax}, {"end", kMin}}; },
       "give `start` and `length` or `end`"},
      {"event.insert_time", [](const Session&) { return Json{{"start", 100}, {"length", -50}}; },
       "give `start` and `length` or `end`"},
      {"event.cut_time", [](const Session&) { return Json{{"start", kMax}, {"end", kMin}}; }, "selection is empty"},
      {"event.cut_time", [](const Session&) { return Json{{"start", 500}, {"end", 100}}; }, "selection is empty"},
      {"edit.move_clips",
       [](const Session& s) { return Json{{"clips", {clip_order(s, 0)[1]}}, {"by", kBound}}; }, too_far},
      {"edit.shift", [](const Session&) { return Json{{"by", kBound}, {"later", true}}; }, too_far},
  };
  for (const Case& c : cases) {
    Engine engine;
    fill(engine);
    const Json params = c.params(engine.session());
    SCOPED_TRACE(c.id + " " + params.dump());
    auto& edit = engine.session_mut().edit;
    edit.selection = {0, 200'000};
    edit.selected_tracks = {engine.session().tracks[0].id};
    edit.selected_clips.clear();
    for (const auto id : clip_order(engine.session(), 0)) edit.selected_clips.push_back(ClipId{id});
    const std::size_t steps = engine.undo_list().size();
    EXPECT_EQ(edit_fixture::fail(engine, c.id, params), edit_fixture::bad(c.id, c.error));
    EXPECT_EQ(engine.undo_list().size(), steps);
  }
}

// Only the clips an edit made or copied are checked against the file's
// bound, wherever on a long track they lie: one clip from the middle of 200
// moved too far is refused as on a short track, and moved within the bound
// it is not.
TEST_F(SavedAsMade, AClipMovedTooFarFromTheMiddleOfALongTrackIsRefused) {
  Engine engine;
  const TrackId t = cmd_test::add_track(engine, "Long");
  for (int i = 0; i < 200; ++i) cmd_test::add_clip(engine, t, i * 1000, 500, davud_model::SourceId{1});
  const std::uint64_t middle = clip_order(engine.session(), 0)[150];
  const std::size_t steps = engine.undo_list().size();
  EXPECT_EQ(edit_fixture::fail(engine, "edit.move_clips", Json{{"clips", {middle}}, {"by", kBound}}),
            edit_fixture::bad("edit.move_clips",
                              "the edit would move material past 1099511627776 samples (2^40) from the start, "
                              "farther than a project file holds"));
  EXPECT_EQ(engine.undo_list().size(), steps);
  ASSERT_TRUE(engine.execute("edit.move_clips", Json{{"clips", {middle}}, {"by", 300}}));
  EXPECT_EQ(engine.undo_list().size(), steps + 1);
}

// A name longer than a project keeps is cut when the command runs, to the one
// limit of its kind (64 characters for the tracks a user names, 256 for every
// other name), never inside a character: saved and reopened, the project
// holds exactly the names the commands made.
TEST_F(SavedAsMade, LongNamesAreCutWhenTheCommandRuns) {
  // 300 characters, every third one two bytes long.
  const auto text = [](std::size_t characters) {
    std::string out;
    for (std::size_t i = 0; i < characters; ++i) out += i % 3 == 0 ? "\xC3\xA9" : "n";
    return out;
  };
  const std::string given = text(300);
  using Read = std::function<std::string(const Session&, const Json&)>;
  struct Case {
    std::string id;
    std::function<Json(const Session&)> params;
    Read read;
    std::size_t limit;
  };
  const auto track_named = [](const Session& s, const Json& answer, const char* key) {
    const Json& id = answer[key].is_array() ? answer[key][0] : answer[key];
    return s.track(TrackId{id.get<std::uint64_t>()})->name;
  };
  const auto first = [](const Session& s) { return s.tracks[0].id.value; };
  const std::vector<Case> cases = {
      {"clip.rename", [&](const Session& s) { return Json{{"clips", {clip_order(s, 0)[0]}}, {"name", given}}; },
       [](const Session& s, const Json&) { return s.tracks[0].clips()[0].name; }, 256},
      {"clip.capture", [&](const Session& s) { return Json{{"clips", {clip_order(s, 0)[1]}}, {"name", given}}; },
       [](const Session& s, const Json&) { return s.tracks[0].clips()[1].name; }, 256},
      {"markers.add", [&](const Session&) { return Json{{"name", given}, {"at", 1'000}}; },
       [](const Session& s, const Json&) { return s.markers[0].name; }, 256},
      {"markers.edit", [&](const Session& s) { return Json{{"id", s.markers[0].id}, {"rename", given}}; },
       [](const Session& s, const Json&) { return s.markers[0].name; }, 256},
      {"event.add_key_change", [&](const Session&) { return Json{{"key", given}, {"at", 5'000}}; },
       [](const Session& s, const Json&) { return s.key_signatures.back().second; }, 256},
      {"mix.new_bus", [&](const Session&) { return Json{{"name", given}}; },
       [](const Session& s, const Json&) { return s.busses.back().name; }, 256},
      {"setup.io", [&](const Session&) { return Json{{"action", "create_bus"}, {"name", given}}; },
       [](const Session& s, const Json&) { return s.busses.back().name; }, 256},
      {"mix.snapshot_save", [&](const Session&) { return Json{{"name", given}}; },
       [](const Session& s, const Json&) { return s.mix_snapshots.back().name; }, 256},
      {"track.clipset_new", [&](const Session& s) { return Json{{"tracks", {first(s)}}, {"name", given}}; },
       [](const Session& s, const Json&) { return s.tracks[0].clipsets.back().name; }, 256},
      {"track.group", [&](const Session& s) { return Json{{"tracks", {first(s)}}, {"name", given}}; },
       [](const Session& s, const Json&) { return s.groups.back().name; }, 256},
      {"setup.session", [&](const Session&) { return Json{{"name", given}}; },
       [](const Session& s, const Json&) { return s.name; }, 256},
      {"track.new", [&](const Session&) { return Json{{"name", given}}; },
       [&](const Session& s, const Json& answer) { return track_named(s, answer, "tracks"); }, 64},
      {"track.rename", [&](const Session& s) { return Json{{"track", first(s)}, {"name", given}}; },
       [](const Session& s, const Json&) { return s.tracks[0].name; }, 64},
      {"track.move_to_new_folder", [&](const Session& s) { return Json{{"tracks", {first(s)}}, {"name", given}}; },
       [&](const Session& s, const Json& answer) { return track_named(s, answer, "folder"); }, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Engine engine;
    fill(engine);
    auto& edit = engine.session_mut().edit;
    edit.selection = {0, 10'000};
    edit.selected_tracks = {engine.session().tracks[0].id};
    const Json answer = run(engine, c.id, c.params(engine.session()));
    EXPECT_EQ(c.read(engine.session(), answer), text(c.limit));
    const Engine again = reopened(engine, c.id);
    EXPECT_TRUE(same_as_saved(engine, again));
  }
}

// Selections are set within what the file holds (2^40 samples from the
// start), however far the command would take them: the answer, the document
// in memory and the one reopened all say the same. A clip that ends past
// 2^40 (it starts within) is there to be selected.
TEST_F(SavedAsMade, SelectionsStayWithinTheFilesReach) {
  struct Case {
    std::string id;
    davud_time::Range selection;  // before the command
    Json params;
  };
  const std::vector<Case> cases = {
      {"edit.select_all", {0, 0}, Json::object()},
      {"edit.select", {0, 0}, Json::object()},  // the clip that ends past 2^40, by its id
      {"edit.double_selection", {kBound / 2, kBound - 1}, Json::object()},
      {"edit.move_selection_right", {kBound - 10, kBound}, Json::object()},
      {"edit.duplicate_extend", {kBound - 100, kBound}, Json::object()},
      {"edit.paste", {kBound - 10, kBound - 10}, Json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Engine engine;
    fill(engine);
    const TrackId a = engine.session().tracks[0].id;
    const ClipId far = cmd_test::add_clip(engine, a, kBound - 1'000, 48'000);
    Json params = c.params;
    if (c.id == "edit.select") params["clips"] = {far.value};
    if (c.id == "edit.paste") {
      engine.session_mut().edit.selection = {0, 100};
      engine.session_mut().edit.selected_tracks = {a};
      run(engine, "edit.copy", Json::object());
    }
    auto& edit = engine.session_mut().edit;
    edit.selection = c.selection;
    edit.selected_tracks = {a};
    edit.selected_clips.clear();
    const Json answer = run(engine, c.id, params);
    const davud_time::Range now = engine.session().edit.selection;
    EXPECT_LE(now.end, kBound) << answer.dump();
    EXPECT_LE(now.start, now.end);
    if (answer.contains("end")) {
      EXPECT_EQ(answer["end"], now.end);
    }
    if (answer.contains("selection")) {
      EXPECT_EQ(answer["selection"]["end"], now.end);
    }
    const Engine again = reopened(engine, c.id);
    EXPECT_EQ(again.session().edit.selection, now);
    EXPECT_TRUE(same_as_saved(engine, again));
  }
}

// A command whose ids name no clip changes nothing: no undo step, the same
// document, and an answer that counts what it did.
TEST_F(SavedAsMade, CommandsThatChangeNothingLeaveNoUndoStep) {
  struct Case {
    std::string id;
    Json params;
    Json answer;  // null: not looked at
  };
  const std::vector<Case> cases = {
      {"clip.rename", Json{{"clips", {777'777}}, {"name", "Kick"}}, Json{{"clips", 0}}},
      {"clip.level", Json{{"clips", {777'777}}, {"db", -3}}, Json{{"clips", 0}}},
      {"clip.level", Json{{"clips", {777'777, 777'778}}, {"delta_db", 2}}, Json{{"clips", 0}}},
      {"edit.mute_clips", Json{{"clips", {777'777}}}, Json(nullptr)},
      {"clip.loop", Json{{"clips", {777'777}}, {"count", 3}}, Json(nullptr)},
      {"clip.send_to_back", Json{{"clips", {777'777}}}, Json(nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.params.dump());
    Engine engine;
    fill(engine);
    const auto before = engine.snapshot();
    const std::size_t steps = engine.undo_list().size();
    const Json answer = run(engine, c.id, c.params);
    if (!c.answer.is_null()) { EXPECT_EQ(answer, c.answer); }
    EXPECT_EQ(engine.undo_list().size(), steps);
    EXPECT_TRUE(engine.session() == *before);
  }
  // The same commands on a clip that is there still make their step.
  Engine engine;
  fill(engine);
  const std::uint64_t clip = clip_order(engine.session(), 0)[0];
  EXPECT_EQ(run(engine, "clip.rename", Json{{"clips", {clip, 777'777}}, {"name", "Kick"}}), (Json{{"clips", 1}}));
  EXPECT_EQ(run(engine, "clip.level", Json{{"clips", {clip}}, {"db", -3}}), (Json{{"clips", 1}}));
  EXPECT_EQ(engine.undo_list().size(), 2U);
  // Renaming to the name it has changes nothing either.
  run(engine, "clip.rename", Json{{"clips", {clip}}, {"name", "Kick"}});
  EXPECT_EQ(engine.undo_list().size(), 2U);
}

// A backup lies in Backups/ beside its project, and its stored paths name
// the audio as the project does: it opens with that audio.
TEST_F(SavedAsMade, ABackupOpensWithItsAudio) {
  Engine engine;
  fill(engine);
  const fs::path file = base_ / "Song" / "Song.kelx";
  run(engine, "session.save_as", Json{{"path", file.string()}});
  const std::string saved_name = engine.session().tracks[0].clips()[0].name;
  run(engine, "clip.rename", Json{{"clips", {clip_order(engine.session(), 0)[0]}}, {"name", "Later"}});
  run(engine, "session.save", Json::object());
  const fs::path backup = base_ / "Song" / "Backups" / "Song backup 1.kelx";
  ASSERT_TRUE(fs::exists(backup));
  struct Case {
    fs::path path;
    std::string first_clip;
  };
  for (const Case& c : {Case{backup, saved_name}, Case{file, "Later"}}) {
    SCOPED_TRACE(c.path.string());
    Engine again;
    const Json opened = run(again, "session.open", Json{{"path", c.path.string()}});
    EXPECT_EQ(opened["missing"], Json::array());
    EXPECT_EQ(again.session().pool.size(), 1U);
    EXPECT_EQ(again.session().tracks[0].clips()[0].name, c.first_clip);
  }
}

// A bundle (one zip of the project file and its audio, made here by the zip
// tool) opens through session.open, under its own name or another.
TEST_F(SavedAsMade, ABundleOpensThroughSessionOpen) {
  Engine engine;
  fill(engine);
  const fs::path folder = base_ / "Song";
  run(engine, "session.save_as", Json{{"path", (folder / "Song.kelx").string()}});
  ASSERT_TRUE(fs::exists("/usr/bin/zip"));
  for (const std::string name : {"Song.kelxz", "Packed.kelx"}) {
    SCOPED_TRACE(name);
    const fs::path bundle = base_ / name;
    autosave_test::run_tool("cd '" + folder.string() + "' && /usr/bin/zip -q -r '" + bundle.string() +
                            "' Song.kelx 'Audio Files'");
    ASSERT_TRUE(fs::exists(bundle));
    Engine again;
    const Json opened = run(again, "session.open", Json{{"path", bundle.string()}});
    EXPECT_EQ(opened["missing"], Json::array());
    EXPECT_EQ(opened["tracks"], engine.session().tracks.size());
    EXPECT_EQ(again.session().pool.size(), 1U);
    EXPECT_EQ(again.path(), std::optional<std::string>(fs::path(name).stem().string() + ".kelxz"));
  }
}

// Bundles are only read. A project opened from one is saved beside it as a
// project file (not in the working folder, not under the bundle's
// extension), and a save asked for under the bundle extension writes the
// project file of that name.
TEST_F(SavedAsMade, ABundleIsNeverWrittenOver) {
  Engine engine;
  fill(engine);
  const fs::path folder = base_ / "Song";
  run(engine, "session.save_as", Json{{"path", (folder / "Song.kelx").string()}});
  const fs::path bundle = base_ / "packed" / "Song.kelxz";
  fs::create_directories(bundle.parent_path());
  autosave_test::run_tool("cd '" + folder.string() + "' && /usr/bin/zip -q -r '" + bundle.string() +
                          "' Song.kelx 'Audio Files'");
  const auto bundle_size = fs::file_size(bundle);
  Engine again;
  run(again, "session.open", Json{{"path", bundle.string()}});
  const Json saved = run(again, "session.save", Json::object());
  EXPECT_EQ(saved["path"], (base_ / "packed" / "Song.kelx").string());
  EXPECT_TRUE(fs::is_regular_file(base_ / "packed" / "Song.kelx"));
  EXPECT_EQ(fs::file_size(bundle), bundle_size);
  EXPECT_FALSE(fs::exists(fs::current_path() / "Song.kelxz"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "Song.kelx"));

  for (const char* asked : {"Other.kelxz", "Loud.KELXZ"}) {
    SCOPED_TRACE(asked);
    const fs::path target = base_ / "as" / asked;
    const Json as = run(again, "session.save_as", Json{{"path", target.string()}});
    const fs::path written = fs::path(target).replace_extension(".kelx");
    EXPECT_EQ(as["path"], written.string());
    EXPECT_TRUE(fs::is_regular_file(written));
    EXPECT_FALSE(fs::exists(target));
  }
}

// A name without an extension is saved as its project file, and the save
// (Save As, Save a Copy) answers with the file it wrote, which the next
// Save writes again.
TEST_F(SavedAsMade, ANameWithoutAnExtensionIsAnsweredAsTheFileWritten) {
  Engine engine;
  fill(engine);
  const fs::path asked = base_ / "plain" / "Song";
  fs::create_directories(asked.parent_path());
  const fs::path written = base_ / "plain" / "Song.kelx";
  EXPECT_EQ(run(engine, "session.save_as", Json{{"path", asked.string()}})["path"], written.string());
  EXPECT_TRUE(fs::is_regular_file(written));
  EXPECT_FALSE(fs::exists(asked));
  EXPECT_EQ(run(engine, "session.save", Json::object())["path"], written.string());
  const fs::path copy = base_ / "plain" / "Copy";
  EXPECT_EQ(run(engine, "session.save_copy", Json{{"path", copy.string()}})["path"], (base_ / "plain" / "Copy.kelx").string());
  EXPECT_TRUE(fs::is_regular_file(base_ / "plain" / "Copy.kelx"));
}

}  // namespace saved_as_made_test

// The project's life cycle through Engine::execute: new, open, close, save,
// save as, save a copy, template, revert, info and quit, with the replace rule.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../autosave_fixture.h"
#include "../cmd_fixture.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/save.h"
#include "davud/engine/session_views.h"
#include "davud/model/session.h"

namespace session_life_cycle_test {

namespace fs = std::filesystem;
using davud_engine::Engine;
using davud_model::session::BitDepthSetting;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;
using autosave_test::read_text;
using autosave_test::write_text;

// Turns either outcome into text. A call that unexpectedly succeeds yields "succeeded: " plus its
// result, so a comparison with an expected error fails and shows what came back, and error() is
// never read on a success.
std::string error_of(Engine& engine, std::string_view id, const Json& params) {
  auto result = engine.execute(id, params);
  return result ? std::string("succeeded: ") + result->dump() : result.error().display();
}

// Fails the test on an error but goes on, because a function that returns a value cannot use
// ASSERT. The error text is streamed only when the expectation fails, so error() is not touched on
// success. A failure returns a null Json, which does not match an expected object either.
Json run(Engine& engine, std::string_view id, const Json& params) {
  auto result = engine.execute(id, params);
  EXPECT_TRUE(result.has_value()) << id << ": " << result.error().display();
  return result ? *result : Json();
}

// A project with two tracks, one clip on a stored source and a movie.
void fill(Engine& engine) {
  // Only this track gets a clip; the second stays empty. Tests that count tracks start from these
  // two.
  const auto gtr = cmd_test::add_track(engine, "Gtr");
  cmd_test::add_track(engine, "Vox");
  auto& session = engine.session_mut();
  // The first save after fill writes this source out as one audio file, Audio Files/take.wav
  // beside the project, which later tests look for by that name.
  const auto source = autosave_test::add_source(session, "take", "Audio Files/take.wav", autosave_test::audio(1, 4800), true);
  cmd_test::add_clip(engine, gtr, 100, 4800, source);
  davud_model::source::VideoSource movie;
  movie.id = engine.session_mut().alloc();
  movie.name = "film.mp4";
  // A path that does not exist, so opening the saved project must report the movie as missing.
  movie.path = "/nowhere/film.mp4";
  engine.session_mut().videos.push_back(movie);
}

using SessionRowsTest = autosave_test::ScratchTest;

// A parameter of the wrong type is ignored in favour of its default, not refused, while an empty
// name is a valid string and is kept.
TEST(SessionNewTest, ReadsNameRateAndDepth) {
  struct Case {
    Json params;
    std::string name;
    std::uint32_t rate;
    BitDepthSetting depth;
  };
  // Fractional rates round to the nearest whole number: 44100.5 becomes 44101 and 44099.4 becomes
  // 44099. Bit depth is accepted as an integer or as a string, but the floating-point 32.0 counts
  // as neither and gives the default Int24. 8000 and 768000 are the lowest and highest rates
  // accepted.
  const Case cases[] = {
      {Json::object(), "Untitled", 48'000, BitDepthSetting::Int24},
      {{{"name", ""}}, "", 48'000, BitDepthSetting::Int24},
      {{{"name", 5}}, "Untitled", 48'000, BitDepthSetting::Int24},
      {{{"name", "Song"}, {"sample_rate", 768'000}}, "Song", 768'000, BitDepthSetting::Int24},
      {{{"sample_rate", 8'000}}, "Untitled", 8'000, BitDepthSetting::Int24},
      {{{"sample_rate", 44'100.5}}, "Untitled", 44'101, BitDepthSetting::Int24},
      {{{"sample_rate", 44'099.4}}, "Untitled", 44'099, BitDepthSetting::Int24},
      {{{"sample_rate", "96000"}}, "Untitled", 48'000, BitDepthSetting::Int24},
      {{{"bit_depth", "32f"}}, "Untitled", 48'000, BitDepthSetting::Float32},
      {{{"bit_depth", 32}}, "Untitled", 48'000, BitDepthSetting::Float32},
      {{{"bit_depth", "32"}}, "Untitled", 48'000, BitDepthSetting::Float32},
      {{{"bit_depth", 16}}, "Untitled", 48'000, BitDepthSetting::Int16},
      {{{"bit_depth", "16"}}, "Untitled", 48'000, BitDepthSetting::Int16},
      {{{"bit_depth", 8}}, "Untitled", 48'000, BitDepthSetting::Int24},
      {{{"bit_depth", "abc"}}, "Untitled", 48'000, BitDepthSetting::Int24},
      {{{"bit_depth", 32.0}}, "Untitled", 48'000, BitDepthSetting::Int24},
  };
  for (const Case& c : cases) {
    // The old project differs from the defaults in name and rate (44100 against 48000) and has a
    // track and a path, so anything left over from it shows up in the checks below.
    Engine engine(Session::create("Old", 44'100));
    cmd_test::add_track(engine, "Gtr");
    engine.set_path("/somewhere/old.kelx");
    const Json result = run(engine, "session.new", c.params);
    // Objects of ordered_json compare as sequences of pairs, so this checks the order of the keys
    // as well as their values. The path is null because none was passed.
    EXPECT_EQ(result, (Json{{"name", c.name}, {"path", nullptr}, {"sample_rate", c.rate}})) << c.params.dump();
    EXPECT_EQ(engine.session().name, c.name) << c.params.dump();
    EXPECT_EQ(engine.session().sample_rate.hz, c.rate) << c.params.dump();
    EXPECT_EQ(engine.session().bit_depth, c.depth) << c.params.dump();
    EXPECT_TRUE(engine.session().tracks.empty());
    EXPECT_FALSE(engine.path().has_value());
    EXPECT_TRUE(engine.undo_history().empty());
    EXPECT_FALSE(engine.is_dirty());
  }
}

// The rate is rounded and clamped to an unsigned 32-bit number before the range check, and the
// message shows the converted value: -5 is reported as 0, 7999.4 as 7999 and 2^40 as 4294967295.
TEST(SessionNewTest, RefusesRatesOutsideTheTimeLibrarysRange) {
  struct Case {
    Json rate;
    std::string error;
  };
  const Case cases[] = {
      {7'999, "bad parameters for `session.new`: invalid sample rate 7999"},
      {768'001, "bad parameters for `session.new`: invalid sample rate 768001"},
      {-5, "bad parameters for `session.new`: invalid sample rate 0"},
      {7'999.4, "bad parameters for `session.new`: invalid sample rate 7999"},
      {std::uint64_t{1} << 40, "bad parameters for `session.new`: invalid sample rate 4294967295"},
  };
  for (const Case& c : cases) {
    Engine engine(Session::create("Old", 44'100));
    const auto before = engine.snapshot();
    EXPECT_EQ(error_of(engine, "session.new", {{"sample_rate", c.rate}}), c.error);
    // The refusal has to come before the open document is touched, or the old project would be
    // lost to a bad parameter.
    EXPECT_EQ(engine.snapshot(), before);
  }
}

TEST_F(SessionRowsTest, NewWithPathSavesAtOnceAndNeverReplacesUnasked) {
  Engine engine;
  const fs::path first = base_ / "first";
  // The path has no extension. The project is written to first.kelx, while the result repeats the
  // path as it was given.
  const Json made = run(engine, "session.new", {{"name", "First"}, {"path", first.string()}});
  // A saved project is named after its file.
  EXPECT_EQ(made, (Json{{"name", "first"}, {"path", first.string()}, {"sample_rate", 48'000}}));
  ASSERT_TRUE(fs::exists(base_ / "first.kelx"));
  EXPECT_EQ(engine.path(), (base_ / "first.kelx").string());
  EXPECT_FALSE(engine.is_dirty());

  // Another project at an existing file's place, the open project's own file included.
  write_text(base_ / "keep.kelx", "precious");
  // The file's text is taken before the track is added, so memory and disk now differ. Had a
  // refused call saved the open project over its own file, the comparison at the end of the loops
  // would show it.
  const std::string before_first = read_text(base_ / "first.kelx");
  cmd_test::add_track(engine, "Gtr");
  const auto before = engine.snapshot();
  for (const fs::path& taken : {base_ / "keep.kelx", base_ / "first.kelx"}) {
    // The null entry stands for leaving `replace` out. The others show that only the boolean true
    // gives permission: the string "true" and the number 1 are refused just like false.
    for (const Json& replace : {Json(), Json("true"), Json(1), Json(false)}) {
      Json params{{"name", "Second"}, {"path", taken.string()}};
      if (!replace.is_null()) params["replace"] = replace;
      EXPECT_EQ(error_of(engine, "session.new", params),
                "bad parameters for `session.new`: " + taken.string() + " already exists: pass `replace: true` to replace it");
      // The snapshot still holds the unsaved track, so the existence check must run before the new
      // document takes the old one's place.
      EXPECT_EQ(engine.snapshot(), before);
      EXPECT_EQ(engine.path(), (base_ / "first.kelx").string());
    }
  }
  EXPECT_EQ(read_text(base_ / "keep.kelx"), "precious");
  EXPECT_EQ(read_text(base_ / "first.kelx"), before_first);

  run(engine, "session.new", {{"name", "Second"}, {"path", (base_ / "keep.kelx").string()}, {"replace", true}});
  // The earlier content, "precious", is not a project, so a successful parse already proves that
  // the file was rewritten.
  auto reread = Session::from_json(read_text(base_ / "keep.kelx"));
  ASSERT_TRUE(reread.has_value());
  // Zero tracks shows that the new project was written, not the open one with its added track.
  EXPECT_EQ(reread->tracks.size(), 0U);
}

// A path of the wrong type, such as 7, null or false, is treated as absent. `session.save` words
// its error differently because it needs the parameter only while the project has no path, and
// revert is reported as unavailable instead of as a parameter error.
TEST_F(SessionRowsTest, PathsAreRequiredWhereTheRowsNeedThem) {
  struct Case {
    std::string id;
    Json params;
    std::string error;
  };
  const Case cases[] = {
      {"session.open", Json::object(), "bad parameters for `session.open`: `path` required"},
      {"session.open", {{"path", 7}}, "bad parameters for `session.open`: `path` required"},
      {"session.save_as", Json::object(), "bad parameters for `session.save_as`: `path` required"},
      {"session.save_copy", {{"path", nullptr}}, "bad parameters for `session.save_copy`: `path` required"},
      {"session.save_template", Json::object(), "bad parameters for `session.save_template`: `path` required"},
      {"session.save", Json::object(), "bad parameters for `session.save`: no path yet: pass `path` (Save As)"},
      {"session.save", {{"path", false}}, "bad parameters for `session.save`: no path yet: pass `path` (Save As)"},
      {"session.revert", Json::object(), "`session.revert` is not available: the project has not been saved"},
  };
  for (const Case& c : cases) {
    Engine engine(Session::create("Song", 48'000));
    fill(engine);
    const auto before = engine.snapshot();
    EXPECT_EQ(error_of(engine, c.id, c.params), c.error) << c.id;
    EXPECT_EQ(engine.snapshot(), before) << c.id;
  }
  EXPECT_TRUE(autosave_test::entries(base_).empty());
}

TEST_F(SessionRowsTest, SavingRowsReplaceOnlyWhenAskedAndNeverTheirOwnFile) {
  Engine engine(Session::create("Song", 48'000));
  fill(engine);
  const fs::path own = base_ / "song.kelx";
  // The one audio file is the source from fill. Saving again below writes 0, since that file is
  // already stored beside the project.
  EXPECT_EQ(run(engine, "session.save", {{"path", own.string()}}), (Json{{"audio_files_written", 1}, {"path", own.string()}}));
  EXPECT_FALSE(engine.is_dirty());
  EXPECT_TRUE(fs::exists(base_ / "Audio Files" / "take.wav"));
  // Saving over the project's own file needs no permission, with or without the path.
  cmd_test::add_track(engine, "Bass");
  EXPECT_EQ(run(engine, "session.save", Json::object()), (Json{{"audio_files_written", 0}, {"path", own.string()}}));
  // Save As onto the project's own path also passes without `replace`, like a plain save with no
  // path.
  EXPECT_EQ(run(engine, "session.save_as", {{"path", own.string()}})["path"], own.string());

  write_text(base_ / "other.kelx", "other");
  for (const std::string id : {"session.save", "session.save_as", "session.save_copy", "session.save_template"}) {
    for (const Json& replace : {Json(), Json("true"), Json(0)}) {
      // The extension is left out on purpose. The row must complete the name before it checks for
      // an existing file, or it would look for "other", find nothing and then overwrite
      // other.kelx.
      Json params{{"path", (base_ / "other").string()}};
      if (!replace.is_null()) params["replace"] = replace;
      EXPECT_EQ(error_of(engine, id, params), "bad parameters for `" + id + "`: " + (base_ / "other.kelx").string() +
                                                  " already exists: pass `replace: true` to replace it");
    }
  }
  EXPECT_EQ(read_text(base_ / "other.kelx"), "other");
  EXPECT_EQ(engine.path(), own.string());

  run(engine, "session.save_as", {{"path", (base_ / "other").string()}, {"replace", true}});
  // Save As moves the open project to the new file, unlike the copy and the template, which leave
  // the engine's path alone.
  EXPECT_EQ(engine.path(), (base_ / "other.kelx").string());
  auto reread = Session::from_json(read_text(base_ / "other.kelx"));
  ASSERT_TRUE(reread.has_value());
  // The two tracks from fill plus "Bass".
  EXPECT_EQ(reread->tracks.size(), 3U);
}

TEST_F(SessionRowsTest, ACopyLeavesTheOpenProjectAsItWas) {
  Engine engine(Session::create("Song", 48'000));
  fill(engine);
  run(engine, "session.save", {{"path", (base_ / "song.kelx").string()}});
  // This change is made after the save and never saved to song.kelx, so the project is dirty and
  // the copy can be told from the file on disk.
  cmd_test::add_track(engine, "Bass");
  ASSERT_TRUE(engine.is_dirty());
  const auto before = engine.snapshot();
  // The copy goes to a folder of its own, which has no audio yet. That is why the result below
  // reports one file written although the project's own audio is already stored.
  const fs::path copy = base_ / "copies" / "song copy.kelx";
  fs::create_directories(copy.parent_path());
  EXPECT_EQ(run(engine, "session.save_copy", {{"path", copy.string()}}),
            (Json{{"audio_files_written", 1}, {"path", copy.string()}}));
  EXPECT_EQ(engine.snapshot(), before);
  EXPECT_TRUE(engine.is_dirty());
  EXPECT_EQ(engine.path(), (base_ / "song.kelx").string());
  auto reread = Session::from_json(read_text(copy));
  ASSERT_TRUE(reread.has_value());
  // Three tracks means the copy was taken from memory, unsaved track included, and not from the
  // two-track file on disk.
  EXPECT_EQ(reread->tracks.size(), 3U);
}

// The autosave's side of the save's order, as the engine's save rows take
// it: each step noted with what of the saved project was on disk then.
class NotedAutosave final : public davud_engine::io::AutosaveForSave {
 public:
  // Takes the file the row is to write, which need not be the engine's own path: for a copy or a
  // template the two differ.
  explicit NotedAutosave(fs::path project) : project_(std::move(project)) {}
  void hold_audio() override { note("hold"); }
  void release_audio() override { note("release"); }
  void make_whole() override { note("whole"); }
  void saved_clean() override { note("clean"); }
  // Filled in call order and compared as a whole, so a missing, extra or swapped step fails the
  // test.
  std::vector<std::string> steps;

 private:
  // Looks at the disk at the moment of the call, and appends " +project" before " +audio", so the
  // expected strings must keep that order. Audio is looked for only in the folder beside the
  // target project.
  void note(std::string step) {
    if (fs::exists(project_)) step += " +project";
    if (fs::exists(project_.parent_path() / "Audio Files" / "take.wav")) step += " +audio";
    steps.push_back(std::move(step));
  }
  fs::path project_;
};

TEST_F(SessionRowsTest, EachSaveRowTakesTheAutosaveInTheSavesOrder) {
  struct Case {
    std::string what;
    std::string id;
    bool saved_first;  // the document is saved elsewhere, and clean, before the row runs
    std::vector<std::string> steps;
  };
  // The autosave is held and made whole before anything is written. It is told the project is
  // clean only once the project file and its audio are on disk, and it is released last.
  const std::vector<std::string> saved = {"hold", "whole", "clean +project +audio", "release +project +audio"};
  // A copy of unsaved work skips "clean", because the open project still has changes that no save
  // of its own holds. A template writes no audio and needs neither "whole" nor "clean". The
  // refused row still releases what it held; its "+project" is the file the test put there. A new
  // project touches none of the steps, even with a path.
  const std::vector<Case> cases = {
      {"save as", "session.save_as", false, saved},
      {"save", "session.save", false, saved},
      {"a copy of unsaved work", "session.save_copy", false, {"hold", "whole", "release +project +audio"}},
      {"a copy of saved work", "session.save_copy", true, saved},
      {"a template", "session.save_template", false, {"hold", "release +project"}},
      {"refused: the file is there", "session.save_as", false, {"hold +project", "release +project"}},
      {"a new project", "session.new", false, {}},
  };
  for (const Case& c : cases) {
    const fs::path folder = base_ / c.what;
    // The target sits one folder below saved.kelx, so audio written by that first save is not
    // counted as the target's audio.
    const fs::path target = folder / "target" / "song.kelx";
    fs::create_directories(target.parent_path());
    Engine engine(Session::create("Song", 48'000));
    fill(engine);
    if (c.saved_first) run(engine, "session.save", {{"path", (folder / "saved.kelx").string()}});
    // The label steers the setup as well as naming the folder: renaming this case so that it no
    // longer starts with "refused" would remove the existing file and change the expected steps.
    if (c.what.starts_with("refused")) write_text(target, "other");
    NotedAutosave autosave(target);
    // Attached after the optional first save, so the steps of that save are not recorded.
    engine.set_autosave(&autosave);
    (void)engine.execute(c.id, {{"path", target.string()}});
    EXPECT_EQ(autosave.steps, c.steps) << c.what;
  }
}

TEST_F(SessionRowsTest, TemplateKeepsTheSetupWithoutMaterial) {
  Engine engine(Session::create("Song", 48'000));
  fill(engine);
  // The bus and the volume are setup that must survive in the template, in contrast to the clips,
  // sources and movie from fill, which must not.
  engine.session_mut().add_bus("Verb", davud_model::mixer::ChannelFormat::stereo());
  engine.session_mut().tracks.mut(0).mixer.volume_db = -6.0F;
  // Recorded and not assumed, since the point is only that writing a template leaves the flag as
  // it was.
  const bool dirty = engine.is_dirty();
  const auto before = engine.snapshot();
  // Here the result gives the completed name, tpl.kelx, and has no audio count.
  EXPECT_EQ(run(engine, "session.save_template", {{"path", (base_ / "tpl").string()}}),
            (Json{{"path", (base_ / "tpl.kelx").string()}}));
  EXPECT_EQ(engine.snapshot(), before);
  EXPECT_EQ(engine.is_dirty(), dirty);
  EXPECT_FALSE(engine.path().has_value());
  EXPECT_EQ(autosave_test::entries(base_), std::vector<fs::path>{base_ / "tpl.kelx"});  // no temporary, no audio

  auto reread = Session::from_json(read_text(base_ / "tpl.kelx"));
  ASSERT_TRUE(reread.has_value());
  ASSERT_EQ(reread->tracks.size(), 2U);
  EXPECT_EQ(reread->tracks[0].name, "Gtr");
  EXPECT_EQ(reread->tracks[0].mixer.volume_db, -6.0F);
  for (const auto& track : reread->tracks) {
    // The clip sets themselves may remain; only their clips have to be gone.
    for (const auto& clipset : track.clipsets) EXPECT_TRUE(clipset.clips.empty());
  }
  EXPECT_TRUE(reread->sources.empty());
  EXPECT_TRUE(reread->videos.empty());
  ASSERT_EQ(reread->busses.size(), 1U);
  EXPECT_EQ(reread->busses[0].name, "Verb");

  // A template replaces an existing file only when asked, even its own earlier file.
  EXPECT_FALSE(engine.execute("session.save_template", {{"path", (base_ / "tpl.kelx").string()}}).has_value());
  EXPECT_TRUE(engine.execute("session.save_template", {{"path", (base_ / "tpl.kelx").string()}, {"replace", true}}).has_value());
}

TEST_F(SessionRowsTest, OpenCloseAndRevertReplaceTheDocument) {
  Engine engine(Session::create("Song", 48'000));
  fill(engine);
  const fs::path file = base_ / "song.kelx";
  run(engine, "session.save", {{"path", file.string()}});
  // A copy by value, taken after the save, so it outlives the close and serves as the reference
  // for both open and revert.
  const Session saved = engine.session();

  EXPECT_EQ(run(engine, "session.close", Json::object()), Json::object());
  EXPECT_EQ(engine.session(), Session{});
  EXPECT_FALSE(engine.path().has_value());

  // Only the movie is listed as missing; the audio source is found because the save stored it
  // beside the project. The name comes from the file, hence "song" and not "Song".
  EXPECT_EQ(run(engine, "session.open", {{"path", file.string()}}),
            (Json{{"missing", {"/nowhere/film.mp4 (video)"}}, {"name", "song"}, {"tracks", 2}}));
  EXPECT_EQ(engine.path(), file.string());
  EXPECT_EQ(engine.session().tracks, saved.tracks);
  EXPECT_EQ(engine.session().sources, saved.sources);

  ASSERT_TRUE(engine.execute("track.new", {{"name", "Extra"}}).has_value());
  // Makes sure there is an undo step to lose; otherwise the empty history after the revert would
  // prove nothing.
  ASSERT_FALSE(engine.undo_history().empty());
  EXPECT_EQ(run(engine, "session.revert", Json::object()), Json::object());
  EXPECT_EQ(engine.session().tracks, saved.tracks);
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_FALSE(engine.is_dirty());

  // A file that cannot be opened leaves the open project.
  const auto before = engine.snapshot();
  EXPECT_EQ(error_of(engine, "session.open", {{"path", (base_ / "gone.kelx").string()}}),
            (base_ / "gone.kelx").string() + ": No such file or directory");
  // The file has to be read successfully before the open document is replaced, so a failed open
  // costs the user nothing.
  EXPECT_EQ(engine.snapshot(), before);
  EXPECT_EQ(engine.path(), file.string());
}

TEST_F(SessionRowsTest, RefusedWritePathsChangeNothing) {
  namespace fa = davud_engine::file_access;
  fs::create_directories(base_ / "granted");
  auto root = fa::Root::of(base_ / "granted");
  ASSERT_TRUE(root.has_value());
  Engine engine(Session::create("Song", 48'000));
  fill(engine);
  const auto before = engine.snapshot();
  // The guard stays in force to the end of the test, so the last save below runs under the same
  // restriction. Both lists hold the one granted folder, and base_ itself lies outside it.
  fa::ScopeGuard scope{fa::Scope{std::make_shared<fa::AutomationRoots>(fa::AutomationRoots{{*root}, {*root}})}};
  for (const std::string id : {"session.new", "session.save", "session.save_as", "session.save_copy", "session.save_template"}) {
    auto result = engine.execute(id, {{"path", (base_ / "outside.kelx").string()}});
    ASSERT_FALSE(result.has_value()) << id;
    // The refusal is an Io error, not a bad parameter: the path is well formed but may not be
    // written.
    EXPECT_EQ(result.error().kind, davud_engine::EngineError::Kind::Io) << id;
    EXPECT_NE(result.error().display().find("outside"), std::string::npos) << result.error().display();
    EXPECT_EQ(engine.snapshot(), before) << id;
  }
  EXPECT_FALSE(fs::exists(base_ / "outside.kelx"));
  // The same row succeeds inside the granted folder, so the refusals above depend on the place and
  // not on the row.
  EXPECT_TRUE(engine.execute("session.save", {{"path", (base_ / "granted" / "in.kelx").string()}}).has_value());
}

TEST(SessionRowsRecordingTest, OnlyTheDocumentSwitchingRowsWaitForTheRecording) {
  Engine engine(Session::create("Song", 48'000));
  // Set directly on the transport, so no real recording has to run.
  engine.transport().recording = true;
  for (const std::string id : {"session.new", "session.open", "session.close", "session.revert", "app.quit"}) {
    // The recording check comes before the others: revert on this never-saved project reports the
    // recording, not the missing save, and open reports it before trying the path. Rows that need
    // no path are simply given one too.
    EXPECT_EQ(error_of(engine, id, {{"path", "/tmp/x.kelx"}}), "`" + id + "` is not available: stop recording first");
  }
  EXPECT_EQ(engine.session().name, "Song");
  // Reading information is still allowed while recording, as it does not switch the document.
  EXPECT_TRUE(engine.execute("file.get_info", Json::object()).has_value());
}

TEST(SessionRowsInfoTest, InfoIsTheShortViewAndQuitChangesNothing) {
  Engine engine(Session::create("Song", 48'000));
  fill(engine);
  const auto before = engine.snapshot();
  EXPECT_EQ(run(engine, "file.get_info", Json::object()), davud_engine::inspect::session(engine, false));
  // Quit only answers with a flag for the caller. The engine stays usable, and the document and
  // undo history are checked right after it.
  EXPECT_EQ(run(engine, "app.quit", Json::object()), (Json{{"quit", true}}));
  EXPECT_EQ(engine.snapshot(), before);
  EXPECT_TRUE(engine.undo_history().empty());
}

}  // namespace session_life_cycle_test

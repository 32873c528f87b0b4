// Removing unused audio files and chosen clips and files from the project.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "davud/engine/cmd/clip/clip_list.h"

namespace clip_list_test {

using namespace clip_fixture;  // NOLINT
namespace fs = std::filesystem;

// Tests which sources count as unused, and how removing them or clearing chosen items affects the
// session, the files on disk and the undo history. Sources are added by number and then tied to
// clips, inserts or files as a case needs. The tests that touch the disk work in fixed folders
// under the test's temporary directory, which they empty first, and the project counts as saved
// once it has been given a path.
class ClipList : public ClipTest {
 protected:
  ClipList() : ClipTest(split_fade_session()) {}

  std::vector<SourceId> unused() const { return davud_engine::cmd::clip_list::unused_sources(engine.session()); }
  SourceId source(std::uint64_t id, std::string path = {}) {
    add_source(SourceId{id});
    // Relies on `add_source` appending, so that `back()` is the source just made. An empty `path`
    // leaves the source's path as it was.
    if (!path.empty()) engine.session_mut().sources.back().path = std::move(path);
    return SourceId{id};
  }
};

TEST_F(ClipList, WhatCountsAsUsed) {
  const SourceId clip_audio = source(501), retimed = source(502), sampled = source(503), played = source(504),
                 inactive = source(505), free = source(506);
  add_clip(kA, 0, 100, clip_audio);
  const ClipId r = add_clip(kA, 200, 100, clip_audio);
  // This clip holds on to two sources, the one it was cut from and the retimed one, and both count
  // as used.
  clip_mut(r).retime = davud_model::retime::Retime::plain(retimed, 100);
  auto sampler = davud_model::mixer::Insert::create("sampler");
  sampler.sample = sampled;
  track_mut(kB).mixer.inserts[4] = sampler;
  // The insert on the other track has its own copy by now, so changing `sampler` leaves that one
  // on `sampled`.
  sampler.sample = played;
  track_mut(kM).instrument = sampler;
  auto& owner = track_mut(kB);
  owner.clipsets.push_back(owner.clipsets[0]);
  owner.clipsets[1].clips.push_back(Clip::audio(engine.session_mut().new_clip_id(), "old take", inactive, 0, 0, 10));
  // A clip in an inactive clipset is enough to keep its source. `kSource` is listed because no
  // clip in this test plays it.
  EXPECT_EQ(unused(), (std::vector<SourceId>{kSource, free}));
}

TEST_F(ClipList, NothingUnusedChangesNothing) {
  add_clip(kA, 0, 100);
  // An equal revision afterwards shows that a call with nothing to remove does not count as a
  // change.
  const auto revision = engine.revision();
  EXPECT_EQ(run("clip.remove_unused"),
            (Json{{"deleted", Json::array()}, {"kept", Json::array()}, {"names", Json::array()}, {"sources", 0}}));
  EXPECT_EQ(engine.revision(), revision);
}

TEST_F(ClipList, UnsavedProjectRemovesButDeletesNothing) {
  source(501, "/somewhere/absolute.wav");
  source(502, "Audio Files/relative.wav");
  edit_mut().selected_sources = {SourceId{501}, kSource};
  add_clip(kA, 0, 100);
  run("edit.select_all");  // an undo step to forget
  const Json answer = run("clip.remove_unused", Json{{"delete_files", true}});
  // `kept` tells which files stay on disk, not which sources stay in the session: source 501 is in
  // it and is removed all the same. The relative path of 502 has no project folder to start from,
  // so that file is in neither list. `kSource` survives because a clip plays it.
  EXPECT_EQ(answer, (Json{{"deleted", Json::array()}, {"kept", Json::array({"take 501"})},
                          {"names", Json::array({"take 501", "take 502"})}, {"sources", 2}}));
  EXPECT_EQ(engine.session().sources.size(), 1U);
  EXPECT_EQ(edit().selected_sources, std::vector<SourceId>{kSource});
  EXPECT_TRUE(engine.undo_list().empty());
  EXPECT_TRUE(engine.redo_list().empty());
}

TEST_F(ClipList, SavedProjectSavesThenDeletesInsideItsFolder) {
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / "remove_unused";
  fs::remove_all(folder);
  fs::create_directories(folder / "Audio Files");
  const fs::path outside = fs::path(DAVUD_TEST_TMP) / "outside.wav";
  for (const fs::path& file : {folder / "Audio Files" / "a.wav", folder / "Audio Files" / "b.wav", outside}) {
    std::ofstream(file) << "x";
  }
  source(501, "Audio Files/a.wav");
  source(502, outside.string());
  source(503, "Audio Files/b.wav");
  // This is source 503, the last one added. The flag alone keeps its file from being deleted,
  // although it lies inside the project folder just like `a.wav`.
  engine.session_mut().sources.back().unsaved = true;
  engine.session_mut().sources.erase(engine.session_mut().sources.begin());  // kSource: no file to save
  engine.set_path((folder / "song.kelx").string());

  const Json answer = run("clip.remove_unused", Json{{"delete_files", true}});
  EXPECT_EQ(answer["deleted"], Json::array({(folder / "Audio Files" / "a.wav").string()}));
  EXPECT_EQ(answer["kept"], Json::array({"take 502", "take 503"}));
  EXPECT_FALSE(fs::exists(folder / "Audio Files" / "a.wav"));
  EXPECT_TRUE(fs::exists(folder / "Audio Files" / "b.wav"));
  EXPECT_TRUE(fs::exists(outside));
  // The test never creates this file, so its presence shows that the command saved the project.
  EXPECT_TRUE(fs::exists(folder / "song.kelx"));
}

TEST_F(ClipList, AFailedSaveDeletesNoFileAndKeepsTheHistory) {
  const fs::path folder = fs::path(DAVUD_TEST_TMP) / "remove_unused_fail";
  fs::remove_all(folder);
  fs::create_directories(folder / "Audio Files");
  std::ofstream(folder / "Audio Files" / "a.wav") << "x";
  engine.session_mut().sources.clear();
  source(501, "Audio Files/a.wav");
  // The session file's place is a folder: the save cannot write it.
  fs::create_directories(folder / "song.kelx");
  engine.set_path((folder / "song.kelx").string());
  run("edit.select_all");
  // The count is taken after a step has been recorded, so a history emptied by the failed call
  // would show.
  const std::size_t steps = engine.undo_list().size();

  const std::string refused = fail("clip.remove_unused", Json{{"delete_files", true}});
  // Only the start is compared, since the reason for the failure follows the colon.
  EXPECT_TRUE(refused.starts_with(bad("clip.remove_unused", "the project could not be saved, so nothing was removed: ")))
      << refused;
  EXPECT_TRUE(fs::exists(folder / "Audio Files" / "a.wav"));
  EXPECT_EQ(engine.undo_list().size(), steps);
  EXPECT_EQ(engine.session().sources.size(), 1U);
}

TEST_F(ClipList, ClearRemovesClipsAndFiles) {
  const SourceId s = source(501);
  const ClipId a = add_clip(kA, 0, 100, s);
  const ClipId b = add_clip(kB, 0, 100, s);
  const ClipId other = add_clip(kA, 500, 100);
  // The count covers only clips that the call does not name itself: with `a` in `clips`, `b` is
  // the one left. The next call names neither, so it reports 2.
  EXPECT_EQ(fail("clip.clear", Json{{"clips", Json{a.value}}, {"sources", Json{s.value}}}),
            bad("clip.clear", "`take 501` is used by 1 clip on the timeline; pass `with_clips: true` to remove them too"));
  EXPECT_EQ(fail("clip.clear", Json{{"sources", Json{s.value}}}),
            bad("clip.clear", "`take 501` is used by 2 clips on the timeline; pass `with_clips: true` to remove them too"));
  edit_mut().selected_clips = {a, other};
  // Passing `sources` leaves the selection out of it: `other` is selected but stays, and the 2
  // clips removed are `a` and `b`, the users of the source.
  EXPECT_EQ(run("clip.clear", Json{{"sources", Json{s.value}}, {"with_clips", true}}), (Json{{"clips", 2}, {"sources", 1}}));
  EXPECT_FALSE(exists(a) || exists(b));
  EXPECT_TRUE(exists(other));
  EXPECT_EQ(engine.session().source(s), nullptr);
  EXPECT_EQ(edit().selected_clips, std::vector<ClipId>{other});
}

TEST_F(ClipList, ClearReachesInactiveVersionsAndUsesTheSelection) {
  const SourceId s = source(501);
  auto& owner = track_mut(kA);
  owner.clipsets.push_back(owner.clipsets[0]);
  owner.clipsets[1].clips.push_back(Clip::audio(engine.session_mut().new_clip_id(), "old", s, 0, 0, 10));
  const ClipId active = add_clip(kA, 0, 100, s);
  // The count of 2 includes the clip in the inactive clipset, which would otherwise be left
  // pointing to a removed source.
  EXPECT_EQ(run("clip.clear", Json{{"sources", Json{s.value}}, {"with_clips", true}}), (Json{{"clips", 2}, {"sources", 1}}));
  EXPECT_FALSE(exists(active));
  EXPECT_TRUE(track_at(kA).clipsets[1].clips.empty());

  const ClipId selected = add_clip(kB, 0, 100);
  edit_mut().selected_clips = {selected};
  EXPECT_EQ(run("clip.clear"), (Json{{"clips", 1}, {"sources", 0}}));
}

TEST_F(ClipList, ClearRefusals) {
  const ClipId a = add_clip(kA, 0, 100);
  // With a clip selected, the row with an empty `clips` array shows that an array that is given,
  // even an empty one, is used in place of the selection.
  edit_mut().selected_clips = {a};
  struct Case {
    Json params;
    const char* message;
  };
  // One bad entry refuses the whole list, as with 1 and -2. With two unknown ids the message names
  // just one, 99,998, which is not the first given.
  const std::vector<Case> cases = {
      {Json{{"clips", 5}}, "`clips` must be an array of ids"},
      {Json{{"clips", Json{1, -2}}}, "`clips` must be an array of ids"},
      {Json{{"clips", Json{a.value}}, {"sources", "x"}}, "`sources` must be an array of ids"},
      {Json{{"clips", Json{99'999, 99'998}}}, "no clip with id 99998"},
      {Json{{"sources", Json{77'777}}}, "no audio file with id 77777"},
      {Json{{"clips", Json::array()}}, "nothing to clear: pass `clips` or `sources`, or select them in the Clip Library"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("clip.clear", c.params), bad("clip.clear", c.message)) << c.params.dump();
}

}  // namespace clip_list_test

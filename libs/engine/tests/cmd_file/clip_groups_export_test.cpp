// Exporting clip groups through Engine::execute: the document, its audio
// folder (judged by ffprobe), names, refusals and whole-file replacement.

#include <string>
#include <vector>

#include "clip_groups_fixture.h"
#include "davud/engine/file_access.h"

namespace clip_groups_export_test {

using namespace clip_groups_test;

// The source with decoded audio. Its partner below gets none, so an export can list clips of it
// but has no samples to write.
constexpr SourceId kLoaded{900};
constexpr SourceId kOffline{901};

class ClipGroupExport : public ClipGroupTest {
 protected:
  void SetUp() override {
    // Runs first, as it empties and creates the scratch folder of the test.
    ClipGroupTest::SetUp();
    add_source(kLoaded, 1000, false);
    load_audio([](std::int64_t f, std::size_t) { return static_cast<float>(f) / 1000.0F; }, kLoaded);
    add_source(kOffline, 500, false);
    // The clips sit at 1000 to 1400, 2000 to 2300, 5000 to 5100 and 0 to 50. The last one begins
    // before the others, so an export without it shows that the origin comes from the chosen clips
    // and not from the session.
    a1 = add_clip(0, 1000, 400, kLoaded);
    b1 = add_clip(1, 2000, 300, kLoaded, 100);
    b2 = add_clip(1, 5000, 100, kOffline);
    c1 = add_clip(2, 0, 50, kLoaded);
  }

  // Passes the ids on in the order given, unknown ones included.
  Json export_to(const std::string& path, const std::vector<ClipId>& clips) {
    Json ids = Json::array();
    for (const ClipId id : clips) ids.push_back(id.value);
    return run("file.export_clip_groups", {{"path", path}, {"clips", ids}});
  }

  ClipId a1, b1, b2, c1;
};

TEST_F(ClipGroupExport, WritesLanesByTrackWithOneAudioFilePerDecodedSource) {
  const Session before = engine.session();
  // Out of track order on purpose, with an id no clip has. The unknown id is skipped, so the count
  // is 3.
  const Json result = export_to(at("drums"), {b2, a1, b1, ClipId{424242}});
  EXPECT_EQ(result, (Json{{"clips", 3}, {"path", at("drums")}}));
  EXPECT_EQ(engine.session(), before) << "exporting changes nothing";

  EXPECT_EQ(listing(dir), (std::vector<std::string>{"drums Audio", "drums.scgrp"})) << "no temporary is left";
  EXPECT_EQ(listing(dir / "drums Audio"), std::vector<std::string>{"take 900_900.wav"})
      << "two clips of one source share a file; a source without audio writes none";

  const GroupFile file = read_group("drums.scgrp");
  EXPECT_EQ(file.format, "davud.clipgroup");
  EXPECT_EQ(file.version, 1U);
  EXPECT_EQ(file.sample_rate, 48'000U);
  // From the earliest start, 1000 for a1, to the latest end, 5000 + 100 for b2.
  EXPECT_EQ(file.length, 5100 - 1000);
  EXPECT_EQ(file.audio, (std::map<std::uint64_t, std::string>{{900, "drums Audio/take 900_900.wav"}}));
  ASSERT_EQ(file.lanes.size(), 2U) << "lanes in track order, whatever order the ids came in";
  ASSERT_EQ(file.lanes[0].size(), 1U);
  ASSERT_EQ(file.lanes[1].size(), 2U);
  EXPECT_EQ(file.lanes[0][0].id, a1);
  EXPECT_EQ(file.lanes[0][0].start, 0);
  EXPECT_EQ(file.lanes[1][0].id, b2) << "within a track, the order asked for";
  // Starts are relative to the earliest clip: 5000 - 1000 here, and 2000 - 1000 for b1.
  EXPECT_EQ(file.lanes[1][0].start, 4000);
  EXPECT_EQ(file.lanes[1][1].id, b1);
  EXPECT_EQ(file.lanes[1][1].start, 1000);
  // The offset is kept as it was, which fits an audio file holding the whole source and not just
  // the part in use.
  EXPECT_EQ(std::get<davud_model::clip::AudioContent>(file.lanes[1][1].content).offset, 100);
  EXPECT_EQ(slurp(dir / "drums.scgrp").substr(0, 14), "{\n  \"format\": ") << "two-space indent";

  // ffprobe prints the fields in its own order, with the rate before the channels, whatever order
  // the command lists them in.
  const std::string probe = tool("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,duration_ts "
                                 "-of csv=p=0 '" + at("drums Audio/take 900_900.wav") + "'");
  EXPECT_EQ(probe, "pcm_f32le,48000,1,1000\n") << "the whole source as 32-bit float WAV";
}

TEST_F(ClipGroupExport, NamesTheDocumentAndItsAudioFolderFromThePath) {
  struct Case {
    std::string given;
    std::string document;
    std::string folder;
  };
  // A name without a known extension gets .scgrp, while .json is kept. The folder name loses only
  // the last extension, so x.y.scgrp gives "x.y Audio". It also drops a leading dot, replaces `?`,
  // and falls back to a fixed name when the bytes are not valid UTF-8.
  const Case cases[] = {
      {"grp", "grp.scgrp", "grp Audio"},
      {"g.json", "g.json", "g Audio"},
      {".hidden", ".hidden.scgrp", "hidden Audio"},
      {"a b?.scgrp", "a b?.scgrp", "a b_ Audio"},
      {"sub/x.y.scgrp", "sub/x.y.scgrp", "sub/x.y Audio"},
      {"\xFF\xFE.scgrp", "\xFF\xFE.scgrp", "Clip Group Audio"},
  };
  fs::create_directories(dir / "sub");
  for (const Case& c : cases) {
    export_to(at(c.given), {a1});
    EXPECT_TRUE(fs::is_regular_file(dir / c.document)) << c.given;
    EXPECT_TRUE(fs::is_directory(dir / c.folder)) << c.given;
  }
}

TEST_F(ClipGroupExport, RefusesWithoutPathOrClipsAndWritesNothing) {
  struct Case {
    Json params;
    std::string message;
  };
  // A path of the wrong type counts as missing. The last case has a usable path, so it shows that
  // unknown clips alone are refused before a file or folder is made.
  const Case cases[] = {
      {Json::object(), "`path` required"},
      {{{"path", 5}}, "`path` required"},
      {{{"path", at("none")}, {"clips", {424242}}}, "no clips to export"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("file.export_clip_groups", c.params), bad("file.export_clip_groups", c.message))
        << c.params;
  }
  EXPECT_TRUE(listing(dir).empty());
}

TEST_F(ClipGroupExport, ReplacesAnExistingFileWholeAndNeverWritesThroughALink) {
  spit(dir / "old.scgrp", "old");
  spit(dir / "victim.txt", "victim");
  fs::create_symlink(dir / "victim.txt", dir / "link.scgrp");
  export_to(at("old.scgrp"), {a1});
  export_to(at("link.scgrp"), {a1});
  EXPECT_EQ(read_group("old.scgrp").lanes.size(), 1U);
  EXPECT_FALSE(fs::is_symlink(dir / "link.scgrp")) << "the link itself is replaced";
  EXPECT_EQ(read_group("link.scgrp").lanes.size(), 1U);
  EXPECT_EQ(slurp(dir / "victim.txt"), "victim") << "the file behind the link is untouched";
  // The full listing also shows that neither replacement left a temporary file behind.
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"link Audio", "link.scgrp", "old Audio", "old.scgrp",
                                                     "victim.txt"}));
}

TEST_F(ClipGroupExport, AWriteCheckRefusalWritesNothing) {
  davud_engine::file_access::AutomationRoots roots;
  fs::create_directories(dir / "allowed");
  // Only the subfolder may be written, so a path directly in the scratch folder is out of bounds.
  roots.write_roots.push_back(*davud_engine::file_access::Root::of(dir / "allowed"));
  roots.read_roots = roots.write_roots;
  // The roots apply while this guard lives, so it has to be a named variable that outlasts the
  // command below.
  const davud_engine::file_access::ScopeGuard scope(
      {std::make_shared<const davud_engine::file_access::AutomationRoots>(std::move(roots))});
  const std::string shown = fail("file.export_clip_groups", {{"path", at("elsewhere")}, {"clips", {a1.value}}});
  // The refusal names the document with its extension added, not the bare path that was given.
  EXPECT_NE(shown.find("elsewhere.scgrp"), std::string::npos) << shown;
  // No "elsewhere Audio" folder either: the refusal comes before anything is left on disk.
  EXPECT_EQ(listing(dir), std::vector<std::string>{"allowed"});
}

}  // namespace clip_groups_export_test

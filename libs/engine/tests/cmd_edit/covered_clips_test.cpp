// "Keep covered clips": a clip moved, duplicated, pasted, placed from the
// clip list, imported or drawn over another leaves the covered clip whole in
// the track when the project keeps covered clips, and cuts it away when it
// does not.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/audio-io/wav.h"
#include "edit_fixture.h"

namespace covered_clips_test {

using namespace edit_fixture;

class CoveredClips : public EditTest {
 public:
  using EditTest::add_source;
  using EditTest::engine;
  using EditTest::run;
  using EditTest::select;

  // A silent mono WAV file of `frames` frames at the session rate.
  static std::string silent_wav(const std::string& name, std::size_t frames) {
    const auto buffer = davud_audio_io::AudioBuffer::make(kRate, 1, frames);
    const auto bytes = davud_audio_io::wav::encode(buffer, davud_audio_io::BitDepth::Int16, false, std::nullopt,
                                                   false, false, 0);
    EXPECT_TRUE(bytes.has_value());
    const std::filesystem::path path = std::filesystem::path(DAVUD_TEST_TMP) / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    return path.string();
  }
};

TEST_F(CoveredClips, AClipPutOverAnotherLeavesItWholeOnlyWhenTheProjectKeepsIt) {
  // Track A: the clip that goes over, [0, 2000), and X, the one it lands on, [4000, 7000).
  struct Case {
    const char* name;
    std::function<void(CoveredClips&)> act;
    std::vector<Extent> kept;  // "Keep covered clips" on
    std::vector<Extent> cut;   // off
  };
  const std::vector<Case> cases = {
      {"moved",
       [](CoveredClips& t) {
         t.run("edit.move_clips", {{"clips", {t.engine.session().tracks[0].clips()[0].id.value}}, {"to", 4500}});
       },
       {{4000, 3000}, {4500, 2000}},
       {{4000, 500}, {4500, 2000}, {6500, 500}}},
      {"duplicated",
       [](CoveredClips& t) {
         t.select({0}, 3000, 5000);
         t.run("edit.duplicate");
       },
       // The copy of [3000, 5000) holds X's first second, 1000 in: it lands at 6000.
       {{0, 2000}, {4000, 3000}, {6000, 1000}},
       {{0, 2000}, {4000, 2000}, {6000, 1000}}},
      {"pasted",
       [](CoveredClips& t) {
         t.run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 2000}});
         t.select({0}, 4500, 4500);
         t.run("edit.paste");
       },
       {{0, 2000}, {4000, 3000}, {4500, 2000}},
       {{0, 2000}, {4000, 500}, {4500, 2000}, {6500, 500}}},
      {"placed from the clip list",
       [](CoveredClips& t) {
         const SourceId source = t.add_source(SourceId{77}, 2000);
         t.run("clip.place_source", {{"source", source.value}, {"track", "A"}, {"at", 4500}});
       },
       {{0, 2000}, {4000, 3000}, {4500, 2000}},
       {{0, 2000}, {4000, 500}, {4500, 2000}, {6500, 500}}},
      {"imported onto the track",
       [](CoveredClips& t) {
         t.run("file.import_audio", {{"path", silent_wav("covered.wav", 2000)}, {"track", "A"}, {"at", 4500}});
       },
       {{0, 2000}, {4000, 3000}, {4500, 2000}},
       {{0, 2000}, {4000, 500}, {4500, 2000}, {6500, 500}}},
  };
  for (const Case& c : cases) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (keep ? ", covered clips kept" : ", covered clips cut"));
      reset();
      add_clip(0, 0, 2000);
      add_clip(0, 4000, 3000);
      run("options.layered_editing", {{"value", keep}});
      c.act(*this);
      EXPECT_EQ(extents(0), keep ? c.kept : c.cut);
    }
  }
}

TEST_F(CoveredClips, ANewMidiClipDrawnOverAnotherLeavesItWholeOnlyWhenTheProjectKeepsIt) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "covered clips kept" : "covered clips cut");
    reset();
    const TrackId midi = add_track(TrackKind::Midi, "M");
    run("midi.new_clip", {{"track", midi.value}, {"start", 0}, {"end", 96'000}});
    run("options.layered_editing", {{"value", keep}});
    run("midi.new_clip", {{"track", midi.value}, {"start", 24'000}, {"end", 48'000}});
    const std::size_t index = *engine.session().track_index(midi);
    EXPECT_EQ(extents(index), keep ? (std::vector<Extent>{{0, 96'000}, {24'000, 24'000}})
                                   : (std::vector<Extent>{{0, 24'000}, {24'000, 24'000}, {48'000, 48'000}}));
  }
}

TEST_F(CoveredClips, UndoOfAClipLaidOverAnotherLeavesTheCoveredOneAsItWas) {
  add_clip(0, 0, 2000);
  const ClipId under = add_clip(0, 4000, 3000);
  run("options.layered_editing", {{"value", true}});
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 2000}});
  select({0}, 4500, 4500);
  run("edit.paste");
  ASSERT_EQ(extents(0), (std::vector<Extent>{{0, 2000}, {4000, 3000}, {4500, 2000}}));
  // Undo takes the pasted clip away and leaves the covered one as it was.
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 2000}, {4000, 3000}}));
  EXPECT_EQ(start_of(under), 4000);
}

}  // namespace covered_clips_test

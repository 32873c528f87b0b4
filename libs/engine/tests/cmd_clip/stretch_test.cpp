// Stretch properties, removing a stretch, stretching to a length, matching
// the project tempo and removing a varispeed pitch shift.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "davud/engine/cmd/clip/stretch.h"

namespace clip_stretch_test {

using namespace clip_fixture;  // NOLINT

// Fixture with a tone loaded as the recorded audio. Tracks start out as varispeed, where a stretch
// is a mere factor on the clip; tests that need rendered stretching call stretch_audio first.
class ClipStretch : public ClipTest {
 protected:
  ClipStretch() : ClipTest(split_fade_session()) { load_audio(tone); }

  // Reads the stored number or gives -1 when the key is absent, so comparing with -1 checks that
  // no record exists.
  double value(const std::string& key) const {
    const auto it = edit().values.find(key);
    return it == edit().values.end() ? -1.0 : it->second;
  }
  // Builds the name of one part of a clip's stretch record, such as stretch_mode.12.src. The parts
  // checked here are src, off, len and ratio: the original source, the offset into it, the
  // original length and the current ratio.
  std::string key(ClipId id, std::string_view part) const {
    return "stretch_mode." + std::to_string(id.value) + "." + std::string(part);
  }
  // Selects a mode in which clip.stretch_properties renders new audio instead of setting the
  // varispeed factor.
  void stretch_audio(std::size_t index) { track_mut(index).stretch_mode = "polyphonic"; }
};

// The ratio is held to 0.05..20, so 0.01 becomes 0.05 and 100 becomes 20. An absent ratio or a
// text such as "3" counts as 1.0. The length stays as it was and no stretch record is written.
TEST_F(ClipStretch, VarispeedTracksOnlySetTheFactor) {
  struct Case {
    Json ratio;
    double expected;
  };
  const ClipId c = add_clip(kA, 0, 48'000);
  // The cases run on the same clip one after another, which shows that the ratio replaces the
  // former factor and is not multiplied into it.
  for (const Case& k : {Case{2, 2.0}, Case{0.01, 0.05}, Case{100, 20.0}, Case{nullptr, 1.0}, Case{"3", 1.0}}) {
    Json params{{"clip", c.value}};
    // A null case stands for a call without the `ratio` key.
    if (!k.ratio.is_null()) params["ratio"] = k.ratio;
    EXPECT_EQ(run("clip.stretch_properties", params), (Json{{"ratio", k.expected}, {"rendered", 0}})) << k.ratio;
    EXPECT_EQ(clip(c).stretch, k.expected);
    EXPECT_EQ(clip(c).length, 48'000);
  }
  EXPECT_EQ(value(key(c, "src")), -1.0);
}

// Rendering puts the new length into the audio itself, 48'000 * 2 = 96'000, so the clip's own
// factor goes back to 1.0. The record keeps what is needed to return to the recorded audio,
// including the offset of 1'000.
TEST_F(ClipStretch, StretchAudioRendersFromTheRecordedAudio) {
  stretch_audio(kA);
  const ClipId c = add_clip(kA, 0, 48'000, kSource, 1'000);
  EXPECT_EQ(run("clip.stretch_properties", Json{{"clip", c.value}, {"ratio", 2}}), (Json{{"ratio", 2.0}, {"rendered", 1}}));
  EXPECT_EQ(clip(c).length, 96'000);
  EXPECT_EQ(clip(c).stretch, 1.0);
  EXPECT_EQ(engine.session().source(*clip(c).audio_source())->name, "clip " + std::to_string(c.value) + "-Stretch");
  EXPECT_EQ(value(key(c, "src")), static_cast<double>(kSource.value));
  EXPECT_EQ(value(key(c, "off")), 1'000.0);
  EXPECT_EQ(value(key(c, "len")), 48'000.0);
  EXPECT_EQ(value(key(c, "ratio")), 2.0);
  const auto original = davud_engine::cmd::clip::warp_original(engine.session(), c);
  ASSERT_TRUE(original.has_value());
  EXPECT_EQ(original->length, 48'000);

  // The second stretch starts from the recorded length: 48'000 * 1.5 = 72'000, where building on
  // the first result would give 144'000. The recorded length must therefore survive a repeated
  // stretch.
  run("clip.stretch_properties", Json{{"clip", c.value}, {"ratio", 1.5}});
  EXPECT_EQ(clip(c).length, 72'000);
  EXPECT_EQ(value(key(c, "len")), 48'000.0);
  EXPECT_EQ(value(key(c, "ratio")), 1.5);

  EXPECT_EQ(run("clip.remove_warp", Json{{"clip", c.value}}), (Json{{"restored", 1}}));
  EXPECT_EQ(clip(c).audio_source(), kSource);
  EXPECT_EQ(std::get<davud_model::clip::AudioContent>(clip(c).content).offset, 1'000);
  EXPECT_EQ(clip(c).length, 48'000);
  for (const char* part : {"src", "off", "len", "ratio"}) EXPECT_EQ(value(key(c, part)), -1.0) << part;
  // With the record gone there is nothing to restore, so the count is 0, yet a leftover varispeed
  // factor is still reset.
  clip_mut(c).stretch = 1.5;
  EXPECT_EQ(run("clip.remove_warp", Json{{"clip", c.value}}), (Json{{"restored", 0}}));
  EXPECT_EQ(clip(c).stretch, 1.0);
}

// A record is valid when its source exists in the session and its parts are there. An unknown
// source id or an erased offset makes warp_original answer empty.
TEST_F(ClipStretch, ARecordWhoseSourceIsGoneDoesNotCount) {
  const ClipId c = add_clip(kA, 0, 1'000);
  edit_mut().values[key(c, "src")] = 123456;
  edit_mut().values[key(c, "off")] = 0;
  edit_mut().values[key(c, "len")] = 500;
  EXPECT_FALSE(davud_engine::cmd::clip::warp_original(engine.session(), c).has_value());
  edit_mut().values[key(c, "src")] = static_cast<double>(kSource.value);
  EXPECT_TRUE(davud_engine::cmd::clip::warp_original(engine.session(), c).has_value());
  edit_mut().values.erase(key(c, "off"));
  EXPECT_FALSE(davud_engine::cmd::clip::warp_original(engine.session(), c).has_value());
}

// The clip covers 1'000..2'000 and shrinks to 800, a ratio of 0.8. With side start the end holds
// at 2'000 and the start moves to 1'200; otherwise the start holds. A side that is not text, like
// 5, is taken as the default.
TEST_F(ClipStretch, TimeCompressSides) {
  struct Case {
    Json params;
    Extent extent;
  };
  const std::vector<Case> cases = {
      {Json{{"length", 800}, {"side", "start"}}, {1'200, 800}},
      {Json{{"length", 800}}, {1'000, 800}},
      {Json{{"length", 800}, {"side", "end"}}, {1'000, 800}},
      {Json{{"length", 800}, {"side", 5}}, {1'000, 800}},
  };
  for (const Case& c : cases) {
    // Resets the session and loads the audio again, so a case begins without clips or records left
    // by the one before.
    reset(split_fade_session());
    load_audio(tone);
    const ClipId id = add_clip(kA, 1'000, 1'000);
    Json params = c.params;
    params["clip"] = id.value;
    EXPECT_EQ(run("clip.time_compress", params), (Json{{"clip", id.value}, {"ratio", 0.8}})) << c.params.dump();
    EXPECT_EQ((Extent{start_of(id), clip(id).length}), c.extent) << c.params.dump();
  }
}

// Going to 1'500 renders a new source and writes a record. Returning to the recorded 1'000 puts
// the original source back and drops the record, and the unchanged source count shows that nothing
// was rendered for it.
TEST_F(ClipStretch, TimeCompressBackToTheRecordedLengthRestoresWithoutRendering) {
  const ClipId id = add_clip(kA, 1'000, 1'000);
  run("clip.time_compress", Json{{"clip", id.value}, {"length", 1'500}});
  const std::size_t sources = source_count();
  EXPECT_EQ(run("clip.time_compress", Json{{"clip", id.value}, {"length", 1'000}}),
            (Json{{"clip", id.value}, {"ratio", 1.0}}));
  EXPECT_EQ(source_count(), sources);
  EXPECT_EQ(clip(id).audio_source(), kSource);
  EXPECT_EQ(value(key(id, "src")), -1.0);
}

TEST_F(ClipStretch, TimeCompressRefusals) {
  const ClipId id = add_clip(kA, 1'000, 1'000);
  const ClipId midi = put_clip(kM, Clip::midi(engine.session_mut().new_clip_id(), "notes", 0, 1'000, {}));
  // This clip's source is known to the session but has no audio loaded. The requested 1'200 is a
  // ratio of 1.2, well in range, so the absent audio is what gets refused.
  const ClipId unloaded = add_clip(kB, 0, 1'000, SourceId{55});
  add_source(SourceId{55}, 1'000);
  struct Case {
    Json params;
    const char* message;
  };
  // Numbers behind two of the cases: growing to 2'500 from a fixed end at 2'000 would put the
  // start at -500, and 20'000 / 1'000 gives the ratio 20. An unknown text for `side` is refused,
  // unlike a value of another type.
  const std::vector<Case> cases = {
      {Json{{"length", 10}}, "`clip` id required"},
      {Json{{"clip", -3}, {"length", 10}}, "`clip` id required"},
      {Json{{"clip", id.value}, {"length", 1.5}}, "`length` must be a positive sample count"},
      {Json{{"clip", id.value}, {"length", 0}}, "`length` must be a positive sample count"},
      {Json{{"clip", id.value}}, "`length` must be a positive sample count"},
      {Json{{"clip", id.value}, {"length", 10}, {"side", "middle"}}, "side must be start or end"},
      {Json{{"clip", 99'999}, {"length", 10}}, "clip not found"},
      {Json{{"clip", midi.value}, {"length", 10}}, "only an audio clip stretches"},
      {Json{{"clip", id.value}, {"length", 2'500}, {"side", "start"}}, "there is no room before the project start"},
      {Json{{"clip", unloaded.value}, {"length", 1'200}}, "the clip's audio is not in the project"},
      {Json{{"clip", id.value}, {"length", 20'000}}, "stretch ratio 20.000 is outside 0.1..10"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("clip.time_compress", c.params), bad("clip.time_compress", c.message));
}

// The first conform takes the project tempo as the clip's own and records it with the length.
// Later runs compute source tempo / project tempo from that record: 120 / 100 = 1.2 gives 12'000.
TEST_F(ClipStretch, ConformFollowsTheProjectTempo) {
  const ClipId c = add_clip(kA, 0, 10'000);
  const ClipId locked = add_clip(kB, 0, 10'000);
  clip_mut(locked).edit_locked = true;
  // The edit-locked clip is left out of the answer without making the command fail.
  const Json first = run("clip.conform_to_tempo", Json{{"clips", Json{c.value, locked.value}}});
  EXPECT_EQ(first, (Json{{"clips", Json::array({Json{{"bpm", 120.0}, {"clip", c.value}, {"source_bpm", 120.0}, {"stretch", 1.0}}})}}));
  EXPECT_EQ(clip(c).length, 10'000);
  EXPECT_EQ(value("clip.bpm." + std::to_string(c.value)), 120.0);
  EXPECT_EQ(value("clip.len0." + std::to_string(c.value)), 10'000.0);

  ASSERT_TRUE(engine.session_mut().tempo.set_tempo(0, 100.0).has_value());
  run("clip.conform_to_tempo", Json{{"clip", c.value}});
  EXPECT_NEAR(clip(c).stretch, 1.2, 1e-12);
  EXPECT_EQ(clip(c).length, 12'000);

  EXPECT_EQ(fail("clip.conform_to_tempo", Json{{"clip", c.value}, {"source_bpm", 4}}),
            bad("clip.conform_to_tempo", "source_bpm must be 5..1000"));
  // A given source tempo replaces the recorded one: 50 / 100 = 0.5. The result, 5'000, is half of
  // the recorded 10'000; half of the current 12'000 would be 6'000.
  run("clip.conform_to_tempo", Json{{"clip", c.value}, {"source_bpm", 50}});
  EXPECT_EQ(clip(c).length, 5'000);
}

// The plain clip loses its stored pitch value and keeps its source. The varispeed clip gets a new
// source of 6'000 frames, so its length holds while its factor returns to 1.0. The answer counts 1
// of the two clips.
TEST_F(ClipStretch, RemovePitchShift) {
  const ClipId plain = add_clip(kA, 0, 4'800);
  const ClipId shifted = add_clip(kB, 0, 6'000);
  clip_mut(shifted).stretch = 1.25;
  edit_mut().values["clip.pitch." + std::to_string(plain.value)] = 3;
  EXPECT_EQ(run("clip.remove_pitch_shift", Json{{"clips", Json{plain.value, shifted.value}}}), (Json{{"clips", 1}}));
  EXPECT_EQ(value("clip.pitch." + std::to_string(plain.value)), -1.0);
  EXPECT_EQ(clip(plain).audio_source(), kSource);
  EXPECT_EQ(clip(shifted).stretch, 1.0);
  EXPECT_EQ(clip(shifted).length, 6'000);
  EXPECT_NE(clip(shifted).audio_source(), kSource);
  EXPECT_EQ(audio_of(shifted)[0].size(), 6'000U);
}

}  // namespace clip_stretch_test

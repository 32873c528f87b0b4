// The shared command utilities: flags, numbers and text settings of the edit
// state, clip-set choices, clip level envelopes and the level a clip applies,
// replacing a clip and rendering a clip stretched into a new source.

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd_fixture.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace cmd_util_test_detail {

namespace util = davud_engine::cmd::more_util;
using davud_engine::Engine;
using davud_model::clip::Clip;
using davud_model::clip::GainPoint;
using Json = nlohmann::ordered_json;

// The calls build on each other, so their order matters: the flag goes true, false, true, stays
// true on an explicit true, then toggles to false and back to true on the two parameter values
// that hold no boolean.
TEST(CmdUtilTest, ToggleFlagFlipsOrSetsAndAlwaysCountsAsAChange) {
  Engine engine;
  const auto revision = engine.revision();
  EXPECT_EQ(util::toggle_flag(engine, Json::object(), "view.x").dump(), R"({"flag":"view.x","value":true})");
  EXPECT_TRUE(engine.session().edit.flag("view.x"));
  // The number taken before the first call must have grown, so the toggle is visible to code that
  // compares revisions.
  EXPECT_GT(engine.revision(), revision);
  EXPECT_TRUE(engine.touched());
  EXPECT_EQ(util::toggle_flag(engine, Json::object(), "view.x")["value"], false);
  EXPECT_FALSE(engine.session().edit.flag("view.x"));
  util::toggle_flag(engine, Json::object(), "view.x");
  // The flag is already true here. An explicit true keeps it, where a toggle would have answered
  // false.
  EXPECT_EQ(util::toggle_flag(engine, Json{{"value", true}}, "view.x")["value"], true);
  EXPECT_TRUE(engine.session().edit.flag("view.x"));
  // A value that is not a boolean counts as absent: it toggles.
  EXPECT_EQ(util::toggle_flag(engine, Json{{"value", "yes"}}, "view.x")["value"], false);
  EXPECT_EQ(util::toggle_flag(engine, Json(5), "view.x")["value"], true);
}

TEST(CmdUtilTest, ExclusiveAndGroupFlags) {
  Engine engine;
  auto& edit = engine.session_mut().edit;
  edit.set_flag("a", true);
  edit.set_flag("c", true);
  // This flag is not in the group passed below, so it must survive while "a" and "c" are cleared.
  edit.set_flag("outside", true);
  EXPECT_EQ(util::exclusive_flag(engine, "b", {"a", "b", "c"}).dump(), R"({"flag":"b","value":true})");
  const auto& after = engine.session().edit;
  EXPECT_FALSE(after.flag("a"));
  EXPECT_TRUE(after.flag("b"));
  EXPECT_FALSE(after.flag("c"));
  EXPECT_TRUE(after.flag("outside"));

  // "a" is already off at this point. It is still listed, since the reply repeats the names it was
  // given and not those that changed.
  EXPECT_EQ(util::set_flags(engine, {"a", "b"}, false).dump(), R"({"flags":["a","b"],"value":false})");
  EXPECT_FALSE(engine.session().edit.flag("b"));
  util::set_flags(engine, {"p", "q"}, true);
  EXPECT_TRUE(engine.session().edit.flag("p") && engine.session().edit.flag("q"));
}

TEST(CmdUtilTest, TextSettingsLiveAmongTheFlags) {
  davud_model::session::EditState edit;
  // The setting is stored as one flag made of the key, an equals sign and the trimmed text. That
  // is why the next line can look it up as a plain flag.
  util::set_text(edit, "k", "  hello ");
  EXPECT_TRUE(edit.flag("k=hello"));
  EXPECT_EQ(util::text(edit, "k"), "hello");
  // A longer key that starts with the same letter must not find the text of "k".
  EXPECT_EQ(util::text(edit, "kk"), std::nullopt);
  // Text of blanks alone trims to nothing, which removes the earlier setting instead of storing an
  // empty one.
  util::set_text(edit, "k", "   ");
  EXPECT_EQ(util::text(edit, "k"), std::nullopt);
  // Longer text is cut, not refused: 250 characters become 200.
  util::set_text(edit, "k", std::string(250, 'x'));
  EXPECT_EQ(util::text(edit, "k"), std::string(200, 'x'));
  // Characters, not bytes; Unicode white space is trimmed too.
  std::string wide;
  // Each of these characters takes two bytes in UTF-8, so 210 of them make 420 bytes. A cut at 200
  // bytes would leave just 100 characters.
  for (int i = 0; i < 210; ++i) wide += "\u00e9";
  util::set_text(edit, "k", "\u3000" + wide + "\u00a0");
  const auto stored = util::text(edit, "k");
  ASSERT_TRUE(stored.has_value());
  // 200 characters of two bytes each. Had the leading U+3000 been kept, it would count as one
  // character of three bytes and the result would be 401.
  EXPECT_EQ(stored->size(), 400U);
  // Passing no text clears the setting, just as blank text does.
  util::set_text(edit, "k", std::nullopt);
  EXPECT_EQ(util::text(edit, "k"), std::nullopt);
  util::set_text(edit, "e", "");
  EXPECT_EQ(util::text(edit, "e"), std::nullopt);
}

TEST(CmdUtilTest, StoredValuesAndPrefixes) {
  davud_model::session::EditState edit;
  // The name read from the parameters and the key written to the edit state are separate
  // arguments. The result says whether a number was found, and 20 is held to the upper limit of
  // 12.
  EXPECT_TRUE(util::store_value(edit, Json{{"volume_db", 20}}, "volume_db", "click.volume_db", -60, 12));
  EXPECT_EQ(edit.values["click.volume_db"], 12.0);
  // A number written as text is not converted; it counts as no value.
  EXPECT_FALSE(util::store_value(edit, Json{{"volume_db", "20"}}, "volume_db", "click.volume_db", -60, 12));
  EXPECT_FALSE(util::store_value(edit, Json::object(), "volume_db", "click.other", -60, 12));
  // Parameters that are no object at all are treated like a missing value and do not throw.
  EXPECT_FALSE(util::store_value(edit, Json(3), "volume_db", "click.other", -60, 12));
  // Counting looks without creating the entry, which operator[] would do on a standard map.
  EXPECT_EQ(edit.values.count("click.other"), 0U);

  edit.values["click.volume_db"] = -6;
  edit.values["clipset.target.3"] = 1;
  // JSON has no NaN, so this value must come out as null in the dump below.
  edit.values["click.nan"] = std::numeric_limits<double>::quiet_NaN();
  // The prefix is cut from the names in the reply, and "clipset.target.3" is left out because it
  // does not start with "click.".
  EXPECT_EQ(util::values_with_prefix(edit, "click.").dump(), R"({"nan":null,"volume_db":-6.0})");
  EXPECT_EQ(util::values_with_prefix(edit, "").size(), 3U);
  EXPECT_EQ(util::track_key("midi_rtp", 12, "velocity"), "midi_rtp.12.velocity");
}

TEST(CmdUtilTest, TargetAndRecentClipSets) {
  Engine engine;
  const auto track = cmd_test::add_track(engine, "T");
  auto& owner = cmd_test::track_mut(engine, track);
  // With the clip set the new track already has, this makes three, so indices 0 to 2 are valid in
  // the cases below.
  owner.clipsets.push_back(davud_model::track::Clipset::create("two"));
  owner.clipsets.push_back(davud_model::track::Clipset::create("three"));
  auto& session = engine.session_mut();
  // The wanted clip set is kept as a number in the edit values, under a key that ends in the
  // track's id.
  const std::string key = "clipset.target." + std::to_string(track.value);
  // The stored double becomes an index by dropping its fraction: 1.9 gives 1 and -0.0 gives 0.
  // Negative, infinite and huge values, and 3 with three clip sets, give no index. The range has
  // to be checked before the conversion, because casting a double that does not fit an integer
  // type is undefined in C++.
  const struct {
    double stored;
    std::optional<std::size_t> index;
  } cases[] = {{1.9, 1}, {-1, std::nullopt}, {3, std::nullopt}, {-0.0, 0},
               {std::numeric_limits<double>::infinity(), std::nullopt}, {1e30, std::nullopt}};
  for (const auto& c : cases) {
    session.edit.values[key] = c.stored;
    EXPECT_EQ(util::target_clipset(session, track), c.index) << c.stored;
  }
  // A track without a stored choice has no target; it does not fall back to the active clip set.
  session.edit.values.erase(key);
  EXPECT_EQ(util::target_clipset(session, track), std::nullopt);
  EXPECT_EQ(util::target_clipset(session, davud_model::TrackId{999}), std::nullopt);

  const std::string recent = "clipset.recent." + std::to_string(track.value);
  // Clip set 0 is already active, so nothing changes and no recent entry is written.
  EXPECT_FALSE(util::activate_clipset(session, track, 0));
  EXPECT_EQ(session.edit.values.count(recent), 0U);
  EXPECT_FALSE(util::activate_clipset(session, track, 3));
  EXPECT_TRUE(util::activate_clipset(session, track, 2));
  // The recent entry names the clip set that was left (0), not the one just activated (2).
  EXPECT_EQ(session.edit.values[recent], 0.0);
  EXPECT_EQ(session.track(track)->active_clipset, 2U);
  EXPECT_FALSE(util::activate_clipset(session, davud_model::TrackId{999}, 1));
}

TEST(CmdUtilTest, ClipEnvelopes) {
  // The clip is 150 samples long, which sets the range for the envelope points below.
  Clip clip = Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0, 150);
  clip.gain_db = 4;
  // The points come out sorted by position. Those at -5 and 200 lie outside the clip and the one
  // at 60 has no usable level, so all three go. Of the two at 50 the first stays, and -200 dB is
  // raised to the floor of -144.
  util::set_clip_env(clip, {{100, -200.0F}, {-5, 0.0F}, {50, 3.0F}, {50, 6.0F}, {200, 3.0F},
                            {60, std::numeric_limits<float>::quiet_NaN()}});
  EXPECT_EQ(clip.gain_env, (std::vector<GainPoint>{{50, 3.0F}, {100, -144.0F}}));
  // The envelope replaces the old gain of 4 dB. If that stayed, it would be added on top of the
  // new points.
  EXPECT_EQ(clip.gain_db, 0.0F);
  // Points that all share one level say no more than a plain gain, so the envelope is dropped and
  // 2 dB becomes the clip's gain.
  util::set_clip_env(clip, {{10, 2.0F}, {20, 2.0F}});
  EXPECT_TRUE(clip.gain_env.empty());
  EXPECT_EQ(clip.gain_db, 2.0F);
  // A point exactly at the clip's end still counts. Its 50 dB is held to the ceiling of 36 and, as
  // a single point, becomes the plain gain.
  util::set_clip_env(clip, {{150, 50.0F}});
  EXPECT_TRUE(clip.gain_env.empty());
  EXPECT_EQ(clip.gain_db, 36.0F);
  util::set_clip_env(clip, {});
  EXPECT_EQ(clip.gain_db, 0.0F);

  // The envelope is written directly here, so that the level can be read with a gain and an
  // envelope together, a state set_clip_env does not leave in the cases above.
  clip.gain_db = 1;
  clip.gain_env = {{0, 0.0F}, {100, -10.0F}};
  // The level is the clip gain plus the envelope, interpolated in dB: halfway from 0 to -10 is -5,
  // and 1 - 5 = -4.
  EXPECT_FLOAT_EQ(util::clip_db(clip, 50), -4.0F);
  // Before the first point and after the last one the nearest point's level holds: 1 + 0 here and
  // 1 - 10 on the next line.
  EXPECT_FLOAT_EQ(util::clip_db(clip, -10), 1.0F);
  EXPECT_FLOAT_EQ(util::clip_db(clip, 500), -9.0F);
  // With two points at one position the earlier one decides: 1 - 10 = -9, not 1 + 5 = 6.
  clip.gain_env = {{0, 0.0F}, {100, -10.0F}, {100, 5.0F}};
  EXPECT_FLOAT_EQ(util::clip_db(clip, 100), -9.0F);
  clip.gain_env.clear();
  EXPECT_FLOAT_EQ(util::clip_db(clip, 5), 1.0F);
}

// A session at `rate` with one stereo audio track and, as source 1, `frames`
// frames of mono audio whose sample i is i / frames.
struct StretchFixture {
  // Must stay declared before `track`: members are built in declaration order, and the track's
  // initialiser calls add_track on this session.
  davud_model::session::Session session;
  davud_model::TrackId track;
  davud_model::SourceId source{1};

  explicit StretchFixture(std::uint32_t rate = 48'000, std::int64_t frames = 1'000)
      : session(davud_model::session::Session::create("Song", rate)),
        track(session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(),
                                "T")) {
    auto audio = davud_audio_io::AudioBuffer::make(rate, 1, static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i)
      audio.channels[0][static_cast<std::size_t>(i)] = static_cast<float>(i) / static_cast<float>(frames);
    // The audio goes into the pool alone, without a record in session.sources. That list therefore
    // starts empty, which the tests rely on when they check that nothing was added.
    session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
  }
  // `length` counts samples on the timeline and `stretch` divides it into source frames: length
  // 1,000 at stretch 2 plays 500 frames, at 0.05 it plays 20,000.
  Clip clip(std::int64_t length, double stretch = 1.0, std::int64_t offset = 0) const {
    Clip c = Clip::audio(davud_model::ClipId{7}, "vox", source, offset, 0, length);
    c.stretch = stretch;
    return c;
  }
  // Returns the error text of a render that is expected to fail. An unexpected success yields "no
  // error", which matches none of the expected messages.
  std::string refusal(const Clip& c, std::int64_t target) {
    const auto before = session.sources.size();
    auto result = util::render_stretched(session, "clip.time_compress", c, target);
    EXPECT_EQ(session.sources.size(), before) << "a refusal adds nothing";
    return result ? std::string("no error") : result.error().display();
  }
};

TEST(CmdUtilTest, RenderStretchedRefusesOutOfRangeRequests) {
  const std::string prefix = "bad parameters for `clip.time_compress`: ";
  // The target limit is the smaller of two caps. At 48,000 Hz, 3600 s is 172,800,000 samples, so
  // the first case is one over. At 96,000 Hz the limit in the message works out at 268,435,456
  // samples, which is less than 3600 s.
  const struct {
    std::uint32_t rate;
    // The 600,000,000-sample case passes the earlier limits, since its target is below 172,800,000
    // and its ratio is about 0.167. What refuses it is the source length: 11184.81 s at 48,000 Hz
    // is 536,870,912 frames.
    std::int64_t length;
    double stretch;
    // The ratio is the target divided by the source frames the clip plays: 20,000 / 1,000 = 20 is
    // too high and 99 / 1,000 = 0.099 just too low.
    std::int64_t target;
    const char* message;
  } cases[] = {
      {48'000, 1'000, 1.0, 172'800'001, "the target length must be between 1 sample and 3600 s"},
      {48'000, 1'000, 1.0, 0, "the target length must be between 1 sample and 3600 s"},
      {96'000, 1'000, 1.0, -5, "the target length must be between 1 sample and 2796.2026666666666 s"},
      {48'000, 1'000, 1.0, 20'000, "stretch ratio 20.000 is outside 0.1..10"},
      {48'000, 1'000, 1.0, 99, "stretch ratio 0.099 is outside 0.1..10"},
      {48'000, 600'000'000, 1.0, 100'000'000,
       "the clip is too long to stretch: one render holds at most 11184.810666666666 s of 1-channel audio"},
  };
  for (const auto& c : cases) {
    // The source stays at 1,000 frames in each case, so the limits are measured on the clip's own
    // length and not on the loaded audio.
    StretchFixture f(c.rate);
    const std::string got = f.refusal(f.clip(c.length, c.stretch), c.target);
    EXPECT_EQ(got, prefix + c.message) << c.length << " -> " << c.target;
  }
}

TEST(CmdUtilTest, RenderStretchedAddsANewSourceOfExactlyTheTarget) {
  StretchFixture f;
  const Clip original = f.clip(1'000);
  auto made = util::render_stretched(f.session, "clip.time_compress", original, 1'500);
  // The result has two layers: the outer one tells success from an error, the inner one whether a
  // source was made. The id is therefore read as **made.
  ASSERT_TRUE(made && *made);
  // Points at the newest record and is used only until the next render adds another one; later
  // checks call back() again.
  const auto* record = &f.session.sources.back();
  EXPECT_EQ(record->id, **made);
  EXPECT_EQ(record->name, "vox-Stretch");
  EXPECT_EQ(record->path, "Audio Files/vox-Stretch.wav");
  EXPECT_TRUE(record->unsaved);
  EXPECT_EQ(record->frames, 1'500U);
  EXPECT_EQ(record->sample_rate, 48'000U);
  const auto audio = f.session.pool.get(**made);
  ASSERT_TRUE(audio);
  ASSERT_EQ(audio->channels().size(), 1U);
  EXPECT_EQ(audio->channels()[0].size(), 1'500U);
  EXPECT_EQ(audio->peaks().size(), 1U);
  // The stretch keeps the pitch: the clip's start (its first attack) plays at
  // its own speed, so frame 100 sounds what frame 100 held.
  EXPECT_NEAR(audio->channels()[0][100], 0.1F, 0.01F);

  // A clip stretched 2x plays 500 source frames over its 1,000 samples; from
  // offset 800 the last 300 of them lie past the source's end and are silence.
  made = util::render_stretched(f.session, "clip.time_compress", f.clip(1'000, 2.0, 800), 500);
  ASSERT_TRUE(made && *made);
  // The first render already took the plain name, so this one gets a number and does not share its
  // path.
  EXPECT_EQ(f.session.sources.back().path, "Audio Files/vox-Stretch-2.wav");
  const auto& shifted = f.session.pool.get(**made)->channels()[0];
  ASSERT_EQ(shifted.size(), 500U);
  // 500 source frames into 500 samples is a ratio of 1, so frame 100 is source frame 800 + 100,
  // whose value is 900 / 1,000.
  EXPECT_NEAR(shifted[100], 0.9F, 0.01F);
  // Frame 400 would be source frame 1,200, beyond the 1,000 that exist, so it must be exactly
  // zero.
  EXPECT_EQ(shifted[400], 0.0F);

  // Stretch 0.05 plays 20,000 source frames; 2,000 of them is a ratio of exactly 0.1, still allowed.
  made = util::render_stretched(f.session, "clip.time_compress", f.clip(1'000, 0.05), 2'000);
  // The message asks for the error only on failure, because a successful result holds none.
  ASSERT_TRUE(made && *made) << (made ? "" : made.error().display());
  EXPECT_EQ(f.session.pool.get(**made)->frames(), 2'000U);
}

TEST(CmdUtilTest, RenderStretchedIgnoresClipsWithoutLoadedAudio) {
  StretchFixture f;
  Clip unloaded = f.clip(1'000);
  // No audio with this id is in the pool, so the clip names a source that is not loaded.
  std::get<davud_model::clip::AudioContent>(unloaded.content).source = davud_model::SourceId{99};
  const Clip midi = Clip::midi(davud_model::ClipId{8}, "m", 0, 1'000, {});
  for (const Clip& c : {unloaded, midi}) {
    const auto result = util::render_stretched(f.session, "clip.time_compress", c, 1'500);
    ASSERT_TRUE(result);
    // Success without an id, as opposed to an error: a caller working through several clips can
    // tell "nothing to render" from a refusal.
    EXPECT_EQ(*result, std::nullopt);
  }
  EXPECT_TRUE(f.session.sources.empty());
}

TEST(CmdUtilTest, AddSourceBringsAudioToTheSessionRate) {
  StretchFixture f;
  // Half the session's rate, so conversion to 48,000 Hz must double the 1,000 frames to 2,000.
  auto audio = davud_audio_io::AudioBuffer::make(24'000, 2, 1'000);
  const auto id = davud_engine::io::import::add_source(f.session, "take", std::move(audio), "elsewhere/take.wav");
  ASSERT_TRUE(id);
  const auto& record = f.session.sources.back();
  EXPECT_EQ(record.id, *id);
  // The path is kept as given, unlike a stretched source, whose path is built from the clip's
  // name.
  EXPECT_EQ(record.path, "elsewhere/take.wav");
  EXPECT_EQ(record.channels, 2U);
  EXPECT_EQ(record.frames, 2'000U);
  EXPECT_EQ(record.sample_rate, 48'000U);
  // The pooled audio must be converted along with the record, or the two would disagree about the
  // rate.
  EXPECT_EQ(f.session.pool.get(*id)->sample_rate(), 48'000U);
}

TEST(CmdUtilTest, ReplaceClipSwapsTheClipAndClearsWhatTheNewOneCovers) {
  StretchFixture f;
  auto& clips = f.session.tracks.mut(0).clipsets[0].clips;
  clips.push_back(Clip::audio(davud_model::ClipId{1}, "a", f.source, 0, 0, 100));
  // Covers 200 to 300. The replacement below covers 150 to 250 and so overlaps its first half.
  clips.push_back(Clip::audio(davud_model::ClipId{2}, "b", f.source, 0, 200, 100));
  util::replace_clip(f.session, f.track, davud_model::ClipId{1},
                     Clip::audio(davud_model::ClipId{3}, "a2", f.source, 0, 150, 100));
  std::vector<std::pair<std::uint64_t, std::int64_t>> got;
  for (const auto& c : f.session.tracks[0].clips()) got.emplace_back(c.id.value, c.start);
  // Still two clips: the old clip 1 is gone, clip 3 took its place and the neighbour was
  // shortened, not removed.
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[0], (std::pair<std::uint64_t, std::int64_t>{3, 150}));
  EXPECT_EQ(got[1].second, 250) << "the clip under the new one is cut back";
  // Cutting moves the start from 200 to 250 and takes the same 50 off the length, so the end stays
  // at 300.
  EXPECT_EQ(f.session.tracks[0].clips()[1].length, 50);
}

}  // namespace cmd_util_test_detail

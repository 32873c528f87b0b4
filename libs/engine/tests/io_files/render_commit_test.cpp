// The offline render limit and its refusal, and committing tracks onto new
// audio tracks: what is rendered, where the new track goes, what it takes over.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_track/track_fixture.h"
#include "davud/engine/io/render_limit.h"
#include "davud/engine/io/render_track.h"

namespace render_commit_test {

using namespace track_fixture;
using davud_model::mixer::Route;
namespace render = davud_engine::io::render;

// The channels differ in level and sign, so swapped or summed channels do not pass for the right
// ones.
float tone(std::int64_t f, std::size_t channel) {
  return (channel == 0 ? 0.25F : -0.125F) * static_cast<float>(std::sin(0.01 * static_cast<double>(f)));
}

TEST(RenderLimit, SplitsTwoToTheTwentyNineSamplesOverTheChannels) {
  struct Case {
    std::uint32_t channels;
    std::int64_t frames;
  };
  for (const Case c : {Case{0, 536'870'912}, Case{1, 536'870'912}, Case{2, 268'435'456}, Case{3, 178'956'970},
                       Case{16, 33'554'432}, Case{536'870'912, 1}, Case{536'870'913, 0}}) {
    EXPECT_EQ(render::render_limit(c.channels), c.frames) << c.channels;
  }
}

TEST(RenderLimit, RefusesOneFrameOverTheLimitInWholeSeconds) {
  const Session session = Session::create("Song", kRate);
  const std::int64_t limit = render::render_limit(2);
  struct Case {
    std::int64_t length;
    std::int64_t limit;
    bool refused;
  };
  // A length equal to the limit still passes. A negative limit means none at all, so even 2 to the
  // power of 40 frames are accepted, whereas a limit of 0 is a real one that refuses a single
  // frame but lets an empty render through.
  for (const Case c : {Case{limit, limit, false}, Case{limit + 1, limit, true}, Case{std::int64_t{1} << 40, -1, false},
                       Case{0, 0, false}, Case{1, 0, true}}) {
    const auto answer = render::refuse_longer(session, "track.bounce", "Gtr", "export", c.length, c.limit);
    EXPECT_EQ(!answer.has_value(), c.refused) << c.length << " within " << c.limit;
  }
  const auto refused = render::refuse_longer(session, "track.bounce", "Gtr", "export", limit + 1, limit);
  ASSERT_FALSE(refused.has_value());
  // 268,435,456 / 48,000 = 5592.4 s.
  EXPECT_EQ(refused.error().display(), bad("track.bounce", "`Gtr` is too long to export (at most 5592 s)"));
}

// Tracks of the given formats, named T0, T1, ..., each holding one clip of a
// tone from 1,000 to 25,000; a master track wherever `master_at` says.
Session commit_session(std::vector<ChannelFormat> formats, std::optional<std::size_t> master_at = std::nullopt) {
  Session session = Session::create("Song", kRate);
  edit_fixture::add_source(session, kSource, "tone", 2, kRate);
  edit_fixture::load_audio(session, kSource, tone);
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // An empty optional never equals an index, so without a requested position no master is added
    // here.
    if (master_at == i) session.add_track(TrackKind::Master, ChannelFormat::stereo(), std::string("Master"));
    const TrackId id = session.add_track(TrackKind::Audio, formats[i], numbered("T", static_cast<long long>(i)));
    edit_fixture::put_clip(session, *session.track_index(id),
                           Clip::audio(session.new_clip_id(), "c", kSource, 0, 1'000, 24'000));
  }
  // The loop stops before the position just past the last track, so a master wanted there, such as
  // at 3 among three tracks, is added afterwards.
  if (master_at && *master_at >= formats.size()) {
    session.add_track(TrackKind::Master, ChannelFormat::stereo(), std::string("Master"));
  }
  return session;
}

class CommitTrack : public TrackTest {
 protected:
  CommitTrack() : TrackTest(commit_session({ChannelFormat::mono(), ChannelFormat::stereo()})) {}

  // Gives back an empty list when the track has no clip or its audio is not loaded. Callers must
  // check the size before they index into it.
  std::vector<std::vector<float>> audio_of(const davud_model::track::Track& t) const {
    if (t.clips().empty()) return {};
    const auto audio = engine.session().pool.get(*t.clips()[0].audio_source());
    return audio != nullptr ? audio->copy().channels : std::vector<std::vector<float>>{};
  }
};

TEST_F(CommitTrack, PrintsEachFormatAsItSoundsBeforeTheFader) {
  track_mut(0).mixer.volume_db = -12.0F;  // the fader is not printed
  track_mut(1).mixer.pan = {-1.0F, -1.0F};  // nor the pan
  run("track.commit", {{"tracks", {"T0", "T1"}}});
  struct Case {
    std::string name;
    std::size_t channels;
  };
  for (const Case& c : {Case{"T0.cm", 1}, Case{"T1.cm", 2}}) {
    SCOPED_TRACE(c.name);
    const auto& printed = named(c.name);
    EXPECT_EQ(printed.channels(), c.channels);
    const auto& audio = audio_of(printed);
    ASSERT_EQ(audio.size(), c.channels);
    // The clip's 24,000 frames from 1,000, then two seconds of tail.
    ASSERT_EQ(audio[0].size(), static_cast<std::size_t>(25'000 + 2 * kRate));
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
      // The frames lie on both sides of each edge: 999 is the last silent one and 1,000 the first
      // of the clip, 25,000 the first after it, and 60,000 is well inside the tail. Frame 24,000
      // must still sound, which catches the clip's length being taken for its end.
      for (const std::int64_t f : {0, 999, 1'000, 5'432, 24'000, 25'000, 60'000}) {
        const bool inside = f >= 1'000 && f < 25'000;
        // A mono track comes back at the level of its source channel: the
        // centre's -3 dB pan law times the square root of 2 leaves 0.01 dB.
        const float want = inside ? tone(f - 1'000, ch) : 0.0F;
        // At the tone's peak of 0.25 the remaining 0.01 dB is about 0.0003, which the tolerance of
        // 0.0005 lets through.
        EXPECT_NEAR(audio[ch][static_cast<std::size_t>(f)], want, 5e-4) << "channel " << ch << " frame " << f;
      }
    }
    ASSERT_EQ(printed.clips().size(), 1U);
    const Clip& clip = printed.clips()[0];
    EXPECT_EQ(clip.name, c.name);
    // The print begins at the session's start and not at the first clip, so it holds the 1,000
    // silent frames before it and stays in time when placed at 0.
    EXPECT_EQ(clip.start, 0);
    EXPECT_EQ(clip.length, 25'000 + 2 * kRate);
    EXPECT_EQ(clip.gain_db, 0.0F);
    EXPECT_EQ(clip.fade_in.len, 0);
    EXPECT_EQ(clip.fade_out.len, 0);
    const auto* source = engine.session().source(*clip.audio_source());
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->unsaved) << "written with the project when it is saved";
    // The source takes the file stem of the print's name: "<track>.cm" keeps "<track>".
    EXPECT_EQ(source->path, "Audio Files/" + c.name.substr(0, c.name.rfind('.')) + ".wav");
  }
}

TEST_F(CommitTrack, TheNewTrackTakesOverLevelOutputAndSendsOnly) {
  auto& t = track_mut(1);
  t.mixer.volume_db = -4.0F;
  t.mixer.output = Route{Route::Hardware{"Out 3-4"}};
  t.mixer.sends[2] = davud_model::mixer::SendSlot{};
  t.mixer.pan = {-0.5F, 0.5F};
  t.mixer.mute = true;
  t.mixer.trim_db = 3.0F;
  t.mixer.inserts[0] = davud_model::mixer::Insert::create("gain");
  // A copy, not a reference, because the commit changes the session and the settings are compared
  // with it afterwards.
  const auto before = track_at(1).mixer;
  run("track.commit", {{"track", "T1"}});
  const auto& made = named("T1.cm").mixer;
  EXPECT_EQ(made.volume_db, -4.0F);
  EXPECT_EQ(made.output, before.output);
  EXPECT_EQ(made.sends, before.sends);
  // Starts from a new stereo mixer and takes over only the three settings that should carry
  // across. Comparing the whole mixer then shows up any other setting that was copied too, without
  // naming each one.
  auto fresh = davud_model::mixer::Mixer::create(ChannelFormat::stereo());
  fresh.volume_db = made.volume_db;
  fresh.output = made.output;
  fresh.sends = made.sends;
  EXPECT_EQ(made, fresh) << "pan, mute, trim and inserts are those of a new track";
  EXPECT_TRUE(named("T1").hidden);
  EXPECT_TRUE(named("T1").inactive);
  EXPECT_EQ(named("T1").mixer, before) << "the committed track keeps its settings";
}

TEST_F(CommitTrack, TheNewTrackStandsRightBelowTheCommittedOne) {
  struct Case {
    std::optional<std::size_t> master_at;
    std::string committed;
  };
  for (const Case& c : {Case{std::nullopt, "T0"}, Case{std::nullopt, "T2"}, Case{0, "T0"}, Case{0, "T1"}, Case{3, "T2"},
                        Case{1, "T1"}}) {
    reset(commit_session({ChannelFormat::stereo(), ChannelFormat::stereo(), ChannelFormat::stereo()}, c.master_at));
    // A master track placed between others stays where it is.
    if (c.master_at) {
      auto& tracks = engine.session_mut().tracks;
      // Moves the master to the position the case asks for if the session put it elsewhere. It is
      // copied before the erase, which would leave a reference to it invalid, and the loop ends at
      // once because the indexes have shifted.
      for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].kind == TrackKind::Master && i != *c.master_at) {
          auto master = tracks[i];
          tracks.erase(i);
          tracks.insert(*c.master_at, std::move(master));
          break;
        }
      }
    }
    // The expected order is built from the actual order before the commit, so the test depends
    // only on where the new track goes and not on where the session put the master.
    std::vector<std::string> want = names();
    const auto at = std::find(want.begin(), want.end(), c.committed) - want.begin();
    want.insert(want.begin() + at + 1, c.committed + ".cm");
    run("track.commit", {{"track", c.committed}});
    // A 99 in the failure message stands for a case without a master track.
    EXPECT_EQ(names(), want) << c.committed << " master at " << c.master_at.value_or(99);
  }
}

TEST_F(CommitTrack, NothingToCommitChangesNothing) {
  const TrackId midi = add_track(TrackKind::Midi, "M");
  const TrackId empty = add_track(TrackKind::Audio, "Empty");
  const TrackId before_zero = add_track(TrackKind::Audio, "Early");
  // This clip runs from -5,000 to 0 and ends just where the session begins, so the track has a
  // clip but nothing from frame 0 on to print.
  put_clip(*engine.session().track_index(before_zero),
           Clip::audio(engine.session_mut().new_clip_id(), "early", kSource, 0, -5'000, 5'000));
  const std::vector<std::string> was = names();
  for (const TrackId id : {midi, empty, before_zero, TrackId{424242}}) {
    // Having nothing to commit is not an error: the call succeeds with an empty optional, even for
    // an id that belongs to no track.
    const auto answer = render::commit_track(engine, id);
    ASSERT_TRUE(answer.has_value()) << answer.error().display();
    EXPECT_FALSE(answer->has_value()) << id.value;
  }
  EXPECT_EQ(names(), was);
  // The command behaves the same way for a whole list, answering with an empty list of tracks and
  // no failure.
  EXPECT_EQ(run("track.commit", {{"tracks", {"M", "Empty", "Early"}}}), (Json{{"tracks", Json::array()}}));
  EXPECT_EQ(names(), was);
}

TEST_F(CommitTrack, UndoTakesTheWholeCommitBack) {
  const Session before = engine.session();
  run("track.commit", {{"tracks", {"T0", "T1"}}});
  // Both tracks are committed under one undo entry, so one undo removes both prints and also
  // restores the hidden and inactive flags of the originals.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Print Track..."});
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(engine.session(), before);
}

}  // namespace render_commit_test

// The audition session in which only the edited clip sounds, the effects
// that ring on, and printing an effect from the editor as one step.

#include "davud/ui/audio_editor/audition.h"

#include <gtest/gtest.h>

#include "davud/mix/track_render.h"
#include "davud/model/insert.h"
#include "davud/ui/app/audio_session.h"
#include "davud/ui/audio_editor/view.h"
#include "editor_fixture.h"

namespace audition_test {

namespace ae = davud_ui::audio_editor;
using davud_model::track::TrackKind;
using editor_fixture::EditorTest;
using editor_fixture::Json;
using editor_fixture::kEdited;
using editor_fixture::kStart;

class Audition : public EditorTest {
 protected:
  const davud_model::track::Track& track_in(const davud_model::session::Session& session, std::size_t index) {
    return session.tracks[index];
  }
  // Returns the number of tracks when there is no master, which is no valid index; callers must
  // check it before use.
  std::size_t master_index() const {
    const auto& tracks = app.engine.session().tracks;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      if (tracks[i].kind == TrackKind::Master) return i;
    }
    return tracks.size();
  }
};

TEST_F(Audition, OnlyTheEditedClipSoundsThroughItsTrack) {
  // The fixture makes two audio tracks and a MIDI track, so the master has to be added before
  // master_index() can find one. It is done ahead of taking references into the session.
  app.engine.ensure_master();
  auto& session = app.engine.session_mut();
  auto& voice = session.tracks.mut(0);
  // Mute, solo, a send and a second clipset are set on purpose, so that the checks below see them
  // cleared or kept and not merely left at their defaults.
  voice.mixer.mute = true;
  voice.mixer.solo = true;
  voice.mixer.sends[2] = davud_model::mixer::SendSlot{};
  voice.clipsets.push_back(davud_model::track::Clipset::create("B"));
  voice.clipsets[1].clips.push_back(davud_model::clip::Clip::audio(davud_model::ClipId{300}, "B", editor_fixture::kSource, 0, 0, 10));
  session.tracks.mut(1).mixer.solo = true;
  const std::size_t master = master_index();
  ASSERT_LT(master, session.tracks.size());
  // A muted master shows that its state is carried over: had it been left unmuted, a reset of the
  // master would go unnoticed.
  session.tracks.mut(master).mixer.mute = true;

  const auto heard = ae::audition_of(app.engine.session(), track(0), kEdited);
  const auto& edited = heard.tracks[0];
  // clips() reads the active clipset. "Voice" starts with the edited clip and its neighbour there,
  // so one remaining clip means that the neighbour was taken out.
  ASSERT_EQ(edited.clips().size(), 1U);
  EXPECT_EQ(edited.clips()[0].id, kEdited);
  EXPECT_EQ(edited.clipsets[1].clips.size(), 1U) << "other versions stay";
  EXPECT_FALSE(edited.mixer.mute);
  EXPECT_FALSE(edited.mixer.solo);
  // Sends are emptied slot by slot and the slots remain, so the slot numbers keep their meaning.
  EXPECT_EQ(edited.mixer.sends.size(), app.engine.session().tracks[0].mixer.sends.size());
  EXPECT_TRUE(std::ranges::none_of(edited.mixer.sends, [](const auto& s) { return s.has_value(); }));
  // Starts at 1 because track 0 holds the edited clip. "Other" went in with solo on, so this also
  // shows that a solo elsewhere is taken off.
  for (std::size_t i = 1; i < heard.tracks.size(); ++i) {
    if (i == master) continue;
    EXPECT_TRUE(heard.tracks[i].mixer.mute) << heard.tracks[i].name;
    EXPECT_FALSE(heard.tracks[i].mixer.solo) << heard.tracks[i].name;
  }
  EXPECT_TRUE(heard.tracks[master].mixer.mute) << "the master keeps its own state";
  // The document itself is untouched.
  EXPECT_EQ(app.engine.session().tracks[0].clips().size(), 2U);
  EXPECT_TRUE(app.engine.session().tracks[0].mixer.mute);
}

// Compares two ways to the same sound: the audition mutes the other tracks, the hand-made session
// removes them. Equal renders show that muting lets nothing of them through.
TEST_F(Audition, ItsRenderEqualsTheClipAloneThroughItsTrack) {
  app.engine.ensure_master();
  auto& session = app.engine.session_mut();
  session.tracks.mut(0).mixer.sends[0] = davud_model::mixer::SendSlot{};
  session.tracks.mut(1).mixer.solo = true;
  const auto heard = ae::audition_of(app.engine.session(), track(0), kEdited);
  // By hand: the edited clip alone on its track, every other track but the master gone.
  davud_model::session::Session alone = app.engine.session();
  alone.tracks.retain([&](const auto& t) { return t.id == track(0) || t.kind == TrackKind::Master; });
  // Index 0 is still "Voice": retain keeps the order, and this track was the first and passed the
  // test.
  auto& voice = alone.tracks.mut(0);
  voice.clipsets[voice.active_clipset].clips.retain([](const auto& c) { return c.id == kEdited; });
  voice.mixer.sends[0].reset();
  // Four seconds take in the edited clip at 1 to 2 s and its neighbour at 3 to 4 s, so a neighbour
  // left in the audition would make the renders differ.
  const std::int64_t end = 4 * editor_fixture::kRate;
  const auto ours = davud_mix::offline::render_range(heard, 0, end, 1024);
  const auto theirs = davud_mix::offline::render_range(alone, 0, end, 1024);
  ASSERT_EQ(ours.size(), theirs.size());
  ASSERT_FALSE(ours.empty());
  float loudest = 0.0F;
  for (std::size_t c = 0; c < ours.size(); ++c) {
    ASSERT_EQ(ours[c].size(), theirs[c].size());
    for (std::size_t i = 0; i < ours[c].size(); ++i) {
      ASSERT_NEAR(ours[c][i], theirs[c][i], 1e-6F) << c << " " << i;
      loudest = std::max(loudest, std::abs(ours[c][i]));
    }
  }
  // Two silent renders would be equal as well. The tone peaks at 0.25, so 0.1 proves that
  // something was compared.
  EXPECT_GT(loudest, 0.1F) << "the clip is heard";
}

// Goes through the three states in order: editor closed, open on a MIDI clip, open on an audio
// clip. In the first two audition() gives nothing, and the audio side falls back to the engine's
// own snapshot.
TEST_F(Audition, TheAudioSideHearsTheAuditionWhileTheEditorIsOpen) {
  EXPECT_FALSE(ae::audition(app.core, app.engine.snapshot()));
  EXPECT_EQ(app.audio_session(), app.engine.snapshot());
  ae::open(app.core, editor_fixture::kNotes);
  EXPECT_FALSE(ae::audition(app.core, app.engine.snapshot())) << "a MIDI clip plays the full session";
  ae::open(app.core, kEdited);
  const auto heard = app.audio_session();
  ASSERT_TRUE(heard);
  EXPECT_NE(heard, app.engine.snapshot());
  EXPECT_EQ(heard->tracks[0].clips().size(), 1U);
  EXPECT_TRUE(heard->tracks[1].mixer.mute);
}

TEST(RingsOn, ByCategoryThenByWords) {
  struct Case {
    const char* id;
    bool expected;
  };
  // Besides the built-in ids, words inside a longer plugin id count, in upper or lower case:
  // "HALL", "Echoes" and "SPACE" all match. An empty id or one without such a word does not ring
  // on.
  for (const Case c : {Case{"room_reverb", true}, Case{"plate_reverb", true}, Case{"eq_1band", false},
                       Case{"vst3:0123-Big-HALL-thing", true}, Case{"clap:com.maker.Echoes", true},
                       Case{"vst3:maker.compressor", false}, Case{"", false}, Case{"SPACE", true}}) {
    EXPECT_EQ(ae::rings_on(c.id), c.expected) << c.id;
  }
}

class ApplyEffect : public EditorTest {
 protected:
  // Inserts first, then opens the editor, so "Insert Plugin" is the newest undo step when a test
  // begins. Slot 0 holds the equaliser and slot 1 the reverb. EXPECT is used since ASSERT cannot
  // return from a constructor.
  ApplyEffect() {
    select(0, 0, {0});
    EXPECT_TRUE(app.run("mix.insert", Json{{"track", track(0).value}, {"slot", 0}, {"plugin", "eq_1band"}}).has_value());
    EXPECT_TRUE(app.run("mix.insert", Json{{"track", track(0).value}, {"slot", 1}, {"plugin", "room_reverb"}}).has_value());
    ae::open(app.core, kEdited);
  }
};

TEST_F(ApplyEffect, AnotherTracksEffectIsLeftToTheApplication) {
  const auto journal = journal_size();
  // False means that the editor did not take the request and the caller must deal with it; the
  // unchanged journal shows that no command was run on the way.
  EXPECT_FALSE(ae::apply_effect(app.core, track(1), 0));
  EXPECT_EQ(journal_size(), journal);
  // With no clip open, even the effect on the clip's own track is not the editor's to apply.
  app.state.audio_editor_clip.reset();
  EXPECT_FALSE(ae::apply_effect(app.core, track(0), 0));
}

TEST_F(ApplyEffect, PrintsTheSelectionAsOneApplyEffectStep) {
  // The tail is asked for, yet the command below must carry false, because the equaliser in slot 0
  // does not ring on.
  app.state.effect_tail = true;
  // Two offers with the same slot on different tracks: the print may remove only the one whose
  // track and slot both match.
  app.state.apply_offers = {{track(0).value, 0}, {track(1).value, 0}};
  app.state.plugin_windows = {{track(0).value, 0}};
  select(kStart + 100, kStart + 2'000);
  const auto steps = app.engine.undo_list().size();
  EXPECT_TRUE(ae::apply_effect(app.core, track(0), 0));
  EXPECT_EQ(app.status, "Effect applied") << "an equaliser does not ring on";
  // The range is in session samples, 48,100 to 50,000, not counted from the clip's start. An
  // ordered_json object compares its keys in order, so their order is checked too.
  EXPECT_EQ(last_command().second, (Json{{"clip", kEdited.value}, {"op", "effect"}, {"start", kStart + 100},
                                         {"end", kStart + 2'000}, {"slot", 0}, {"tail", false}}));
  EXPECT_EQ(app.state.apply_offers, (std::vector<davud_ui::WindowKey>{{track(1).value, 0}}));
  EXPECT_TRUE(app.state.plugin_windows.empty());
  // Allows no new step as well as one, since a print may join the insert before it.
  EXPECT_LE(app.engine.undo_list().size(), steps + 1);
}

// The step count stays the same while the newest label changes, so one undo takes back both the
// insert and the print. This needs the reverb's insert to be the last step beforehand.
TEST_F(ApplyEffect, ThePrintJoinsTheInsertIntoOneUndoStep) {
  const auto steps = app.engine.undo_list().size();
  ASSERT_EQ(app.engine.undo_list().back().label, "Insert Plugin");
  EXPECT_TRUE(ae::apply_effect(app.core, track(0), 1));
  EXPECT_EQ(app.engine.undo_list().size(), steps);
  EXPECT_EQ(app.engine.undo_list().back().label, "Apply Effect");
}

TEST_F(ApplyEffect, AReverbRingsOnOnlyWhenChosen) {
  struct Case {
    bool chosen;
    bool tail;
    const char* status;
  };
  for (const Case c : {Case{false, false, "Effect applied"}, Case{true, true, "Effect applied, its tail ringing on"}}) {
    app.state.effect_tail = c.chosen;
    // A print takes the effect off the track: put it back for each case.
    (void)app.run("mix.insert", Json{{"track", track(0).value}, {"slot", 1}, {"plugin", "room_reverb"}});
    EXPECT_TRUE(ae::apply_effect(app.core, track(0), 1));
    EXPECT_EQ(app.status, c.status);
    // The fallback is the opposite of the expected value, so a command without a "tail" entry
    // fails in both cases.
    EXPECT_EQ(last_command().second.value("tail", !c.tail), c.tail);
  }
}

TEST_F(ApplyEffect, ARefusalIsTakenAndChangesNothing) {
  app.state.apply_offers = {{track(0).value, 5}};
  const auto steps = app.engine.undo_list().size();
  // True although nothing was applied: the editor took the request and answers through the status
  // line. A false here would hand the request on to the application instead. The offer stays, as
  // the effect was not printed.
  EXPECT_TRUE(ae::apply_effect(app.core, track(0), 5));
  EXPECT_NE(app.status.find("empty slot"), std::string::npos) << app.status;
  EXPECT_EQ(app.state.apply_offers.size(), 1U);
  EXPECT_EQ(app.engine.undo_list().size(), steps);
}

}  // namespace audition_test

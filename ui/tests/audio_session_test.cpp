// The session the audio side plays while the MIDI Keyboard window tries an
// instrument or the audio editor auditions an edit.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/app/audio_session.h"
#include "davud/ui/panels/studio_windows/keyboard_sound.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"

namespace audio_session_test {

using davud_ui::SoundApp;
namespace as = davud_ui::app::audio_session;
using davud_model::track::TrackKind;

// Keeps each session handed over, in order, whichever of the two calls brought it: publish()
// stores the engine's own snapshot, publish_session() the session passed beside the engine. The
// tests can thus look at what would be played without caring which way it came.
struct SessionsSide final : davud_ui::AudioSide {
  void stop() override {}
  void publish(const davud_engine::Engine& engine) override { sessions.push_back(engine.snapshot()); }
  void publish_session(const davud_engine::Engine&, const davud_engine::Snapshot& session) override {
    sessions.push_back(session);
  }
  std::vector<davud_engine::Snapshot> sessions;
};

// An app with a recording audio side. The app owns the side, and `side` is a plain pointer to it
// for reading the list.
struct Bench {
  Bench() {
    auto made = std::make_unique<SessionsSide>();
    side = made.get();
    app = std::make_unique<SoundApp>(davud_engine::Engine{}, std::move(made), davud_ui::services::Services{});
  }
  // One frame's publishing; the newest session handed over, when one was.
  davud_engine::Snapshot frame() {
    // The count is compared, not the content, so null means that this frame handed nothing over,
    // even if earlier frames did.
    const std::size_t before = side->sessions.size();
    app->publish_if_changed();
    return side->sessions.size() > before ? side->sessions.back() : nullptr;
  }
  SessionsSide* side = nullptr;
  std::unique_ptr<SoundApp> app;
};

// The result points into the session's own track list, so it is good only while that session is
// kept. The session itself must not be null; the loop reads it at once.
const davud_model::track::Track* keyboard_of(const davud_engine::Snapshot& session) {
  for (const auto& track : session->tracks) {
    if (track.id.value == as::kKeyboardTrackId) return &track;
  }
  return nullptr;
}

TEST(KeyboardSession, TheKeyboardsOwnTrackIsAddedOnlyToThePlayedSession) {
  Bench bench;
  ASSERT_TRUE(bench.app->run("track.new", {{"kind", "audio"}, {"name", "Vox"}}));
  ASSERT_TRUE(bench.frame());
  EXPECT_FALSE(bench.frame()) << "nothing changed, nothing handed over";

  // Only window state changes here and no command runs, so the document's snapshot is the same as
  // in the frame before.
  bench.app->state.show_midi_keyboard = true;
  const auto played = bench.frame();
  ASSERT_TRUE(played) << "showing the keyboard hands over a session without any document change";
  const auto* keyboard = keyboard_of(played);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(&played->tracks.back(), keyboard) << "after the last track";
  // keyboard_of() already searched by the constant, so this line pins the constant's value: 2^64 -
  // 8, far above the small ids that counting up from 1 would give.
  EXPECT_EQ(keyboard->id.value, 0xFFFF'FFFF'FFFF'FFF8ULL);
  EXPECT_EQ(keyboard->name, "Keyboard");
  EXPECT_EQ(keyboard->kind, TrackKind::Instrument);
  EXPECT_TRUE(keyboard->hidden);
  EXPECT_TRUE(keyboard->mixer.solo_safe);
  ASSERT_TRUE(keyboard->instrument.has_value());
  EXPECT_EQ(keyboard->instrument->plugin, "subtractive_synth");
  EXPECT_EQ(keyboard->instrument->preset, "<factory default>");
  // Exactly one track more than the document: the other tracks are neither dropped nor doubled.
  EXPECT_EQ(played->tracks.size(), bench.app->engine.session().tracks.size() + 1);
  EXPECT_EQ(keyboard_of(bench.app->engine.snapshot()), nullptr) << "the document is never changed";

  // Another instrument being tried is a change of its own.
  bench.app->keyboard->sound = {davud_ui::panels::studio_windows::KeyboardSound::Kind::Try, {}, "deruro"};
  const auto tried = bench.frame();
  ASSERT_TRUE(tried);
  EXPECT_EQ(keyboard_of(tried)->instrument->plugin, "deruro");

  // Following the selection again, a selected instrument track plays through itself.
  bench.app->keyboard->sound = {};
  // Both commands run before the one frame, so the frame sees the new track already selected.
  ASSERT_TRUE(bench.app->run("track.new", {{"kind", "instrument"}, {"name", "Keys"}}));
  ASSERT_TRUE(bench.app->run("edit.select", {{"tracks", {"Keys"}}}));
  const auto through = bench.frame();
  ASSERT_TRUE(through);
  EXPECT_EQ(keyboard_of(through), nullptr);
  EXPECT_EQ(through, bench.app->engine.snapshot()) << "the document's own snapshot, not a copy";

  ASSERT_TRUE(bench.app->run("edit.select", {{"tracks", {"Vox"}}}));
  // Selecting an audio track brings the keyboard's own track back, as the selection no longer
  // offers an instrument to play through.
  ASSERT_TRUE(keyboard_of(bench.frame()));
  bench.app->state.show_midi_keyboard = false;
  const auto hidden = bench.frame();
  ASSERT_TRUE(hidden);
  EXPECT_EQ(keyboard_of(hidden), nullptr) << "hiding the keyboard takes its track away";
}

TEST(AuditionSession, TheAuditionPlaysInPlaceOfTheDocumentUntilItEnds) {
  Bench bench;
  ASSERT_TRUE(bench.frame());
  // A copy of the document's session with another name, so that the later checks can tell which of
  // the two is being played.
  auto edited = std::make_shared<davud_model::session::Session>(bench.app->engine.session());
  edited->name = "audition";
  // No clip is made in this test; the checks look only at the session lent with the id.
  bench.app->audio_lent.audition = as::Audition{davud_model::ClipId{42}, edited};
  const auto auditioned = bench.frame();
  ASSERT_TRUE(auditioned);
  EXPECT_EQ(auditioned->name, "audition");
  bench.app->state.show_midi_keyboard = true;
  const auto with_keyboard = bench.frame();
  ASSERT_TRUE(with_keyboard);
  EXPECT_EQ(with_keyboard->name, "audition") << "the keyboard's track joins the audition";
  EXPECT_NE(keyboard_of(with_keyboard), nullptr);
  // Both are taken back before one frame. The document has not changed since the first frame, so
  // its snapshot is handed over again only because something else was playing in between.
  bench.app->state.show_midi_keyboard = false;
  bench.app->audio_lent.audition.reset();
  const auto ended = bench.frame();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended, bench.app->engine.snapshot());
}

TEST(AudioSession, AReopenedPlayerGetsTheKeyboardsSessionAgain) {
  Bench bench;
  bench.app->state.show_midi_keyboard = true;
  ASSERT_TRUE(keyboard_of(bench.frame()));
  // Clears the app's record of what it last handed over. Without this the next frame would find
  // nothing changed and return null, as the second frame of the first test does.
  bench.app->published = {};  // what rebuilding the audio side does
  const auto again = bench.frame();
  ASSERT_TRUE(again);
  EXPECT_NE(keyboard_of(again), nullptr);
}

}  // namespace audio_session_test

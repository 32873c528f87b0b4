// The application's glue to the audio side: when meters show live levels, and
// which clip lamps a click on a lamp puts out.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/sound_app/audio.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"

namespace audio_glue_test {

using davud_model::TrackId;
using davud_ui::SoundApp;
using nlohmann::ordered_json;

// An audio side whose input is open or not as the test says.
struct InputSide : davud_ui::AudioSide {
  // Read by has_input() on each call, so a test can open or close the input after the app was
  // built, by way of Glue::side.
  bool input_open = false;
  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
  bool has_input() const override { return input_open; }
};

// A SoundApp on a default engine whose audio side the test can still reach. The app owns the side;
// `side` only points at it and stays null when the app was made without a player.
struct Glue {
  InputSide* side = nullptr;
  std::unique_ptr<SoundApp> app;

  explicit Glue(bool with_player = true) {
    std::unique_ptr<InputSide> made;
    if (with_player) {
      made = std::make_unique<InputSide>();
      // Taken before the move below, which leaves `made` empty. Without a player `made` is null
      // from the start, and the app gets a null audio side.
      side = made.get();
    }
    app = std::make_unique<SoundApp>(davud_engine::Engine{}, std::move(made), davud_ui::services::Services{});
  }
  // ASSERT_TRUE returns from this helper only: a command that fails marks the test as failed, but
  // the caller goes on with its next line.
  void run(const std::string& id, const ordered_json& params = ordered_json::object()) {
    auto done = app->engine.execute(id, params);
    ASSERT_TRUE(done) << id << ": " << done.error().display();
  }
  // The audio tracks by order of making ("A", "B"), and the master.
  TrackId track(std::size_t index) const {
    // The count rises on audio tracks only, because && skips `seen++` for the other kinds. A
    // master or MIDI track in between therefore does not shift the index.
    std::size_t seen = 0;
    for (const auto& t : app->engine.session().tracks) {
      if (t.kind == davud_model::track::TrackKind::Audio && seen++ == index) return t.id;
    }
    // ASSERT_* cannot be used in a function that returns a value, so the failure is recorded here
    // and a default id handed back.
    ADD_FAILURE() << "no audio track " << index;
    return TrackId{};
  }
  TrackId master() const {
    for (const auto& t : app->engine.session().tracks) {
      if (t.kind == davud_model::track::TrackKind::Master) return t.id;
    }
    ADD_FAILURE() << "no master";
    return TrackId{};
  }
};

// Playing is enough for live meters, even without an audio side. When stopped, it takes both an
// open input and a track that is armed or monitoring; either one alone leaves them still.
TEST(MetersLive, PlayingOrAnOpenInputWithATrackThatNeedsIt) {
  struct Case {
    const char* name;
    bool player;
    bool input_open;
    const char* track_switch;  // "mix.record_arm", "mix.input_monitor" or nullptr
    bool playing;
    bool live;
  };
  const std::vector<Case> cases = {
      {"stopped, nothing open", true, false, nullptr, false, false},
      {"armed but the input is not open", true, false, "mix.record_arm", false, false},
      {"armed with the input open", true, true, "mix.record_arm", false, true},
      {"monitoring with the input open", true, true, "mix.input_monitor", false, true},
      {"input open, no track needs it", true, true, nullptr, false, false},
      {"playing", true, false, nullptr, true, true},
      {"playing without audio", false, false, nullptr, true, true},
      {"armed without audio", false, false, "mix.record_arm", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Glue glue(c.player);
    // There is no side in the rows without a player, so their input_open has nothing to act on.
    if (glue.side) glue.side->input_open = c.input_open;
    glue.run("track.new", {{"kind", "audio"}});
    if (c.track_switch) glue.run(c.track_switch, {{"value", true}});
    // Set on the transport directly, so no play command has to succeed in the rows without audio.
    glue.app->engine.transport().playing = c.playing;
    EXPECT_EQ(davud_ui::app::audio::meters_live(glue.app->stage), c.live);
  }
}

TEST(PutOutClip, TheMastersLampGoesOutWithTheMainOutputs) {
  struct Case {
    const char* name;
    bool with_master;
    int clicked;  // 0 "A", 1 "B", 2 the master, -1 none: the main output's lamp
    bool track_lit;                      // the first audio track's lamp afterwards
    bool master_track_lit;
    bool main_lit;
  };
  const std::vector<Case> cases = {
      {"another track", true, 0, false, true, true},
      {"the master", true, 2, true, false, false},
      {"the main output", true, -1, true, false, false},
      {"the main output, no master", false, -1, true, false, false},
      {"a track, no master", false, 0, false, false, true},
      {"a track without a display", true, 1, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Glue glue;
    glue.run("track.new", {{"kind", "audio"}, {"name", "A"}});
    glue.run("track.new", {{"kind", "audio"}, {"name", "B"}});
    if (c.with_master) { ASSERT_TRUE(glue.app->engine.ensure_master()); }
    // operator[] on the tracks map makes a missing entry. Only A, and the master where there is
    // one, are given entries here; reading B this way would spoil the count at the end.
    auto& board = glue.app->passes->meters;
    board.tracks[glue.track(0)].clip = true;
    board.tracks[glue.track(0)].clip_age = 1.0F;
    if (c.with_master) board.tracks[glue.master()].clip = true;
    board.master.clip = true;

    // Left empty for -1, which stands for a click on the main output's lamp and not on a track's.
    std::optional<TrackId> clicked;
    if (c.clicked == 2) clicked = glue.master();
    else if (c.clicked >= 0) clicked = glue.track(static_cast<std::size_t>(c.clicked));
    davud_ui::app::audio::put_out_clip(glue.app->stage, clicked);

    EXPECT_EQ(board.tracks[glue.track(0)].clip, c.track_lit);
    // The age was set to 1.0 above, so 0.0 shows that putting the lamp out resets it too. It is
    // checked only where A's lamp goes out.
    if (!c.track_lit) {
      EXPECT_EQ(board.tracks[glue.track(0)].clip_age, 0.0F);
    }
    // master() records a failure when the session has none, so it may be called only in the rows
    // that made one.
    if (c.with_master) {
      EXPECT_EQ(board.tracks[glue.master()].clip, c.master_track_lit);
    }
    EXPECT_EQ(board.master.clip, c.main_lit);
    // No display is made for a track that had none.
    EXPECT_EQ(board.tracks.count(glue.track(1)), 0U);
  }
}

}  // namespace audio_glue_test

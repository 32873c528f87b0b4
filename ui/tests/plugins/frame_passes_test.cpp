// The application's frame work for presets, editors, automation, meters and
// stem jobs: what survives a frame, and what another document drops.

#include <gtest/gtest.h>

#include <memory>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "../fake_window.h"

namespace frame_passes_test {

using davud_ui::SoundApp;
namespace bar = davud_ui::app::preset_bar;

// Builds the app on a default engine with default services and no editor host. A test that needs a
// host assigns its own to passes->editors afterwards.
std::unique_ptr<SoundApp> make_app() {
  return std::make_unique<SoundApp>(davud_engine::Engine{}, nullptr, davud_ui::services::Services{});
}

// Fills the copied, loaded and stashed stores directly, without going through the preset bar. The
// key is track 1, slot 0, and the settings are empty, because the tests look only at whether the
// entries are still there.
void keep_something(SoundApp& app) {
  app.passes->presets.copied = bar::Snapshot{"compressor", nlohmann::ordered_json::object(), std::nullopt, "P"};
  app.passes->presets.loaded[{davud_model::TrackId{1}, 0}] = *app.passes->presets.copied;
  app.passes->presets.stashed[{davud_model::TrackId{1}, 0}] = *app.passes->presets.copied;
}

struct ReplaceCase {
  std::string name;
  std::string command;
  nlohmann::ordered_json params;
  // True when the command should empty all three stores, false when all three must survive it.
  bool drops;
};

TEST(FramePasses, AnotherDocumentDropsCopiedAndComparedSettings) {
  const std::vector<ReplaceCase> cases = {
      {"a new document", "session.new", nlohmann::ordered_json::object(), true},
      {"an edit of the same document", "track.new", {{"kind", "audio"}}, false},
      {"a view change", "view.scroll", {{"to", 1000}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make_app();
    davud_ui::testing::FakeWindow window;
    // A first frame runs before anything is kept, so its own work on the starting document cannot
    // be mistaken for an effect of the command.
    app->logic(window);
    keep_something(*app);
    ASSERT_TRUE(app->run(c.command, c.params).has_value()) << c.command;
    // The clock has to move: a second pass at the same time counts as the same frame and skips the
    // once-a-frame work.
    window.now += 0.02;
    app->logic(window);
    EXPECT_EQ(!app->passes->presets.copied.has_value(), c.drops);
    EXPECT_EQ(app->passes->presets.loaded.empty(), c.drops);
    EXPECT_EQ(app->passes->presets.stashed.empty(), c.drops);
  }
}

// With no host to open a plug-in's own editor, a request for track and slot ends in
// plugin_windows, the program's own list, and is used up by one pass.
TEST(FramePasses, EditorRequestsWithoutAudioOpenTheProgramsWindow) {
  auto app = make_app();
  davud_ui::testing::FakeWindow window;
  ASSERT_TRUE(app->run("track.new", {{"kind", "audio"}}).has_value());
  const auto track = app->engine.session().tracks.back().id;
  ASSERT_TRUE(app->run("mix.insert", {{"track", track.value}, {"slot", 0}, {"plugin", "compressor"}}).has_value());
  app->passes->editor_request = bar::SlotKey{track, 0};
  // Slot 0 holds the compressor and gets a window in this pass, while slot 5 is empty. One offer
  // of each kind shows that the pass keeps the first and drops the second.
  app->state.apply_offers = {{track.value, 0}, {track.value, 5}};
  app->logic(window);
  EXPECT_EQ(app->state.plugin_windows, (std::vector<davud_ui::WindowKey>{{track.value, 0}}));
  EXPECT_EQ(app->state.apply_offers, (std::vector<davud_ui::WindowKey>{{track.value, 0}}));
  EXPECT_FALSE(app->passes->editor_request.has_value());
}

// A host whose editors can be opened but never count as open, so the slot under test is handled as
// one with a closed editor.
struct Editors final : bar::EditorHost {
  std::vector<Edit> edits;
  std::vector<bar::SlotKey> changed;
  std::vector<bar::SlotKey> captured;
  bool has_editor(davud_model::TrackId, std::size_t) override { return true; }
  bool editor_open(davud_model::TrackId, std::size_t) override { return false; }
  std::expected<void, std::string> open_editor(davud_model::TrackId, std::size_t) override { return {}; }
  void editor_bar(davud_model::TrackId, std::size_t, const davud_dsp::EditorBar&) override {}
  std::vector<davud_dsp::BarAction> take_editor_bar_actions(davud_model::TrackId, std::size_t) override { return {}; }
  bool editor_load_state(davud_model::TrackId, std::size_t, std::span<const std::uint8_t>) override { return false; }
  void reload_instance(davud_model::TrackId, std::size_t) override {}
  std::optional<std::vector<std::uint8_t>> capture_state(davud_model::TrackId, std::size_t) override {
    return std::nullopt;
  }
  void publish() override {}
  // Hands the waiting edits over and leaves the list empty, so an edit is delivered once. Edits
  // that are still in the list after a pass therefore show that idle was not called.
  std::vector<Edit> idle() override {
    ++idles;
    return std::exchange(edits, {});
  }
  bool releases_due() const override { return due; }
  bool due = false;
  int idles = 0;
  std::vector<bar::SlotKey> changed_states() override { return std::exchange(changed, {}); }
  // Notes which slots were asked for and gives back no states, so the session's plug-in state is
  // not touched by the capture.
  std::vector<Captured> capture_states_of(const std::vector<bar::SlotKey>& slots) override {
    captured.insert(captured.end(), slots.begin(), slots.end());
    return {};
  }
};

TEST(FramePasses, EditorEditsAndMeterFailuresReachTheSessionAndTheStatus) {
  auto app = make_app();
  davud_ui::testing::FakeWindow window;
  ASSERT_TRUE(app->run("track.new", {{"kind", "audio"}, {"name", "Vox"}}).has_value());
  const auto track = app->engine.session().tracks.back().id;
  ASSERT_TRUE(app->run("mix.insert", {{"track", track.value}, {"slot", 0}, {"plugin", "compressor"}}).has_value());
  Editors editors;
  editors.edits = {{track, 0, "ratio", 4.0F}};
  editors.changed = {{track, 0}};
  app->passes->editors = &editors;
  // Looked up by id: the frame puts the master bus after it.
  const auto vox = [&]() -> const davud_model::track::Track& {
    const auto& session = app->engine.session();
    return session.tracks[*session.track_index(track)];
  };
  std::uint32_t failures = 0;
  // Captures failures by reference: raising the variable later changes what the next frame reads.
  // last_failed 0 points at insert slot 0, the compressor named in the message.
  app->passes->take_meters = [&](auto& strips, auto&) {
    strips[track].failures = failures;
    strips[track].last_failed = 0;
  };
  // The first frame reads a failure count of 0, which must leave the status empty. The later
  // change from 0 to 1 is what brings the message.
  app->logic(window);
  EXPECT_EQ(vox().mixer.inserts[0]->params.at("ratio"), 4.0F);
  EXPECT_EQ(editors.captured, (std::vector<bar::SlotKey>{{track, 0}})) << "a closed editor's state is captured at once";
  EXPECT_TRUE(app->status.empty());
  editors.edits = {{track, 0, "ratio", 6.0F}};
  app->logic(window);  // a second pass of the same frame leaves the once-a-frame work alone
  // The 6.0 edit is still waiting because the clock has not moved since the previous pass. It
  // reaches the session after the step of 0.1 below.
  EXPECT_EQ(editors.edits.size(), 1U);
  failures = 1;
  window.now += 0.1;
  app->logic(window);
  EXPECT_EQ(vox().mixer.inserts[0]->params.at("ratio"), 6.0F);
  EXPECT_EQ(app->status, bar::plugin_name("compressor") +
                             " on Vox put out invalid audio, so it is bypassed until playback stops or starts again.");
}

// What a closed document's plug-ins become is freed only by the frame's
// idle call: while the audio side has yet to give it back, the pass asks for
// another frame rather than leave it to the next input event.
TEST(FramePasses, WhileTheAudioSideHasYetToGiveBackAnotherFrameIsAskedFor) {
  auto app = make_app();
  davud_ui::testing::FakeWindow window;
  Editors editors;
  app->passes->editors = &editors;
  // The last false shows that the request is not sticky: once nothing is due, the pass stops
  // asking for frames.
  for (const bool due : {false, true, false}) {
    editors.due = due;
    window.now += 0.1;
    const int idles = editors.idles;
    // Cleared before each pass, or a true from the round before would still be standing.
    app->repaint_wanted = false;
    // Calls the pass directly instead of through logic, so the flag tells what this pass asked for
    // and not what other frame work wanted.
    app->passes->frame(app->core, davud_ui::app::PassServices{app->services, app->presets_dir, app->autosave_dir},
                       window);
    // Idle runs exactly once per frame whether or not releases are due.
    EXPECT_EQ(editors.idles, idles + 1);
    EXPECT_EQ(app->repaint_wanted, due) << "releases due: " << due;
  }
}

}  // namespace frame_passes_test

// The application's frame work for presets, editors, automation, meters and
// stem jobs: what survives a frame, and what another document drops.

#include <gtest/gtest.h>

#include <memory>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/sound_app.h"
#include "../fake_window.h"

namespace frame_passes_test {

using davud_ui::SoundApp;
namespace bar = davud_ui::app::preset_bar;

std::unique_ptr<SoundApp> make_app() {
  return std::make_unique<SoundApp>(davud_engine::Engine{}, nullptr, davud_ui::services::Services{});
}

void keep_something(SoundApp& app) {
  app.passes.presets.copied = bar::Snapshot{"compressor", nlohmann::ordered_json::object(), std::nullopt, "P"};
  app.passes.presets.loaded[{davud_model::TrackId{1}, 0}] = *app.passes.presets.copied;
  app.passes.presets.stashed[{davud_model::TrackId{1}, 0}] = *app.passes.presets.copied;
}

struct ReplaceCase {
  std::string name;
  std::string command;
  nlohmann::ordered_json params;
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
    app->logic(window);
    keep_something(*app);
    ASSERT_TRUE(app->run(c.command, c.params).has_value()) << c.command;
    window.now += 0.02;
    app->logic(window);
    EXPECT_EQ(!app->passes.presets.copied.has_value(), c.drops);
    EXPECT_EQ(app->passes.presets.loaded.empty(), c.drops);
    EXPECT_EQ(app->passes.presets.stashed.empty(), c.drops);
  }
}

TEST(FramePasses, EditorRequestsWithoutAudioOpenTheProgramsWindow) {
  auto app = make_app();
  davud_ui::testing::FakeWindow window;
  ASSERT_TRUE(app->run("track.new", {{"kind", "audio"}}).has_value());
  const auto track = app->engine.session().tracks.back().id;
  ASSERT_TRUE(app->run("mix.insert", {{"track", track.value}, {"slot", 0}, {"plugin", "compressor"}}).has_value());
  app->passes.editor_request = bar::SlotKey{track, 0};
  app->state.apply_offers = {{track.value, 0}, {track.value, 5}};
  app->logic(window);
  EXPECT_EQ(app->state.plugin_windows, (std::vector<davud_ui::WindowKey>{{track.value, 0}}));
  EXPECT_EQ(app->state.apply_offers, (std::vector<davud_ui::WindowKey>{{track.value, 0}}));
  EXPECT_FALSE(app->passes.editor_request.has_value());
}

}  // namespace frame_passes_test

// The start-up splash in the drawing pass while a program drives the window
// through the control server: a request about the window counts as a press
// and waits the one frame the splash takes to go, engine requests are
// answered at once under the card, and frozen by DAVUD_SPLASH_AT the card
// answers every request as it stands until a real press. The brand splash
// asks for the frames it animates in.

#include "davud/ui/brand/passes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "davud/ui/brand/splash.h"
#include "davud/ui/control.h"
#include "davud/ui/frame/control_handle.h"
#include "davud/ui/frame/hosts_brand.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/sound_app.h"
#include "../fake_window.h"
#include "../widgets/widget_harness.h"

namespace launch_pass_test {

using davud_ui::control::ControlRequest;
using nlohmann::json;
namespace brand = davud_ui::brand;
namespace control = davud_ui::control;

struct LaunchPass : ::testing::Test {
  widgets_test::Frames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
  control::ControlSender sender;
  bool covered = false;

  LaunchPass() {
    auto [to_app, from_outside] = control::make_queue(8);
    sender = std::move(to_app);
    app.control = std::move(from_outside);
    app.splash.requested = true;
    app.splash.window_size = {1600.0F, 1000.0F};
  }
  void TearDown() override { ::unsetenv("DAVUD_SPLASH_AT"); }

  // One frame of a 1600 x 1000 window, `seconds` after the last one.
  void frame(float seconds = 1.0F / 60.0F, bool press = false) {
    frames.frame(
        [&] {
          covered =
              brand::launch_pass(davud_ui::frame::launch_host(app), davud_ui::docking::kit_context(app.core), window);
        },
        [&](ImGuiIO& io) {
          io.DisplaySize = ImVec2(1600.0F, 1000.0F);
          io.DeltaTime = seconds;
          if (press) io.AddMouseButtonEvent(0, true);
        });
  }
  std::future<json> send(const std::string& method, json params = json::object()) {
    auto [request, reply] = ControlRequest::make(method, std::move(params));
    EXPECT_EQ(sender.try_send(request), control::SendResult::Accepted);
    return std::move(reply);
  }
  static bool answered(std::future<json>& reply) {
    return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
};

TEST_F(LaunchPass, AWindowRequestEndsTheSplashAndWaitsOneFrame) {
  frame();
  ASSERT_TRUE(covered) << "the card covers the window from the first frame";
  ASSERT_TRUE(window.next_frame_after.has_value()) << "it animates";

  // The engine is answered under the card; the card stays.
  auto zoom = send("engine.execute", {{"command", "view.zoom_in"}});
  control::drain(app, window);
  ASSERT_TRUE(answered(zoom));
  EXPECT_EQ(zoom.get()["ok"], true);
  frame();
  EXPECT_TRUE(covered);

  // A request about the window waits, and so does what came after it.
  auto inspect = send("ui.inspect");
  auto after = send("engine.execute", {{"command", "view.zoom_out"}});
  control::drain(app, window);
  EXPECT_FALSE(answered(inspect));
  EXPECT_FALSE(answered(after));
  const int repaints = window.repaints;
  frame();
  EXPECT_FALSE(covered) << "the driving program's request counts as a press";
  EXPECT_GT(window.repaints, repaints) << "the window is drawn again at once";
  control::drain(app, window);
  ASSERT_TRUE(answered(inspect));
  EXPECT_EQ(inspect.get()["ok"], true);
  ASSERT_TRUE(answered(after));
  EXPECT_EQ(after.get()["ok"], true);
  EXPECT_FALSE(brand::launching(davud_ui::docking::kit_context(app.core)));

  // Once gone, window requests are answered at once.
  auto again = send("ui.inspect");
  control::drain(app, window);
  EXPECT_TRUE(answered(again));
}

TEST_F(LaunchPass, FrozenItAnswersUnderTheCardUntilAPress) {
  ::setenv("DAVUD_SPLASH_AT", "1.2", 1);
  frame();
  ASSERT_TRUE(covered);
  window.next_frame_after.reset();
  for (const char* method : {"ui.inspect", "ui.menu.list"}) {
    auto reply = send(method);
    control::drain(app, window);
    EXPECT_TRUE(answered(reply)) << method;
  }
  frame(5.0F);
  EXPECT_TRUE(covered) << "past three seconds the frozen card stays";
  EXPECT_FALSE(window.next_frame_after.has_value()) << "a frozen card asks for no frames";
  frame(1.0F / 60.0F, true);
  EXPECT_FALSE(covered) << "a press gives the window back";
}

TEST_F(LaunchPass, WithoutInputItGoesAfterThreeSeconds) {
  frame();
  frame(2.5F);
  EXPECT_TRUE(covered);
  frame(0.6F);
  EXPECT_FALSE(covered);
}

// The brand splash after "window.splash" animates: it asks for frames until
// it has gone, unless DAVUD_SPLASH_AT holds it still.
TEST_F(LaunchPass, TheBrandSplashAsksForItsFrames) {
  app.splash.requested = false;
  for (const bool frozen : {false, true}) {
    if (frozen) ::setenv("DAVUD_SPLASH_AT", "1.2", 1);
    app.state.splash_request = true;
    window.next_frame_after.reset();
    auto pass = [&] { brand::splash_pass(app.core, davud_ui::docking::kit_context(app.core), window); };
    frames.frame(pass, [](ImGuiIO& io) { io.DisplaySize = ImVec2(1600.0F, 1000.0F); });
    EXPECT_TRUE(brand::splash_showing(davud_ui::docking::kit_context(app.core))) << frozen;
    EXPECT_EQ(window.next_frame_after.has_value(), !frozen) << frozen;
    // Three seconds later it has gone, or stays frozen.
    window.next_frame_after.reset();
    frames.frame(pass, [](ImGuiIO& io) {
      io.DisplaySize = ImVec2(1600.0F, 1000.0F);
      io.DeltaTime = 3.5F;
    });
    EXPECT_EQ(brand::splash_showing(davud_ui::docking::kit_context(app.core)), frozen) << frozen;
    EXPECT_FALSE(window.next_frame_after.has_value()) << frozen;
  }
}

}  // namespace launch_pass_test

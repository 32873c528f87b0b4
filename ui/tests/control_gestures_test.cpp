// The control methods that operate the window: their event sequences, the
// queue limit, deferred replies and their expiry, and whole clicks carried
// through the application's frames on the windowless backend.

#include "davud/ui/sound_app/control_gestures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "davud/ui/frame/control_handle.h"
#include "davud/ui/frame/hosts_control.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"
#include "imgui_null_frame.h"

namespace control_gestures_test {

using davud_ui::SoundApp;
using davud_ui::control::ControlRequest;
using davud_ui::control::GestureClock;
using namespace davud_ui::synthetic;
using nlohmann::json;

// `cmd` and `command` set both flags, while a plain `ctrl` sets `ctrl` alone; the modifier cases
// below hold both rules.
Mods command_mods() {
  Mods mods;
  mods.command = true;
  mods.ctrl = true;
  return mods;
}

// One request and what it must turn into. The whole event list is compared, so the order, the
// positions, the buttons and the modifiers all count.
struct SequenceCase {
  std::string method;
  json params;
  std::vector<Event> events;
  // What the deferred reply carries once the events are delivered; only scrolling has something to
  // say here, the source it imitated.
  json result;
};

TEST(GestureEvents, EachMethodMakesItsSequence) {
  const PointerButton right_down{{10, 20}, Button::Secondary, true, {}};
  const PointerButton right_up{{10, 20}, Button::Secondary, false, {}};
  const PointerButton down_at_origin{{0, 0}, Button::Primary, true, {}};
  const PointerButton up_at_origin{{0, 0}, Button::Primary, false, {}};
  const std::vector<SequenceCase> cases = {
      {"ui.move", {{"x", 3}, {"y", 4.5}}, {PointerMoved{{3, 4.5f}}}, json::object()},
      // Three clicks at most, of the secondary button for "right".
      {"ui.click",
       {{"x", 10}, {"y", 20}, {"count", 5}, {"button", "right"}},
       {PointerMoved{{10, 20}}, right_down, right_up, right_down, right_up, right_down, right_up},
       json::object()},
      {"ui.click", {{"count", 0}}, {PointerMoved{{0, 0}}, down_at_origin, up_at_origin}, json::object()},
      {"ui.click",
       {{"count", 2u}},
       {PointerMoved{{0, 0}}, down_at_origin, up_at_origin, down_at_origin, up_at_origin},
       json::object()},
      {"ui.click", {{"count", 2.0}}, {PointerMoved{{0, 0}}, down_at_origin, up_at_origin}, json::object()},
      {"ui.click", {{"count", -2}}, {PointerMoved{{0, 0}}, down_at_origin, up_at_origin}, json::object()},
      {"ui.click", {{"button", "middle"}}, {PointerMoved{{0, 0}}, down_at_origin, up_at_origin}, json::object()},
      {"ui.drag",
       {{"x", 0}, {"y", 0}, {"to_x", 100}, {"to_y", 0}, {"steps", 4}},
       {PointerMoved{{0, 0}}, down_at_origin, PointerMoved{{25, 0}}, PointerMoved{{50, 0}}, PointerMoved{{75, 0}},
        PointerMoved{{100, 0}}, PointerButton{{100, 0}, Button::Primary, false, {}}},
       json::object()},
      {"ui.drag",
       {{"to_x", 100}, {"steps", 4}, {"hold", true}},
       {PointerMoved{{0, 0}}, down_at_origin, PointerMoved{{25, 0}}, PointerMoved{{50, 0}}, PointerMoved{{75, 0}},
        PointerMoved{{100, 0}}},
       json::object()},
      {"ui.drag",
       {{"to_x", 8}, {"steps", 0}},
       {PointerMoved{{0, 0}}, down_at_origin, PointerMoved{{8, 0}}, PointerButton{{8, 0}, Button::Primary, false, {}}},
       json::object()},
      {"ui.scroll",
       {{"dy", 6}, {"steps", 2}, {"unit", "line"}},
       {PointerMoved{{0, 0}}, Wheel{WheelUnit::Line, {0, 3}, WheelPhase::Move, WheelSource::Wheel, {}},
        Wheel{WheelUnit::Line, {0, 3}, WheelPhase::Move, WheelSource::Wheel, {}}},
       {{"source", "wheel"}}},
      // The unit is compared exactly: "Line" scrolls in points.
      {"ui.scroll",
       {{"dx", -4}, {"steps", 1}, {"unit", "Line"}},
       {PointerMoved{{0, 0}}, Wheel{WheelUnit::Point, {0, 0}, WheelPhase::Start, WheelSource::Trackpad, {}},
        Wheel{WheelUnit::Point, {-4, 0}, WheelPhase::Move, WheelSource::Trackpad, {}},
        Wheel{WheelUnit::Point, {0, 0}, WheelPhase::End, WheelSource::Trackpad, {}}},
       {{"source", "trackpad"}}},
      {"ui.text", {{"text", "h\xC3\xA9"}}, {Text{"h\xC3\xA9"}}, json::object()},
      {"ui.text", {{"text", 5}}, {Text{""}}, json::object()},
      {"ui.key",
       {{"key", "enter"}, {"cmd", true}},
       {Key{ImGuiKey_Enter, true, command_mods()}, Key{ImGuiKey_Enter, false, command_mods()}},
       json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.dump());
    // The result has two layers: the outer optional is empty when the method is no gesture at all,
    // and the inner value is either the gesture or the text of a refusal.
    auto gesture = davud_ui::control::gesture_for(c.method, c.params);
    ASSERT_TRUE(gesture.has_value());
    // Both layers are asserted before the gesture is read, since the comparisons below dereference
    // them.
    ASSERT_TRUE(gesture->has_value()) << gesture->error();
    EXPECT_EQ((*gesture)->events, c.events);
    EXPECT_EQ((*gesture)->result, c.result);
  }
}

TEST(GestureEvents, LimitsOfStepsScrollAndZoom) {
  // Unwraps both layers with value(), so an unexpected refusal throws and fails the test instead
  // of reading an absent gesture.
  auto events = [](const std::string& method, const json& params) {
    return davud_ui::control::gesture_for(method, params).value().value().events;
  };
  // The first move, the press, 200 steps and the release make 203 events.
  EXPECT_EQ(events("ui.drag", {{"steps", 1000}}).size(), 203u);  // 200 steps at most
  // A negative number falls back to the default rather than to the nearest limit: 1 move, 1 press,
  // 8 steps and 1 release make 11.
  EXPECT_EQ(events("ui.drag", {{"steps", -3}}).size(), 11u);     // not a count: 8
  // The clamp comes before the division.
  const auto scroll = events("ui.scroll", {{"dy", 1000000}, {"steps", 10}});
  // The first move, the start phase, ten scroll moves and the end phase make 13, so index 2 below
  // is the first that carries a distance.
  ASSERT_EQ(scroll.size(), 13u);
  // 1000000 is cut to 100000 and then split over 10 steps, 10000 each. Dividing first would give
  // 100000 a step, a different result.
  EXPECT_EQ(std::get<Wheel>(scroll[2]).delta, (std::array<float, 2>{0, 10000}));
  // 5000 is taken as 1000 and split into two equal ratios.
  const auto zoom = events("ui.zoom", {{"factor", 5000}, {"steps", 2}});
  // One pointer move comes before the two zoom events.
  ASSERT_EQ(zoom.size(), 3u);
  // Zoom factors multiply, so the steps share the total by its root: the square root of 1000 is
  // about 31.6228, and two such steps give 1000 again.
  EXPECT_NEAR(std::get<Zoom>(zoom[1]).factor, 31.6228f, 1e-3f);
  EXPECT_NEAR(std::get<Zoom>(zoom[2]).factor, 31.6228f, 1e-3f);
}

// A request that must be turned down, with the exact text of the refusal.
struct RefusalCase {
  std::string method;
  json params;
  std::string error;
};

// A refusal sits in the inner layer: the method is known, its parameters are not usable. A factor
// given as a string is refused like a missing one, and mouse buttons are not accepted as keys
// although the toolkit has key values for them.
TEST(GestureEvents, RefusedParametersAreAnsweredAtOnce) {
  const std::vector<RefusalCase> cases = {
      {"ui.zoom", {{"factor", 0}}, "ui.zoom needs a positive factor (> 1 zooms in)"},
      {"ui.zoom", {{"factor", "2"}}, "ui.zoom needs a positive factor (> 1 zooms in)"},
      {"ui.zoom", json::object(), "ui.zoom needs a positive factor (> 1 zooms in)"},
      {"ui.text", {{"text", std::string(65537, 'x')}}, "ui.text is limited to 65536 bytes"},
      {"ui.key", {{"key", ""}}, "unknown key ``"},
      {"ui.key", {{"key", "Hyper"}}, "unknown key `Hyper`"},
      {"ui.key", {{"key", "MouseLeft"}}, "unknown key `MouseLeft`"},
  };
  for (const auto& c : cases) {
    // The dump is cut to 60 characters so that the 65537-byte text does not flood the failure
    // message.
    SCOPED_TRACE(c.method + " " + c.params.dump().substr(0, 60));
    auto gesture = davud_ui::control::gesture_for(c.method, c.params);
    ASSERT_TRUE(gesture.has_value());
    ASSERT_FALSE(gesture->has_value());
    EXPECT_EQ(gesture->error(), c.error);
  }
  // The limit itself is still accepted: 65536 bytes pass and 65537, in the table above, do not.
  EXPECT_TRUE(davud_ui::control::gesture_for("ui.text", {{"text", std::string(65536, 'x')}})->has_value());
  // A method that is no gesture gives an empty outer optional, not an error, so the caller can go
  // on to handle it in another way.
  EXPECT_FALSE(davud_ui::control::gesture_for("ui.screenshot", json::object()).has_value());
}

// Letter case is ignored and several spellings may lead to one key: `ESC` and `Escape`, `Return`
// and `enter`, `=` and `Equal`.
TEST(GestureEvents, KeysByNameInAnyCaseAndByAlias) {
  const std::vector<std::pair<std::string, ImGuiKey>> cases = {
      {"Escape", ImGuiKey_Escape}, {"ESC", ImGuiKey_Escape},   {"esc", ImGuiKey_Escape}, {"Return", ImGuiKey_Enter},
      {"enter", ImGuiKey_Enter},   {"Tab", ImGuiKey_Tab},      {"space", ImGuiKey_Space}, {"Home", ImGuiKey_Home},
      {"end", ImGuiKey_End},       {"=", ImGuiKey_Equal},      {"Equal", ImGuiKey_Equal}, {"a", ImGuiKey_A},
      {"Z", ImGuiKey_Z},           {"7", ImGuiKey_7},          {"F5", ImGuiKey_F5},       {"leftarrow", ImGuiKey_LeftArrow},
      {"Delete", ImGuiKey_Delete}, {"Backspace", ImGuiKey_Backspace},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(davud_ui::control::key_named(name), std::optional<ImGuiKey>(key)) << name;
  }
}

// The number 1 and the string "true" leave a modifier off, and parameters that are not an object
// give no modifiers instead of failing.
TEST(GestureEvents, OnlyTheValueTrueSetsAModifier) {
  struct Case {
    json params;
    Mods mods;
  };
  Mods shift_alt;
  shift_alt.shift = true;
  shift_alt.alt = true;
  Mods ctrl_only;
  ctrl_only.ctrl = true;
  const std::vector<Case> cases = {
      {json::object(), Mods{}},
      {json::array({true}), Mods{}},
      {{{"ctrl", 1}, {"shift", "true"}}, Mods{}},
      {{{"command", true}}, command_mods()},
      {{{"cmd", true}}, command_mods()},
      {{{"ctrl", true}}, ctrl_only},
      {{{"shift", true}, {"alt", true}}, shift_alt},
  };
  for (const auto& c : cases) EXPECT_EQ(davud_ui::control::mods(c.params), c.mods) << c.params.dump();
}

// The application with its control queue and frames on the windowless backend.
class GestureRequests : public ::testing::Test {
 protected:
  // Sends a request to the application's control queue; the reply comes on the future.
  std::future<json> send(const std::string& method, json params) {
    // The future is the caller's end of the reply. It must be moved out by hand on return: a
    // structured binding is not moved implicitly, and a future cannot be copied.
    auto [request, reply] = ControlRequest::make(method, std::move(params));
    EXPECT_EQ(sender_.try_send(request), davud_ui::control::SendResult::Accepted);
    return std::move(reply);
  }
  // Hands a request straight to the handler; the reply now, if any.
  std::optional<json> handle(const std::string& method, json params, std::future<json>* later = nullptr) {
    auto [request, reply] = ControlRequest::make(method, std::move(params));
    // An empty answer means that the reply is deferred and will come through the future. When
    // `later` is null that future is dropped here, which suits tests that look only at the queue.
    auto answer = davud_ui::control::handle(app_, window_, request);
    if (later) *later = std::move(reply);
    return answer;
  }
  // One frame of the program: the input hook, the toolkit's new frame, the logic and drawing passes.
  // `inside` runs at the end of the frame, before the toolkit ends it.
  void frame(const std::function<void()>& inside = {}) {
    davud_ui::RawInput input;
    // The order matters to the timing the tests count: the hook runs before the logic pass, so
    // events queued by a request in one frame reach the toolkit in the next frame at the earliest.
    frames_.frame({}, [&] { app_.raw_input_hook(window_, input); },
                  [&] {
                    app_.logic(window_);
                    app_.ui(window_);
                    if (inside) inside();
                  });
  }
  static bool ready(std::future<json>& reply) {
    // Waiting for zero seconds only polls. It must not be called after get(), which leaves the
    // future without a state, so the tests read a reply once their polling is over.
    return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  davud_ui::testing::NullFrames frames_;
  SoundApp app_{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window_;
  // Built by a lambda called on the spot, because one call yields both ends of the queue: the
  // receiver goes to the application and the sender stays here. It has to be declared after
  // `app_`, as members are initialized in declaration order.
  davud_ui::control::ControlSender sender_ = [this] {
    auto [sender, receiver] = davud_ui::control::make_queue(16);
    app_.control = std::move(receiver);
    return std::move(sender);
  }();
};

// A gesture is queued whole or not at all. With 4090 waiting, seven events would make 4097 and are
// refused, while six make exactly 4096 and fit.
TEST_F(GestureRequests, AQueueNearlyFullTakesSixEventsButNotSeven) {
  std::vector<Event> filler(4090, Event{PointerMoved{{1, 1}}});
  app_.synthetic.push(filler);
  // A triple click is seven events.
  EXPECT_EQ(handle("ui.click", {{"count", 3}}),
            std::optional<json>(davud_ui::control::err("synthetic input queue full: at most 4096 events may wait")));
  // Nothing of the refused click is left behind, neither events nor an entry waiting for a reply.
  EXPECT_EQ(app_.synthetic.queued(), 4090u);
  EXPECT_TRUE(app_.gesture_acks.empty());
  // A held drag of four steps is six.
  EXPECT_EQ(handle("ui.drag", {{"to_x", 9}, {"steps", 4}, {"hold", true}}), std::nullopt);
  EXPECT_EQ(app_.synthetic.queued(), 4096u);
  ASSERT_EQ(app_.gesture_acks.size(), 1u);
  // Only the gesture's own events are counted, not the 4090 that wait in front of it.
  EXPECT_EQ(app_.gesture_acks.front().remaining, 6u);
}

TEST_F(GestureRequests, RepliesFollowTheirLastEventInQueueOrder) {
  std::future<json> first, second;
  ASSERT_EQ(handle("ui.move", {{"x", 1}}, &first), std::nullopt);
  ASSERT_EQ(handle("ui.scroll", {{"steps", 2}, {"unit", "line"}}, &second), std::nullopt);  // three events
  // A frame that delivers nothing must answer nobody.
  davud_ui::control::synthetic_delivered(davud_ui::frame::gestures(app_), 0);
  EXPECT_FALSE(ready(first));
  // One count pays for the move and completes it; the other is carried over to the scroll, which
  // then waits for two more.
  davud_ui::control::synthetic_delivered(davud_ui::frame::gestures(app_), 2);  // the move and the scroll's first event
  ASSERT_TRUE(ready(first));
  EXPECT_EQ(first.get(), davud_ui::control::ok(json::object()));
  EXPECT_FALSE(ready(second));
  davud_ui::control::synthetic_delivered(davud_ui::frame::gestures(app_), 2);
  ASSERT_TRUE(ready(second));
  EXPECT_EQ(second.get(), davud_ui::control::ok({{"source", "wheel"}}));
  EXPECT_TRUE(app_.gesture_acks.empty());
}

// The deadlines are set by hand and the time is passed in, so no real waiting is needed. A
// deadline equal to the given time already counts as late, and the second request fails too
// although it has an hour left.
TEST_F(GestureRequests, OneLateRequestFailsEveryWaitingRequest) {
  const auto start = GestureClock::now();
  std::future<json> first, second;
  ASSERT_EQ(handle("ui.key", {{"key", "a"}}, &first), std::nullopt);
  ASSERT_EQ(handle("ui.text", {{"text", "b"}}, &second), std::nullopt);
  app_.gesture_acks.front().deadline = start;  // the first has waited its time
  app_.gesture_acks.back().deadline = start + std::chrono::hours(1);

  davud_ui::control::expire_gestures(davud_ui::frame::gestures(app_), start - std::chrono::seconds(1));
  EXPECT_EQ(app_.gesture_acks.size(), 2u) << "nothing is late yet";

  davud_ui::control::expire_gestures(davud_ui::frame::gestures(app_), start);
  ASSERT_TRUE(ready(first));
  ASSERT_TRUE(ready(second));
  EXPECT_EQ(first.get(), davud_ui::control::err("synthetic input was not delivered"));
  EXPECT_EQ(second.get(), davud_ui::control::err("synthetic input was not delivered"));
  EXPECT_TRUE(app_.gesture_acks.empty());
  EXPECT_FALSE(app_.synthetic.busy()) << "the queued events are dropped with them";
}

TEST_F(GestureRequests, AHeldDragThatExpiresLetsGoOfTheButton) {
  frame();
  std::future<json> drag;
  ASSERT_EQ(handle("ui.drag", {{"x", 300}, {"y", 300}, {"to_x", 320}, {"to_y", 300}, {"steps", 1}, {"hold", true}},
                   &drag),
            std::nullopt);
  // The drag is three events, the move, the press and one step, and five frames are enough to
  // deliver them.
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(ready(drag));
  EXPECT_TRUE(frames_.io().MouseDown[0]) << "held as asked";
  // A later request that is never delivered expires, and the held button goes with it.
  std::future<json> stuck;
  ASSERT_EQ(handle("ui.move", {{"x", 5}}, &stuck), std::nullopt);
  // The lapsed deadline wins: the move gets the error although a frame could have delivered its
  // single event.
  app_.gesture_acks.front().deadline = GestureClock::now() - std::chrono::seconds(1);
  frame();
  frame();
  ASSERT_TRUE(ready(stuck));
  EXPECT_EQ(stuck.get(), davud_ui::control::err("synthetic input was not delivered"));
  // Checked on both sides: the toolkit has seen the release, and the synthetic input no longer
  // believes that the button is down.
  EXPECT_FALSE(frames_.io().MouseDown[0]);
  EXPECT_FALSE(app_.synthetic.button_down());
}

// Requests keep their order: the command was sent at the same time as the click but stays in the
// queue until the click has run its course.
TEST_F(GestureRequests, ARequestBehindAClickWaitsUntilTheClickIsDelivered) {
  frame();
  auto click = send("ui.click", {{"x", 900}, {"y", 500}});
  auto command = send("engine.execute", {{"command", "window.clip_list_view"}, {"params", {{"value", true}}}});
  // Hold the index of the first frame with a reply, if there was one. A reply that never came
  // leaves its vector empty, so the comparison fails plainly.
  std::vector<int> click_ready, command_ready;
  for (int i = 0; i < 6; ++i) {
    frame();
    if (ready(click) && click_ready.empty()) click_ready.push_back(i);
    if (ready(command) && command_ready.empty()) command_ready.push_back(i);
  }
  // Taken in the first frame's logic pass; move, press and release reach the
  // toolkit in the next three; the command is taken in the frame after.
  EXPECT_EQ(click_ready, std::vector<int>{3});
  EXPECT_EQ(command_ready, std::vector<int>{4});
  EXPECT_EQ(click.get(), davud_ui::control::ok(json::object()));
  EXPECT_EQ(command.get()["ok"], true);
  EXPECT_GT(window_.repaints, 0) << "frames keep coming while scripted input waits";
}

TEST_F(GestureRequests, AClickOnTheHeadersCloseButtonClosesTheWindow) {
  frame();
  // The header's Close button sits 60 points from the right edge of the main window.
  const float x = ImGui::GetMainViewport()->Size.x - 50.0f;
  auto click = send("ui.click", {{"x", x}, {"y", 14}});
  // One frame takes the request and three deliver move, press and release; the other two are to
  // spare.
  for (int i = 0; i < 6; ++i) frame();
  ASSERT_TRUE(ready(click));
  EXPECT_EQ(click.get(), davud_ui::control::ok(json::object()));
  // Exactly one close: the press and release must not count twice.
  EXPECT_EQ(window_.closes, 1);
}

TEST_F(GestureRequests, TextTypedIntoTheToolkitReachesItsCharacterQueue) {
  frame();
  auto typed = send("ui.text", {{"text", "ok"}});
  std::string seen;
  for (int i = 0; i < 4; ++i) {
    frame([&] {
      // Read inside the frame because the toolkit empties this queue when the frame ends. Outside,
      // the characters would already be gone. The cast to char is enough for the ASCII letters
      // sent here.
      for (ImWchar c : frames_.io().InputQueueCharacters) seen.push_back(static_cast<char>(c));
    });
  }
  ASSERT_TRUE(ready(typed));
  EXPECT_EQ(seen, "ok");
}

TEST_F(GestureRequests, AZoomIsSeenInTheFrameItIsDelivered) {
  frame();
  auto zoom = send("ui.zoom", {{"factor", 4}, {"steps", 2}});
  std::vector<float> seen;
  for (int i = 0; i < 5; ++i) {
    frame();
    seen.push_back(app_.synthetic.zoom_delta());
  }
  ASSERT_TRUE(ready(zoom));
  // The frames are, in order: the request is taken, the pointer moves, two steps of 2 each, then
  // nothing. The factor belongs to its own frame and returns to 1; the product of the steps is the
  // 4 asked for.
  EXPECT_EQ(seen, (std::vector<float>{1, 1, 2, 2, 1}));
}

}  // namespace control_gestures_test

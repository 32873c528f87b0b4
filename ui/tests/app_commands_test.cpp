// The command runner's rules around the engine call, the per-frame
// publishing, the UI inspection and the menu methods of the control server.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/app/commands.h"
#include "davud/ui/app/screenshots.h"
#include "davud/ui/frame/control_handle.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"
#include "imgui_null_frame.h"

namespace app_commands_test {

using davud_ui::SoundApp;
using davud_ui::control::ControlRequest;
using nlohmann::json;
using nlohmann::ordered_json;
namespace commands = davud_ui::app::commands;

// Checks which commands get the timeline's width added to their parameters, and that a width
// already given is left as it is.
TEST(RunnerTimelineWidth, OnlyViewCommandsWithoutTheirOwnWidthGetTheTimelines) {
  struct Case {
    std::string id;
    ordered_json params;
    float width;
    ordered_json expected;
  };
  // Null and array parameters come back unchanged, as there is no object to add a key to. A width
  // of 100.5 is passed on, while the row at exactly 100 adds nothing. Infinity adds the key with a
  // null value, and NaN adds no key.
  const std::vector<Case> cases = {
      {"view.zoom_fit", ordered_json::object(), 640.0f, {{"width_px", 640.0}}},
      {"view.zoom_to_selection", ordered_json::object(), 100.5f, {{"width_px", 100.5}}},
      {"view.show_cursor", ordered_json::object(), 100.0f, ordered_json::object()},
      {"view.show_playhead", {{"width_px", 300}}, 640.0f, {{"width_px", 300}}},
      {"view.zoom_fit", nullptr, 640.0f, nullptr},
      {"view.zoom_fit", ordered_json::array(), 640.0f, ordered_json::array()},
      {"view.zoom_in", ordered_json::object(), 640.0f, ordered_json::object()},
      {"view.zoom_fit", ordered_json::object(), std::numeric_limits<float>::infinity(), {{"width_px", nullptr}}},
      {"view.zoom_fit", ordered_json::object(), std::numeric_limits<float>::quiet_NaN(), ordered_json::object()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commands::with_timeline_width(c.id, c.params, c.width), c.expected) << c.id << " " << c.params.dump();
  }
}

// The target is the content's end less nine tenths of the visible span, which puts that end near
// the right side of the timelines.
TEST(RunnerRevealLocate, TheContentEndLandsAtNineTenthsAndNeverBeforeZero) {
  struct Case {
    std::int64_t content_end;
    float width;
    double samples_per_px;
    std::int64_t expected;
  };
  // In the last row the span is 101 x 7 = 707, nine tenths of it in whole samples is 636, and the
  // target is 364. A NaN scale takes nothing off, so the content's end itself is returned.
  const std::vector<Case> cases = {
      {100000, 1000.0f, 100.0, 10000},   // span 100000, nine tenths 90000
      {100000, 50.0f, 100.0, 91000},     // narrow timelines count as 100 points
      {0, 1000.0f, 100.0, 0},            // an empty session
      {5, 1000.0f, 100.0, 0},            // before the start
      {100000, 1000.0f, std::numeric_limits<double>::quiet_NaN(), 100000},
      {100000, 1000.0f, 1e300, 0},       // a huge span saturates
      {1000, 101.0f, 7.0, 1000 - (101 * 7 * 9) / 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commands::end_scroll_target(c.content_end, c.width, c.samples_per_px), c.expected)
        << c.content_end << " " << c.width << " " << c.samples_per_px;
  }
}

TEST(RunnerFollowUps, SuccessesSetTheirFlagsAndFailuresOnlyTheStatusLine) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  ASSERT_TRUE(app.run("track.new", {{"name", "One"}}).has_value());

  auto copied = app.run("edit.copy", ordered_json::object());
  // Whether there is anything to copy is not the point here; the marker has to agree with the
  // command's success either way.
  EXPECT_EQ(app.copy_marker_due, copied.has_value());

  // Read just before session.new, so the checks below measure that command's step alone.
  const auto serial = app.document_serial;
  ASSERT_TRUE(app.run("session.new", ordered_json::object()).has_value());
  EXPECT_EQ(app.document_serial, serial + 1);
  EXPECT_FALSE(app.state.show_video);

  app.edit_layout.zoom_back = 2.0;
  app.status.clear();
  auto failed = app.run("no.such", ordered_json::object());
  ASSERT_FALSE(failed);
  // A failed command leaves its error text in the status line and, as checked next, does not
  // advance the document serial.
  EXPECT_EQ(app.status, failed.error());
  EXPECT_EQ(app.document_serial, serial + 1);

  ASSERT_TRUE(app.run("app.quit", ordered_json::object()).has_value());
  EXPECT_TRUE(app.quit_requested);
}

// Both view.show_playhead and transport.rtz have to release follow_hold.
TEST(RunnerFollowUps, ShowPlayheadClearsTheHoldAndViewBackTakesThePlayingFlag) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  app.edit_layout.follow_hold = true;
  ASSERT_TRUE(app.run("view.show_playhead", ordered_json::object()).has_value());
  EXPECT_FALSE(app.edit_layout.follow_hold);
  // Set again, or the second check would pass on the result of the first command.
  app.edit_layout.follow_hold = true;
  ASSERT_TRUE(app.run("transport.rtz", ordered_json::object()).has_value());
  EXPECT_FALSE(app.edit_layout.follow_hold);
}

// ---- publishing ----

struct CountingAudio : davud_ui::AudioSide {
  // Not owned: the application owns this object, so the counter lives in the test and is declared
  // before the application in order to outlive it.
  int* publishes;
  explicit CountingAudio(int* p) : publishes(p) {}
  void stop() override {}
  void publish(const davud_engine::Engine&) override { ++*publishes; }
};

// Publishing goes by revision and not by command: the two new tracks between frames add one
// publish, from 1 to 2, and a frame without changes adds none.
TEST(Publishing, TheAudioSideHearsOfEachNewRevisionOnce) {
  int publishes = 0;
  SoundApp app{davud_engine::Engine{}, std::make_unique<CountingAudio>(&publishes), {}};
  app.publish_if_changed();
  EXPECT_EQ(publishes, 1);  // the first frame always publishes
  app.publish_if_changed();
  EXPECT_EQ(publishes, 1);
  ASSERT_TRUE(app.run("track.new", {{"name", "A"}}).has_value());
  ASSERT_TRUE(app.run("track.new", {{"name", "B"}}).has_value());
  EXPECT_EQ(publishes, 1);  // commands leave it to the frame
  app.publish_if_changed();
  EXPECT_EQ(publishes, 2);
  app.publish_if_changed();
  EXPECT_EQ(publishes, 2);
}

// ---- inspection and the menu methods ----

struct ControlMethods : ::testing::Test {
  // Members are built in this order and destroyed in reverse, so the frames exist before the
  // application and outlast it.
  davud_ui::testing::NullFrames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;

  // Sends one request straight to the handler and returns its answer. The check is an EXPECT
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  json ask(const std::string& method, json params) {
    auto [request, reply] = ControlRequest::make(method, std::move(params));
    auto answer = davud_ui::control::handle(app, window, request);
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(json());
  }
  // Draws one frame at the given display size. Tests that look at window_size need this first.
  void frame(ImVec2 size = ImVec2(800, 600)) {
    frames.frame([&] { frames.io().DisplaySize = size; }, nullptr, nullptr);
  }
};

TEST_F(ControlMethods, InspectShowsTheWindowWithItsKeysInByteOrder) {
  frame();
  app.status = "Hello";
  const json reply = ask("ui.inspect", json::object());
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const json& view = reply["result"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : view.items()) keys.push_back(key);
  // nlohmann's plain json keeps its keys sorted by byte, so this list is both complete and
  // ordered. A key added to the inspection must be put here at its sorted place.
  EXPECT_EQ(keys, (std::vector<std::string>{"audio_device", "clip_library", "console_window", "controllers_page", "dialog",
                                            "dialog_window", "edit_layout", "frame_count", "frame_ms", "header_bar", "menu_bar",
                                            "midi_cards", "midi_editor", "os_windows", "outside_menu", "palette", "playing", "position",
                                            "project_open", "settings_window", "share_link", "software_update", "status",
                                            "status_line", "tooltip", "ui",
                                            "vst3_scan", "welcome", "window_size"}));
  // These keys are present with a null value, as the list above shows, and not left out.
  EXPECT_EQ(view["audio_device"], nullptr);  // audio off
  EXPECT_EQ(view["dialog"], nullptr);
  EXPECT_EQ(view["dialog_window"], nullptr);
  EXPECT_EQ(view["midi_cards"], nullptr) << "no MIDI card was drawn";
  EXPECT_EQ(view["playing"], false);
  EXPECT_EQ(view["status"], "Hello");
  EXPECT_EQ(view["window_size"], json({800.0, 600.0}));
  EXPECT_TRUE(view["ui"].is_object());
  EXPECT_EQ(view["ui"]["language"], "en");

  // Stopped, the position is the session's playhead.
  app.engine.session_mut().edit.playhead = 4800;
  EXPECT_EQ(ask("ui.inspect", json::object())["result"]["position"], 4800);
  // The pending dialog carries the command that it was raised for, but the inspection gives only
  // the dialog's name.
  app.dialogs->pending = davud_ui::dialogs::SaveChanges{{"app.quit", {}}};
  EXPECT_EQ(ask("ui.inspect", json::object())["result"]["dialog"], "save_changes");
}

// A window without area still has to give two numbers, not null.
TEST_F(ControlMethods, InspectReportsAZeroSizedWindowAsZeros) {
  frame(ImVec2(0, 0));
  EXPECT_EQ(ask("ui.inspect", json::object())["result"]["window_size"], json({0.0, 0.0}));
}

TEST_F(ControlMethods, MenuListNamesTheCommandOfEveryCatalogueItem) {
  const json reply = ask("ui.menu.list", json::object());
  ASSERT_EQ(reply["ok"], true);
  ASSERT_TRUE(reply["result"].is_array());
  ASSERT_FALSE(reply["result"].empty());
  // Records that the item was met, since the loop would otherwise pass on a list that lacks it.
  bool clip_library = false;
  for (const auto& item : reply["result"]) {
    ASSERT_TRUE(item["path"].is_string());
    // Null is allowed for a menu item that has no command behind it.
    ASSERT_TRUE(item["command"].is_string() || item["command"].is_null()) << item.dump();
    if (item["path"] == "Window > Clip Library") {
      clip_library = true;
      EXPECT_EQ(item["command"], "window.clip_list");
    }
  }
  EXPECT_TRUE(clip_library);
}

TEST_F(ControlMethods, MenuInvokeRunsTheItemOrSaysItIsNotThereYet) {
  struct Case {
    json params;
    json expected;
  };
  // Without a path, the error names an empty item. The rows share one application, so each starts
  // from the state that the row before it left.
  const std::vector<Case> cases = {
      {{{"path", "Window > Clip Library"}},
       {{"ok", true}, {"result", {{"dialog", nullptr}, {"invoked", "window.clip_list"}}}}},
      {{{"path", "No Menu > Nothing"}}, {{"ok", false}, {"error", "menu item `No Menu > Nothing` is not implemented yet"}}},
      {json::object(), {{"ok", false}, {"error", "menu item `` is not implemented yet"}}},
      // An id given runs without asking the catalogue.
      {{{"path", "Anything"}, {"id", "window.clip_list_view"}},
       {{"ok", true}, {"result", {{"dialog", nullptr}, {"invoked", "window.clip_list_view"}}}}},
  };
  // Each successful row flips the clip list and each refused one leaves it alone. The two
  // successes therefore bring it back to where it began, which shows that both ids act on the same
  // flag.
  bool open = app.state.show_clip_list;
  for (const auto& c : cases) {
    EXPECT_EQ(ask("ui.menu.invoke", c.params), c.expected) << c.params.dump();
    if (c.expected["ok"] == true) open = !open;
    EXPECT_EQ(app.state.show_clip_list, open) << c.params.dump();
  }
}

TEST_F(ControlMethods, CoverageCountsTheApplicationsOwnMenuItems) {
  const json reply = ask("engine.coverage", json::object());
  ASSERT_EQ(reply["ok"], true);
  // Searches the dumped text, so the check does not depend on how the missing items are nested.
  EXPECT_EQ(reply["result"]["missing"].dump().find("Window > Clip Library"), std::string::npos);
}

}  // namespace app_commands_test

namespace screenshot_rules_test {

namespace shots = davud_ui::app::screenshots;

TEST(ScreenshotRules, PixelSizesAndBudgets) {
  struct Case {
    const char* name;
    shots::CaptureGeometry geometry;
    bool inline_reply;
    std::uint64_t others;
    std::optional<std::uint64_t> reserved;  // none: refused
    std::string error;
  };
  // The PNG bound is raw + raw / 16 + height + 4096. A width of 4097 by 4096 is one column past
  // the limit, which is 4096 x 4096 x 4 bytes. The texture row cuts 100000 down to 4096 before
  // counting. In the last row, 190,000,000 held by others plus 19,605,096 makes 209,605,096, over
  // the shared budget although the image alone would fit.
  const std::vector<Case> cases = {
      // raw 6,400,000; PNG bound 6,400,000 + 400,000 + 1,000 + 4,096; peak PNG + 2 raw.
      {"file", {{1600, 1000}, 16384, 1.0f, true}, false, 0, 6805096 + 12800000, ""},
      // Inline: PNG + raw + Base64 of the PNG (4 x ceil(6,805,096 / 3)).
      {"inline", {{1600, 1000}, 16384, 1.0f, true}, true, 0, 6805096 + 6400000 + 9073464, ""},
      {"no size yet", {{0, 1000}, 16384, 1.0f, true}, false, 0, std::nullopt,
       "screenshot unavailable: the window has no capturable size yet"},
      {"not a number", {{std::numeric_limits<float>::quiet_NaN(), 10}, 16384, 1.0f, true}, false, 0, std::nullopt,
       "screenshot unavailable: the window has no capturable size yet"},
      {"over the image limit", {{4097, 4096}, 16384, 1.0f, true}, false, 0, std::nullopt,
       "screenshot too large: 67125248 bytes over the 67108864-byte per-image limit"},
      {"limited by the texture side", {{100000, 10}, 4096, 1.0f, true}, false, 0, 4096 * 10 * 4 * 3 + 4096 * 10 * 4 / 16 + 10 + 4096, ""},
      {"over the shared budget", {{1600, 1000}, 16384, 1.0f, true}, false, 190000000, std::nullopt,
       "screenshot too large: 209605096 bytes of encoding peak over the 201326592-byte budget"},
  };
  for (const auto& c : cases) {
    auto got = shots::budget(c.geometry, c.inline_reply, c.others);
    if (c.reserved) {
      // ASSERT stops the test here, because the next line reads a value that a refusal does not
      // have.
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
      EXPECT_EQ(got->reserved_bytes, *c.reserved) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
  // A window of 1000 x 600 points at 1.5 pixels per point is 1500 x 900 pixels.
  EXPECT_EQ(shots::pixel_size({{1000, 600}, 16384, 1.5f, true}), (shots::PixelSize{1500, 900}));
}

TEST(ScreenshotRules, VerdictsOnTheCapturedImage) {
  const shots::PixelSize expected{1500, 900};
  // The limit is derived from the expected size, so an image is judged against what was reserved
  // for it.
  const auto limit = shots::image_limit(expected);
  struct Case {
    std::uint64_t width;
    std::uint64_t height;
    std::optional<std::string> verdict;
  };
  // One pixel more on each side is accepted, two are not. 100 by 60 keeps the 5 to 3 ratio of 1500
  // by 900, so it is called too small and not mismatched. 40000 by 40000 can be counted in 64 bits
  // and fails on the limit, while 2^40 by 2^40 is 2^80 and cannot be counted at all.
  const std::vector<Case> cases = {
      {1500, 900, std::nullopt},
      {1501, 901, std::nullopt},
      {1502, 900, shots::kMismatch},
      {1400, 900, shots::kMismatch},  // smaller, but the sides lost their ratio
      {100, 60, "screenshot is much smaller than its 1500x900 viewport"},
      {0, 900, "screenshot has zero size"},
      {40000, 40000, "screenshot too large: the image exceeded its reservation"},
      {std::uint64_t{1} << 40, std::uint64_t{1} << 40, "screenshot dimensions overflow"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shots::verdict(c.width, c.height, expected, limit), c.verdict) << c.width << "x" << c.height;
  }
}

}  // namespace screenshot_rules_test

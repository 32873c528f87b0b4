#include "davud/ui/control_handle.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "davud/engine/file_access.h"
#include "davud/model/session.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"
#include "imgui_null_frame.h"

namespace control_handle_test {

using davud_ui::SoundApp;
using davud_ui::control::ControlRequest;
using nlohmann::json;

struct ControlHandle : ::testing::Test {
  // A drawn window of 8 x 4 points at one pixel per point.
  ControlHandle() { frames.frame([&] { frames.io().DisplaySize = ImVec2(8, 4); }, nullptr, nullptr); }
  davud_ui::testing::NullFrames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;

  json ask(const std::string& method, json params) {
    auto [request, reply] = ControlRequest::make(method, std::move(params));
    auto answer = davud_ui::control::handle(app, window, request);
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(json());
  }
};

TEST_F(ControlHandle, ExecuteReadsCommandBeforeId) {
  struct Case {
    json params;
    bool ok;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {{{"id", "view.zoom_in"}}, true, ""},
      {{{"command", "view.zoom_in"}}, true, ""},
      // `command` exists, so `id` is not read: the empty id is not in the table.
      {{{"command", 5}, {"id", "view.zoom_in"}}, false, "unknown command ``"},
      {json::object(), false, "unknown command ``"},
      {{{"command", "no.such_command"}}, false, "unknown command `no.such_command`"},
  };
  for (const auto& c : cases) {
    json reply = ask("engine.execute", c.params);
    EXPECT_EQ(reply["ok"], c.ok) << c.params.dump() << " -> " << reply.dump();
    if (!c.ok) {
      EXPECT_NE(reply["error"].get<std::string>().find(c.error_part), std::string::npos) << reply.dump();
    }
  }
}

TEST_F(ControlHandle, BytesThatAreNotUtf8TravelAsReplacementCharacters) {
  const json reply =
      ask("engine.execute", {{"command", "track.new"}, {"params", {{"name", std::string("Bass \xff\xfe")}}}});
  ASSERT_EQ(reply["ok"], true) << reply.dump(-1, ' ', false, json::error_handler_t::replace);
  EXPECT_EQ(app.engine.session().tracks.back().name, "Bass \xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_NO_THROW((void)reply.dump());
}

TEST_F(ControlHandle, CommandIsTheSameMethodAsEngineExecute) {
  json reply = ask("command", {{"command", "window.clip_list_view"}, {"params", {{"value", true}}}});
  EXPECT_EQ(reply, json({{"ok", true}, {"result", {{"value", true}}}}));
  EXPECT_TRUE(app.state.show_clip_list);
}

TEST_F(ControlHandle, MethodNamesAreCaseSensitive) {
  EXPECT_EQ(ask("Ui.Move", json::object()), json({{"error", "unknown method `Ui.Move`"}, {"ok", false}}));
  EXPECT_EQ(ask("", json::object()), json({{"error", "unknown method ``"}, {"ok", false}}));
}

TEST_F(ControlHandle, CommandsListEndsWithTheFilteredUiCommands) {
  json all = ask("engine.commands", json::object());
  ASSERT_TRUE(all["ok"].get<bool>());
  const auto& list = all["result"];
  ASSERT_GE(list.size(), SoundApp::ui_commands().size());
  EXPECT_EQ(list.back()["id"], "app.quit");
  EXPECT_EQ(list.back()["params"], "{}");

  json filtered = ask("engine.commands", {{"filter", "WINDOW"}});
  ASSERT_TRUE(filtered["ok"].get<bool>());
  bool saw_clip_list = false;
  for (const auto& row : filtered["result"]) {
    EXPECT_NE(row["id"], "app.quit");
    if (row["id"] == "window.clip_list_view") saw_clip_list = true;
  }
  EXPECT_TRUE(saw_clip_list);
}

TEST_F(ControlHandle, CommandsListShowsTheUiCommandsChordsInEffect) {
  auto shortcut_of = [&](const std::string& id) {
    const json listed = ask("engine.commands", {{"filter", id}});
    for (const auto& row : listed["result"]) {
      if (row["id"] == id) return row["shortcut"];
    }
    return json("missing");
  };
  EXPECT_EQ(shortcut_of("window.toggle_mix_edit"), "Cmd+M");
  EXPECT_EQ(shortcut_of("window.search"), nullptr);
  ASSERT_EQ(ask("command", {{"command", "ui.key"}, {"params", {{"command", "window.search"}, {"key", "Alt+F12"}}}})["ok"],
            true);
  EXPECT_EQ(shortcut_of("window.search"), "Alt+F12");
  davud_ui::keymap::set_own(nullptr);
}

TEST_F(ControlHandle, UiSetChangesTheSettingsOrSaysWhyNot) {
  json set = ask("ui.set", {{"show_stems", true}});
  ASSERT_TRUE(set["ok"].get<bool>()) << set.dump();
  EXPECT_EQ(set["result"]["show_stems"], true);
  json bad = ask("ui.set", {{"show_stems", 1}});
  EXPECT_EQ(bad, json({{"error", "bad ui state: invalid type: integer `1`, expected a boolean"}, {"ok", false}}));
}

TEST_F(ControlHandle, InspectIsFullOnlyForExactlyFull) {
  json summary = ask("session.inspect", {{"detail", "FULL"}});
  json full = ask("document.inspect", {{"detail", "full"}});
  ASSERT_TRUE(summary["ok"].get<bool>());
  ASSERT_TRUE(full["ok"].get<bool>());
  EXPECT_EQ(summary["result"], ask("session.inspect", json::object())["result"]);
}

TEST_F(ControlHandle, QuitSetsTheRequest) {
  EXPECT_EQ(ask("app.quit", json::object()), json({{"ok", true}, {"result", json::object()}}));
  EXPECT_TRUE(app.quit_requested);
}

TEST_F(ControlHandle, DrainTakesAtMostSixtyFivePerFrame) {
  auto [sender, receiver] = davud_ui::control::make_queue(100);
  app.control = std::move(receiver);
  std::vector<std::future<json>> replies;
  for (int i = 0; i < 70; ++i) {
    auto [request, reply] = ControlRequest::make("engine.execute", {{"id", "view.zoom_in"}});
    ASSERT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
    replies.push_back(std::move(reply));
  }
  davud_ui::control::drain(app, window);
  int answered = 0;
  for (auto& reply : replies) {
    if (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready) ++answered;
  }
  EXPECT_EQ(answered, 65);
  EXPECT_EQ(window.repaints, 1);
  davud_ui::control::drain(app, window);
  for (auto& reply : replies) EXPECT_TRUE(reply.get()["ok"].get<bool>());
}

TEST_F(ControlHandle, RequestsAreConfinedToTheGrantedFolders) {
  auto root = davud_engine::file_access::Root::of(DAVUD_TEST_TMP);
  ASSERT_TRUE(root.has_value());
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  roots->read_roots.push_back(*root);
  roots->write_roots.push_back(*root);
  app.control_roots = roots;

  auto [sender, receiver] = davud_ui::control::make_queue(4);
  app.control = std::move(receiver);
  auto screenshot_outside = [&] {
    auto [request, reply] = ControlRequest::make("ui.screenshot", {{"path", "/etc/shot.png"}});
    EXPECT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
    return std::move(reply);
  }();
  davud_ui::control::drain(app, window);
  json shot = screenshot_outside.get();
  EXPECT_FALSE(shot["ok"].get<bool>()) << shot.dump();
  EXPECT_TRUE(window.screenshots.empty());
}

TEST_F(ControlHandle, ScreenshotRepliesWhenTheFrameIsDrawn) {
  auto [sender, receiver] = davud_ui::control::make_queue(4);
  app.control = std::move(receiver);
  const auto path = std::filesystem::path(DAVUD_TEST_TMP) / "shot.png";
  auto [request, reply] = ControlRequest::make("ui.screenshot", {{"path", path.string()}});
  ASSERT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  roots->write_roots.push_back(*davud_engine::file_access::Root::of(DAVUD_TEST_TMP));
  app.control_roots = roots;
  davud_ui::control::drain(app, window);
  ASSERT_EQ(window.screenshots.size(), 1u);
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  window.screenshots[0].second(davud_ui::ScreenshotResult{.path = path, .width = 8, .height = 4, .error = {}});
  EXPECT_EQ(reply.get(), json({{"ok", true},
                               {"result", {{"request", 1}, {"path", path.string()}, {"width", 8}, {"height", 4}}}}));
}

TEST_F(ControlHandle, ScreenshotWithoutAPathAnswersInlineAndWritesNoFile) {
  auto [sender, receiver] = davud_ui::control::make_queue(4);
  app.control = std::move(receiver);
  const auto path = std::filesystem::path(DAVUD_TEST_TMP) / "kept.png";
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  roots->write_roots.push_back(*davud_engine::file_access::Root::of(DAVUD_TEST_TMP));
  app.control_roots = roots;
  auto [to_file, file_reply] = ControlRequest::make("ui.screenshot", {{"path", path.string()}});
  auto [inline_shot, inline_reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_EQ(sender.try_send(to_file), davud_ui::control::SendResult::Accepted);
  ASSERT_EQ(sender.try_send(inline_shot), davud_ui::control::SendResult::Accepted);
  davud_ui::control::drain(app, window);
  ASSERT_EQ(window.screenshots.size(), 2u);
  EXPECT_EQ(window.screenshots[0].first, std::optional<std::filesystem::path>(path));
  // No file name is made up for the inline shot, in the temporary folder or anywhere.
  EXPECT_EQ(window.screenshots[1].first, std::nullopt);

  // Five bytes make a padded group, so the alphabet and the padding are both seen.
  window.screenshots[1].second(davud_ui::ScreenshotResult{
      .path = {}, .width = 8, .height = 4, .error = {}, .png = {0x89, 'P', 'N', 'G', 0xff}});
  EXPECT_EQ(inline_reply.get(),
            json({{"ok", true},
                  {"result", {{"request", 2}, {"png_base64", "iVBOR/8="}, {"width", 8}, {"height", 4}}}}));
  window.screenshots[0].second(davud_ui::ScreenshotResult{.path = path, .width = 8, .height = 4, .error = {}});
  EXPECT_EQ(file_reply.get()["result"]["request"], 1);
}

TEST_F(ControlHandle, ANinthWaitingScreenshotIsRefused) {
  auto [sender, receiver] = davud_ui::control::make_queue(16);
  app.control = std::move(receiver);
  std::vector<std::future<json>> replies;
  for (int i = 0; i < 9; ++i) {
    auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
    ASSERT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
    replies.push_back(std::move(reply));
  }
  davud_ui::control::drain(app, window);
  EXPECT_EQ(window.screenshots.size(), 8u);
  ASSERT_EQ(replies[8].wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(replies[8].get(), json({{"error", "screenshot queue full"}, {"ok", false}}));
  // Once one is answered there is room again.
  window.screenshots[0].second(davud_ui::ScreenshotResult{.path = {}, .width = 8, .height = 4, .error = {}, .png = {1}});
  auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
  davud_ui::control::drain(app, window);
  EXPECT_EQ(window.screenshots.size(), 9u);
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
}

TEST_F(ControlHandle, AScreenshotOfAChangedWindowIsTakenAgainAtMostTwice) {
  auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_FALSE(davud_ui::control::handle(app, window, request).has_value());
  // 9 x 4 is within a pixel of 8 x 4, but the sides no longer keep their ratio.
  for (int change = 0; change < 2; ++change) {
    ASSERT_EQ(window.screenshots.size(), static_cast<std::size_t>(change + 1));
    window.screenshots.back().second(davud_ui::ScreenshotResult{.path = {}, .width = 9, .height = 4, .error = {}});
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << change;
  }
  ASSERT_EQ(window.screenshots.size(), 3u);
  window.screenshots.back().second(davud_ui::ScreenshotResult{.path = {}, .width = 9, .height = 4, .error = {}});
  EXPECT_EQ(reply.get(), json({{"error", "screenshot stale: the window changed while it was captured"}, {"ok", false}}));
  EXPECT_EQ(app.pending_screenshots, 0u);
  EXPECT_EQ(app.screenshot_reserved, 0u);
}

TEST_F(ControlHandle, AScreenshotIsRefusedOrCanceledWithTheReason) {
  struct Case {
    const char* name;
    davud_ui::ScreenshotResult result;
    bool replace_document;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"much smaller", {.path = {}, .width = 0, .height = 0, .error = {}}, false, "screenshot has zero size"},
      {"capture failed", {.path = {}, .width = 0, .height = 0, .error = "the window has no pixels to capture"}, false,
       "the window has no pixels to capture"},
      {"over its reservation", {.path = {}, .width = 800, .height = 400, .error = {}}, false,
       "screenshot too large: the image exceeded its reservation"},
      {"the project changed", {.path = {}, .width = 8, .height = 4, .error = {}}, true,
       "screenshot canceled: the project changed"},
  };
  for (const auto& c : cases) {
    auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
    ASSERT_FALSE(davud_ui::control::handle(app, window, request).has_value()) << c.name;
    if (c.replace_document) ASSERT_TRUE(app.run("session.new", nlohmann::ordered_json::object()).has_value());
    window.screenshots.back().second(c.result);
    EXPECT_EQ(reply.get(), json({{"error", c.error}, {"ok", false}})) << c.name;
  }
  EXPECT_EQ(app.pending_screenshots, 0u);
}

TEST_F(ControlHandle, AScreenshotPathIsLimitedAfterTheBudget) {
  const std::string long_path = std::string(DAVUD_TEST_TMP) + "/" + std::string(4097, 'a');
  EXPECT_EQ(ask("ui.screenshot", {{"path", long_path}}),
            json({{"error", "screenshot path longer than 4096 bytes"}, {"ok", false}}));
  EXPECT_TRUE(window.screenshots.empty());
}

}  // namespace control_handle_test

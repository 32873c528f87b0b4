/*
 * Sends control requests to an application with a fake window and checks the replies, the state
 * they change and the files they write. Plain requests are answered at once by the handler, or
 * through a queue that is drained once per frame. A screenshot takes several steps: the handler or
 * the drain records a pending shot, issue() asks the window for a capture, the test calls the
 * stored callback with a picture, and collect() answers the request. That order is needed, and the
 * tests vary what happens between the steps, such as a resize, a new project or a lapse of time.
 * Pictures are compared by their decoded pixels.
 */
#include "davud/ui/frame/control_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <span>
#include <vector>

#include "davud/engine/file_access.h"
#include "davud/ui/frame/hosts_control.h"
#include "davud/model/b64.h"
#include "davud/ui/sound_app/control_screenshots.h"
#include "davud/ui/tour/apng.h"
#include "davud/model/session.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"
#include "imgui_null_frame.h"

namespace control_handle_test {

using davud_ui::SoundApp;
using davud_ui::control::ControlRequest;
using nlohmann::json;

// The display size set in the constructor is what screenshots are measured against, so image(8, 4)
// is the picture that fits until a test resizes the window.
struct ControlHandle : ::testing::Test {
  // A drawn window of 8 x 4 points at one pixel per point.
  ControlHandle() { frames.frame([&] { frames.io().DisplaySize = ImVec2(8, 4); }, nullptr, nullptr); }
  davud_ui::testing::NullFrames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;

  // The drawing pass's and the logic pass's screenshot steps.
  void issue(davud_ui::control::GestureClock::time_point now = davud_ui::control::GestureClock::now()) {
    // Taking the time as a parameter lets a test move a shot past its deadline without sleeping.
    davud_ui::control::issue_screenshots(davud_ui::frame::shots(app), window, now);
  }
  void collect(davud_ui::control::GestureClock::time_point now = davud_ui::control::GestureClock::now()) {
    // Answers the shots whose picture has arrived or whose time is up; the others stay pending.
    davud_ui::control::drain_screenshots(davud_ui::frame::shots(app), window, now);
  }
  // A captured picture of w x h pixels, each a colour of its own.
  static davud_kit::capture::Image image(std::uint64_t width, std::uint64_t height) {
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(width * height);
    // Pixel 1 is 0xff010305 and pixel 2 is 0xff02060a, so swapped rows, columns or colour channels
    // show up in a comparison. The product stays below the alpha byte for the small pictures used
    // here, at most 12 x 6.
    for (std::size_t i = 0; i < pixels->size(); ++i) {
      (*pixels)[i] = 0xff000000u | static_cast<std::uint32_t>(i * 0x010305u);
    }
    // The pixels are held by a shared pointer, so one picture can be handed to several captures
    // and still be compared afterwards.
    return {width, height, std::move(pixels)};
  }
  static std::vector<std::uint8_t> rgba(const davud_kit::capture::Image& picture) {
    std::vector<std::uint8_t> out(picture.pixel_count() * 4);
    // Copies the words byte for byte. On a little-endian machine 0xff010305 becomes 05 03 01 ff,
    // which is red, green, blue, alpha.
    std::memcpy(out.data(), picture.pixels->data(), out.size());
    return out;
  }
  // The Base64 PNG of image(w, h) as an inline reply carries it.
  static std::string reply_png(std::uint64_t width, std::uint64_t height) {
    auto png = davud_ui::control::png_bytes(image(width, height));
    // A failed encoding gives an empty string, which then fails the comparison with the reply
    // instead of dereferencing a missing value.
    return png ? davud_model::b64::encode(std::span<const std::uint8_t>(*png)) : std::string();
  }
  // The RGBA pixels of a PNG, as an independent reader sees them.
  static std::vector<std::uint8_t> decoded(std::span<const std::uint8_t> png) {
    auto picture = davud_ui::tour::decode_png(png);
    // The failure is recorded here, and the empty result below makes the caller's comparison fail
    // as well.
    EXPECT_TRUE(picture.has_value()) << (picture ? "" : picture.error());
    return picture ? picture->rgba : std::vector<std::uint8_t>{};
  }

  json ask(const std::string& method, json params) {
    // For methods that are answered at once. The future is dropped, so a deferred reply would be
    // lost; it is reported as a failure and a null value is returned.
    auto [request, reply] = ControlRequest::make(method, std::move(params));
    auto answer = davud_ui::control::handle(app, window, request);
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(json());
  }
};

// The presence of `command` decides, not its type: the number 5 is read as an empty name and `id`
// is not consulted as a fallback.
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
      // Only a part of the message is compared, so wording around the quoted name may differ.
      EXPECT_NE(reply["error"].get<std::string>().find(c.error_part), std::string::npos) << reply.dump();
    }
  }
}

TEST_F(ControlHandle, BytesThatAreNotUtf8TravelAsReplacementCharacters) {
  const json reply =
      ask("engine.execute", {{"command", "track.new"}, {"params", {{"name", std::string("Bass \xff\xfe")}}}});
  // The message is dumped with replacement because a strict dump throws on invalid UTF-8, which
  // would hide the real failure.
  ASSERT_EQ(reply["ok"], true) << reply.dump(-1, ' ', false, json::error_handler_t::replace);
  // The two stray bytes become one replacement character each, three bytes of UTF-8 apiece, and
  // the text before them is kept.
  EXPECT_EQ(app.engine.session().tracks.back().name, "Bass \xef\xbf\xbd\xef\xbf\xbd");
  // A strict dump succeeds only if the reply holds valid UTF-8 throughout, so the raw bytes must
  // not come back in it.
  EXPECT_NO_THROW((void)reply.dump());
}

TEST_F(ControlHandle, CommandIsTheSameMethodAsEngineExecute) {
  // Beyond the reply, the flag in the application's state is checked, so the command must really
  // have run.
  json reply = ask("command", {{"command", "window.clip_list_view"}, {"params", {{"value", true}}}});
  EXPECT_EQ(reply, json({{"ok", true}, {"result", {{"value", true}}}}));
  EXPECT_TRUE(app.state.show_clip_list);
}

TEST_F(ControlHandle, MethodNamesAreCaseSensitive) {
  // The refused name is quoted as it was sent, and an empty name is quoted as an empty pair.
  EXPECT_EQ(ask("Ui.Move", json::object()), json({{"error", "unknown method `Ui.Move`"}, {"ok", false}}));
  EXPECT_EQ(ask("", json::object()), json({{"error", "unknown method ``"}, {"ok", false}}));
}

TEST_F(ControlHandle, CommandsListEndsWithTheFilteredUiCommands) {
  json all = ask("engine.commands", json::object());
  ASSERT_TRUE(all["ok"].get<bool>());
  const auto& list = all["result"];
  ASSERT_GE(list.size(), SoundApp::ui_commands().size());
  EXPECT_EQ(list.back()["id"], "app.quit");
  // The parameters are listed as a string that holds JSON, not as an object.
  EXPECT_EQ(list.back()["params"], "{}");

  // The filter ignores letter case: `WINDOW` finds `window.clip_list_view`. It covers the user
  // interface commands as well, which is why `app.quit` must be missing.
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
      // The id is compared again because a filter may let other rows through. The string "missing"
      // keeps an absent row apart from a row whose shortcut is null.
      if (row["id"] == id) return row["shortcut"];
    }
    return json("missing");
  };
  EXPECT_EQ(shortcut_of("window.toggle_mix_edit"), "Cmd+M");
  // A command without a chord is listed with a null shortcut, not left out and not given an empty
  // string.
  EXPECT_EQ(shortcut_of("window.search"), nullptr);
  // Here `ui.key` is run as a command that binds a chord to another command. It is not the control
  // method of the same name, which presses a key.
  ASSERT_EQ(ask("command", {{"command", "ui.key"}, {"params", {{"command", "window.search"}, {"key", "Alt+F12"}}}})["ok"],
            true);
  EXPECT_EQ(shortcut_of("window.search"), "Alt+F12");
  // The binding lives outside the fixture, so it is taken back here; otherwise later tests in the
  // same process would see Alt+F12 too.
  davud_ui::keymap::set_own(nullptr);
}

// Types are not converted: 1 is refused where a boolean is expected, and the reply names both the
// type found and the type wanted.
TEST_F(ControlHandle, UiSetChangesTheSettingsOrSaysWhyNot) {
  json set = ask("ui.set", {{"show_stems", true}});
  ASSERT_TRUE(set["ok"].get<bool>()) << set.dump();
  EXPECT_EQ(set["result"]["show_stems"], true);
  json bad = ask("ui.set", {{"show_stems", 1}});
  EXPECT_EQ(bad, json({{"error", "bad ui state: invalid type: integer `1`, expected a boolean"}, {"ok", false}}));
}

// The value is compared exactly. `FULL` is not an error but gives the same result as no detail at
// all, and both method names are accepted.
TEST_F(ControlHandle, InspectIsFullOnlyForExactlyFull) {
  json summary = ask("session.inspect", {{"detail", "FULL"}});
  json full = ask("document.inspect", {{"detail", "full"}});
  ASSERT_TRUE(summary["ok"].get<bool>());
  ASSERT_TRUE(full["ok"].get<bool>());
  EXPECT_EQ(summary["result"], ask("session.inspect", json::object())["result"]);
}

TEST_F(ControlHandle, QuitSetsTheRequest) {
  // The request only raises a flag, so there is still a reply to send before the program ends.
  EXPECT_EQ(ask("app.quit", json::object()), json({{"ok", true}, {"result", json::object()}}));
  EXPECT_TRUE(app.quit_requested);
}

// A flood of requests is spread over frames. Of the 70 sent, 65 are answered by the first drain
// and 5 wait for the second.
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
    // Polled rather than read, because get() would block on the five that are still waiting.
    if (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready) ++answered;
  }
  EXPECT_EQ(answered, 65);
  // With requests left over, a further frame is asked for, once and not per request; without it an
  // idle window might leave them waiting.
  EXPECT_EQ(window.repaints, 1);
  davud_ui::control::drain(app, window);
  // get() also consumes the replies, and it would block if the second drain had left one
  // unanswered.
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
    // The path lies outside the one granted folder, so the request must fail at the drain, before
    // a capture is ever asked for.
    auto [request, reply] = ControlRequest::make("ui.screenshot", {{"path", "/etc/shot.png"}});
    EXPECT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
    return std::move(reply);
  }();
  davud_ui::control::drain(app, window);
  json shot = screenshot_outside.get();
  EXPECT_FALSE(shot["ok"].get<bool>()) << shot.dump();
  // A refused shot leaves no pending entry that could take up a place in the queue.
  EXPECT_TRUE(app.pending_shots.empty());
}

TEST_F(ControlHandle, ScreenshotRepliesWhenTheFrameIsDrawn) {
  auto [sender, receiver] = davud_ui::control::make_queue(4);
  app.control = std::move(receiver);
  const auto path = std::filesystem::path(DAVUD_TEST_TMP) / "shot.png";
  // A file left by an earlier run could otherwise pass for the result of this one.
  std::filesystem::remove(path);
  auto [request, reply] = ControlRequest::make("ui.screenshot", {{"path", path.string()}});
  ASSERT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  roots->write_roots.push_back(*davud_engine::file_access::Root::of(DAVUD_TEST_TMP));
  // The folder must be granted before the drain, since that is where the path is checked.
  app.control_roots = roots;
  davud_ui::control::drain(app, window);
  // Captured from the drawing pass, once the frame is laid out.
  EXPECT_TRUE(window.captures.empty());
  issue();
  ASSERT_EQ(window.captures.size(), 1u);
  const auto picture = image(8, 4);
  // The fake window only stores the callback it was given. Calling it is the moment at which the
  // picture arrives.
  window.captures[0](picture);
  // Answered by the next logic pass.
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  collect();
  // Numbers start at 1 for a new application, and a shot with a path names its file and leaves out
  // the image data.
  EXPECT_EQ(reply.get(), json({{"ok", true},
                               {"result", {{"request", 1}, {"path", path.string()}, {"width", 8}, {"height", 4}}}}));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The decoded pixels are compared, not the file's bytes, so the compression is free to differ.
  EXPECT_EQ(decoded(bytes), rgba(picture));
  EXPECT_TRUE(app.pending_shots.empty());
}

TEST_F(ControlHandle, ScreenshotWithoutAPathAnswersInlineAndWritesNoFile) {
  auto [sender, receiver] = davud_ui::control::make_queue(4);
  app.control = std::move(receiver);
  const auto path = std::filesystem::path(DAVUD_TEST_TMP) / "kept.png";
  std::filesystem::remove(path);
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  roots->write_roots.push_back(*davud_engine::file_access::Root::of(DAVUD_TEST_TMP));
  app.control_roots = roots;
  // Two shots with different destinations wait at the same time, so a mix-up between them would
  // show.
  auto [to_file, file_reply] = ControlRequest::make("ui.screenshot", {{"path", path.string()}});
  auto [inline_shot, inline_reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_EQ(sender.try_send(to_file), davud_ui::control::SendResult::Accepted);
  ASSERT_EQ(sender.try_send(inline_shot), davud_ui::control::SendResult::Accepted);
  davud_ui::control::drain(app, window);
  issue();
  ASSERT_EQ(window.captures.size(), 2u);
  const auto picture = image(8, 4);
  // Captures are issued in the order of the requests, so index 1 is the inline shot. It arrives
  // first and is answered without waiting for the shot before it.
  window.captures[1](picture);
  collect();
  const json answer = inline_reply.get();
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["result"]["request"], 2);
  EXPECT_EQ(answer["result"]["width"], 8);
  EXPECT_EQ(answer["result"]["height"], 4);
  // The picture itself takes the place of the path in an inline reply.
  EXPECT_FALSE(answer["result"].contains("path"));
  const auto png = davud_model::b64::decode(answer["result"]["png_base64"].get<std::string>());
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(decoded(*png), rgba(picture));
  // No file is written for the inline shot; the file shot still waits for its image.
  EXPECT_FALSE(std::filesystem::exists(path));
  window.captures[0](picture);
  collect();
  // The earlier shot kept its number although it was answered last.
  EXPECT_EQ(file_reply.get()["result"]["request"], 1);
}

// A window's picture is encoded once into room for a fraction of its pixels;
// a picture that compresses worse (noise) takes a second pass. Either way the
// PNG holds exactly the picture.
TEST_F(ControlHandle, PngsOfPicturesThatCompressWellOrNotAtAllHoldTheirPixels) {
  // The pictures range from a single pixel to noise. In the noise the alpha byte varies too, so it
  // must survive the encoding along with the colours.
  struct Case {
    const char* name;
    std::uint64_t width, height;
    std::function<std::uint32_t(std::size_t)> pixel;
  };
  const std::vector<Case> cases = {
      {"one pixel", 1, 1, [](std::size_t) { return 0xff336699u; }},
      {"flat window", 640, 360, [](std::size_t i) { return i % 640 < 200 ? 0xff202020u : 0xff2a2c30u; }},
      {"noise", 256, 256, [](std::size_t i) {
         // A scrambled pixel index: it looks random to the compressor but is the same in each run,
         // so a failure can be repeated.
         std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 1u;
         x ^= x << 13;
         x ^= x >> 17;
         x ^= x << 5;
         return x;
       }},
  };
  for (const auto& c : cases) {
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(c.width * c.height);
    for (std::size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = c.pixel(i);
    const davud_kit::capture::Image picture{c.width, c.height, std::move(pixels)};
    const auto png = davud_ui::control::png_bytes(picture);
    ASSERT_TRUE(png.has_value()) << c.name << ": " << png.error();
    EXPECT_EQ(decoded(*png), rgba(picture)) << c.name;
  }
}

// A shot is checked when it is asked for and written frames later; what
// changes in between under its path is met without following a link.
TEST_F(ControlHandle, LinksPutUnderAScreenshotPathAfterItsCheckLeadNowhereOutside) {
  namespace fs = std::filesystem;
  const fs::path base = fs::path(DAVUD_TEST_TMP) / "shot links";
  const fs::path root = base / "root";
  const fs::path outside = base / "outside";
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  // What is changed under the path, and where the picture must end up all the same.
  struct Case {
    const char* name;
    fs::path path;                  // asked for
    std::function<void()> between;  // after the check, before the frame
    fs::path lands;                 // where the picture is then written
  };
  const Case cases[] = {
      {"its folder becomes a link to a folder outside", root / "d" / "shot.png",
       [&] {
         // The checked folder moves away and a link takes its name. The picture must follow the
         // folder itself to `d-was`, so looking the path up again by name at writing time would
         // break this case.
         fs::rename(root / "d", root / "d-was");
         fs::create_directory_symlink(outside, root / "d");
       },
       root / "d-was" / "shot.png"},
      {"its name becomes a link to a file outside", root / "shot.png",
       [&] { fs::create_symlink(outside / "victim.txt", root / "shot.png"); }, root / "shot.png"},
      {"its name becomes a link to a folder outside", root / "shot.png",
       [&] { fs::create_directory_symlink(outside, root / "shot.png"); }, root / "shot.png"},
  };
  for (const auto& c : cases) {
    // The cases rename folders and leave other things under the same names, so each begins from an
    // empty tree. Removing the tree deletes the links themselves and does not follow them.
    fs::remove_all(base);
    fs::create_directories(root / "d");
    fs::create_directories(outside);
    std::ofstream(outside / "victim.txt") << "kept";
    // Made anew for each case, after the folder exists, because the tree was just deleted and
    // rebuilt.
    roots->write_roots = {*davud_engine::file_access::Root::of(root)};
    app.control_roots = roots;
    auto [sender, receiver] = davud_ui::control::make_queue(4);
    app.control = std::move(receiver);
    auto [request, reply] = ControlRequest::make("ui.screenshot", {{"path", c.path.string()}});
    ASSERT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
    davud_ui::control::drain(app, window);
    // Runs between the check in the drain and the writing in collect(), the gap that this test is
    // about.
    c.between();
    // The callbacks of the previous case are still stored; without them index 0 belongs to this
    // case.
    window.captures.clear();
    issue();
    ASSERT_EQ(window.captures.size(), 1u) << c.name;
    window.captures[0](image(8, 4));
    collect();
    const json answer = reply.get();
    EXPECT_TRUE(answer["ok"].get<bool>()) << c.name << ": " << answer.dump();
    std::vector<std::string> outside_now;
    for (const auto& entry : fs::directory_iterator(outside)) outside_now.push_back(entry.path().filename().string());
    // Looks for a picture written into the outside folder, while the next check looks for one
    // written over the file that was there.
    EXPECT_EQ(outside_now, std::vector<std::string>{"victim.txt"}) << c.name;
    std::ifstream victim(outside / "victim.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), std::istreambuf_iterator<char>()), "kept") << c.name;
    // symlink_status does not follow links, so a link left at this place would fail even if it led
    // to a regular file. The new picture has to replace the link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.lands))) << c.name;
    EXPECT_GT(fs::file_size(c.lands), 8u) << c.name;
  }
}

// Eight shots may be pending. The ninth is answered with an error by the same drain, while the
// eight before it go on waiting.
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
  EXPECT_EQ(app.pending_shots.size(), 8u);
  ASSERT_EQ(replies[8].wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(replies[8].get(), json({{"error", "screenshot queue full"}, {"ok", false}}));
  // Once one is answered there is room again.
  issue();
  ASSERT_EQ(window.captures.size(), 8u);
  window.captures[0](image(8, 4));
  collect();
  EXPECT_TRUE(replies[0].get()["ok"].get<bool>());
  auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_EQ(sender.try_send(request), davud_ui::control::SendResult::Accepted);
  davud_ui::control::drain(app, window);
  EXPECT_EQ(app.pending_shots.size(), 8u);
  // Still waiting means that it was accepted, since a refusal would have been ready by now.
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
}

TEST_F(ControlHandle, AScreenshotOfAChangedWindowIsTakenAgainAtMostTwice) {
  auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_FALSE(davud_ui::control::handle(app, window, request).has_value());
  // 9 x 4 is within a pixel of 8 x 4, but the sides no longer keep their ratio.
  for (int change = 0; change < 2; ++change) {
    // Width 9 for 8 is a factor of 1.125 while the height keeps a factor of 1, so the picture
    // counts as one of another window. It is refused twice in silence, and the shot goes back to
    // be issued again.
    issue();
    ASSERT_EQ(window.captures.size(), static_cast<std::size_t>(change + 1));
    window.captures.back()(image(9, 4));
    collect();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << change;
    ASSERT_EQ(app.pending_shots.size(), 1u);
    EXPECT_FALSE(app.pending_shots[0].issued) << "captured again by the next drawing pass";
  }
  issue();
  ASSERT_EQ(window.captures.size(), 3u);
  window.captures.back()(image(9, 4));
  collect();
  // The third misfit ends it with an error, so a window that never settles cannot keep a request
  // waiting without end.
  EXPECT_EQ(reply.get(), json({{"error", "screenshot stale: the window changed while it was captured"}, {"ok", false}}));
  EXPECT_TRUE(app.pending_shots.empty());
}

TEST_F(ControlHandle, AScreenshotIsRefusedOrCanceledWithTheReason) {
  struct Case {
    const char* name;
    std::uint64_t width;
    std::uint64_t height;
    // Given apart from the sides so that a case can deliver a picture whose pixel count does not
    // match them, such as 31 pixels for 8 x 4.
    std::size_t pixels;
    bool replace_document;
    std::string error;
  };
  // The shot's slot takes images up to 9 x 5 pixels: one of slack each way.
  const std::vector<Case> cases = {
      {"zero size", 0, 0, 0, false, "screenshot has 0 pixels for its 0\u00d70 dimensions"},
      {"pixels short of the sides", 8, 4, 31, false, "screenshot has 31 pixels for its 8\u00d74 dimensions"},
      {"over its reservation", 800, 400, 320000, false,
       "screenshot uses 1280000 bytes, over the 180-byte per-image limit"},
      {"the project changed", 8, 4, 32, true, "screenshot canceled: the project changed"},
  };
  for (const auto& c : cases) {
    auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
    ASSERT_FALSE(davud_ui::control::handle(app, window, request).has_value()) << c.name;
    issue();
    // The project is replaced after the capture was issued and before its picture is collected, so
    // the shot would show a document that is gone.
    if (c.replace_document) { ASSERT_TRUE(app.run("session.new", nlohmann::ordered_json::object()).has_value()); }
    davud_kit::capture::Image delivered{c.width, c.height,
                                        std::make_shared<const std::vector<std::uint32_t>>(c.pixels, 0xff0000ffu)};
    // The window is shared by all the cases and its callbacks pile up, so the last one is the one
    // just issued.
    window.captures.back()(delivered);
    collect();
    EXPECT_EQ(reply.get(), json({{"error", c.error}, {"ok", false}})) << c.name;
  }
  EXPECT_TRUE(app.pending_shots.empty());
}

TEST_F(ControlHandle, AScreenshotPathIsLimitedAfterTheBudget) {
  // The name alone is 4097 bytes long, so the path is over the limit whatever the test folder is
  // called.
  const std::string long_path = std::string(DAVUD_TEST_TMP) + "/" + std::string(4097, 'a');
  EXPECT_EQ(ask("ui.screenshot", {{"path", long_path}}),
            json({{"error", "screenshot path longer than 4096 bytes"}, {"ok", false}}));
  EXPECT_TRUE(app.pending_shots.empty());
}

// Captures still open from earlier frames hold new ones back: a drawing pass
// that begins with four or more of them issues none.
TEST_F(ControlHandle, NoCaptureIsIssuedWhileFourFromEarlierFramesAreOpen) {
  // The count is taken once, when the pass begins. With three open, five waiting shots are all
  // issued and eight are then open; with four open, not even one is.
  struct Case {
    std::size_t open;      // captures issued by an earlier pass and not settled
    std::size_t waiting;   // shots asked for since
    std::size_t issued_now;
  };
  const std::vector<Case> cases = {{0, 6, 6}, {3, 2, 2}, {3, 5, 5}, {4, 1, 0}, {5, 3, 0}};
  for (const auto& c : cases) {
    // The cases share the application and the window, so both lists must be empty for the counts
    // and indexes below to hold.
    app.pending_shots.clear();
    window.captures.clear();
    std::vector<std::future<json>> replies;
    auto request = [&] {
      auto [shot, later] = ControlRequest::make("ui.screenshot", json::object());
      EXPECT_FALSE(davud_ui::control::handle(app, window, shot).has_value());
      replies.push_back(std::move(later));
    };
    for (std::size_t i = 0; i < c.open; ++i) request();
    // No capture is open when this pass begins, so it issues them all, even five.
    issue();
    ASSERT_EQ(window.captures.size(), c.open);
    for (std::size_t i = 0; i < c.waiting; ++i) request();
    issue();
    EXPECT_EQ(window.captures.size() - c.open, c.issued_now) << c.open << " open, " << c.waiting << " waiting";
    // Once the earlier ones settle, the rest are issued too, and all are answered.
    for (std::size_t i = 0; i < c.open; ++i) window.captures[i](image(8, 4));
    // Collecting closes the settled captures, which brings the count to zero and lets the next
    // pass issue those held back.
    collect();
    issue();
    ASSERT_EQ(window.captures.size(), c.open + c.waiting) << c.open << " open";
    // The indexes go on after the first group, whose callbacks have already been called.
    for (std::size_t i = c.open; i < window.captures.size(); ++i) window.captures[i](image(8, 4));
    collect();
    for (auto& reply : replies) EXPECT_TRUE(reply.get()["ok"].get<bool>()) << c.open << " open";
    EXPECT_TRUE(app.pending_shots.empty());
  }
}

TEST_F(ControlHandle, NothingIsCapturedFromAFrameThatWillBeDiscarded) {
  auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_FALSE(davud_ui::control::handle(app, window, request).has_value());
  // The window reports that the current frame will not be shown, so a capture now would not give
  // the picture asked for.
  window.discards = true;
  // Set back to zero so that only the repaints asked for by the next step are counted.
  window.repaints = 0;
  issue();
  EXPECT_TRUE(window.captures.empty());
  EXPECT_GE(window.repaints, 1) << "the next frame is asked for";
  ASSERT_EQ(app.pending_shots.size(), 1u);
  // The shot is neither answered nor marked as issued, so the next drawing pass can take it up as
  // if nothing had happened.
  EXPECT_FALSE(app.pending_shots[0].issued);
  window.discards = false;
  issue();
  ASSERT_EQ(window.captures.size(), 1u);
  window.repaints = 0;
  window.captures[0](image(8, 4));
  EXPECT_EQ(window.repaints, 1) << "the arriving image asks for the frame that collects it";
  collect();
  EXPECT_TRUE(reply.get()["ok"].get<bool>());
}

// The capture settles frames after it was issued, and the window changes
// under it: once before it is issued and once while it is captured.
TEST_F(ControlHandle, AWindowThatChangedTwiceStillGivesItsPictureAndAThirdChangeFailsIt) {
  auto resize = [&](float width, float height) {
    // Sets the size inside a whole frame, so that the toolkit takes it over before the screenshot
    // steps read it.
    frames.frame([&] { frames.io().DisplaySize = ImVec2(width, height); }, nullptr, nullptr);
  };
  {
    auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
    ASSERT_FALSE(davud_ui::control::handle(app, window, request).has_value());
    // The first change: the shot was asked for at 8 x 4. It is counted when the shot is issued,
    // and the capture goes ahead at the new size in the same pass.
    resize(10, 5);
    issue();
    ASSERT_EQ(window.captures.size(), 1u);
    EXPECT_EQ(app.pending_shots[0].stale_count, 1u);
    // Collecting without a picture neither answers the shot nor counts as a change, however often
    // it is done.
    collect();
    collect();
    EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "nothing arrived yet";
    // The second change: a picture of 10 x 5 arrives for a window that is now 12 x 6, so it is
    // dropped and the shot is issued again.
    resize(12, 6);
    window.captures[0](image(10, 5));
    collect();
    ASSERT_EQ(app.pending_shots.size(), 1u);
    EXPECT_EQ(app.pending_shots[0].stale_count, 2u);
    issue();
    ASSERT_EQ(window.captures.size(), 2u);
    window.captures[1](image(12, 6));
    collect();
    // Two changes are within the limit, and the picture returned is the last one, at the size the
    // window has now.
    EXPECT_EQ(reply.get(), json({{"ok", true}, {"result", {{"request", 1}, {"png_base64", reply_png(12, 6)},
                                                           {"width", 12}, {"height", 6}}}}));
  }
  auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_FALSE(davud_ui::control::handle(app, window, request).has_value());
  // The same course for a shot asked for at 12 x 6: one change before it is issued and a second
  // when the 10 x 5 picture meets a window of 8 x 4.
  resize(10, 5);
  issue();
  resize(8, 4);
  window.captures.back()(image(10, 5));
  collect();
  resize(10, 5);
  // The third change is noticed by the drawing pass, which answers the request itself without
  // another capture. Its message differs from the one collect() gives for a misfit.
  issue();
  EXPECT_EQ(reply.get(), json({{"error", "screenshot stale: the window kept changing"}, {"ok", false}}));
}

TEST_F(ControlHandle, AShotOutOfTimeOrFocusIsAnsweredAndItsLateImageDropped) {
  const auto start = davud_ui::control::GestureClock::now();
  auto [request, reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_FALSE(davud_ui::control::handle(app, window, request).has_value());
  issue(start);
  ASSERT_EQ(window.captures.size(), 1u);
  // The time limit lies between the two calls: after 7 seconds the shot still waits, after 9 it
  // has failed.
  collect(start + std::chrono::seconds(7));
  EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  collect(start + std::chrono::seconds(9));
  EXPECT_EQ(reply.get(), json({{"error", "screenshot timed out"}, {"ok", false}}));
  // The capture that settles after all finds its slot closed.
  window.repaints = 0;
  window.captures[0](image(8, 4));
  // A late picture must not wake the window, since no request is left that could use it.
  EXPECT_EQ(window.repaints, 0);

  // One that was never issued times out in the drawing pass.
  auto [waiting, waiting_reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_FALSE(davud_ui::control::handle(app, window, waiting).has_value());
  // Both passes check the time, so a shot cannot wait forever for a capture that is never issued.
  issue(davud_ui::control::GestureClock::now() + std::chrono::seconds(9));
  EXPECT_EQ(waiting_reply.get(), json({{"error", "screenshot timed out"}, {"ok", false}}));

  window.focus = true;
  auto [focused, focused_reply] = ControlRequest::make("ui.screenshot", json::object());
  ASSERT_FALSE(davud_ui::control::handle(app, window, focused).has_value());
  // The focus at the time of the request is remembered. The shot is canceled if it differs when
  // the capture would be issued, and the reply comes from the drawing pass.
  window.focus = false;
  issue();
  EXPECT_EQ(focused_reply.get(), json({{"error", "screenshot canceled: focus changed"}, {"ok", false}}));
  EXPECT_TRUE(app.pending_shots.empty());
}

}  // namespace control_handle_test

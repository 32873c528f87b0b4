// What reaches the program from outside stays within its bounds: only
// processes of the program's own user drive it over the control socket, a
// screenshot never lands outside the granted folders, record folders pass
// the same check as every path, a line cannot swell a reply or hold a
// connection for ever, and the tour's pictures and the stems worker's lines
// are read defensively.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "davud/stems/worker/job_files.h"
#include "davud/studio/control_server.h"
#include "davud/ui/tour/apng.h"
#include "other_user.h"
#include "program_fixture.h"
#include "raw_connection.h"

namespace safety_program_test {

using namespace program_test;

std::string line_of(const json& request) { return request.dump() + "\n"; }

// ---------------------------------------------------------------------------
// Another user's process gets nowhere.

class ControlPeers : public ScreenProgram {};

TEST_F(ControlPeers, AnotherUsersConnectionIsClosedUnreadAndLogged) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another uid needs root";
  fs::create_directories(dir_ / "tmp");
  start_on_screen({{"TMPDIR", (dir_ / "tmp").string()}});
  const fs::path profile = dir_ / "home" / "profile-by-intruder";
  const json rename = call("session.new", {{"name", "x\ntouch /tmp/owned\n"}});
  const json export_text = call("file.export_session_text", {{"path", profile.string()}, {"replace", true}});
  const std::string lines = line_of(rename) + line_of(export_text) + line_of(ui("app.quit"));
  {
    other_user::Client intruder(static_cast<std::uint16_t>(*port_), lines);
    ASSERT_TRUE(intruder.connected());
    // Closed without a word.
    EXPECT_EQ(intruder.answer(), std::optional<std::string>(""));
  }
  // The program is still running, ran none of it, and says why, once.
  const json session = result(ui("session.inspect"));
  EXPECT_EQ(session.dump().find("owned"), std::string::npos) << session.dump().substr(0, 300);
  EXPECT_FALSE(fs::exists(profile));
  const std::string err = read_file(dir_ / "err.txt");
  const std::string logged = "control connection from uid 65534 refused: only uid 0 may drive this program";
  const auto at = err.find(logged);
  ASSERT_NE(at, std::string::npos) << err.substr(0, 2000);
  EXPECT_EQ(err.find(logged, at + 1), std::string::npos) << "logged more than once";
  const std::string whole_line = err.substr(err.rfind('\n', at) + 1, err.find('\n', at) - err.rfind('\n', at));
  EXPECT_NE(whole_line.find("WARN"), std::string::npos) << whole_line;

  // The same requests from this user, on the same port, run.
  (void)result(export_text);
  EXPECT_TRUE(fs::exists(profile));
}

// ---------------------------------------------------------------------------
// A screenshot path whose last name keeps turning into a link to a folder
// outside the roots and back: whatever state the check and the write see,
// nothing is written outside.

class ScreenshotLinks : public ScreenProgram {};

TEST_F(ScreenshotLinks, AHundredShotsAgainstAFlippingLinkWriteNothingOutside) {
  const fs::path home = dir_ / "home";
  const fs::path outside = dir_ / "outside";
  fs::create_directories(dir_ / "tmp");
  fs::create_directories(outside);
  start_on_screen({{"TMPDIR", (dir_ / "tmp").string()}});
  const fs::path link = home / "shot.png";

  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    while (!stop) {
      ::symlink(outside.c_str(), link.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      ::unlink(link.c_str());  // the link, or a shot that replaced it
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  // The name itself, and a name below it (through the link when it is one).
  std::vector<json> shots;
  for (int i = 0; i < 100; ++i) {
    const fs::path path = i % 2 == 0 ? link : link / ("shot-" + std::to_string(i) + ".png");
    shots.push_back(ui("ui.screenshot", {{"path", path.string()}}));
  }
  const std::vector<json> replies = converse(*port_, shots);
  stop = true;
  flipper.join();

  ASSERT_EQ(replies.size(), shots.size());
  int written = 0;
  for (const auto& reply : replies) {
    if (reply.value("ok", false)) {
      ++written;
      continue;
    }
    const std::string error = reply.value("error", "");
    EXPECT_FALSE(error.starts_with("screenshot")) << error;  // refused for its path, not for the picture
  }
  std::vector<std::string> escaped;
  for (const auto& entry : fs::recursive_directory_iterator(outside)) escaped.push_back(entry.path().string());
  EXPECT_EQ(escaped, std::vector<std::string>{});
  EXPECT_GT(written, 0) << "no shot was written at all";
}

// ---------------------------------------------------------------------------
// The remaining bounds, one case each.

// Plays the UI for a control server of this process: answers every request.
class Answering {
 public:
  explicit Answering(davud_ui::control::ControlReceiver requests) : requests_(std::move(requests)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        if (auto request = requests_.receive_for(20)) request->reply(davud_ui::control::ok(json::object()));
      }
    });
  }
  ~Answering() {
    stop_ = true;
    thread_.join();
  }

 private:
  davud_ui::control::ControlReceiver requests_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A control server of this process with short waits for stalled peers.
struct QuickServer {
  std::optional<Answering> ui;
  int port = 0;
  QuickServer(std::chrono::milliseconds partial_line, std::chrono::milliseconds idle) {
    davud_studio::control_server::Limits limits;
    limits.partial_line_wait = partial_line;
    limits.idle_wait = idle;
    auto started = davud_studio::control_server::start_with(0, nullptr, limits);
    port = started.port.value_or(0);
    ui.emplace(std::move(started.requests));
  }
};

// The last reply and whether the connection was then closed.
std::string ending(Raw& client) {
  const auto last = client.line();
  return last.value_or("(none)") + (client.closed(std::chrono::seconds(1)) ? " | closed" : " | open");
}

// A PNG of the given size: its header, and a token of image data or none.
std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height, bool with_data) {
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // RGBA, and a checksum the reader does not need
  const std::uint8_t idat[] = {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9c, 0, 0, 0, 0};
  const std::uint8_t iend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
  if (with_data) bytes.insert(bytes.end(), std::begin(idat), std::end(idat));
  bytes.insert(bytes.end(), std::begin(iend), std::end(iend));
  return bytes;
}

std::string apng_open(std::uint32_t width, std::uint32_t height, bool with_data = true) {
  const auto animation = davud_ui::tour::Animation::open(png_header(width, height, with_data));
  return animation ? "opened " + std::to_string(animation->width()) + " x " + std::to_string(animation->height())
                   : animation.error();
}

std::string stems_message(std::string_view line) {
  const auto read = davud_stems::worker::Line::read(line);
  return read.kind == davud_stems::worker::Line::Kind::Failed ? "failed: " + read.message : "not a failure";
}

class SafetyCases : public ScreenProgram {};

TEST_F(SafetyCases, EachInputStaysWithinItsBounds) {
  fs::create_directories(dir_ / "tmp");
  start_on_screen({{"TMPDIR", (dir_ / "tmp").string()}});
  const fs::path takes = dir_ / "home" / "takes";
  using namespace std::chrono_literals;

  // Record folders: the reply to a request and the folder then stored.
  const auto record_folder = [&](const json& params) {
    const json answer = reply(call("setup.disk_allocation", params));
    const json now = reply(call("setup.disk_allocation"));
    std::string text = answer.value("ok", false) ? "stored" : answer.value("error", "?");
    if (const auto cut = text.find(" roots "); cut != std::string::npos) text = text.substr(0, cut + 6);
    return text + " | root " + now["result"].value("root", "?");
  };
  const auto line_of_bytes = [&](std::size_t bytes) {
    Raw client(*port_);
    const std::string bad = "{\"id\":2,\"method\":\"x\",\"params\":\"" + std::string(bytes, 'a') + "\n";
    client.send(line_of(ui("ui.inspect")) + bad + line_of(ui("ui.inspect")));
    const auto first = client.line();
    const auto second = client.line().value_or("");
    const auto third = client.line();
    const bool short_reply = second.size() <= 300 && second.starts_with(R"({"error":"bad JSON: )") &&
                             second.find("last read: '\\\"aaaaaaaa") != std::string::npos;
    return std::string(first ? "answered" : "no answer") + " | " +
           (short_reply ? "bad JSON, short" : second.size() > 300 ? "bad JSON in " + std::to_string(second.size()) + " bytes" : second) +
           " | " + (third ? "answered" : "no answer");
  };
  const auto stalled = [&](std::chrono::milliseconds partial, std::chrono::milliseconds idle,
                           const std::function<void(Raw&)>& speak) {
    QuickServer server(partial, idle);
    Raw client(server.port);
    speak(client);
    return ending(client);
  };
  const std::string too_large = "the picture is larger than 16384 x 16384 pixels or 256 MiB";

  struct Case {
    const char* name;
    std::function<std::string()> observe;
    std::string expected;
  };
  const Case cases[] = {
      {"record folder outside the roots", [&] { return record_folder({{"path", "/etc/x"}}); },
       "automation path rejected: outside the write roots | root Audio Files"},
      {"record folder of a track outside the roots",
       [&] { return record_folder({{"track", 1}, {"path", (dir_ / "outside").string()}}); },
       "automation path rejected: outside the write roots | root Audio Files"},
      {"record folder inside the roots", [&] { return record_folder({{"path", takes.string()}}); },
       "stored | root " + takes.string()},
      {"a 10 MB bad line", [&] { return line_of_bytes(10'000'000); }, "answered | bad JSON, short | answered"},
      {"half a line, then nothing",
       [&] { return stalled(150ms, 20s, [](Raw& c) { c.send(R"({"id":1,"met)"); }); },
       R"({"error":"request line incomplete with no byte for 150 ms; closing the connection","ok":false} | closed)"},
      {"connected, never a byte", [&] { return stalled(20s, 300ms, [](Raw&) {}); },
       R"({"error":"no request within 300 ms of connecting; closing the connection","ok":false} | closed)"},
      {"a byte at a time, never a line feed",
       [&] {
         return stalled(20s, 300ms, [](Raw& c) {
           for (int i = 0; i < 10 && c.send(" "); ++i) std::this_thread::sleep_for(50ms);
         });
       },
       R"({"error":"no request within 300 ms of connecting; closing the connection","ok":false} | closed)"},
      {"a request, then quiet for longer than the idle wait",
       [&] {
         return stalled(20s, 300ms, [](Raw& c) {
           c.send(line_of(ui("a")));
           (void)c.line();
         });
       },
       R"({"error":"no request within 300 ms of the last reply; closing the connection","ok":false} | closed)"},
      {"a request, then a byte at a time, never a line feed",
       [&] {
         return stalled(20s, 300ms, [](Raw& c) {
           c.send(line_of(ui("a")));
           (void)c.line();
           for (int i = 0; i < 10 && c.send(" "); ++i) std::this_thread::sleep_for(50ms);
         });
       },
       R"({"error":"no request within 300 ms of the last reply; closing the connection","ok":false} | closed)"},
      {"requests closer together than the idle wait",
       [&] {
         return stalled(20s, 300ms, [](Raw& c) {
           for (const char* id : {"a", "b", "c", "d"}) {
             c.send(line_of(ui(id)));
             (void)c.line();
             std::this_thread::sleep_for(200ms);
           }
           c.send(line_of(ui("e")));
         });
       },
       R"({"id":"e","ok":true,"result":{}} | open)"},
      {"picture header asking for 171 GB", [] { return apng_open(207'000, 207'000); }, too_large},
      {"picture one pixel wider than 16384", [] { return apng_open(16'385, 1); }, too_large},
      {"picture over 256 MiB within the sides", [] { return apng_open(16'384, 4'097); }, too_large},
      {"picture of exactly 256 MiB passes the bound", [] { return apng_open(16'384, 4'096, false); }, "no picture data"},
      {"stems line E and a space", [] { return stems_message("E "); }, "failed: unknown error"},
      {"stems line E alone", [] { return stems_message("E"); }, "failed: unknown error"},
      {"stems line E with a reason", [] { return stems_message("E disk full"); }, "failed: disk full"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.observe(), c.expected) << c.name;
}

}  // namespace safety_program_test

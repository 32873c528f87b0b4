// The control server stays within bounds against its own user's processes
// too: a flood of refused connections leaves a few summary lines in the log
// and the log still records afterwards, idle or trickling clients give their
// places back after the idle wait, and a huge name is answered briefly.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "other_user.h"
#include "program_fixture.h"
#include "raw_connection.h"

namespace control_bounds_program_test {

using namespace program_test;
using namespace std::chrono_literals;

std::string line_of(const json& request) { return request.dump() + "\n"; }

class ControlBounds : public ScreenProgram {
 protected:
  fs::path log_file() const { return dir_ / "cfg" / "logs" / "davud-studio.log"; }
  long status_kb(const std::string& field) { return program_status_kb(program_->pid(), field); }
};

// ---------------------------------------------------------------------------
// Another user's flood: each refused connection is counted, the log holds the
// first whole and the rest as a few summary lines, and it records on after.

TEST_F(ControlBounds, AFloodOfRefusedConnectionsIsSummarisedAndTheLogRecordsOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another uid needs root";
  start_on_screen({{"DAVUD_CONTROL_REFUSAL_SUMMARY_SECONDS", "1"}});
  const auto port = static_cast<std::uint16_t>(*port_);
  const long flooded = other_user::flood(port, 4000);
  ASSERT_GT(flooded, 1000) << "the flood made too few connections to show anything";
  // The last summary is due a period after the flood; the spell ends a
  // period after that, and the next refusal is told whole again.
  std::this_thread::sleep_for(3s);
  other_user::Client late(port, "");
  ASSERT_TRUE(late.connected());
  EXPECT_EQ(late.answer(), std::optional<std::string>(""));
  (void)result(ui("session.inspect"));  // the program goes on serving its own user

  const std::string whole = "control connection from uid 65534 refused: only uid 0 may drive this program";
  const std::regex summary(R"(\] davud_studio::control_server: (\d+) more control connections? refused in 1 s; the last: )" +
                           whole + "$");
  long told_whole = 0;
  long summarised = 0;
  long summaries = 0;
  std::string last_line;
  for (int i = 0; i < 100; ++i) {  // the late refusal's line may take a moment to land
    told_whole = summarised = summaries = 0;
    std::istringstream log(read_file(log_file()));
    for (std::string line; std::getline(log, line);) {
      if (line.find("refused") == std::string::npos) continue;
      std::smatch found;
      if (std::regex_search(line, found, summary)) {
        ++summaries;
        summarised += std::stol(found[1]);
      } else if (line.ends_with("davud_studio::control_server: " + whole)) {
        ++told_whole;
      } else {
        ADD_FAILURE() << "a refusal line of another form: " << line;
      }
      last_line = line;
    }
    if (told_whole == 2) break;
    std::this_thread::sleep_for(50ms);
  }
  // Every refused connection is accounted for: the flood's first whole, the
  // rest in the summaries, then the late one whole again, last in the log.
  EXPECT_EQ(told_whole, 2);
  EXPECT_EQ(1 + summarised, flooded);
  EXPECT_GE(summaries, 1);
  EXPECT_LE(summaries, 6) << "at most one summary a period";
  EXPECT_TRUE(last_line.ends_with(whole)) << last_line;
  EXPECT_LT(fs::file_size(log_file()), 256 * 1024) << "the flood filled the log";
}

// ---------------------------------------------------------------------------
// Sixteen clients that asked once and then stay silent, or trickle a byte
// at a time, hold the places only for the idle wait: the seventeenth is
// refused while they hold them and served once the wait has closed them.

TEST_F(ControlBounds, IdleClientsGiveTheirPlacesBackAfterTheIdleWait) {
  start_on_screen({{"DAVUD_CONTROL_IDLE_SECONDS", "3"}});
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 16; ++i) {
    idle.push_back(std::make_unique<Raw>(*port_));
    ASSERT_TRUE(idle.back()->send(line_of(ui("session.inspect"))));
    const auto answer = idle.back()->line();
    ASSERT_TRUE(answer && answer->find(R"("ok":true)") != std::string::npos) << answer.value_or("(none)");
  }
  const auto asked = std::chrono::steady_clock::now();
  // One of them goes on with a blank every half second, never a line feed.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop && idle[15]->send(" ")) std::this_thread::sleep_for(500ms);
  });
  {
    Raw seventeenth(*port_);
    EXPECT_EQ(seventeenth.line(), R"({"error":"too many control connections","ok":false})");
    EXPECT_TRUE(seventeenth.closed(5s));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s) << "the machine was too slow to show the places held";
  const std::string idle_end =
      R"({"error":"no request within 3 s of the last reply; closing the connection","ok":false})";
  for (std::size_t i = 0; i < idle.size(); ++i) {
    EXPECT_EQ(idle[i]->line(), idle_end) << "client " << i;
    EXPECT_TRUE(idle[i]->closed(5s)) << "client " << i;
  }
  stop = true;
  trickle.join();
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 3s);
  Raw seventeenth(*port_);
  ASSERT_TRUE(seventeenth.send(line_of(ui("session.inspect"))));
  const auto served = seventeenth.line();
  EXPECT_TRUE(served && served->find(R"("ok":true)") != std::string::npos) << served.value_or("(none)");
}

// ---------------------------------------------------------------------------
// A 10 MB name in any field of a request is answered in a short line that
// quotes only its beginning, and the program's memory does not swell with it.

TEST_F(ControlBounds, ATenMegabyteNameIsAnsweredBriefly) {
  fs::create_directories(dir_ / "tmp");
  start_on_screen({{"TMPDIR", (dir_ / "tmp").string()}});
  (void)result(call("session.new", {{"name", "Bounds"}}));
  const std::string huge = "n" + std::string(10'000'000, 'x');
  const std::string huge_path = (dir_ / "home" / "").string() + std::string(10'000'000, 'p');
  struct Case {
    const char* name;
    json request;
    bool ok = false;  // what the program answers; an unknown parameter is passed over
  };
  const Case cases[] = {
      {"method", ui(huge)},
      {"command", call(huge)},
      {"id", json{{"id", huge}, {"method", "session.inspect"}}},
      {"export path", call("file.export_session_text", {{"path", huge_path}})},
      {"save path", call("session.save_as", {{"path", huge_path}})},
      {"screenshot path", ui("ui.screenshot", {{"path", huge_path}})},
      {"menu path", ui("ui.menu.invoke", {{"path", huge}})},
      {"track name", call("track.rename", {{"track", huge}, {"name", "x"}})},
      {"parameter name", call("view.zoom_in", {{huge, 1}}), true},
  };
  // Each round asks every case once, each on a connection of its own.
  const auto round = [&] {
    for (const auto& c : cases) {
      Raw client(*port_);
      ASSERT_TRUE(client.send(line_of(c.request))) << c.name;
      const auto answer = client.line();
      ASSERT_TRUE(answer.has_value()) << c.name;
      EXPECT_LE(answer->size(), 1200u) << c.name << ": " << answer->substr(0, 300);
      const json reply = json::parse(*answer, nullptr, false);
      EXPECT_EQ(reply.value("ok", !c.ok), c.ok) << c.name << ": " << answer->substr(0, 300);
    }
  };
  // A request is read, parsed and answered with a few passing copies of its
  // line; what it took goes back afterwards, so that a second round adds far
  // less to the peak than the first may (59 MB was seen beside other program
  // tests on two processors).
  const long peak_before = status_kb("VmHWM");
  ASSERT_GT(peak_before, 0);
  round();
  const long peak_first = status_kb("VmHWM");
  EXPECT_LT(peak_first - peak_before, 200'000) << "kB of peak memory added by " << std::size(cases) << " requests";
  round();
  EXPECT_LT(status_kb("VmHWM") - peak_first, 100'000) << "kB of peak memory added by asking them all again";
  (void)result(ui("session.inspect"));
  // Unfinished lines of 40 MB, their clients ending their side: each is
  // answered as bad JSON quoting a short prefix, and is held about once.
  const long peak_unfinished = status_kb("VmHWM");
  {
    const std::string unfinished = R"({"id":1,"method":")" + std::string(40'000'000, 'u');
    std::vector<std::unique_ptr<Raw>> clients;
    for (int i = 0; i < 2; ++i) {
      clients.push_back(std::make_unique<Raw>(*port_));
      ASSERT_TRUE(clients.back()->send(unfinished));
    }
    for (auto& client : clients) client->end_input();
    for (auto& client : clients) {
      const auto answer = client->line();
      ASSERT_TRUE(answer.has_value());
      EXPECT_LE(answer->size(), 300u) << answer->substr(0, 300);
      EXPECT_TRUE(answer->starts_with(R"({"error":"bad JSON: )")) << answer->substr(0, 300);
      EXPECT_NE(answer->find("missing closing quote; last read: '\\\"uuuu"), std::string::npos) << answer->substr(0, 300);
    }
  }
  EXPECT_LT(status_kb("VmHWM") - peak_unfinished, 300'000) << "kB of peak memory added by two unfinished lines";

  // The failures the program logs quote the names cut short too.
  const std::string log = read_file(log_file());
  EXPECT_LT(log.size(), 2'000'000u);
  EXPECT_EQ(log.find("log file reached"), std::string::npos);
}

}  // namespace control_bounds_program_test

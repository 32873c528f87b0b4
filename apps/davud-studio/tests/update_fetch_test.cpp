// The update check end to end: the program's curl fetch reads manifests from
// a loopback HTTPS server whose certificate is signed by a test authority,
// and the check turns them into Newer, UpToDate or Failed. A server the
// fetch cannot verify counts as a failed check. The running program checks
// when asked, keeps what it found in ui.json and tells the About page.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "davud/studio/net.h"
#include "davud/ui/updates/check.h"
#include "program_fixture.h"

namespace update_fetch_test {

namespace fs = std::filesystem;
namespace updates = davud_ui::updates;

// Port 0 lets the kernel pick a free port, so parallel runs don't collide, and the one printed
// line tells the test which it was. The flush matters: stdout is a pipe here, so Python would hold
// the line in its buffer and the reader in SetUp would wait forever. The socket already listens
// when the port is printed, so clients need no retry.
constexpr const char* kServer = R"PY(
import http.server, ssl, sys, os
os.chdir(sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
sys.stderr = open(os.devnull, "w")
server.serve_forever()
)PY";

// Each test gets its own certificates, site directory and server process, made in SetUp and ended
// in TearDown. The tests differ in whom they trust: the server is the same, and CURL_CA_BUNDLE
// decides whether the fetch accepts it.
class UpdateFetchTest : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(davud_studio::net::tool("curl").has_value()) << "the fetch runs /usr/bin/curl";
    fs::create_directories(dir_ / "site");
    const std::string d = dir_.string();
    // A test authority and a certificate for the loopback host signed by it.
    const std::string openssl =
        "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj '/CN=Update Test CA' 2>/dev/null && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' 2>/dev/null && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile san.ext 2>/dev/null";
    // The steps are chained with &&, so a failure in any of them gives a nonzero status here. The
    // alternative names must cover localhost, the host that url() uses, or verification would fail
    // even with the authority known.
    ASSERT_EQ(std::system(openssl.c_str()), 0) << "openssl makes the test certificates";
    // Three shapes of manifest: an entry under the product's key, a bare object whose version has
    // a leading "v", and a page that is no JSON. The raw strings keep \n as a JSON escape, which
    // becomes a line break only when parsed.
    const std::pair<const char*, const char*> manifests[] = {
        {"newer", R"({"davud-free": {"version": "1.3.0", "date": "2026-12-01", "notes": "NEW: Faster\n- A",
                     "url": "https://dl.davud.audio/free/1.3.0"}})"},
        {"same", R"({"version": "v1.2.32"})"},
        {"broken", R"(<html>maintenance</html>)"},
    };
    for (const auto& [name, text] : manifests) {
      fs::create_directories(dir_ / "site" / name / "updates");
      std::ofstream(dir_ / "site" / name / "updates" / "davud-free.json") << text;
    }
    std::ofstream(dir_ / "server.py") << kServer;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    server_ = ::fork();
    ASSERT_GE(server_, 0);
    // The child's stdout becomes the pipe, then Python replaces the process. If exec fails, _exit
    // ends the child at once, so that it doesn't go on running the tests as a second copy of the
    // parent.
    if (server_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl("/usr/bin/python3", "python3", (dir_ / "server.py").c_str(), (dir_ / "site").c_str(),
              (dir_ / "server.pem").c_str(), (dir_ / "server.key").c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // Blocks until the server prints its port. The parent has closed its own write end, so a
    // server that dies early gives end of file and a null here instead of a hang.
    char line[32] = {};
    FILE* reading = ::fdopen(out[0], "r");
    ASSERT_NE(std::fgets(line, sizeof line, reading), nullptr) << "the HTTPS server did not start";
    std::fclose(reading);
    port_ = std::atoi(line);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    // The guard is needed because kill with -1 or 0 would signal many processes rather than one.
    // Waiting afterwards reaps the child.
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    ::unsetenv("CURL_CA_BUNDLE");
  }
  // The path mirrors the directories made in SetUp; a name without a directory there, such as
  // "missing", gets a 404.
  std::string url(const std::string& name) const {
    return "https://localhost:" + std::to_string(port_) + "/" + name + "/updates/davud-free.json";
  }
  // One check against the given manifest, to its end.
  updates::Known check(const std::string& name) {
    updates::Known known;
    // An older release is known beforehand, so a test can tell a failed check, which leaves 1.2.20
    // in place, from one that stored what it read.
    known.release = updates::Release{.version = "1.2.20"};
    updates::UpdateCheck check;
    const auto fetch = std::make_shared<const updates::TextFetch>(
        [](std::string_view u) { return davud_studio::net::read_text(u); });
    check.start(known, fetch, 1000, {}, url(name));
    EXPECT_EQ(known.status, updates::CheckStatus::Checking);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The check advances through tick, so it is polled until it no longer runs. The limit turns a
    // stuck fetch into a failed expectation.
    while (check.running() && std::chrono::steady_clock::now() < until) {
      check.tick(known, fetch, 2000, {}, url(name));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(check.running());
    return known;
  }
  pid_t server_ = -1;
  int port_ = 0;
};

TEST_F(UpdateFetchTest, ManifestsFromATrustedServer) {
  ::setenv("CURL_CA_BUNDLE", (dir_ / "ca.pem").c_str(), 1);
  struct Case {
    const char* name;
    updates::CheckStatus status;
    std::string version;
  };
  // "same" ends as UpToDate although 1.2.32 is above the known 1.2.20, so the verdict doesn't come
  // from comparing with the known release. Its "v" is dropped from the stored version.
  const Case cases[] = {
      {"newer", updates::CheckStatus::Newer, "1.3.0"},
      {"same", updates::CheckStatus::UpToDate, "1.2.32"},
      {"broken", updates::CheckStatus::Failed, "1.2.20"},
      {"missing", updates::CheckStatus::Failed, "1.2.20"},  // 404
  };
  for (const auto& c : cases) {
    const auto known = check(c.name);
    EXPECT_EQ(known.status, c.status) << c.name;
    EXPECT_EQ(known.release->version, c.version) << c.name;
    // The time of the check is recorded only when a manifest was understood; each case starts from
    // a fresh Known without one.
    EXPECT_EQ(known.checked_at.has_value(), c.status != updates::CheckStatus::Failed) << c.name;
  }
  const auto newer = check("newer");
  EXPECT_EQ(newer.release->link, "https://dl.davud.audio/free/1.3.0");
  EXPECT_EQ(updates::notes_of(*newer.release, "en"), "NEW: Faster\n- A");
}

TEST_F(UpdateFetchTest, AnUnverifiedServerIsAFailedCheck) {
  // The system's authorities do not know the test authority.
  ::unsetenv("CURL_CA_BUNDLE");
  // The same manifest gives Newer when the authority is known, so only the failed verification can
  // account for this result.
  const auto known = check("newer");
  EXPECT_EQ(known.status, updates::CheckStatus::Failed);
  EXPECT_EQ(known.release->version, "1.2.20");
}

TEST_F(UpdateFetchTest, TheProgramChecksWhenAskedAndKeepsTheNewerRelease) {
  using program_test::call;
  using program_test::json;
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // The program is a separate process and gets the manifest's address and the authority through
  // its environment.
  env["DAVUD_UPDATE_MANIFEST"] = url("newer");
  env["CURL_CA_BUNDLE"] = (dir_ / "ca.pem").string();
  // A settings file of an earlier run that checked automatically a moment
  // ago: nothing starts by itself, only the asked check.
  fs::create_directories(dir_ / "cfg");
  std::ofstream(dir_ / "cfg" / "ui.json")
      << json{{"updates", {{"automatic", true}, {"checked_at", updates::now_seconds()}}}}.dump();
  program_test::Spawned program(dir_,
                                {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE,
                                 "--control", "0", "--no-audio"},
                                env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << program_test::read_file(dir_ / "err.txt");
  // An empty reply gives a null value, on which indexing still works, so the polling loops below
  // can simply try again.
  auto inspect = [&] {
    const auto replies = ask(*port, {program_test::ui("ui.inspect")});
    return replies.empty() ? json() : replies[0].value("result", json());
  };
  EXPECT_TRUE(inspect()["ui"]["updates"]["release"].is_null()) << "no check before it is asked for";
  const auto answer = ask(*port, {call("help.checkForUpdates")});
  ASSERT_EQ(answer.size(), 1U);
  // The answer carries only the running version; the outcome of the fetch shows up later in the
  // inspected state, hence the polling.
  EXPECT_EQ(answer[0]["result"], (json{{"version", std::string(updates::kRunningVersion)}}));
  json ui_state;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    ui_state = inspect()["ui"];
    if (ui_state["updates"]["release"].is_object()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ui_state["updates"]["release"].value("version", ""), "1.3.0");
  EXPECT_EQ(ui_state["updates"]["release"].value("link", ""), "https://dl.davud.audio/free/1.3.0");
  EXPECT_TRUE(ui_state.value("show_settings", false)) << "the command opens the Settings window";
  EXPECT_EQ(ui_state.value("settings_tab", ""), "about");
  // The newer release opens the Software Update window; "Remind Me Later"
  // puts it away for a day.
  json window;
  const auto shown_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < shown_by) {
    window = inspect()["software_update"];
    if (window.is_object()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(window.is_object()) << "no Software Update window";
  EXPECT_EQ(window.value("version", ""), "1.3.0");
  const json later = window["later"];
  // The button's rectangle is x, y, width, height, and the click goes to its middle: [100, 200,
  // 80, 24] gives (140, 212).
  ask(*port, {program_test::ui("ui.click", {{"x", later[0].get<float>() + later[2].get<float>() / 2.0F},
                                            {"y", later[1].get<float>() + later[3].get<float>() / 2.0F}})});
  const auto gone_by = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  json after;
  while (std::chrono::steady_clock::now() < gone_by) {
    after = inspect();
    if (after["software_update"].is_null()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(after["software_update"].is_null()) << "the window stays after Remind Me Later";
  const json later_until = after["ui"]["updates"]["later_until"];
  ASSERT_TRUE(later_until.is_number()) << after["ui"]["updates"].dump();
  // A day is 86,400 seconds, counted from the click, while now is read later. The 60 seconds of
  // slack cover the wait of up to 20 seconds: a click at 1000 gives 87,400, and at 1020 the bound
  // is 87,360.
  EXPECT_GE(later_until.get<std::uint64_t>(), updates::now_seconds() + 86'400 - 60);
  (void)program_test::converse(*port, {{{"id", "quit"}, {"method", "app.quit"}}});
  const auto run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  // Read only after finish(), so this is the file as the ended program left it.
  const json saved = json::parse(program_test::read_file(dir_ / "cfg" / "ui.json"), nullptr, false);
  EXPECT_EQ(saved["updates"]["release"].value("version", ""), "1.3.0") << "what was found outlives the run";
}

}  // namespace update_fetch_test

// The update check end to end: the program's curl fetch reads manifests from
// a loopback HTTPS server whose certificate is signed by a test authority,
// and the check turns them into Newer, UpToDate or Failed. A server the
// fetch cannot verify counts as a failed check.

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

namespace update_fetch_test {

namespace fs = std::filesystem;
namespace updates = davud_ui::updates;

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

class UpdateFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(davud_studio::net::tool("curl").has_value()) << "the fetch runs /usr/bin/curl";
    dir_ = fs::path(DAVUD_TEST_TMP) / "update fetch";
    fs::remove_all(dir_);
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
    ASSERT_EQ(std::system(openssl.c_str()), 0) << "openssl makes the test certificates";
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
    if (server_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl("/usr/bin/python3", "python3", (dir_ / "server.py").c_str(), (dir_ / "site").c_str(),
              (dir_ / "server.pem").c_str(), (dir_ / "server.key").c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    char line[32] = {};
    FILE* reading = ::fdopen(out[0], "r");
    ASSERT_NE(std::fgets(line, sizeof line, reading), nullptr) << "the HTTPS server did not start";
    std::fclose(reading);
    port_ = std::atoi(line);
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    ::unsetenv("CURL_CA_BUNDLE");
  }
  std::string url(const std::string& name) const {
    return "https://localhost:" + std::to_string(port_) + "/" + name + "/updates/davud-free.json";
  }
  // One check against the given manifest, to its end.
  updates::Known check(const std::string& name) {
    updates::Known known;
    known.release = updates::Release{.version = "1.2.20"};
    updates::UpdateCheck check;
    const auto fetch = std::make_shared<const updates::TextFetch>(
        [](std::string_view u) { return davud_studio::net::read_text(u); });
    check.start(known, fetch, 1000, {}, url(name));
    EXPECT_EQ(known.status, updates::CheckStatus::Checking);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (check.running() && std::chrono::steady_clock::now() < until) {
      check.tick(known, fetch, 2000, {}, url(name));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(check.running());
    return known;
  }
  fs::path dir_;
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
    EXPECT_EQ(known.checked_at.has_value(), c.status != updates::CheckStatus::Failed) << c.name;
  }
  const auto newer = check("newer");
  EXPECT_EQ(newer.release->link, "https://dl.davud.audio/free/1.3.0");
  EXPECT_EQ(updates::notes_of(*newer.release, "en"), "NEW: Faster\n- A");
}

TEST_F(UpdateFetchTest, AnUnverifiedServerIsAFailedCheck) {
  // The system's authorities do not know the test authority.
  ::unsetenv("CURL_CA_BUNDLE");
  const auto known = check("newer");
  EXPECT_EQ(known.status, updates::CheckStatus::Failed);
  EXPECT_EQ(known.release->version, "1.2.20");
}

}  // namespace update_fetch_test

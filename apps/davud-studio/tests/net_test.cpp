/*
 * Tests fetching text over HTTPS by running a program, and starting a system panel program. Small
 * shell scripts first take the place of curl, which shows the URL rules, the arguments passed and
 * the judging of output without a network. Then the real curl fetches from a local Python server
 * that is started once for its suite, with the folder, process id and port held in static members.
 * The last test covers starting detached programs, with or without the panel installed.
 */
#include "davud/studio/net.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_stop.h"

// POSIX leaves this declaration to the program; posix_spawn below takes it so the server inherits
// this process's environment.
extern char** environ;

namespace davud_studio::net {
namespace net_test_detail {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// caller runs or reads it.
void write_file(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Without the execute bit the script could not be started as a program.
void write_script(const fs::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body));
  fs::permissions(path, fs::perms::owner_all);
}

TEST(NetUrl, RefusesEveryUnsafeUrlWithoutStartingAProcess) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "refuse";
  fs::create_directories(dir);
  const fs::path marker = dir / "started";
  const fs::path fake = dir / "fake-curl";
  write_script(fake, "touch '" + marker.string() + "'\nprintf ok\n");

  // The longest URL let through has 300 bytes, so 8 + 293 = 301 is one too many. The last entry
  // gives its length, 20 + 1 + 1 = 22, because a plain literal would end at the zero byte and lose
  // the part under test.
  const std::string refused[] = {
      "https://",  // 8 bytes
      "https://" + std::string(293, 'a'),  // 301 bytes
      "http://example.com/",
      "HTTPS://example.com/",
      "https://exa mple.com/",
      "https://example.com/\"q\"",
      "https://example.com/'q'",
      "https://user@example.com/",
      "https://example.com/!",
      "https://ex\xc3\xa4mple.com/",
      "https://-example.com/",
      "https://.example.com/",
      "https:///example.com/",
      "https://example.com/a;b",
      "https://example.com/$(touch x)",
      "https://example.com/a\nb",
      "https://example.com/`x`",
      "https://example.com/a\\b",
      std::string("https://example.com/\0x", 22),
  };
  for (const auto& url : refused) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(url_allowed(url));
    EXPECT_EQ(read_text_with(fake, url), std::nullopt);
    EXPECT_EQ(read_text(url), std::nullopt);
    // An empty result alone could also come from a program that ran and failed; the absent marker
    // shows that the fake never ran.
    EXPECT_FALSE(fs::exists(marker));
  }

  const std::string accepted[] = {
      "https://a",
      "https://" + std::string(292, 'a'),  // 300 bytes
      "https://example.com:8443/path_x/~y?q=1&r=%20+z#frag",
  };
  for (const auto& url : accepted) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(url_allowed(url));
    // Each URL must make the marker anew, or the one left by the URL before would satisfy the
    // check.
    fs::remove(marker);
    EXPECT_EQ(read_text_with(fake, url), "ok");
    EXPECT_TRUE(fs::exists(marker));
  }
}

TEST(NetUrl, GivesCurlItsArgumentsAndJudgesItsOutput) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "judge";
  fs::create_directories(dir);
  const fs::path args_file = dir / "args";
  const fs::path echo_args = dir / "echo-args";
  // The arguments go to the file and nothing to standard output, so a successful run gives an
  // empty text, which is not the same as nullopt.
  write_script(echo_args, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + args_file.string() + "'; done\n");
  ASSERT_EQ(read_text_with(echo_args, "https://example.com/x"), "");
  std::string expected;
  for (const auto& a : arguments("https://example.com/x")) expected += a + "\n";
  EXPECT_EQ(read_file(args_file), expected);
  // curl skips its configuration file only when --disable comes first, so the order matters here
  // as much as the content.
  EXPECT_TRUE(expected.starts_with("--disable\n--silent\n--fail\n--location\n--max-redirs\n3\n"));
  EXPECT_TRUE(expected.ends_with("--user-agent\nDAVUD-STUDIO/1.2.32\n--\nhttps://example.com/x\n"));

  struct Case {
    std::string name;
    std::string script;
    std::optional<std::string> expected;
  };
  // The limit is 65536 bytes, and one more gives nullopt rather than a shortened text. "yes" never
  // ends by itself, so the reader has to stop at the limit. Byte 0xFF (octal 377) never occurs in
  // UTF-8, and a failing status discards output already read.
  const Case cases[] = {
      {"exact limit", "head -c 65536 /dev/zero | tr '\\0' a\n", std::string(65536, 'a')},
      {"one byte over", "head -c 65537 /dev/zero | tr '\\0' a\n", std::nullopt},
      {"endless output is cut off", "yes\n", std::nullopt},
      {"not UTF-8", "printf 'ab\\377'\n", std::nullopt},
      {"failing status", "printf partial; exit 22\n", std::nullopt},
      {"killed by a signal", "kill -9 $$\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = dir / "case";
    fs::remove(program);
    write_script(program, c.script);
    EXPECT_EQ(read_text_with(program, "https://example.com/"), c.expected);
  }
  EXPECT_EQ(read_text_with(dir / "no-such-program", "https://example.com/"), std::nullopt);
}

// A loopback HTTPS server with a certificate of a test CA made for this run.
class HttpsServer : public ::testing::Test {
protected:
  // The steps build on each other: certificates, server script, process, port, then curl's
  // environment. A failed ASSERT returns from this function at once, so the later steps are not
  // tried.
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::exists("/usr/bin/openssl")) << "openssl is needed for the HTTPS fetch test";
    ASSERT_TRUE(fs::exists("/usr/bin/python3")) << "python3 is needed for the HTTPS fetch test";
    ASSERT_TRUE(tool("curl").has_value()) << "curl is needed for the HTTPS fetch test";
    dir_ = fs::path(DAVUD_TEST_TMP) / "https";
    fs::create_directories(dir_);
    const std::string d = dir_.string();
    // curl compares the URL's host with these names; both are listed because the test fetches by
    // name and by address.
    write_file(dir_ / "ext.cnf", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    const std::string make_certs =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Davud Test CA' && "
        "openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj '/CN=localhost' && "
        "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
        "-extfile ext.cnf";
    // The parentheses make the redirection cover the whole chain, and && makes a failure of any
    // step the status seen here.
    ASSERT_EQ(std::system(("(" + make_certs + ") >/dev/null 2>&1").c_str()), 0) << "certificate set-up failed";
    // Port 0 lets the system pick a free one. The server is already listening when it writes the
    // number, and the rename makes the port file appear complete. "/over" sends no Content-Length,
    // so its size shows only as the body is read.
    write_file(dir_ / "server.py", R"PY(
import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == '/missing':
            self.send_error(404)
            return
        if self.path == '/to-http':
            self.send_response(302)
            self.send_header('Location', 'http://127.0.0.1:9/')
            self.end_headers()
            return
        bodies = {
            '/hello': 'h\u00e9llo manifest\n'.encode(),
            '/agent': self.headers.get('User-Agent', '').encode(),
            '/exact': b'a' * 65536,
            '/over': b'a' * 65537,
            '/latin1': b'caf\xe9',
        }
        body = bodies.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        if self.path != '/over':
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(sys.argv[3] + '.part', 'w') as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[3] + '.part', sys.argv[3])
server.serve_forever()
)PY");
    const std::string script = (dir_ / "server.py").string();
    const std::string cert = (dir_ / "srv.pem").string();
    const std::string key = (dir_ / "srv.key").string();
    const std::string port_file = (dir_ / "port").string();
    std::vector<std::string> args = {"/usr/bin/python3", script, cert, key, port_file};
    std::vector<char*> argv;
    // The pointers refer into the strings of args, which must stay unchanged until the spawn; the
    // closing null ends the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&server_pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Waits at most 500 times 10 ms, about five seconds.
    for (int i = 0; i < 500 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(port_file)) << "the HTTPS test server did not start";
    port_ = read_file(port_file);
    // curl trusts the test CA through its documented environment variable.
    ::setenv("CURL_CA_BUNDLE", (dir_ / "ca.pem").c_str(), 1);
  }
  // The variable belongs to the whole process, so it is removed for the tests that run after this
  // suite.
  static void TearDownTestSuite() {
    davud_testing::stop_child(server_pid_);
    ::unsetenv("CURL_CA_BUNDLE");
  }
  // The path must bring its own leading slash, as it follows the port directly.
  static std::string url(std::string_view path) { return "https://localhost:" + port_ + std::string(path); }

  static inline fs::path dir_;
  static inline pid_t server_pid_ = -1;
  static inline std::string port_;
};

TEST_F(HttpsServer, FetchesTextAndRefusesWhatItMust) {
  EXPECT_EQ(read_text(url("/hello")), "h\u00e9llo manifest\n");
  EXPECT_EQ(read_text("https://127.0.0.1:" + port_ + "/hello"), "h\u00e9llo manifest\n");
  EXPECT_EQ(read_text(url("/agent")), "DAVUD-STUDIO/1.2.32");
  EXPECT_EQ(read_text(url("/exact")), std::string(65536, 'a'));
  EXPECT_EQ(read_text(url("/over")), std::nullopt);
  EXPECT_EQ(read_text(url("/latin1")), std::nullopt);
  EXPECT_EQ(read_text(url("/missing")), std::nullopt);
  // Redirects are followed, but one that leads from https to plain http must yield nothing.
  EXPECT_EQ(read_text(url("/to-http")), std::nullopt);
  ::unsetenv("CURL_CA_BUNDLE");
  // The same URL succeeded above, so only the missing CA can account for the failure.
  EXPECT_EQ(read_text(url("/hello")), std::nullopt);  // an untrusted certificate fails
  ::setenv("CURL_CA_BUNDLE", (dir_ / "ca.pem").c_str(), 1);
}

TEST(SystemPanel, OpensOnlyAProgramThatExists) {
  EXPECT_EQ(system_panel::panel().program, fs::path("/usr/bin/pavucontrol"));
  // Holds whether or not the panel is installed; open() is called only where it is absent, so the
  // test never brings up a window.
  EXPECT_EQ(system_panel::available(), fs::is_regular_file("/usr/bin/pavucontrol"));
  if (!system_panel::available()) {
    EXPECT_FALSE(system_panel::open());
  }
  EXPECT_FALSE(system_panel::start_detached("/no/such/program", {}));
  EXPECT_FALSE(system_panel::start_detached("/usr/bin", {}));  // a folder is not a program
  EXPECT_TRUE(system_panel::start_detached("/bin/true", {"ignored"}));
}

}  // namespace net_test_detail
}  // namespace davud_studio::net

#include "davud/studio/control_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "davud/studio/owed_replies.h"
#include "davud/studio/refusal_tally.h"
#include "davud/studio/text.h"

namespace davud_studio::control_server {
namespace control_server_test_detail {

using Json = nlohmann::json;

// A plain socket client with a receive time-out, so a missing reply fails
// the test instead of hanging it.
class Client {
public:
  // A failed connect is recorded, not thrown; the caller asks connected() or sees send() fail. The
  // time-out bounds each single recv, not a whole reply.
  explicit Client(std::uint16_t port, long timeout_seconds = 10) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{timeout_seconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Without this, a small request could be held back until earlier data is acknowledged, which
    // would blur the tests that measure time.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  // Setting fd_ to -1 makes a second call harmless. The destructor calls this again after an
  // explicit close, and by then the number may belong to another socket.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes the sending half alone: the server reads end of input, yet its replies can still be
  // received.
  void end_input() { ::shutdown(fd_, SHUT_WR); }

  // The kernel may take part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns
  // writing to a closed connection into a false return; otherwise SIGPIPE would end the whole test
  // program.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The next line without its line feed; nullopt when the server closed.
  std::optional<std::string> line() {
    while (true) {
      // The buffer is searched before the socket is read, since one recv may bring several
      // replies. With "A\nB\n" received at once, the first call returns A and the second returns B
      // without touching the socket.
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string out = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return out;
      }
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero is an orderly close; a negative value is an error or an expired time-out. A partial
      // line left in the buffer is not returned.
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  std::optional<Json> reply() {
    auto text = line();
    if (!text) return std::nullopt;
    // parse throws on text that is not JSON, so a malformed reply fails the test too.
    return Json::parse(*text);
  }

  // True when the server has closed the connection (no more data).
  bool closed_by_server() { return !line().has_value(); }

private:
  int fd_ = -1;
  bool connected_ = false;
  // Bytes received but not yet handed out by line().
  std::string buffer_;
};

// Plays the UI side: takes the requests and answers each with what arrived.
class Harness {
public:
  // Takes over the receiving end of the queue, so a test that uses a Harness must not read
  // started.requests afterwards.
  explicit Harness(davud_ui::control::ControlReceiver receiver) : receiver_(std::move(receiver)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        // The wait is bounded so that the loop comes back to look at stop_ even when no request
        // arrives.
        auto request = receiver_.receive_for(20);
        if (!request) continue;
        // Counted before the answer goes out: a client that holds its reply knows that its request
        // is in the count. Dropped requests count as well.
        ++seen_;
        if (request->method() == "drop") continue;  // dropped unanswered
        // Needs string params: get throws on another type, and an exception leaving this thread
        // would end the program.
        if (request->method() == "fail") {  // an error quoting the whole input, as many do
          request->reply(davud_ui::control::err("no such thing `" + request->params().get<std::string>() + "`"));
          continue;
        }
        // Answers with the length alone, so that a request of many megabytes is not echoed back.
        // get_ref reads the string without copying it.
        if (request->method() == "size") {
          request->reply(davud_ui::control::ok(request->params().get_ref<const std::string&>().size()));
          continue;
        }
        Json result = {{"method", request->method()}, {"params", request->params()}};
        Json reply = davud_ui::control::ok(result);
        // The server must put the client's id in place of this one. The expected replies carry the
        // client's id, so a server that let this text through would fail them.
        reply["id"] = "set by the UI";
        request->reply(reply);
      }
    });
  }
  // The thread must be joined before the members go: it uses receiver_, and destroying a joinable
  // std::thread terminates the program.
  ~Harness() {
    stop_ = true;
    thread_.join();
  }
  int seen() const { return seen_; }

private:
  davud_ui::control::ControlReceiver receiver_;
  std::atomic<bool> stop_{false};
  std::atomic<int> seen_{0};
  std::thread thread_;
};

// The reply expected when the Harness echoes a request. A null id stands for a request that had
// none.
Json answer(Json id, std::string method, Json params) {
  return {{"id", std::move(id)}, {"ok", true}, {"result", {{"method", std::move(method)}, {"params", std::move(params)}}}};
}

std::string bad_json_prefix() { return "bad JSON: "; }

// 4096 bytes lets a 5000-byte line break the limit. The reply wait of 5 s is shorter than the
// client's 10 s, so the server's "timeout" answer to a dropped request arrives before the client
// gives up.
Limits small_limits() {
  Limits limits;
  limits.line_bytes = 4096;
  limits.reply_wait = std::chrono::milliseconds(5000);
  return limits;
}

struct ProtocolCase {
  std::string name;
  std::string bytes;                  // sent at once
  bool end_input = false;             // client closes its side after sending
  std::vector<Json> replies;          // exact replies; a string means "error starting with"
  bool closed_after = false;
};

// A bare JSON string works as a marker because real replies are objects; the loop in ProtocolTable
// tells the two apart with is_string().
Json error_starting(std::string prefix) { return Json(std::move(prefix)); }

// Repeats a piece of several bytes, such as an accented letter in UTF-8, which the std::string
// fill constructor cannot do.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ControlServer, ProtocolTable) {
  // Declared before the server, so it outlives the callback that holds it by reference.
  std::atomic<int> wakes{0};
  auto started = start_with(0, [&wakes] { ++wakes; }, small_limits());
  ASSERT_TRUE(started.port.has_value());
  Harness ui(std::move(started.requests));
  // Sent ahead of a bad line where the connection should survive: bad JSON closes the connection
  // on the first line but not later. Sent after a bad line, it shows whether the connection still
  // serves.
  const std::string good = R"({"id":1,"method":"m"})"
                           "\n";
  // Sizes sit at the edges. An id of 1022 letters is 1024 bytes with its quotes and passes; 1023
  // letters make 1025 and are refused. The long error is 15 bytes of text and backquote, 3002 of
  // input and a closing backquote, 3018 in all. Its kept part is 15 + 2 + 503 * 2 = 1023 bytes,
  // because one more two-byte letter would reach 1025 and split at 1024.
  const ProtocolCase cases[] = {
      {"full request", R"({"id":7,"method":"ui.inspect","params":{"b":2,"a":1}})"
                       "\n",
       false, {answer(7, "ui.inspect", {{"a", 1}, {"b", 2}})}},
      {"no id gives null", R"({"method":"x"})"
                           "\n",
       false, {answer(nullptr, "x", Json::object())}},
      {"string and object ids", R"({"id":"a","method":"x"})"
                                "\n"
                                R"({"id":{"k":[1]},"method":"x"})"
                                "\n",
       false, {answer("a", "x", Json::object()), answer({{"k", {1}}}, "x", Json::object())}},
      {"params null stays null", R"({"id":2,"method":"x","params":null})"
                                 "\n",
       false, {answer(2, "x", nullptr)}},
      {"method not a string", R"({"id":1,"method":5})"
                              "\n",
       false, {answer(1, "", Json::object())}},
      {"id only", R"({"id":1})"
                  "\n",
       false, {answer(1, "", Json::object())}},
      {"not an object", "[1,2]\n", false, {answer(nullptr, "", Json::object())}},
      {"blank line skipped", good + "   \n\n" + good, false, {answer(1, "m", Json::object()), answer(1, "m", Json::object())}},
      {"CRLF", R"({"id":3,"method":"m"})"
               "\r\n",
       false, {answer(3, "m", Json::object())}},
      {"two values on a line later", good + "{} {}\n" + good, false,
       {answer(1, "m", Json::object()), error_starting(bad_json_prefix()), answer(1, "m", Json::object())}},
      {"bad JSON later keeps the connection", good + "{oops\n" + good, false,
       {answer(1, "m", Json::object()), error_starting(bad_json_prefix()), answer(1, "m", Json::object())}},
      {"first line not JSON closes", "POST /control HTTP/1.1\r\nHost: x\r\n\r\n" + good, false,
       {error_starting(bad_json_prefix())}, true},
      {"invalid UTF-8 closes silently", good + "{\"id\":1,\"method\":\"\xc3\x28\"}\n" + good, false,
       {answer(1, "m", Json::object())}, true},
      {"over-long line closes", good + std::string(5000, ' ') + "\n" + good, false,
       {answer(1, "m", Json::object()),
        Json{{"error", "request line longer than 4096 bytes; closing the connection"}, {"ok", false}}},
       true},
      {"last line without line feed", R"({"id":9,"method":"m"})", true, {answer(9, "m", Json::object())}, true},
      {"UI drops the request", R"({"id":4,"method":"drop"})"
                               "\n",
       false, {Json{{"error", "timeout"}, {"id", 4}, {"ok", false}}}},
      {"an id of 1024 bytes comes back", Json{{"id", std::string(1022, 'i')}, {"method", "m"}}.dump() + "\n", false,
       {answer(std::string(1022, 'i'), "m", Json::object())}},
      {"a longer id is refused, the connection kept",
       Json{{"id", std::string(1023, 'i')}, {"method", "m"}}.dump() + "\n" + good, false,
       {Json{{"error", "request id of 1025 bytes is longer than 1024 bytes"}, {"ok", false}},
        answer(1, "m", Json::object())}},
      {"an error quoting 1000 bytes comes back whole",
       Json{{"id", 5}, {"method", "fail"}, {"params", std::string(1000, 'q')}}.dump() + "\n", false,
       {Json{{"error", "no such thing `" + std::string(1000, 'q') + "`"}, {"id", 5}, {"ok", false}}}},
      {"an error quoting 3000 bytes is cut, at a character",
       Json{{"id", 5}, {"method", "fail"}, {"params", "xy" + repeated("\u00e9", 1500)}}.dump() + "\n", false,
       {Json{{"error", "no such thing `xy" + repeated("\u00e9", 503) + "... (3018 bytes in all)"},
             {"id", 5},
             {"ok", false}}}},
  };
  // All cases share one server, with a new connection for each, so a case that harmed the server
  // would show in those after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(*started.port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(c.bytes));
    if (c.end_input) client.end_input();
    for (const auto& expected : c.replies) {
      const auto got = client.reply();
      ASSERT_TRUE(got.has_value()) << "no reply";
      if (expected.is_string()) {
        ASSERT_TRUE(got->is_object()) << got->dump();
        EXPECT_EQ(got->size(), 2u) << got->dump();  // error and ok, no id
        EXPECT_EQ((*got)["ok"], false);
        EXPECT_TRUE((*got)["error"].get<std::string>().starts_with(expected.get<std::string>())) << got->dump();
      } else {
        // Comparing parsed objects ignores the order of keys; RepliesAreCompactWithSortedKeys
        // checks the raw text for that.
        EXPECT_EQ(*got, expected);
      }
    }
    // Checked just where a close is expected: on an open connection the question would wait out
    // the client's whole time-out.
    if (c.closed_after) {
      EXPECT_TRUE(client.closed_by_server());
    }
  }
  // Lines refused before they reach the queue, such as bad JSON or an id too long, must not wake
  // the UI, or the two counts would differ.
  EXPECT_EQ(wakes.load(), ui.seen());  // the UI is woken for every queued request
}

TEST(ControlServer, RepliesAreCompactWithSortedKeys) {
  auto started = start_with(0, nullptr, small_limits());
  ASSERT_TRUE(started.port.has_value());
  Harness ui(std::move(started.requests));
  Client client(*started.port);
  client.send(R"({"params":{"z":1,"a":[true]},"method":"m","id":7})"
              "\n");
  // The request names its keys in another order, with "z" before "a", so a reply that merely kept
  // the order received would not match.
  EXPECT_EQ(client.line(), R"({"id":7,"ok":true,"result":{"method":"m","params":{"a":[true],"z":1}}})");
}

TEST(ControlServer, SeventeenthConnectionIsRefused) {
  auto started = start_with(0, nullptr, small_limits());
  ASSERT_TRUE(started.port.has_value());
  Harness ui(std::move(started.requests));
  std::vector<std::unique_ptr<Client>> clients;
  // Waiting for a reply proves that the server has taken the connection. A successful connect
  // alone may just mean that it sits in the listen backlog.
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<Client>(*started.port));
    ASSERT_TRUE(clients.back()->send(R"({"id":1,"method":"m"})"
                                     "\n"));
    ASSERT_TRUE(clients.back()->reply().has_value());
  }
  Client extra(*started.port);
  EXPECT_EQ(extra.line(), R"({"error":"too many control connections","ok":false})");
  EXPECT_TRUE(extra.closed_by_server());
  // The sixteen keep working.
  clients[5]->send(R"({"id":5,"method":"m"})"
                   "\n");
  EXPECT_EQ(clients[5]->reply(), answer(5, "m", Json::object()));
  // Once one closes, a new connection is served again.
  clients[0]->close();
  bool served = false;
  // The server learns of the close in its own time, so early attempts may still be refused. The
  // pauses add up to about 2 s at most.
  for (int attempt = 0; attempt < 200 && !served; ++attempt) {
    Client again(*started.port);
    again.send(R"({"id":2,"method":"m"})"
               "\n");
    const auto reply = again.reply();
    served = reply && reply->contains("result");
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(served);
}

// A client that ended its connection and saw the server close it may open
// the next one at once: the server gives the slot back before it closes.
TEST(ControlServer, AClientThatSawItsConnectionEndIsServedAgainAtOnce) {
  Limits limits = small_limits();
  // With a single slot, one given back late is refused in the very next round. Many rounds are run
  // because such a race shows only now and then.
  limits.connections = 1;
  auto started = start_with(0, nullptr, limits);
  ASSERT_TRUE(started.port.has_value());
  Harness ui(std::move(started.requests));
  for (int round = 0; round < 300; ++round) {
    Client client(*started.port);
    ASSERT_TRUE(client.send(R"({"id":1,"method":"m"})"
                            "\n"));
    const auto reply = client.reply();
    ASSERT_TRUE(reply && reply->contains("result")) << "round " << round << ": " << (reply ? reply->dump() : "none");
    client.end_input();
    ASSERT_TRUE(client.closed_by_server()) << "round " << round;
  }
}

// A program that answers a request and ends at once, as one asked to quit
// does: the answer is written by the connection's thread, which the end
// waits for, so the client reads it before the connection closes.
TEST(ControlServer, AnAnswerGivenAsTheProcessEndsReachesTheClient) {
  for (int round = 0; round < 20; ++round) {
    int port_pipe[2];
    ASSERT_EQ(::pipe(port_pipe), 0);
    // Text still in the buffer would be copied into the child and could then be printed twice.
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(port_pipe[0]);
      // Kept apart from the queue, so it can still be waited on after the request and the receiver
      // are gone.
      const auto owed = std::make_shared<OwedReplies>();
      auto started = start_with(0, nullptr, small_limits(), owed);
      // Zero tells the parent that the server did not start, and the parent then sends nothing.
      const std::uint16_t port = started.port.value_or(0);
      if (::write(port_pipe[1], &port, sizeof port) != sizeof port) ::_exit(2);
      // The child leaves through _exit, which runs no destructors and no test teardown, so nothing
      // but the wait on owed holds the process open for the answer. Codes: 2 port not told, 3 no
      // request, 4 answer still owed.
      auto request = started.requests.receive_for(10'000);
      if (!request) ::_exit(3);
      request->reply(davud_ui::control::ok(Json::object()));
      // The application and its queue go first, as at the program's end.
      request.reset();
      started.requests = {};
      ::_exit(owed->wait_until_paid(std::chrono::seconds(5)) ? 0 : 4);
    }
    ::close(port_pipe[1]);
    std::uint16_t port = 0;
    // The parent has closed its own writing end, so a child that dies early gives end of file here
    // instead of a hang.
    const bool told = ::read(port_pipe[0], &port, sizeof port) == sizeof port;
    ::close(port_pipe[0]);
    std::optional<Json> reply;
    if (told && port != 0) {
      Client client(port);
      if (client.send(R"({"id":"quit","method":"app.quit"})"
                      "\n")) {
        reply = client.reply();
      }
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // Checked before the reply, so that the child's fate is reported even when the reply is
    // missing. The raw status is printed: on Linux exit code 4 shows as 1024.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << status;
    ASSERT_EQ(reply, (Json{{"id", "quit"}, {"ok", true}, {"result", Json::object()}})) << "round " << round;
  }
}

TEST(ControlServer, FullQueueAnswersAtOnce) {
  Limits limits = small_limits();
  // Kept short because sixteen requests in a row must time out, about half a second in all.
  limits.reply_wait = std::chrono::milliseconds(30);
  auto started = start_with(0, nullptr, limits);
  ASSERT_TRUE(started.port.has_value());
  // Nobody drains the queue: unanswered requests time out but stay queued.
  auto& undrained = started.requests;
  Client client(*started.port);
  for (int i = 0; i < 16; ++i) {
    client.send(R"({"id":)" + std::to_string(i) + R"(,"method":"m"})" + "\n");
    EXPECT_EQ(client.reply(), (Json{{"error", "timeout"}, {"id", i}, {"ok", false}}));
  }
  const auto before = std::chrono::steady_clock::now();
  client.send(R"({"id":"q","method":"m"})"
              "\n");
  EXPECT_EQ(client.reply(), (Json{{"error", "control queue full"}, {"id", "q"}, {"ok", false}}));
  // An answer sooner than the reply wait shows that the request was turned away, not queued and
  // timed out.
  EXPECT_LT(std::chrono::steady_clock::now() - before, limits.reply_wait);
  // Once the UI takes one, there is room again.
  EXPECT_TRUE(undrained.try_receive().has_value());
  client.send(R"({"id":"r","method":"m"})"
              "\n");
  // "timeout" rather than "control queue full" shows that this request got the freed place.
  EXPECT_EQ(client.reply(), (Json{{"error", "timeout"}, {"id", "r"}, {"ok", false}}));
}

TEST(ControlServer, FullSizeLineLimit) {
  auto started = start_with(0, nullptr, {});
  ASSERT_TRUE(started.port.has_value());
  Harness ui(std::move(started.requests));
  const std::size_t limit = Limits{}.line_bytes;
  {
    const std::string head = R"({"id":1,"method":"size","params":")";
    const std::string tail = "\"}";
    // Pads the line to exactly the limit, which must still be accepted. Head and tail take 34 + 2
    // bytes, so the expected result is the limit less 36.
    std::string line = head + std::string(limit - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(line.size(), limit);
    // Parsing a line this long takes seconds on a busy machine: wait for it.
    Client client(*started.port, 120);
    ASSERT_TRUE(client.send(line + "\n"));
    EXPECT_EQ(client.reply(), (Json{{"id", 1}, {"ok", true}, {"result", limit - head.size() - tail.size()}}));
  }
  {
    Client client(*started.port, 120);
    // No line feed is sent: one byte over the limit must bring the refusal without waiting for the
    // line to end.
    client.send(std::string(limit + 1, ' '));
    EXPECT_EQ(client.line(),
              R"({"error":"request line longer than 90527064 bytes; closing the connection","ok":false})");
    EXPECT_TRUE(client.closed_by_server());
  }
}

// Gives the first IPv4 address outside the loopback range, or nullopt when there is none or the
// list cannot be read.
std::optional<in_addr> non_loopback_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<in_addr> found;
  for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
    // An interface without an address has a null ifa_addr.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    const auto addr = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr;
    // The top byte in host order is the first part of the address: 0x7F000001 >> 24 is 127, so
    // loopback is passed over.
    if ((ntohl(addr.s_addr) >> 24) != 127) found = addr;
  }
  ::freeifaddrs(list);
  return found;
}

TEST(ControlServer, SurvivesRandomLinesAndListensOnLoopbackOnly) {
  auto started = start_with(0, nullptr, small_limits());
  ASSERT_TRUE(started.port.has_value());
  Harness ui(std::move(started.requests));

  // A fixed seed, used with plain remainders and no library distribution, gives the same lines on
  // each run, so a failing index can be replayed.
  std::mt19937 rng(1234);
  const std::vector<std::string> pieces = {"{", "}", "[", "]", "\"id\"", ":", ",", "\"method\"", "\"params\"",
                                           "null", "1e999", "-0", "\"\\u0000\"", "\xc3\xa9", "\r", " ",
                                           "true", "\"x\"", "{\"id\":1}"};
  auto random_line = [&] {
    std::string line;
    // One line in eight on average is raw bytes; the others are strung together from the pieces,
    // which are all valid UTF-8.
    const int kind = static_cast<int>(rng() % 8);  // 0: raw bytes, mostly invalid UTF-8
    const int count = static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
      if (kind == 0) line += static_cast<char>(rng() % 256);
      else line += pieces[rng() % pieces.size()];
    }
    // A line feed inside would make two lines of one and upset the count of one reply per line.
    std::erase(line, '\n');
    return line + "\n";
  };
  auto client = std::make_unique<Client>(*started.port);
  // Opens with valid JSON, since a first line that is not JSON would close the connection. Each
  // reconnect below does the same.
  client->send(R"({"id":0,"method":"hello"})"
               "\n");
  ASSERT_TRUE(client->reply().has_value());
  int reconnects = 0;
  int replies = 0;
  for (int i = 0; i < 10'000; ++i) {
    const std::string line = random_line();
    ASSERT_TRUE(client->send(line));
    const std::string_view body(line.data(), line.size() - 1);
    if (!text::is_valid_utf8(body)) {
      // Invalid UTF-8 ends the connection without a reply.
      ASSERT_TRUE(client->closed_by_server()) << i;
      client = std::make_unique<Client>(*started.port);
      client->send(R"({"id":0,"method":"hello"})"
                   "\n");
      ASSERT_TRUE(client->reply().has_value());
      ++reconnects;
    } else if (!text::trim(body).empty()) {
      const auto reply = client->reply();
      ASSERT_TRUE(reply.has_value()) << i;
      ASSERT_TRUE(reply->is_object());
      ++replies;
    }
  }
  // Some 8,750 of the 10,000 lines come from the pieces, and of those the blank ones alone go
  // unanswered, so the bound leaves room.
  EXPECT_GT(replies, 7'000);
  EXPECT_GT(ui.seen(), 1'000);
  EXPECT_GT(reconnects, 0);  // invalid UTF-8 lines hang up

  Client last(*started.port);
  last.send(R"({"id":"end","method":"m"})"
            "\n");
  EXPECT_EQ(last.reply(), answer("end", "m", Json::object()));

  // On a machine with no other IPv4 address this check is skipped.
  if (const auto other = non_loopback_address()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(*started.port);
    addr.sin_addr = *other;
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
        << "reachable on a non-loopback address";
    ::close(fd);
  }
}

TEST(ControlServer, AnnouncesThePortAndFailsQuietlyWhenItIsTaken) {
  const auto out_path = std::filesystem::path(DAVUD_TEST_TMP) / "stdout.txt";
  std::fflush(stdout);
  // Keeps the real standard output, to be put back once both servers have been started.
  const int saved = ::dup(STDOUT_FILENO);
  const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  auto first = start_with(0, nullptr, small_limits());
  auto second = start_with(first.port.value_or(1), nullptr, small_limits());
  // Pushes the announcement into the file before standard output is switched back. The assertions
  // come after the switch, so their messages reach the real output.
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);

  ASSERT_TRUE(first.port.has_value());
  std::ifstream in(out_path);
  std::stringstream text;
  text << in.rdbuf();
  // The whole text is compared, so the second start must print nothing.
  EXPECT_EQ(text.str(), "DAVUD_CONTROL_PORT=" + std::to_string(*first.port) + "\n");
  EXPECT_FALSE(second.port.has_value());
  EXPECT_TRUE(second.requests.finished());
  EXPECT_FALSE(second.requests.try_receive().has_value());
}

// Refusals told to the log: the first of a spell whole, the rest as one
// count per period, and a quiet period ends the spell.
TEST(RefusalTally, TellsTheFirstWholeAndCountsTheRest) {
  using namespace std::chrono_literals;
  RefusalTally tally(1000ms);
  const auto t0 = RefusalTally::Clock::time_point{} + 1h;
  struct Step {
    std::chrono::milliseconds at;
    const char* refused;  // null: only ask what is due
    std::optional<std::string> told;
  };
  // A opens a spell and is told at once; B and C are counted and told together at 1000 ms. That
  // begins a new period, so D at 1500 ms is held until 2000 ms. Nothing is refused up to 3000 ms,
  // which ends the spell, and E is told whole again.
  const Step steps[] = {
      {0ms, "A", "A"},
      {100ms, "B", std::nullopt},
      {200ms, "C", std::nullopt},
      {999ms, nullptr, std::nullopt},
      {1000ms, nullptr, "2 more control connections refused in 1 s; the last: C"},
      {1500ms, "D", std::nullopt},
      {2000ms, nullptr, "1 more control connection refused in 1 s; the last: D"},
      {3000ms, nullptr, std::nullopt},
      {3100ms, "E", "E"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at.count());
    const auto now = t0 + step.at;
    // The time is passed in, so the steps run without sleeping.
    const auto told = step.refused ? tally.refused(step.refused, now) : tally.due(now);
    EXPECT_EQ(told, step.told);
    if (step.at == 200ms) {
      // The period runs from the refusal that opened the spell, not from the latest one.
      EXPECT_EQ(tally.next_due(), t0 + 1000ms);
    }
    if (step.at == 3000ms) {
      EXPECT_EQ(tally.next_due(), std::nullopt);
    }
  }
}

TEST(ControlServer, WaitsFromTheEnvironment) {
  using namespace std::chrono_literals;
  struct Case {
    const char* idle;
    const char* summary;
    std::chrono::milliseconds idle_wait;
    std::chrono::milliseconds summary_every;
  };
  // Fractions are taken, so "0.25" gives 250 ms. Unset, empty, zero, negative, trailing letters,
  // "nan" and "1e9" all leave the default of 60 s.
  const Case cases[] = {
      {nullptr, nullptr, 60'000ms, 60'000ms},
      {"2", "0.25", 2'000ms, 250ms},
      {"", "0", 60'000ms, 60'000ms},
      {"-1", "5s", 60'000ms, 60'000ms},
      {"nan", "1e9", 60'000ms, 60'000ms},
  };
  for (const auto& c : cases) {
    // The lookup is passed in as a function, so the test leaves the process's own environment
    // alone.
    const Limits limits = limits_from_env({}, [&](const char* name) -> const char* {
      if (std::string_view(name) == "DAVUD_CONTROL_IDLE_SECONDS") return c.idle;
      if (std::string_view(name) == "DAVUD_CONTROL_REFUSAL_SUMMARY_SECONDS") return c.summary;
      return nullptr;
    });
    EXPECT_EQ(limits.idle_wait, c.idle_wait) << (c.idle ? c.idle : "unset");
    EXPECT_EQ(limits.refusal_summary_every, c.summary_every) << (c.summary ? c.summary : "unset");
  }
}

}  // namespace control_server_test_detail
}  // namespace davud_studio::control_server

#include "davud/studio/midi_ports.h"

#include <RtMidi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

extern char** environ;

namespace davud_studio::midi_ports {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Collects what a callback receives, from the MIDI thread.
struct Received {
  std::mutex mutex;
  std::vector<std::pair<std::string, Bytes>> messages;
  Bytes ignored;  // a connection probe that may still arrive late

  davud_ui::services::MidiCallback callback() {
    return std::make_shared<const std::function<void(const std::string&, std::span<const std::uint8_t>)>>(
        [this](const std::string& name, std::span<const std::uint8_t> bytes) {
          std::lock_guard lock(mutex);
          if (std::ranges::equal(bytes, ignored)) return;
          messages.emplace_back(name, Bytes(bytes.begin(), bytes.end()));
        });
  }
  std::size_t wait_for(std::size_t count, int tries = 1000) {
    for (int i = 0; i < tries; ++i) {
      {
        std::lock_guard lock(mutex);
        if (messages.size() >= count) return messages.size();
      }
      std::this_thread::sleep_for(5ms);
    }
    std::lock_guard lock(mutex);
    return messages.size();
  }
};

TEST(MidiPortsWithoutServer, ListNothingAndFailNothing) {
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  ::setenv("JACK_DEFAULT_SERVER", "davud-no-such-server", 1);
  for (const auto backend : {Backend::Auto, Backend::Jack, Backend::Alsa}) {
    Ports ports(backend);
    EXPECT_TRUE(ports.inputs().empty());
    EXPECT_TRUE(ports.outputs().empty());
    Received received;
    EXPECT_TRUE(ports.listen({"anything"}, received.callback()).empty());
    const Bytes note = {0x90, 60, 100};
    EXPECT_FALSE(ports.send("anything", note));
  }
  EXPECT_NE(service(), nullptr);
}

// A JACK server with the dummy driver for this test process. Servers starting
// and stopping at the same moment contend for JACK's shared registry, so every
// test binary that starts one (the playback tests too) takes its turn through
// the same lock file while its server runs, under one name: a server that was
// killed leaves registry entries that only a server of the same name reclaims.
class JackServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    turn_ = ::open("/tmp/davud-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(turn_, 0) << "cannot open /tmp/davud-jack-tests.lock";
    ASSERT_EQ(::flock(turn_, LOCK_EX), 0);
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/jackd")) << "jackd (jackd2) is needed for the MIDI port tests";
    server_ = "davud-test";
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    ::setenv("JACK_DEFAULT_SERVER", server_.c_str(), 1);
    std::vector<std::string> args = {"/usr/bin/jackd", "-n", server_, "--no-realtime", "-d", "dummy",
                                     "-r", "48000", "-p", "1024"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
      ready = std::system("jack_lsp >/dev/null 2>&1") == 0;
      if (!ready) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(ready) << "the JACK dummy server did not start";
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (turn_ >= 0) ::close(turn_);  // releases the turn
    turn_ = -1;
  }

  static inline std::string server_;
  static inline pid_t pid_ = -1;
  static inline int turn_ = -1;
};

TEST_F(JackServer, ListensToInputsThroughTheFilter) {
  RtMidiOut peer(RtMidi::UNIX_JACK, "peer_out");
  peer.openVirtualPort("vout");
  Ports ports(Backend::Jack);
  const auto inputs = ports.inputs();
  ASSERT_NE(std::ranges::find(inputs, "peer_out:vout"), inputs.end()) << inputs.size();

  Received received;
  EXPECT_EQ(ports.listen({"peer_out:vout", "peer_out:vout", "missing"}, received.callback()),
            std::vector<std::string>{"peer_out:vout"});
  // The connection takes effect some JACK cycles later, and on a loaded
  // machine those come late: send a note until one arrives, then start clean.
  const Bytes probe = {0x80, 1, 0};
  bool connected = false;
  for (int i = 0; i < 100 && !connected; ++i) {
    peer.sendMessage(probe.data(), probe.size());
    connected = received.wait_for(1, 10) >= 1;
  }
  ASSERT_TRUE(connected) << "no message arrived through the connection";
  std::this_thread::sleep_for(100ms);  // late probes land before the clean start
  {
    std::lock_guard lock(received.mutex);
    received.messages.clear();
    received.ignored = probe;
  }
  const Bytes messages[] = {{0xF8}, {0xFE}, {0xF1, 0x10}, {0x90, 60, 100}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}};
  for (const auto& m : messages) {
    peer.sendMessage(m.data(), m.size());
    std::this_thread::sleep_for(25ms);  // one message per JACK cycle
  }
  EXPECT_EQ(received.wait_for(2), 2u);
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.messages.size(), 2u);
    EXPECT_EQ(received.messages[0], (std::pair<std::string, Bytes>{"peer_out:vout", {0x90, 60, 100}}));
    EXPECT_EQ(received.messages[1].second, (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
  }
  EXPECT_TRUE(ports.listen({}, received.callback()).empty());
  peer.sendMessage(messages[3].data(), messages[3].size());
  std::this_thread::sleep_for(100ms);
  std::lock_guard lock(received.mutex);
  EXPECT_EQ(received.messages.size(), 2u);  // closed: nothing more arrives
}

TEST_F(JackServer, SendsToOutputsAndBlocksRetriesForThreeSeconds) {
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  Ports ports(Backend::Jack, [clock] { return *clock; });
  const Bytes note = {0x90, 60, 100};

  Received received;
  auto callback = received.callback();
  auto peer = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "peer_in");
  peer->setCallback(
      [](double, std::vector<unsigned char>* m, void* user) {
        (**static_cast<davud_ui::services::MidiCallback*>(user))("peer_in:vin", std::span<const std::uint8_t>(*m));
      },
      &callback);
  peer->openVirtualPort("vin");

  const auto outputs = ports.outputs();
  ASSERT_NE(std::ranges::find(outputs, "peer_in:vin"), outputs.end());
  EXPECT_TRUE(ports.send("peer_in:vin", note));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(ports.send("peer_in:vin", note));
  EXPECT_EQ(received.wait_for(2), 2u);

  // An empty message is refused and closes the connection; the next send
  // opens the port again at once.
  EXPECT_FALSE(ports.send("peer_in:vin", {}));
  EXPECT_TRUE(ports.send("peer_in:vin", note));

  // A missing port blocks further attempts for three seconds.
  EXPECT_FALSE(ports.send("late_peer:late", note));
  RtMidiIn late(RtMidi::UNIX_JACK, "late_peer");
  late.openVirtualPort("late");
  *clock += 2900ms;
  EXPECT_FALSE(ports.send("late_peer:late", note));
  *clock += 100ms;
  EXPECT_TRUE(ports.send("late_peer:late", note));

  // Unplugged: the listing drops it and closes the connection.
  peer.reset();
  std::this_thread::sleep_for(50ms);
  const auto after = ports.outputs();
  EXPECT_EQ(std::ranges::find(after, "peer_in:vin"), after.end());
  EXPECT_FALSE(ports.send("peer_in:vin", note));
}

}  // namespace
}  // namespace davud_studio::midi_ports

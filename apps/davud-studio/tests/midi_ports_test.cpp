#include "davud/studio/midi_ports.h"

#include <RtMidi.h>
#include <jack/jack.h>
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

#include "child_stop.h"

extern char** environ;

namespace davud_studio::midi_ports {
namespace midi_ports_test_detail {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Collects what a callback receives, from the MIDI thread.
struct Received {
  std::mutex mutex;
  std::vector<std::pair<std::string, Bytes>> messages;

  davud_ui::services::MidiCallback callback() {
    return std::make_shared<const std::function<void(const std::string&, std::span<const std::uint8_t>)>>(
        [this](const std::string& name, std::span<const std::uint8_t> bytes) {
          std::lock_guard lock(mutex);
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
    davud_testing::stop_child(pid_);
    pid_ = -1;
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
  // On a loaded machine a JACK cycle can come so late that what a peer wrote
  // in it never arrives, and the connection itself takes effect some cycles
  // after it is made. So a message the filter passes is sent again until it
  // arrives; one it drops is followed by a marker that passes, sent until it
  // arrives, so anything leaking through shows before the marker does.
  const auto count = [&](const Bytes& bytes) {
    std::lock_guard lock(received.mutex);
    return std::ranges::count(received.messages, bytes, [](const auto& m) { return m.second; });
  };
  const auto send_until_seen = [&](const Bytes& bytes) {
    const auto before = count(bytes);
    for (int attempt = 0; attempt < 50; ++attempt) {
      peer.sendMessage(bytes.data(), bytes.size());
      for (int i = 0; i < 60; ++i) {
        if (count(bytes) > before) return true;
        std::this_thread::sleep_for(5ms);
      }
    }
    return false;
  };
  const Bytes marker = {0x80, 1, 0};
  ASSERT_TRUE(send_until_seen(marker)) << "no message arrived through the connection";

  const Bytes dropped[] = {{0xF8}, {0xFE}, {0xF1, 0x10}};
  const Bytes passed[] = {{0x90, 60, 100}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}};
  for (const auto& m : dropped) {
    peer.sendMessage(m.data(), m.size());
    std::this_thread::sleep_for(25ms);  // its own JACK cycle
    ASSERT_TRUE(send_until_seen(marker));
  }
  for (const auto& m : passed) ASSERT_TRUE(send_until_seen(m));
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(received.mutex);
    std::vector<std::pair<std::string, Bytes>> heard;
    for (const auto& m : received.messages) {
      if (m.second == marker || (!heard.empty() && heard.back() == m)) continue;  // resent copies
      heard.push_back(m);
    }
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (std::pair<std::string, Bytes>{"peer_out:vout", passed[0]}));
    EXPECT_EQ(heard[1], (std::pair<std::string, Bytes>{"peer_out:vout", passed[1]}));
    received.messages.clear();
  }
  EXPECT_TRUE(ports.listen({}, received.callback()).empty());
  peer.sendMessage(passed[0].data(), passed[0].size());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(count(passed[0]), 0);  // closed: nothing more arrives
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
  // Sent again until two arrive: a late JACK cycle on a loaded machine can
  // lose what was written in it.
  for (int attempt = 0; attempt < 50 && received.wait_for(2, 20) < 2; ++attempt) {
    EXPECT_TRUE(ports.send("peer_in:vin", note));
  }
  EXPECT_GE(received.wait_for(2), 2u);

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

// A surface is fed through the program's output while every input listed is
// listened to, as the live MIDI pass does: the program's own ports are never
// offered, so what it sends never comes back to it as something played.
TEST_F(JackServer, NeverOffersOrConnectsItsOwnPorts) {
  Ports ports(Backend::Jack);
  RtMidiIn surface_fb(RtMidi::UNIX_JACK, "surface_fb");
  surface_fb.openVirtualPort("in");
  RtMidiOut surface_src(RtMidi::UNIX_JACK, "surface_src");
  surface_src.openVirtualPort("out");

  const Bytes led = {0x90, 94, 127};
  ASSERT_TRUE(ports.send("surface_fb:in", led));
  Received received;
  const auto inputs = ports.inputs();
  ASSERT_NE(std::ranges::find(inputs, "surface_src:out"), inputs.end());
  const auto listened = ports.listen(inputs, received.callback());
  const auto outputs = ports.outputs();
  ASSERT_NE(std::ranges::find(outputs, "surface_fb:in"), outputs.end());
  for (const auto& list : {inputs, listened, outputs}) {
    for (const auto& name : list) EXPECT_FALSE(name.starts_with("davud-studio")) << name;
  }
  for (const auto& name : {std::string("davud-studio:davud-studio in"), std::string("davud-studio-01:davud-studio out")}) {
    EXPECT_FALSE(ports.send(name, led)) << name;
    EXPECT_TRUE(ports.listen({name}, received.callback()).empty()) << name;
  }
  ports.listen(inputs, received.callback());

  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(ports.send("surface_fb:in", led));
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);
  {
    std::lock_guard lock(received.mutex);
    EXPECT_TRUE(received.messages.empty()) << received.messages.front().first;
  }

  // No port of ours is connected to another port of ours.
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status);
  ASSERT_NE(probe, nullptr);
  const char** all = jack_get_ports(probe, "^davud-studio", JACK_DEFAULT_MIDI_TYPE, 0);
  ASSERT_NE(all, nullptr) << "the program's ports are not there";
  for (const char** port = all; *port != nullptr; ++port) {
    const char** links = jack_port_get_all_connections(probe, jack_port_by_name(probe, *port));
    for (const char** link = links; link != nullptr && *link != nullptr; ++link) {
      EXPECT_FALSE(std::string_view(*link).starts_with("davud-studio")) << *port << " -> " << *link;
    }
    if (links != nullptr) jack_free(links);
  }
  jack_free(all);
  jack_client_close(probe);
}

// A surface's whole state goes out in one burst the moment its output is
// first used: every message arrives, once and in order, the first ones sent
// before JACK had made the connection and the burst larger than one cycle's
// MIDI buffer included.
TEST_F(JackServer, AFirstBurstArrivesWholeOnceAndInOrder) {
  Ports ports(Backend::Jack);
  Received received;
  auto callback = received.callback();
  RtMidiIn peer(RtMidi::UNIX_JACK, "burst_in");
  peer.ignoreTypes(false, false, false);
  peer.setCallback(
      [](double, std::vector<unsigned char>* m, void* user) {
        (**static_cast<davud_ui::services::MidiCallback*>(user))("burst_in:vin", std::span<const std::uint8_t>(*m));
      },
      &callback);
  peer.openVirtualPort("vin");

  // 400 scribble-strip texts of 60 bytes, 24 kB: more than a cycle carries.
  std::vector<Bytes> burst;
  for (int i = 0; i < 400; ++i) {
    Bytes text = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, static_cast<std::uint8_t>(i % 112)};
    for (int c = 0; c < 52; ++c) text.push_back(static_cast<std::uint8_t>(' ' + (i + c) % 90));
    text.push_back(0xF7);
    burst.push_back(text);
    burst.push_back({0x90, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(1 + i % 127)});
  }
  for (const auto& message : burst) ASSERT_TRUE(ports.send("burst_in:vin", message));
  received.wait_for(burst.size());
  std::this_thread::sleep_for(200ms);  // anything repeated would arrive by now
  std::lock_guard lock(received.mutex);
  ASSERT_EQ(received.messages.size(), burst.size());
  for (std::size_t i = 0; i < burst.size(); ++i) ASSERT_EQ(received.messages[i].second, burst[i]) << i;
}

}  // namespace midi_ports_test_detail
}  // namespace davud_studio::midi_ports

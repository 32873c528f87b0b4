/*
 * Checks which incoming MIDI messages a gate keeps for control surfaces and which it lets pass on
 * to be played. The tests turn preferences into a filter with filter_of, hand it to the gate with
 * refresh, then feed raw bytes through take, where true means kept and so not played. Kept
 * messages wait in a ring of fixed capacity until drain empties it. The last test calls take on
 * three threads while the main thread keeps calling refresh and drain.
 */
#include "davud/ui/midi_in/gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace gate_test_cases {

namespace surface = davud_ui::surface;
using surface::learn::MsgKind;
using Bytes = std::vector<std::uint8_t>;

surface::Prefs setup() {
  surface::Prefs prefs;
  // Bindings sit on a port that is not a device, so a match there comes from the binding alone.
  // Channels count from 0: 0 belongs to status 0xB0, while 16 lies past the 15 that a status byte
  // can hold.
  prefs.devices = {{.input = "Surface"}, {.input = "Off", .on = false}};
  prefs.bindings = {{.port = "Keys", .msg = {MsgKind::Cc, 0, 7}},
                    {.port = "Keys", .msg = {MsgKind::Bend, 1, 0}},
                    {.port = "Keys", .msg = {MsgKind::Cc, 16, 7}}};
  return prefs;
}

TEST(SurfaceGate, KeepsWhatSurfacesBindingsAndLearningOwn) {
  const Bytes mmc{0xF0, 0x7F, 0x33, 0x06, 0x02, 0xF7};
  struct Case {
    const char* name;
    bool mmc_on;
    bool listening;
    const char* port;
    Bytes bytes;
    bool kept;
  };
  // The channel 17 case sends 0xC0 because 0xB0 + 16 gives just that: adding the channel to the
  // status without a range check would mistake a program change for the bound controller.
  const std::vector<Case> cases{
      {"anything from a surface", true, false, "Surface", {0x90, 60, 100}, true},
      {"sysex from a surface", true, false, "Surface", {0xF0, 1, 2, 0xF7}, true},
      {"a surface that is off passes", true, false, "Off", {0x90, 60, 100}, false},
      {"the port name counts case", true, false, "surface", {0x90, 60, 100}, false},
      {"a bound controller", true, false, "Keys", {0xB0, 7, 1}, true},
      {"another number passes", true, false, "Keys", {0xB0, 8, 1}, false},
      {"another channel passes", true, false, "Keys", {0xB1, 7, 1}, false},
      {"a bend matches any value", true, false, "Keys", {0xE1, 5, 99}, true},
      {"a binding on channel 17 matches nothing", true, false, "Keys", {0xC0, 7}, false},
      {"MMC from anywhere", true, false, "Other", mmc, true},
      {"MMC off passes", false, false, "Other", mmc, false},
      {"listening takes any learnable message", true, true, "Other", {0xC3, 1}, true},
      {"listening leaves clock alone", true, true, "Other", {0xF8}, false},
      {"aftertouch is not learnable", true, true, "Other", {0xD0, 3}, false},
  };
  for (const auto& c : cases) {
    surface::Gate gate;
    surface::Prefs prefs = setup();
    prefs.mmc = c.mmc_on;
    gate.refresh(surface::filter_of(prefs, c.listening), {});
    EXPECT_EQ(gate.take(c.port, c.bytes), c.kept) << c.name;
    const auto came = gate.drain();
    EXPECT_EQ(came.size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept && !came.empty()) {
      EXPECT_EQ(came[0].port, c.port);
      EXPECT_EQ(came[0].bytes, c.bytes);
    }
  }
}

TEST(SurfaceGate, AFullQueueStillKeepsMessagesFromPlay) {
  surface::Gate gate;
  gate.refresh(surface::filter_of(setup(), false), {});
  // The clock answers 10, 20, 30 and so on, so a heard_at of 10 below ties the first message to
  // the first call.
  int asked = 0;
  const auto heard = [&] {
    ++asked;
    return std::optional<std::uint64_t>(asked * 10);
  };
  for (std::size_t i = 0; i < surface::Gate::capacity; ++i) {
    ASSERT_TRUE(gate.take("Surface", Bytes{0x90, static_cast<std::uint8_t>(i % 128), 1}, heard));
  }
  // A full ring must not turn the answer to false, or the surface's message would be played as a
  // note.
  EXPECT_TRUE(gate.take("Surface", Bytes{0x90, 1, 1}, heard)) << "dropped but still the surface's";
  EXPECT_EQ(gate.dropped(), 1u);
  EXPECT_FALSE(gate.take("Elsewhere", Bytes{0x90, 1, 1}, heard));
  const auto came = gate.drain();
  ASSERT_EQ(came.size(), surface::Gate::capacity);
  EXPECT_EQ(came.front().heard_at, 10u);
  // The last message that fitted is still at the back, so overflow loses the newcomer and leaves
  // the queued ones untouched.
  EXPECT_EQ(came.back().bytes, (Bytes{0x90, static_cast<std::uint8_t>((surface::Gate::capacity - 1) % 128), 1}));
  EXPECT_TRUE(gate.drain().empty());
  EXPECT_TRUE(gate.take("Surface", Bytes{0x80, 1, 0}, heard));
  EXPECT_EQ(gate.drain().size(), 1u) << "the ring goes round";
}

TEST(SurfaceGate, ANewFilterReachesThePortThreads) {
  surface::Gate gate;
  surface::Prefs prefs = setup();
  gate.refresh(surface::filter_of(prefs, false), {});
  EXPECT_TRUE(gate.take("Surface", Bytes{0x90, 1, 1}));
  prefs.devices[0].on = false;
  gate.refresh(surface::filter_of(prefs, false), {});
  EXPECT_FALSE(gate.take("Surface", Bytes{0x90, 1, 1}));
  EXPECT_TRUE(gate.take("Keys", Bytes{0xB0, 7, 1}));
  int woken = 0;
  // Surface is still off here, so only listening keeps the next note, and the callback has run by
  // the time take returns.
  gate.refresh(surface::filter_of(prefs, true), [&] { ++woken; });
  EXPECT_TRUE(gate.take("Surface", Bytes{0x90, 1, 1}));
  EXPECT_EQ(woken, 1);
}

// Several port threads take while the UI swaps filters and drains: every kept
// message arrives once and whole.
TEST(SurfaceGate, PortThreadsAndTheUiShareTheGate) {
  surface::Gate gate;
  surface::Prefs prefs = setup();
  prefs.devices.push_back({.input = "P0"});
  prefs.devices.push_back({.input = "P1"});
  prefs.devices.push_back({.input = "P2"});
  gate.refresh(surface::filter_of(prefs, false), {});
  constexpr int per_thread = 1300;  // all of them fit the ring: none is dropped
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      const std::string port = "P" + std::to_string(t);
      for (int i = 0; i < per_thread; ++i) {
        // The message number is split into two 7-bit data bytes: 1299 becomes 19 and 10, since 10
        // * 128 + 19 = 1299.
        const Bytes bytes{0x90, static_cast<std::uint8_t>(i & 0x7F), static_cast<std::uint8_t>((i >> 7) & 0x7F)};
        EXPECT_TRUE(gate.take(port, bytes));
      }
    });
  }
  go = true;
  std::vector<int> next(3, 0);
  std::size_t got = 0;
  bool listening = false;
  while (got < 3 * per_thread) {
    // P0 to P2 are devices that are on, so their notes are kept with listening on or off and a
    // swap in mid-stream may not change the result.
    listening = !listening;
    gate.refresh(surface::filter_of(prefs, listening), {});
    for (const auto& came : gate.drain()) {
      ASSERT_EQ(came.port.size(), 2u);
      const int t = came.port[1] - '0';
      ASSERT_EQ(came.bytes.size(), 3u);
      const int i = came.bytes[1] | (came.bytes[2] << 7);
      EXPECT_EQ(i, next[t]) << "each port's messages in order";
      next[t] = i + 1;
      ++got;
    }
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(gate.drain().empty());
  EXPECT_EQ(gate.dropped(), 0u);
}

}  // namespace gate_test_cases

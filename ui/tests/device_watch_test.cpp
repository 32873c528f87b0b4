// The audio device watch: lists on its own thread, keeps only the newest list
// for the frame, survives a listing that fails and stops without waiting out
// its interval.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "davud/ui/app/device_watch.h"

namespace device_watch_test {

using davud_ui::app::DeviceList;
using davud_ui::app::DeviceSystem;
using davud_ui::audio_ui::DeviceWatch;
using namespace std::chrono_literals;

// One system whose name counts the listings: "n1", "n2", ...
DeviceList numbered(int n) {
  return std::make_shared<const std::vector<DeviceSystem>>(
      std::vector<DeviceSystem>{DeviceSystem{"n" + std::to_string(n), true, {}, {}}});
}

int number_of(const DeviceList& list) { return std::stoi(list->front().name.substr(1)); }

// Polls until the watch has listed `rounds` times (the machine is loaded, so no fixed wait).
void await_rounds(const DeviceWatch& watch, std::uint64_t rounds) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (watch.rounds() < rounds && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ASSERT_GE(watch.rounds(), rounds);
}

TEST(DeviceWatch, TheFirstListComesAtOnceAndIsTakenOnce) {
  std::atomic<int> calls{0};
  DeviceWatch watch([&] { return numbered(++calls); }, 1h);
  await_rounds(watch, 1);
  const DeviceList first = watch.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(number_of(first), 1);
  // Nothing new until the next listing, an hour away.
  EXPECT_FALSE(watch.take());
  EXPECT_EQ(calls.load(), 1);
}

TEST(DeviceWatch, OnlyTheNewestListWaitsForTheFrame) {
  std::atomic<int> calls{0};
  DeviceWatch watch([&] { return numbered(++calls); }, 1ms);
  await_rounds(watch, 5);
  const DeviceList newest = watch.take();
  ASSERT_TRUE(newest);
  // Lists the frame did not take in time are dropped, not queued behind it.
  EXPECT_GE(number_of(newest), 5);
  await_rounds(watch, watch.rounds() + 2);
  const DeviceList later = watch.take();
  ASSERT_TRUE(later);
  EXPECT_GT(number_of(later), number_of(newest));
}

TEST(DeviceWatch, AListingThatFailsSendsNothingAndTheWatchGoesOn) {
  struct Case {
    const char* name;
    std::function<DeviceList()> failure;
  };
  const std::vector<Case> cases = {
      {"no list", [] { return DeviceList(); }},
      {"throws", []() -> DeviceList { throw std::runtime_error("driver gone"); }},
      {"throws anything", []() -> DeviceList { throw 7; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> calls{0};
    std::atomic<bool> healed{false};
    DeviceWatch watch(
        [&] {
          ++calls;
          return healed ? numbered(calls) : c.failure();
        },
        1ms);
    await_rounds(watch, 3);
    EXPECT_FALSE(watch.take());
    healed = true;
    const auto until = std::chrono::steady_clock::now() + 30s;
    DeviceList got;
    while (!got && std::chrono::steady_clock::now() < until) {
      got = watch.take();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(got);
    EXPECT_GT(number_of(got), 3);
  }
}

TEST(DeviceWatch, StoppingDoesNotWaitOutTheInterval) {
  // With an hour between listings, a stop that only looked at the clock would
  // hang this test until ctest gives up on it.
  auto watch = std::make_unique<DeviceWatch>([] { return numbered(1); }, 1h);
  await_rounds(*watch, 1);
  watch.reset();
  SUCCEED();
}

}  // namespace device_watch_test

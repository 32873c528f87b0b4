// When update checks start and what their answers do to the state, with a
// stand-in text fetch and a stand-in clock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "davud/ui/updates/check.h"

namespace check_test {

namespace updates = davud_ui::updates;
using updates::CheckStatus;
using updates::Known;

constexpr std::uint64_t kDay = 86'400;
constexpr std::uint64_t kHour = 3'600;

// A fetch that answers a fixed text (or nothing, or throws) and counts its calls.
struct Stand {
  // An empty answer stands for a fetch that brought nothing back, which is a different case from
  // throwing.
  std::optional<std::string> answer;
  bool throws = false;
  // The counter is shared by pointer, so copies of a Stand and the fetches made from them add to
  // one number. It is atomic because the fetch runs on the check's thread while the test reads it.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  updates::SharedFetch fetch() const {
    // Members are copied into locals first so that the lambda captures values and not this. The
    // fetch can then outlive the Stand it came from.
    auto answer_copy = answer;
    auto count = calls;
    const bool throwing = throws;
    return std::make_shared<const updates::TextFetch>([=](std::string_view url) -> std::optional<std::string> {
      ++*count;
      EXPECT_EQ(url, updates::kManifestUrl);
      if (throwing) throw std::runtime_error("network");
      return answer_copy;
    });
  }
};

// Ticks until the running check has been taken in (the thread answers at once).
void settle(updates::UpdateCheck& check, Known& known, const updates::SharedFetch& fetch, std::uint64_t now) {
  // Gives up after 500 rounds of 2 ms, about a second. A check that is not running leaves the loop
  // untouched, so calling this for a case that never started does nothing.
  for (int i = 0; i < 500 && check.running(); ++i) {
    check.tick(known, fetch, now, {});
    if (check.running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(check.running());
}

// A check is due a day after the last success, and after a failed try one hour later. For example,
// with the last success at t, now = t + 86399 starts nothing and t + 86400 does.
TEST(UpdateCheckTest, AutomaticSchedule) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> checked_at;
    std::optional<std::uint64_t> tried_at;
    bool automatic;
    std::uint64_t now;
    bool starts;
  };
  // Ten days leaves room for the subtractions below: t - 2 * kDay must not wrap around in unsigned
  // arithmetic.
  const std::uint64_t t = 10 * kDay;
  const Case cases[] = {
      {"first run", std::nullopt, std::nullopt, true, t, true},
      {"checked a moment ago", t, t, true, t + 10, false},
      {"checked a day ago", t, t, true, t + kDay, true},
      {"checked just under a day ago", t, t, true, t + kDay - 1, false},
      {"failed an hour ago, success old", t - 2 * kDay, t, true, t + kHour, true},
      {"failed just under an hour ago", std::nullopt, t, true, t + kHour - 1, false},
      {"clock set back", t, t, true, t - 100, true},
      {"automatic off", std::nullopt, std::nullopt, false, t, false},
  };
  for (const auto& c : cases) {
    Known known;
    known.checked_at = c.checked_at;
    known.tried_at = c.tried_at;
    known.automatic = c.automatic;
    updates::UpdateCheck check;
    const Stand stand{R"({"version": "1.2.32"})"};
    check.tick(known, stand.fetch(), c.now, {});
    // Still running even if the fetch has already answered, because the answer is taken in by a
    // later tick.
    EXPECT_EQ(check.running(), c.starts) << c.name;
    EXPECT_EQ(known.status, c.starts ? CheckStatus::Checking : CheckStatus::Idle) << c.name;
    if (c.starts) {
      EXPECT_EQ(known.tried_at, c.now) << c.name;
    }
    // Lets a started check finish before the objects of this round are destroyed.
    settle(check, known, stand.fetch(), c.now);
  }
}

TEST(UpdateCheckTest, Outcomes) {
  struct Case {
    const char* name;
    Stand stand;
    CheckStatus status;
    bool stored;
  };
  const Case cases[] = {
      {"newer", {R"({"version": "1.2.33", "notes": "NEW: x"})"}, CheckStatus::Newer, true},
      {"same", {R"({"version": "v1.2.32"})"}, CheckStatus::UpToDate, true},
      {"older", {R"({"version": "1.2"})"}, CheckStatus::UpToDate, true},
      {"not a manifest", {"<html>gateway</html>"}, CheckStatus::Failed, false},
      {"no answer", {std::nullopt}, CheckStatus::Failed, false},
      {"fetch throws", {R"({"version": "1.2.33"})", true}, CheckStatus::Failed, false},
  };
  for (const auto& c : cases) {
    Known known;
    // A success at 5 and a tick at 1000 are less than a day apart, so the schedule would not start
    // this check; check_now does.
    known.checked_at = 5;
    // An older stored release makes it visible whether a failed check leaves the earlier find in
    // place.
    known.release = updates::Release{.version = "1.2.30"};
    known.check_now = true;
    updates::UpdateCheck check;
    // Atomic because the callback is counted from the check's side while this thread polls it.
    std::atomic<int> repaints{0};
    check.tick(known, c.stand.fetch(), 1000, [&] { ++repaints; });
    EXPECT_FALSE(known.check_now);
    // Waits for the repaint call without ticking, so the second tick below is the one that takes
    // the answer in.
    for (int i = 0; i < 500 && repaints == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(repaints, 1) << c.name;
    check.tick(known, c.stand.fetch(), 2000, {});
    EXPECT_FALSE(check.running()) << c.name;
    EXPECT_EQ(known.status, c.status) << c.name;
    // A success is dated by the tick that takes it in (2000), not by the one that started it
    // (1000). A failure leaves the old 5.
    EXPECT_EQ(known.checked_at, c.stored ? 2000U : 5U) << c.name;
    // The expected text goes through the reader because the stored version is the cleaned one:
    // "v1.2.32" is kept as "1.2.32". An answer that is not newer is stored too.
    EXPECT_EQ(known.release->version, c.stored ? updates::read(*c.stand.answer)->version : "1.2.30") << c.name;
    EXPECT_EQ(*c.stand.calls, 1) << c.name;
  }
}

TEST(UpdateCheckTest, CommandsAndMissingFetch) {
  Known known;
  // With the schedule off, a start can come from the command alone.
  known.automatic = false;
  updates::UpdateCheck check;
  const Stand stand{R"({"version": "1.2.33"})"};
  check.tick(known, stand.fetch(), 100, {});
  EXPECT_FALSE(check.running());
  // The command answers with the running version at once and leaves the check itself to the next
  // tick.
  EXPECT_EQ(updates::command(known), (nlohmann::ordered_json{{"version", "1.2.32"}}));
  check.tick(known, stand.fetch(), 100, {});
  EXPECT_TRUE(check.running());
  // Asked again while one runs: the second starts in the frame after the first ends.
  (void)updates::command(known);
  settle(check, known, stand.fetch(), 100);
  // The second request is kept while the first check runs; settle stops at the tick that ends it,
  // so the request is still waiting here.
  EXPECT_TRUE(known.check_now);
  // One second after the last check is enough, since a request does not wait for the schedule.
  check.tick(known, stand.fetch(), 101, {});
  EXPECT_TRUE(check.running());
  settle(check, known, stand.fetch(), 101);
  EXPECT_EQ(*stand.calls, 2);

  // Without a fetch nothing starts by itself; the command fails at once.
  Known offline;
  updates::UpdateCheck none;
  none.tick(offline, nullptr, 100, {});
  EXPECT_EQ(offline.status, CheckStatus::Idle);
  (void)updates::command(offline);
  none.tick(offline, nullptr, 100, {});
  EXPECT_EQ(offline.status, CheckStatus::Failed);
  // A failure for want of a fetch still counts as a try and is dated.
  EXPECT_EQ(offline.tried_at, 100U);
  EXPECT_FALSE(none.running());
}

}  // namespace check_test

namespace check_test {

TEST(UpdateWindowTextsTest, DatesLaterAndTheOfferLine) {
  namespace updates = davud_ui::updates;
  struct Case {
    const char* date;
    // Empty in both forms when the date cannot be read; otherwise month name first for English and
    // day/month/year for the rest.
    std::optional<std::string> english, other;
  };
  // The first ten characters decide, so trailing text is ignored. Months 0 and 13 and day 32 are
  // refused, as are short texts and letters among the digits.
  const Case cases[] = {
      {"2025-03-05", "March 5, 2025", "05/03/2025"},
      {"2025-12-31-extra", "December 31, 2025", "31/12/2025"},
      {"2025-13-01", std::nullopt, std::nullopt},
      {"2025-00-10", std::nullopt, std::nullopt},
      {"2025-02-32", std::nullopt, std::nullopt},
      {"2025-03", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"20x5-03-05", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updates::release_date(c.date, true), c.english) << c.date;
    EXPECT_EQ(updates::release_date(c.date, false), c.other) << c.date;
  }
  updates::Known known;
  known.release = updates::Release{.version = "1.3.0"};
  ASSERT_TRUE(known.announces(1000).has_value());
  updates::remind_later(known, 1000);
  // The wait ends at 1000 + 86400 = 87400. At 87399 the release is still held back, and at 87400
  // itself it is announced again.
  EXPECT_EQ(known.later_until, 1000U + 86'400U);
  EXPECT_FALSE(known.announces(1000 + 86'399).has_value());
  EXPECT_TRUE(known.announces(1000 + 86'400).has_value());
  EXPECT_EQ(updates::available_line("1.3.0"),
            "DAVUD FREE 1.3.0 is available. You have version 1.2.32. Would you like to download it now?");
}

}  // namespace check_test

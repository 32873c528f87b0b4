// The plug-in scan as the status text and the settings follow it.

#include <gtest/gtest.h>

#include <string>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/plugins/scan_status.h"

namespace scan_status_test {

namespace plugins = davud_ui::app::plugins;

// The process-wide scan state, as plain values.
struct FakeScan {
  // Only a change of these numbers matters to the follower: it copies a list again when its
  // revision differs from the one seen last.
  std::uint64_t guardian = 0, guard = 0;
  int guardian_copies = 0, guard_copies = 0, publishes = 0, rescans = 0, repaints = 0;
  bool cached = false, finish_request = false, running = false, finished = false;
  // The pair is shown as "first of second". Empty means that no progress is being reported, which
  // by itself does not yet mean that the list is ready.
  std::optional<std::pair<std::size_t, std::size_t>> progress;
  std::size_t found = 0;
  std::string publish_writes;

  // Each hook captures this object's address, so it has to outlive the hooks and stay where it is.
  // In return a test can change a field between two steps and the next step sees it. The hooks are
  // built anew for each step, so whatever must be remembered lives in the follower.
  plugins::ScanHooks hooks() {
    plugins::ScanHooks h;
    h.guardian_revision = [this] { return guardian; };
    h.copy_guardian_list = [this] { ++guardian_copies; };
    h.guard_revision = [this] { return guard; };
    h.copy_guard_list = [this] { ++guard_copies; };
    h.has_cached = [this] { return cached; };
    h.scanning = [this] { return progress; };
    // Overwrites the status on purpose, so a test can tell whether the follower put its own text
    // back afterwards.
    h.publish = [this](std::string& status) {
      ++publishes;
      status = publish_writes;
    };
    // Reading the request also clears it, so one request leads to one rescan however many steps
    // follow.
    h.take_finish_request = [this] { return std::exchange(finish_request, false); };
    h.start_rescan = [this] { ++rescans; };
    h.running = [this] { return running; };
    h.clear_running = [this] { running = false; };
    h.take_finished = [this] { return std::exchange(finished, false); };
    h.new_count = [this] { return found; };
    h.repaint_after = [this](int) { ++repaints; };
    return h;
  }
};

struct EndCase {
  std::string name;
  std::string status_before;
  bool finished;
  std::size_t found;
  std::string status_after;
};

TEST(ScanStatus, TheEndOfAScanSaysHowManyNewPluginsItFound) {
  // A progress text counts as the follower's own and may be cleared or replaced; any other text is
  // kept, with the count put after it. In the last case the end was not reported, so the count of
  // 3 is ignored and the text from publishing remains.
  const std::vector<EndCase> cases = {
      {"nothing new clears the progress text", "Looking for VST3 plug-ins\u2026 3 of 3", true, 0, ""},
      {"nothing new keeps an unrelated text", "Autosave failed: disk full", true, 0, "Autosave failed: disk full"},
      {"one new", "", true, 1, "1 new plug-in found: it is in Effects and MODULES."},
      {"three new", "", true, 3, "3 new plug-ins found: they are in Effects and MODULES."},
      {"new ones follow a text of its own", "Gain closed DAVUD the last time and is set aside.", true, 2,
       "Gain closed DAVUD the last time and is set aside. 2 new plug-ins found: they are in Effects and MODULES."},
      {"new ones replace the progress", "Looking for VST3 plug-ins\u2026 3 of 3", true, 2,
       "2 new plug-ins found: they are in Effects and MODULES."},
      {"not finished: what publishing left", "Looking for VST3 plug-ins\u2026 1 of 3", false, 3, "menu text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScan scan;
    // Running with a cached list and no progress is the moment just after a scan, so a single step
    // has to publish, clear the running flag and write the count.
    scan.running = true;
    scan.cached = true;
    scan.finished = c.finished;
    scan.found = c.found;
    scan.publish_writes = "menu text";
    plugins::ScanFollower follower;
    std::string status = c.status_before;
    follower.step(scan.hooks(), status);
    EXPECT_EQ(status, c.status_after);
    // Cleared in the last case too, where no finish was reported.
    EXPECT_FALSE(scan.running);
  }
}

TEST(ScanStatus, ProgressIsShownAndRepaintedWhileScanning) {
  FakeScan scan;
  scan.running = true;
  scan.progress = std::make_pair(std::size_t{2}, std::size_t{9});
  plugins::ScanFollower follower;
  std::string status;
  follower.step(scan.hooks(), status);
  EXPECT_EQ(status, "Looking for VST3 plug-ins\u2026 2 of 9");
  EXPECT_EQ(scan.repaints, 1);
  scan.progress.reset();  // scanned, but no list yet: the text stays
  follower.step(scan.hooks(), status);
  EXPECT_EQ(status, "Looking for VST3 plug-ins\u2026 2 of 9");
  // Without a cached list the scan is not over, so the flag must survive the step; clearing it
  // here would lose the count at the end.
  EXPECT_TRUE(scan.running);
}

// A plug-in set aside at this start is named on the line as the scan
// begins: neither its progress nor its end may take that away.
TEST(ScanStatus, AMessageOfItsOwnOutlivesTheScan) {
  const std::string aside = "Gain closed DAVUD the last time and is set aside.";
  FakeScan scan;
  scan.running = true;
  scan.progress = std::make_pair(std::size_t{1}, std::size_t{4});
  plugins::ScanFollower follower;
  std::string status = aside;
  // Progress of 1 of 4 is reported in this step, yet the line holds a foreign message and must not
  // change.
  follower.step(scan.hooks(), status);
  EXPECT_EQ(status, aside);
  scan.progress.reset();
  scan.cached = true;
  scan.finished = true;
  scan.found = 1;
  follower.step(scan.hooks(), status);
  EXPECT_EQ(status, aside + " 1 new plug-in found: it is in Effects and MODULES.");
  // A later scan's progress and count take the place of this follower's own count.
  scan.running = true;
  scan.progress = std::make_pair(std::size_t{1}, std::size_t{2});
  // The line now holds nothing but a count text, which the follower treats as its own, so the new
  // progress may replace it.
  status = "1 new plug-in found: it is in Effects and MODULES.";
  follower.step(scan.hooks(), status);
  EXPECT_EQ(status, "Looking for VST3 plug-ins\u2026 1 of 2");
}

TEST(ScanStatus, GuardListsAreCopiedWhenTheyChangeWithoutTouchingTheStatus) {
  FakeScan scan;
  scan.cached = true;
  scan.publish_writes = "menu text";
  plugins::ScanFollower follower;
  std::string status = "kept";
  // The first step copies both lists even though their revisions are still 0; the second sees the
  // same numbers and copies nothing. Publishing also happens once for the two steps.
  follower.step(scan.hooks(), status);
  follower.step(scan.hooks(), status);
  EXPECT_EQ(scan.guardian_copies, 1);
  EXPECT_EQ(scan.guard_copies, 1);
  EXPECT_EQ(scan.publishes, 1);
  // Moving from 0 to 5 is a change, whatever the distance, and gives exactly one more copy.
  scan.guardian = 5;
  follower.step(scan.hooks(), status);
  EXPECT_EQ(scan.guardian_copies, 2);
  // Publishing wrote "menu text", but no scan was running, so the earlier text is still there.
  EXPECT_EQ(status, "kept");
  scan.finish_request = true;
  follower.step(scan.hooks(), status);
  EXPECT_EQ(scan.rescans, 1);
}

TEST(ScanStatus, TheCountTextIsTranslated) {
  // The language is shared by the whole process. The old value is kept here and put back before
  // the checks, which is early enough because the status text was already made in the step.
  const auto old = davud_ui::i18n::CURRENT.exchange(static_cast<std::uint8_t>(davud_ui::i18n::Lang::De));
  FakeScan scan;
  scan.running = true;
  scan.cached = true;
  scan.finished = true;
  scan.found = 3;
  plugins::ScanFollower follower;
  std::string status;
  follower.step(scan.hooks(), status);
  davud_ui::i18n::CURRENT.store(old);
  EXPECT_NE(status.find('3'), std::string::npos);
  // The count takes the place of "%N", so the placeholder must not reach the user.
  EXPECT_EQ(status.find("%N"), std::string::npos);
  EXPECT_NE(status, "3 new plug-ins found: they are in Effects and MODULES.");
}

}  // namespace scan_status_test

// The Share Link window's rules apart from its drawing: the colours of both
// themes, the buttons a link offers in each state, the line under a ready
// link, the note, and what a frame's requests do to the list (copy, stop,
// remove) with the stand-in transfer helper.

#include "davud/ui/share/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace window_test {

namespace fs = std::filesystem;
namespace share = davud_ui::share;
using share::LinkButton;
using share::ShareState;

// The argument tells whether the theme is light. The colours are spelled out here, so changing one
// in the window means changing it here too.
TEST(ShareWindowRules, ColoursOfBothThemes) {
  const auto dark = share::window_colours(false);
  const auto light = share::window_colours(true);
  EXPECT_EQ(dark.secondary, (davud_kit::ui::Color{138, 144, 158, 255}));
  EXPECT_EQ(dark.accent, (davud_kit::ui::Color{120, 126, 255, 255}));
  EXPECT_EQ(dark.error, (davud_kit::ui::Color{255, 64, 64, 255}));
  EXPECT_EQ(light.secondary, (davud_kit::ui::Color{68, 70, 76, 255}));
  EXPECT_EQ(light.accent, (davud_kit::ui::Color{62, 116, 180, 255}));
  EXPECT_EQ(light.error, (davud_kit::ui::Color{195, 42, 35, 255}));
}

TEST(ShareWindowRules, ButtonsByState) {
  struct Case {
    ShareState state;
    std::vector<LinkButton> buttons;
  };
  // The lists are compared in order, so Copy Link must come before Stop Sharing. Remove appears
  // only once a link has ended; a running one has to be stopped first.
  const Case cases[] = {
      {ShareState::Preparing, {LinkButton::StopSharing}},
      {ShareState::Ready, {LinkButton::CopyLink, LinkButton::StopSharing}},
      {ShareState::Stopped, {LinkButton::Remove}},
      {ShareState::Failed, {LinkButton::Remove}},
  };
  for (const auto& c : cases) EXPECT_EQ(share::buttons_for(c.state), c.buttons) << static_cast<int>(c.state);
  EXPECT_EQ(share::button_label(LinkButton::CopyLink), "Copy Link");
  EXPECT_EQ(share::button_label(LinkButton::StopSharing), "Stop Sharing");
  EXPECT_EQ(share::button_label(LinkButton::Remove), "Remove");
}

TEST(ShareWindowRules, ReadyLineFirstMatchWins) {
  struct Case {
    bool sending;
    double sent, total;
    std::uint32_t received;
    const char* line;
  };
  // The order of the checks shows in the first row: the link was received 3 times, but an upload
  // under way wins. In the last row the upload is over, so its 1e6 of 1e6 bytes are ignored and
  // the count is shown. One receipt has its own wording.
  const Case cases[] = {
      {true, 5e5, 1.25e7, 3, "Sending 0.5 MB / 12.5 MB"},
      {true, 0, 2e9, 0, "Sending 0.0 MB / 2.00 GB"},
      {false, 0, 0, 0, "Ready. It works while DAVUD stays open on this computer."},
      {false, 0, 0, 1, "Received once."},
      {false, 0, 0, 2, "Times received: 2"},
      {false, 1e6, 1e6, 41, "Times received: 41"},
  };
  for (const auto& c : cases) {
    // A bare link with its fields set by hand is enough, as ready_line reads only the link; no
    // helper runs here.
    share::Share link;
    link.state = ShareState::Ready;
    link.sending = c.sending;
    link.sent = c.sent;
    link.total = c.total;
    link.received = c.received;
    EXPECT_EQ(share::ready_line(link), c.line);
  }
  EXPECT_EQ(share::note_for(true, true), "A link is made for every export. Change it in Settings \u203a quist.");
  EXPECT_EQ(share::note_for(false, true), "Links are not made on their own. Change it in Settings \u203a quist.");
  // Without the helper no export makes a link, whatever the setting says.
  EXPECT_EQ(share::note_for(true, false), "This copy of DAVUD has no transfer helper.");
  EXPECT_EQ(share::note_for(false, false), "This copy of DAVUD has no transfer helper.");
}

class ShareWindowRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import json' 2>/dev/null"), 0) << "python3 runs the stand-in helper";
    // The folder carries the test's name, so the tests of this class do not touch each other's
    // files. It is emptied first in case an earlier run left something there.
    dir_ = fs::path(DAVUD_TEST_TMP) / ("share window " +
                                       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "mix.wav") << "RIFF";
    std::ofstream(dir_ / "other.wav") << "RIFF";
  }
  // Polls until the link reaches `state` (at most 10 s).
  bool reaches(share::Shares& shares, std::uint64_t id, ShareState state) {
    for (int i = 0; i < 1000; ++i) {
      shares.poll({});
      // The link is looked up again after each poll and not held across rounds. An id that is not
      // in the list gives null, and the wait goes on to its limit and returns false.
      if (const auto* link = shares.find(id); link != nullptr && link->state == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  fs::path dir_;
  const fs::path stand_in_ = fs::path(DAVUD_UI_TEST_SCRIPTS) / "share" / "stand_in_helper.py";
};

TEST_F(ShareWindowRequests, CopyStopAndRemove) {
  share::Shares shares(stand_in_, dir_ / "root");
  const auto first = shares.start(dir_ / "mix.wav", {});
  ASSERT_TRUE(first.has_value()) << first.error();
  // Copying needs a finished link, and that exists only after the helper's ticket has been heard.
  ASSERT_TRUE(reaches(shares, *first, ShareState::Ready));
  std::vector<std::string> clipboard;
  std::vector<std::string> status;
  // Stands in for one frame of the window: the two callbacks note what would go to the clipboard
  // and to the status line. Both vectors keep growing over the test, so later checks see every
  // earlier call too.
  auto run = [&](const share::WindowRequests& requests) {
    share::carry_out(
        shares, requests, [&](const std::string& text) { clipboard.push_back(text); },
        [&](std::string text) { status.push_back(std::move(text)); });
  };
  const auto text = shares.find(*first)->copy_text();
  ASSERT_TRUE(text.has_value());
  // One copy request gives one clipboard text and one status text.
  run({.copy = *text, .stop = std::nullopt, .remove = std::nullopt});
  EXPECT_EQ(clipboard, std::vector<std::string>{*text});
  EXPECT_EQ(status, std::vector<std::string>{"Link copied"});

  // Stopping leaves the link listed until the helper's end is seen.
  run({.copy = std::nullopt, .stop = *first, .remove = std::nullopt});
  ASSERT_NE(shares.find(*first), nullptr);
  EXPECT_TRUE(reaches(shares, *first, ShareState::Stopped));
  // Read while the link is still listed; after the removal below, find gives null and the path
  // could not be asked for.
  const fs::path folder = shares.find(*first)->folder;

  run({.copy = std::nullopt, .stop = std::nullopt, .remove = *first});
  EXPECT_EQ(shares.find(*first), nullptr);
  EXPECT_TRUE(shares.list().empty());
  EXPECT_FALSE(fs::exists(folder)) << "the removed link's folder is deleted";
  // Still the one entry from the first request, so neither stop nor remove touched the clipboard.
  EXPECT_EQ(clipboard.size(), 1U) << "nothing else was copied";
}

TEST_F(ShareWindowRequests, UnknownIdsChangeNothing) {
  share::Shares shares(stand_in_, dir_ / "root");
  const auto id = shares.start(dir_ / "other.wav", {});
  ASSERT_TRUE(id.has_value());
  // Only one link was started, so both ids are unknown; a request can name a link that has since
  // gone. The callbacks are empty, so `copy` has to stay empty here as well.
  share::carry_out(shares, {.copy = std::nullopt, .stop = *id + 7, .remove = *id + 9}, {}, {});
  ASSERT_NE(shares.find(*id), nullptr);
  // The link that does exist must still be running, not just listed.
  EXPECT_TRUE(shares.find(*id)->live());
}

}  // namespace window_test

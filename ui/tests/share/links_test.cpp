// Share links driven by a stand-in transfer helper: how it is started, the
// lines that move a link along, restarts, stops and failures; and the size
// lines, upload lines, log and size texts on their own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "davud/ui/share/code.h"
#include "davud/ui/share/links.h"

namespace links_test {

namespace fs = std::filesystem;
namespace share = davud_ui::share;
using share::ShareState;

// The script that plays the transfer helper. Tests pick its behaviour through DAVUD_STAND_IN_MODE,
// which must be set before a link starts, since a child process gets its environment at its start.
const fs::path kHelper = fs::path(DAVUD_UI_TEST_SCRIPTS) / "share" / "stand_in_helper.py";

// Gives each test an empty share root and one file to share. The file name holds spaces and a '#',
// so a command line put together with shell rules would show up as a wrong argument list.
class ShareLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import json' 2>/dev/null"), 0) << "python3 runs the stand-in helper";
    root_ = fs::path(DAVUD_TEST_TMP) / "share root";
    // Cleared before the test, not after it, so a run that broke off leaves nothing behind for the
    // next. The path is the same for all tests of this class, so two of them must not run at the
    // same time.
    fs::remove_all(root_);
    file_ = fs::path(DAVUD_TEST_TMP) / "exports" / "my mix #1.wav";
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << "RIFF";
  }
  // The environment belongs to the whole process. Without this, a mode would leak into the next
  // test, and SameFileTwiceStopsTheOlderLink counts on none being set.
  void TearDown() override { ::unsetenv("DAVUD_STAND_IN_MODE"); }
  // Polls until the condition holds (or five seconds have passed).
  template <typename Condition>
  bool until(share::Shares& shares, Condition condition, share::Clock::time_point now = share::Clock::now()) {
    for (int i = 0; i < 500; ++i) {
      // Each round passes the same `now`, however long the loop really takes. A restart planned
      // for a later time therefore cannot fall due while a test waits here.
      shares.poll({}, now);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // How the helper of a link was last started.
  nlohmann::json started(const share::Share& link) {
    nlohmann::json last;
    for (const auto& entry : fs::directory_iterator(link.folder))
      if (entry.path().filename().string().starts_with("started-")) {
        std::ifstream in(entry.path());
        auto record = nlohmann::json::parse(in);
        // Keeps the record with the fewest arguments: a start without a port has two fewer than
        // one with it. Among equals the first one visited stays, and directory order is
        // unspecified. With no record the result is null, which the caller checks.
        if (last.is_null() || record["args"].size() < last["args"].size()) last = record;
      }
    return last;
  }
  fs::path root_;
  fs::path file_;
};

TEST_F(ShareLinksTest, AReadyLinkAndItsHelpersCommandLine) {
  ::setenv("DAVUD_STAND_IN_MODE", "receipt", 1);
  share::Shares shares(kHelper, root_);
  ASSERT_TRUE(shares.available());
  const auto id = shares.start(file_, {});
  ASSERT_TRUE(id.has_value()) << id.error();
  share::Share& link = *shares.find(*id);
  EXPECT_EQ(link.state, ShareState::Preparing);
  EXPECT_EQ(link.name, "my mix #1.wav");
  EXPECT_EQ(link.folder, root_ / "send-1");
  ASSERT_TRUE(until(shares, [&] { return link.received == 1; })) << link.log;
  EXPECT_EQ(link.state, ShareState::Ready);
  EXPECT_EQ(link.size, "12.5 MiB");
  EXPECT_FALSE(link.sending);
  EXPECT_EQ(link.total, 1000.0);
  ASSERT_TRUE(link.ticket.has_value());
  ASSERT_TRUE(link.link.has_value());
  // Decoding the link must give back the very ticket the helper printed; the copied text is the
  // same link with the scheme in front.
  EXPECT_EQ(share::code::ticket_from_code(*link.link), link.ticket);
  EXPECT_EQ(link.copy_text(), "https://" + *link.link);

  const auto how = started(link);
  ASSERT_FALSE(how.is_null());
  std::vector<std::string> expected{"send", "--no-progress", "--cache", (root_ / "cache").string(), "--revisions",
                                    (link.folder / "revisions").string()};
  // The port is 0 when no free one was found, and then the address pair is left out. Taking both
  // forms lets the test pass on such a machine. The shared file stays the last argument either
  // way.
  if (link.port != 0) {
    expected.emplace_back("--magic-ipv4-addr");
    expected.push_back("0.0.0.0:" + std::to_string(link.port));
  }
  expected.push_back(file_.string());
  EXPECT_EQ(how["args"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ(how["cwd"], link.folder.string());
  EXPECT_EQ(how["term"], "xterm-256color");
  // The secret reaches the helper, yet the exact comparison of the arguments above shows that it
  // is not on the command line.
  EXPECT_EQ(how["secret"], link.secret);
  EXPECT_EQ(link.secret.size(), 64U);
  EXPECT_EQ(link.secret.find_first_not_of("0123456789abcdef"), std::string::npos);

  // Removing the link ends its helper and deletes its folder.
  const fs::path folder = link.folder;
  // The folder path was copied first because the link leaves the list here; `link` must not be
  // used after this call.
  shares.forget(*id);
  EXPECT_TRUE(shares.list().empty());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ShareLinksTest, StartRefusals) {
  share::Shares none(std::nullopt, root_);
  EXPECT_FALSE(none.available());
  EXPECT_EQ(none.start(file_, {}).error(), "This copy of DAVUD has no transfer helper.");
  // A path is given this time, but nothing exists there, so available() has to look at the disk
  // and not only at whether a path was set.
  share::Shares gone(root_ / "no helper", root_);
  EXPECT_FALSE(gone.available());
  share::Shares shares(kHelper, root_);
  const fs::path missing = file_.parent_path() / "deleted.wav";
  EXPECT_EQ(shares.start(missing, {}).error(), missing.string() + " is not there to share.");
  // A refused start adds no entry, so the list never shows a link that has no helper behind it.
  EXPECT_TRUE(shares.list().empty());

  const fs::path bin = root_ / "bin";
  fs::create_directories(bin / "Helpers");
  std::ofstream(bin / "Helpers" / "sendme") << "#!/bin/sh\n";
  // The file was written without execute permission, so helper_in goes by its place and name
  // alone.
  EXPECT_EQ(share::helper_in(bin), bin / "Helpers" / "sendme");
  ::setenv("DAVUD_SHARE_HELPER", (root_ / "missing").c_str(), 1);
  // The variable is read at each call: a missing file gives no helper, and an existing one is
  // returned as it stands. TearDown clears only the mode, so this test has to unset this variable
  // itself.
  EXPECT_EQ(share::helper(), std::nullopt);
  ::setenv("DAVUD_SHARE_HELPER", kHelper.c_str(), 1);
  EXPECT_EQ(share::helper(), kHelper);
  ::unsetenv("DAVUD_SHARE_HELPER");
}

TEST_F(ShareLinksTest, SameFileTwiceStopsTheOlderLink) {
  share::Shares shares(kHelper, root_);
  const auto first = shares.start(file_, {});
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(until(shares, [&] { return shares.find(*first)->state == ShareState::Ready; }));
  const auto second = shares.start(file_, {});
  ASSERT_TRUE(second.has_value());
  // New links go to the front of the list.
  EXPECT_EQ(shares.list().front()->id, *second);
  // Starting the second link only begins the end of the first; polling has to go on until the
  // older one counts as Stopped.
  ASSERT_TRUE(until(shares, [&] { return shares.find(*first)->state == ShareState::Stopped; }));
  EXPECT_TRUE(shares.find(*second)->live());
  // "Stop Sharing" on the new one.
  shares.find(*second)->stop(share::Clock::now());
  ASSERT_TRUE(until(shares, [&] { return shares.find(*second)->state == ShareState::Stopped; }));
}

TEST_F(ShareLinksTest, RestartsAndFailures) {
  // A port that cannot be bound: started again at once without it.
  ::setenv("DAVUD_STAND_IN_MODE", "bind", 1);
  {
    share::Shares shares(kHelper, root_);
    const auto id = shares.start(file_, {});
    ASSERT_TRUE(id.has_value());
    share::Share& link = *shares.find(*id);
    // Skipping leaves the whole test, so the modes further down do not run either.
    if (link.port == 0) GTEST_SKIP() << "no free UDP port to hand the helper";
    ASSERT_TRUE(until(shares, [&] { return link.state == ShareState::Ready; })) << link.log;
    EXPECT_EQ(link.port, 0);
    // Run 1 had the port and run 2 went without it; the port is now 0.
    EXPECT_EQ(link.run, 2U);
  }
  // A helper that ends while ready is started again 2 seconds later (its
  // new ticket line resets the count of restarts); meanwhile the link stays ready.
  ::setenv("DAVUD_STAND_IN_MODE", "dies", 1);
  {
    share::Shares shares(kHelper, root_);
    const auto id = shares.start(file_, {});
    share::Share& link = *shares.find(*id);
    const auto now = share::Clock::now();
    ASSERT_TRUE(until(shares, [&] { return link.retry_at.has_value(); }, now)) << link.log;
    // Exactly two seconds, because the retry is counted from the time handed to poll and not from
    // the real clock.
    EXPECT_EQ(*link.retry_at - now, std::chrono::seconds(2));
    EXPECT_EQ(link.retries, 1U);
    EXPECT_EQ(link.state, ShareState::Ready);
    // One second in, the restart is not due and the run stays 1. At two seconds it is due, as the
    // limit itself counts, and the run becomes 2.
    EXPECT_TRUE(shares.poll({}, now + std::chrono::seconds(1)));
    EXPECT_EQ(link.run, 1U);
    shares.poll({}, now + std::chrono::seconds(2));
    EXPECT_EQ(link.run, 2U);
    EXPECT_EQ(link.state, ShareState::Preparing);
    ASSERT_TRUE(until(shares, [&] { return link.state == ShareState::Ready; }, now + std::chrono::seconds(2)));
  }
  struct Case {
    const char* mode;
    std::string message;
  };
  // A helper that prints a fatal line has that line as its message; a silent one gets a general
  // sentence with a number. As until holds its time still, Failed must come without waiting for a
  // timed restart.
  const Case cases[] = {{"fail", "fatal: no network"}, {"silent", "The helper stopped (4)."}};
  for (const auto& c : cases) {
    ::setenv("DAVUD_STAND_IN_MODE", c.mode, 1);
    share::Shares shares(kHelper, root_);
    const auto id = shares.start(file_, {});
    share::Share& link = *shares.find(*id);
    ASSERT_TRUE(until(shares, [&] { return link.state == ShareState::Failed; })) << c.mode << link.log;
    EXPECT_EQ(link.message, c.message) << c.mode;
  }
}

TEST_F(ShareLinksTest, LinesOfALink) {
  share::Share link;
  const std::string ticket = "blob" + std::string(44, 'a');
  struct Step {
    std::string line;
    ShareState state;
    bool sending;
    std::uint32_t received;
  };
  // The rows are one sequence on a single link, so their order matters. The bad number in the
  // second row leaves `sending` as the first row set it; 1000 of 1000 ends it. "quist receipts"
  // counts nothing, because the word must be exactly "receipt".
  const Step steps[] = {
      {"quist upload 500 1000", ShareState::Preparing, true, 0},
      {"quist upload x 1000", ShareState::Preparing, true, 0},
      {"quist upload 1000 1000", ShareState::Preparing, false, 0},
      {"sendme receive nothing here", ShareState::Preparing, false, 0},
      {"sendme receive " + ticket, ShareState::Ready, false, 0},
      {"quist receipt", ShareState::Ready, false, 1},
      {"quist receipt confirmed by peer", ShareState::Ready, false, 2},
      {"quist receipts", ShareState::Ready, false, 2},
  };
  for (const auto& s : steps) {
    share::hear(link, s.line);
    EXPECT_EQ(link.state, s.state) << s.line;
    EXPECT_EQ(link.sending, s.sending) << s.line;
    EXPECT_EQ(link.received, s.received) << s.line;
  }
  EXPECT_EQ(link.ticket, ticket);
  // A later ticket line counts only while preparing.
  share::hear(link, "sendme receive blob" + std::string(44, 'b'));
  EXPECT_EQ(link.ticket, ticket);

  // The log keeps its last 4000 bytes, never splitting a character.
  share::Share logged;
  // 1500 lines of 4 bytes make at least 6000, well past the limit. Each character is the pair C3
  // A9, so a cut by bytes alone could land between the two.
  for (int i = 0; i < 1500; ++i) share::hear(logged, "\xC3\xA9\xC3\xA9");
  EXPECT_LE(logged.log.size(), 4000U);
  // Continuation bytes have the top bits 10: A9 & C0 is 80 and would fail, while C3 & C0 is C0 and
  // passes.
  EXPECT_NE(static_cast<unsigned char>(logged.log.front()) & 0xC0U, 0x80U);
}

TEST_F(ShareLinksTest, SizeLinesAndSizeTexts) {
  struct Case {
    const char* line;
    std::optional<std::string> size;
  };
  // The size is the text between the second and third comma, so a line with no hash field has
  // none. Only one space after the comma is dropped, which is why " 7 KB " keeps its others. An
  // amount must be there, and zero or next to zero is refused.
  const Case cases[] = {
      {"imported 1 file, 12.5 MiB, 2c5b9e", "12.5 MiB"},
      {"imported 2 files,  7 KB , hash", " 7 KB "},
      {"imported 1 file, 300 bytes, hash", "300 bytes"},
      {"imported 1 file, 12.5 MiB", std::nullopt},
      {"imported 1 file, 0 MiB, hash", std::nullopt},
      {"imported 1 file, MiB, hash", std::nullopt},
      {"imported 1 file, 0.0001 B, hash", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(share::size_in(c.line), c.size) << c.line;

  // Units are decimal, and the choice of GB looks at the bytes before rounding: 999,999,999 is
  // still below the limit and rounds to 1000.0 MB, while one byte more gives 1.00 GB.
  const std::pair<double, const char*> texts[] = {
      {999'999'999.0, "1000.0 MB"}, {1'000'000'000.0, "1.00 GB"}, {12'500'000.0, "12.5 MB"}, {0.0, "0.0 MB"}};
  for (const auto& [bytes, text] : texts) EXPECT_EQ(share::megabytes(bytes), text) << bytes;
}

}  // namespace links_test

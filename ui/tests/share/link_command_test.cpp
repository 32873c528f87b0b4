// "Share Link..." over a share list with the stand-in transfer helper: which
// last exports start a link, that the answer is only the count, and that a
// second pick of the same file while its link lives starts nothing. A
// finished export starts a link and opens the window only with links after
// exports on and the helper there.

#include "davud/ui/share/link_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace link_command_test {

namespace fs = std::filesystem;
namespace share = davud_ui::share;

const fs::path kStandIn = fs::path(DAVUD_UI_TEST_SCRIPTS) / "share" / "stand_in_helper.py";

class ShareLinkCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import json' 2>/dev/null"), 0) << "python3 runs the stand-in helper";
    dir_ = fs::path(DAVUD_TEST_TMP) / "share link command";
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "mix.wav") << "RIFF";
    fs::create_symlink(dir_ / "mix.wav", dir_ / "link to mix.wav");
    fs::create_symlink(dir_ / "folder", dir_ / "link to folder");
  }
  fs::path dir_;
};

TEST_F(ShareLinkCommand, WhichExportsStartALink) {
  struct Case {
    const char* what;
    std::optional<fs::path> last_export;
    bool helper;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"a plain file", dir_ / "mix.wav", true, true},
      {"a link to a file", dir_ / "link to mix.wav", true, true},
      {"no export yet", std::nullopt, true, false},
      {"the file is gone", dir_ / "gone.wav", true, false},
      {"a folder", dir_ / "folder", true, false},
      {"a link to a folder", dir_ / "link to folder", true, false},
      {"no transfer helper", dir_ / "mix.wav", false, false},
  };
  for (const auto& c : cases) {
    share::Shares shares(c.helper ? std::optional(kStandIn) : std::nullopt, dir_ / "root");
    EXPECT_EQ(share::should_share(shares, c.last_export), c.expected) << c.what;
    std::string status;
    const auto answer = share::share_link(shares, c.last_export, status);
    EXPECT_TRUE(shares.open) << c.what;
    EXPECT_EQ(answer, (nlohmann::ordered_json{{"links", c.expected ? 1 : 0}})) << c.what;
    EXPECT_EQ(status, "") << c.what;
  }
}

TEST_F(ShareLinkCommand, ALiveLinkOfTheSameFileIsNotStartedTwice) {
  share::Shares shares(kStandIn, dir_ / "root");
  std::string status;
  const fs::path mix = dir_ / "mix.wav";
  EXPECT_EQ(share::share_link(shares, mix, status)["links"], 1);
  ASSERT_EQ(shares.list().size(), 1U);
  ASSERT_TRUE(shares.list().front()->live());
  EXPECT_FALSE(share::should_share(shares, mix));
  EXPECT_EQ(share::share_link(shares, mix, status)["links"], 1);
  // Another file is another link; a stopped link no longer holds its file back.
  std::ofstream(dir_ / "other.wav") << "RIFF";
  EXPECT_EQ(share::share_link(shares, dir_ / "other.wav", status)["links"], 2);
  share::Share* first = nullptr;
  for (const auto& link : shares.list())
    if (link->file == mix) first = link.get();
  ASSERT_NE(first, nullptr);
  first->stop(share::Clock::now());
  first->state = share::ShareState::Stopped;
  EXPECT_TRUE(share::should_share(shares, mix));
  // The answer names no key.
  const auto answer = share::share_link(shares, mix, status);
  EXPECT_EQ(answer["links"], 3);
  for (const auto& link : shares.list()) EXPECT_EQ(answer.dump().find(link->secret), std::string::npos);
  EXPECT_EQ(status, "");
}

TEST_F(ShareLinkCommand, AFinishedExportOpensTheWindowWithItsLink) {
  struct Case {
    const char* what;
    bool after_export;
    bool helper;
    const char* file;
    bool started;
    const char* status;
  };
  const Case cases[] = {
      {"links after exports", true, true, "mix.wav", true, ""},
      {"links after exports off", false, true, "mix.wav", false, ""},
      {"no transfer helper", true, false, "mix.wav", false, ""},
      {"the file went at once", true, true, "gone.wav", false, " is not there to share."},
  };
  for (const auto& c : cases) {
    share::Shares shares(c.helper ? std::optional(kStandIn) : std::nullopt, dir_ / "root");
    std::optional<fs::path> last_export;
    std::string status;
    const fs::path file = dir_ / c.file;
    EXPECT_EQ(share::after_export(shares, c.after_export, last_export, status, file), c.started) << c.what;
    EXPECT_EQ(last_export, file) << c.what << ": what Share Link... offers next";
    EXPECT_EQ(shares.open, c.started) << c.what;
    EXPECT_EQ(shares.list().size(), c.started ? 1U : 0U) << c.what;
    if (c.started) { EXPECT_EQ(shares.list().front()->file, file) << c.what; }
    EXPECT_EQ(status, *c.status ? file.string() + c.status : std::string()) << c.what;
  }
  // A second export of the same file replaces its link; "Share Link..." then starts none.
  share::Shares shares(kStandIn, dir_ / "root");
  std::optional<fs::path> last_export;
  std::string status;
  ASSERT_TRUE(share::after_export(shares, true, last_export, status, dir_ / "mix.wav"));
  ASSERT_TRUE(share::after_export(shares, true, last_export, status, dir_ / "mix.wav"));
  ASSERT_EQ(shares.list().size(), 2U);
  EXPECT_TRUE(shares.list().front()->live());
  EXPECT_EQ(share::share_link(shares, last_export, status)["links"], 2);
}

}  // namespace link_command_test

// The Welcome screen's files: the guide's link, date texts, where the demo
// and the guide are found, and the demo's copy.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "davud/ui/updates/check.h"
#include "davud/ui/welcome/files.h"

namespace welcome_files_test {

namespace fs = std::filesystem;
namespace welcome = davud_ui::welcome;

void touch(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  // Replaces what the file held. The stream is a temporary, closed at the end of this statement,
  // so the text is written before the next call reads it.
  std::ofstream(p) << text;
}

// A file that is missing or cannot be opened reads as an empty string, so comparing with a
// non-empty text also checks that the file is there.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The guide's path used to be joined to "file://" as it was, so a browser
// read "#" as the start of a fragment, "%" as an escape and stopped at spaces.
TEST(WelcomeFilesTest, GuideLinkIsPercentEncoded) {
  struct Case {
    const char* path;
    const char* url;
  };
  // Encoding goes byte by byte, so the two UTF-8 bytes of one letter become %C3%BA. Slashes and
  // the marks - . _ ~ stay as they are.
  const Case cases[] = {
      {"/opt/davud/DAVUD-User-Guide.pdf", "file:///opt/davud/DAVUD-User-Guide.pdf"},
      {"/home/ana maria/Apps #2/100% DAVUD/guide.pdf", "file:///home/ana%20maria/Apps%20%232/100%25%20DAVUD/guide.pdf"},
      {"/m\xC3\xBAsica/a?b&c.pdf", "file:///m%C3%BAsica/a%3Fb%26c.pdf"},
      {"/x/~y_z.pdf", "file:///x/~y_z.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(welcome::file_url(c.path), c.url) << c.path;
}

TEST(WelcomeFilesTest, DayTexts) {
  constexpr std::int64_t day = 86'400;
  const std::int64_t mar5_2026 = 20'517 * day + 3600;  // 2026-03-05
  const std::int64_t now_2026 = 20'800 * day;           // 2026-12-13
  struct Case {
    std::int64_t modified, now;
    const char* text;
  };
  // The year is left out only when it is the year of now. Days are counted in UTC: 11,016 whole
  // days after the epoch is the very midnight that begins Feb 29, 2000, which a zone to the west
  // would still show as Feb 28.
  const Case cases[] = {
      {mar5_2026, now_2026, "Mar 5"},
      {mar5_2026 - 365 * day, now_2026, "Mar 5, 2025"},
      {11'016 * day, now_2026, "Feb 29, 2000"},
      {-5 * day, now_2026, "Jan 1, 1970"},  // before 1970 counts as its first day
      {now_2026 + 40 * day, now_2026, "Jan 22, 2027"},
  };
  for (const auto& c : cases) EXPECT_EQ(welcome::day_text(c.modified, c.now), c.text) << c.modified;
  EXPECT_EQ(welcome::day_of(fs::path(DAVUD_TEST_TMP) / "no such file"), "");
  touch(fs::path(DAVUD_TEST_TMP) / "day" / "s.kelx");
  EXPECT_FALSE(welcome::day_of(fs::path(DAVUD_TEST_TMP) / "day" / "s.kelx").empty());
}

TEST(WelcomeFilesTest, CheckedTexts) {
  using davud_ui::updates::checked_text;
  constexpr std::uint64_t day = 86'400;
  // Whole days elapsed count, not calendar dates: now is a midnight, yet half a day before it is
  // still today, and 2.9 days are cut to 2. A time after now, where an unsigned difference would
  // wrap, reads as today.
  const std::uint64_t now = 100 * day;
  EXPECT_EQ(checked_text(std::nullopt, now), "Never checked");
  EXPECT_EQ(checked_text(now - day / 2, now), "Checked today");
  EXPECT_EQ(checked_text(now - day * 3 / 2, now), "Checked yesterday");
  EXPECT_EQ(checked_text(now - day * 29 / 10, now), "Checked 2 days ago");
  EXPECT_EQ(checked_text(now + day, now), "Checked today");
}

TEST(WelcomeFilesTest, DemoAndGuideCandidates) {
  const fs::path root = fs::path(DAVUD_TEST_TMP) / "install";
  fs::remove_all(root);
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  ::unsetenv("DAVUD_DEMO");
  ::unsetenv("DAVUD_GUIDE");
  EXPECT_EQ(welcome::demo_in(bin), std::nullopt);
  EXPECT_EQ(welcome::guide_in(bin), std::nullopt);
  touch(bin / "Demo" / "Sample" / "Sample.kelx");
  touch(bin / "Docs" / "DAVUD-User-Guide.pdf");
  EXPECT_EQ(welcome::demo_in(bin), bin / "Demo" / "Sample");
  EXPECT_EQ(welcome::guide_in(bin), bin / "Docs" / "DAVUD-User-Guide.pdf");
  // Both places now exist at once, which shows the order of search: Resources goes before
  // bin/Demo, and a guide next to the program before the one in Docs. Paths compare as written, so
  // the expected one keeps its "..".
  touch(root / "Resources" / "Demo" / "Sample" / "Sample.kelx");
  touch(bin / "DAVUD-User-Guide.pdf");
  EXPECT_EQ(welcome::demo_in(bin), bin / "../Resources/Demo" / "Sample");
  EXPECT_EQ(welcome::guide_in(bin), bin / "DAVUD-User-Guide.pdf");

  // The variables belong to the whole process, so they are unset at the end; the checks up to
  // there are EXPECT, which lets a failing run still reach that.
  const fs::path own = root / "own demo";
  ::setenv("DAVUD_DEMO", own.c_str(), 1);
  EXPECT_EQ(welcome::demo(), std::nullopt);
  touch(own / "Sample.kelx");
  EXPECT_EQ(welcome::demo(), own);
  ::setenv("DAVUD_GUIDE", (root / "missing.pdf").c_str(), 1);
  EXPECT_EQ(welcome::guide(), std::nullopt);
  ::unsetenv("DAVUD_DEMO");
  ::unsetenv("DAVUD_GUIDE");
}

TEST(WelcomeFilesTest, DemoCopy) {
  const fs::path root = fs::path(DAVUD_TEST_TMP) / "demo copy";
  // create_symlink below throws if the link is already there, so nothing of an earlier run may
  // remain.
  fs::remove_all(root);
  const fs::path source = root / "Sample";
  touch(source / "Sample.kelx", "session");
  touch(source / "Audio" / "drums.wav", "drums");
  touch(source / "Audio" / "Takes" / "t1.wav", "take");
  touch(source / "Audio" / "Takes" / "Deep" / "too deep.wav");
  touch(source / ".hidden");
  touch(source / ".git" / "config");
  fs::create_symlink(source / "Audio" / "drums.wav", source / "link.wav");
  const fs::path target = root / "home" / "Music" / "DAVUD" / "Sample";

  auto copied = welcome::copy_demo(source, target);
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(*copied, target / "Sample.kelx");
  EXPECT_EQ(read(target / "Audio" / "Takes" / "t1.wav"), "take");
  // symlink_status looks at the link itself; exists on the plain path would follow it and miss a
  // link whose target is gone.
  for (const char* absent : {"Audio/Takes/Deep", ".hidden", ".git", "link.wav"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / absent))) << absent;

  // The user's edits survive; nothing is copied while the session is there.
  touch(target / "Sample.kelx", "edited");
  // This file shows whether a copy took place: it stays missing while Sample.kelx is there and
  // comes back once that is removed.
  fs::remove(target / "Audio" / "drums.wav");
  ASSERT_TRUE(welcome::copy_demo(source, target).has_value());
  EXPECT_EQ(read(target / "Sample.kelx"), "edited");
  EXPECT_FALSE(fs::exists(target / "Audio" / "drums.wav"));
  // Without the session the tree is copied again, adding only what is missing.
  fs::remove(target / "Sample.kelx");
  touch(target / "Audio" / "Takes" / "t1.wav", "my take");
  ASSERT_TRUE(welcome::copy_demo(source, target).has_value());
  EXPECT_EQ(read(target / "Sample.kelx"), "session");
  EXPECT_EQ(read(target / "Audio" / "drums.wav"), "drums");
  EXPECT_EQ(read(target / "Audio" / "Takes" / "t1.wav"), "my take");

  EXPECT_FALSE(welcome::copy_demo(root / "nowhere", root / "out").has_value());
}

}  // namespace welcome_files_test

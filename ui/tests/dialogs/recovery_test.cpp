// The recent projects list and the recovery window's words and answers:
// Discard deletes the leftover's folder, closing keeps it, and either way the
// next leftover is offered.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "davud/ui/dialogs/recent.h"
#include "davud/ui/dialogs/recovery.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/sound_app.h"

namespace recovery_test {

namespace recent = davud_ui::dialogs::recent;
namespace recovery = davud_ui::dialogs::recovery;
namespace hosts = davud_ui::frame;
using davud_engine::autosave::Leftover;

// Checks the recent list, its labels and the recovery wording as plain calls, with no window
// drawn. The first tests work on values built in place. The last one makes two leftover folders on
// disk, queues them in the app and answers the front entry twice, so its second answer depends on
// the first having taken its entry off the queue.
TEST(RecentProjects, NewestFirstOncePerFileAtMostTen) {
  std::vector<std::string> list;
  EXPECT_FALSE(recent::note(list, ""));
  EXPECT_TRUE(recent::note(list, "/music/a.kelx"));
  EXPECT_FALSE(recent::note(list, "/music/a.kelx")) << "already first: nothing to save";
  EXPECT_TRUE(recent::note(list, "/music/b.kelx"));
  // After b was noted the list is b, a. Noting a again moves its entry to the front instead of
  // adding a second one, which counts as a change.
  EXPECT_TRUE(recent::note(list, "/music/a.kelx"));
  EXPECT_EQ(list, (std::vector<std::string>{"/music/a.kelx", "/music/b.kelx"}));
  EXPECT_TRUE(recent::note(list, "/music/A.kelx")) << "another file here";
  EXPECT_EQ(list.size(), 3U);
  // Three paths are in the list before the loop, which adds 0 to 11. Of these fifteen the ten
  // newest stay, 11 down to 2, so a, b, A, 0 and 1 drop out.
  for (int i = 0; i < 12; ++i) recent::note(list, "/music/" + std::to_string(i) + ".kelx");
  EXPECT_EQ(list.size(), recent::kMaxRecent);
  EXPECT_EQ(list.front(), "/music/11.kelx");
  EXPECT_EQ(list.back(), "/music/2.kelx") << "the oldest went";
}

TEST(RecentProjects, Labels) {
  // A label is the file name without its last extension, then the holding folder if it has a name.
  // The dot that opens .hidden starts no extension, and Take.1.kelx loses just .kelx. For
  // /home/me/.. and / the whole path stands in for the file name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/me/Songs/Demo.kelx", "Demo - Songs"},
      {"/Song.kelx", "Song"},
      {"/home/me/Songs/Demo", "Demo - Songs"},
      {"/home/me/Songs/.hidden", ".hidden - Songs"},
      {"/home/me/Songs/Take.1.kelx", "Take.1 - Songs"},
      {"Song.kelx", "Song"},
      {"/home/me/..", "/home/me/.. - me"},
      {"/", "/"},
  };
  for (const auto& [path, label] : cases) EXPECT_EQ(recent::label(path), label) << path;
}

TEST(RecoveryWords, AgesAndTheSentence) {
  // Ages are cut down to whole units, never rounded up: 3599 seconds are 59 minutes and 7199 are 1
  // hour.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "less than a minute ago"}, {59, "less than a minute ago"}, {60, "1 minute ago"},
      {3599, "59 minutes ago"},      {7199, "1 hour ago"},           {7200, "2 hours ago"},
      {86399, "23 hours ago"},       {86400, "1 day ago"},           {172800, "2 days ago"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(recovery::ago(seconds), text) << seconds;
  Leftover leftover{.name = "Song", .recording = true};
  EXPECT_EQ(recovery::sentence(leftover, std::nullopt),
            "\xE2\x80\x9CSong\xE2\x80\x9D has unsaved changes and an unfinished recording from an earlier run, "
            "autosaved recently.");
  leftover.recording = false;
  EXPECT_EQ(recovery::sentence(leftover, 120),
            "\xE2\x80\x9CSong\xE2\x80\x9D has unsaved changes from an earlier run, autosaved 2 minutes ago.");
}

TEST(RecoveryAnswers, DiscardDeletesClosingKeepsAndTheNextIsOffered) {
  const auto root = std::filesystem::path(DAVUD_TEST_TMP) / "recovery_answers";
  // The folder "first" is still there when this test ends, so a repeated run has to clear it
  // before it starts.
  std::filesystem::remove_all(root);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  for (const char* name : {"first", "second"}) {
    std::filesystem::create_directories(root / name);
    std::ofstream(root / name / "session.kelx") << "{}";
    app.autosave_leftovers.push_back(Leftover{.dir = root / name, .name = name});
  }
  recovery::answer(hosts::leftovers(app), app.autosave_leftovers.front(), recovery::Choice::None);
  ASSERT_EQ(app.autosave_leftovers.size(), 1U);
  EXPECT_EQ(app.autosave_leftovers.front().name, "second");
  EXPECT_TRUE(std::filesystem::exists(root / "first")) << "closed: the folder stays for the next start";
  recovery::answer(hosts::leftovers(app), app.autosave_leftovers.front(), recovery::Choice::Discard);
  EXPECT_TRUE(app.autosave_leftovers.empty());
  EXPECT_FALSE(std::filesystem::exists(root / "second"));
}

}  // namespace recovery_test

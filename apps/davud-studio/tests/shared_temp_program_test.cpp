// The files the running program writes for itself into the shared temporary
// folder (a score sent to notation, one printed, a share link's folder),
// with another local user having put folders and links first at the names
// those once had: each command works, no file of the program's can be read
// by that user, and what that user put there is neither used nor removed,
// also once the program has quit.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "other_user.h"
#include "program_fixture.h"

namespace shared_temp_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;

// Whether a process of the other user can open `path` for reading.
bool readable_by_other_user(const fs::path& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const uid_t uid = other_user::kNobody;
    const gid_t gid = static_cast<gid_t>(uid);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SharedTempProgram : public program_test::LiveProgram {};

TEST_F(SharedTempProgram, ScoresAndShareLinksAreTheUsersAloneWhateverAnotherUserPutThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);  // as the system's temporary folder is
  const fs::path helper = fs::weakly_canonical(fs::path(DAVUD_STUDIO_TESTS_DIR) / ".." / ".." / ".." / "ui" /
                                               "tests" / "share" / "stand_in_helper.py");
  launch({.settings = "{}", .env = {{"DAVUD_SHARE_HELPER", helper.string()}, {"TMPDIR", tmp.string()}}});
  const auto pid = program_test::program_in_group(program_->pid());
  ASSERT_TRUE(pid.has_value());

  // The other user's folders and links at the names a score and the share
  // links of this run would once have had.
  const fs::path theirs = tmp / ("davud-share-" + std::to_string(*pid));
  ASSERT_TRUE(other_user::plant({{(tmp / "Planted.musicxml").string(), ""},
                                 {(tmp / "Planted.svg").string(), (dir_ / "home" / "victim.svg").string()},
                                 {theirs.string(), ""},
                                 {(theirs / "cache").string(), ""}}));

  const fs::path tone = dir_ / "home" / "tone.wav";
  const fs::path mix = dir_ / "home" / "mix.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.5 sine 440").c_str()), 0);
  const auto replies =
      ask({call("session.new", {{"name", "Planted"}}), call("track.new", {{"name", "Keys"}, {"kind", "midi"}}),
           call("midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"length", 96'000}}), call("file.send_to_notation"),
           call("file.print_score"), call("file.import_audio", {{"path", tone.string()}}),
           call("file.bounce_mix", {{"path", mix.string()}, {"format", "wav"}, {"bit_depth", 16}}),
           call("ui.share_link")});
  ASSERT_EQ(replies.size(), 8U);
  for (const std::size_t at : {std::size_t{3}, std::size_t{4}}) {
    const fs::path score = replies[at]["result"].value("path", "");
    SCOPED_TRACE(score.string());
    ASSERT_TRUE(fs::is_regular_file(score));
    EXPECT_NE(score.parent_path(), tmp) << "never at a name another user can take";
    EXPECT_EQ(score.parent_path().parent_path(), tmp);
    EXPECT_EQ(mode_of(score), 0600U);
    EXPECT_EQ(mode_of(score.parent_path()), 0700U);
    EXPECT_FALSE(readable_by_other_user(score));
  }
  EXPECT_EQ(replies[7]["result"], (json{{"links", 1}})) << "the link starts beside the other user's folder";
  // The link's folder is the program's own, which the other user cannot read into.
  std::vector<fs::path> own;
  for (const auto& entry : fs::directory_iterator(tmp)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("davud-") && entry.path() != theirs) own.push_back(entry.path());
  }
  EXPECT_EQ(own.size(), 2U) << "one folder for the scores, one for the links";
  for (const auto& folder : own) {
    EXPECT_EQ(mode_of(folder), 0700U) << folder;
    EXPECT_FALSE(readable_by_other_user(folder)) << folder;
  }

  stop();
  EXPECT_TRUE(fs::is_directory(tmp / "Planted.musicxml"));
  EXPECT_TRUE(fs::is_symlink(tmp / "Planted.svg"));
  EXPECT_FALSE(fs::exists(dir_ / "home" / "victim.svg")) << "nothing was written where their link leads";
  EXPECT_TRUE(fs::is_directory(theirs / "cache")) << "the other user's folder is not the program's to remove";
  for (const auto& folder : own) EXPECT_FALSE(fs::exists(folder)) << folder << " is gone with the program";
}

}  // namespace shared_temp_program_test

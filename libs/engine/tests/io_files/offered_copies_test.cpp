// The float copies offered to a save: an offer whose file changed since is
// passed over and dropped, whatever stands after it in the list of offers
// (other audio's offers included), and the next one still as it was is taken.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "davud/anchored/folder.h"
#include "davud/audio-io/buffer.h"
#include "davud/engine/io/float_copies.h"
#include "davud/model/source.h"

namespace offered_copies_test {

namespace fs = std::filesystem;
namespace io = davud_engine::io;
using davud_model::source::SourceAudio;

class OfferedCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / ("offered_copies_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    for (const char* folder : {"autosave", "cache", "project"}) fs::create_directories(dir_ / folder);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::shared_ptr<const SourceAudio> audio() {
    return std::make_shared<const SourceAudio>(davud_audio_io::AudioBuffer::make(48'000, 1, 16));
  }
  davud_anchored::Folder folder(const char* name) const {
    auto opened = davud_anchored::Folder::open(dir_ / name, davud_anchored::Missing::Refuse);
    EXPECT_TRUE(opened) << opened.error();
    return std::move(*opened);
  }
  void write(const char* folder_name, const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / folder_name / name, std::ios::binary) << bytes;
  }

  fs::path dir_;
};

TEST_F(OfferedCopies, AChangedOfferIsPassedOverWhateverFollowsIt) {
  enum class First { Changed, Removed };
  struct Case {
    const char* name;
    First first;
    bool second_whole;  // the audio's second offer still as it was
  };
  const std::vector<Case> cases = {
      {"the first rewritten, the second whole", First::Changed, true},
      {"the first rewritten, the second removed", First::Changed, false},
      {"the first removed, the second removed", First::Removed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto saved = audio();
    const auto other = audio();
    const davud_anchored::Folder cache = folder("cache");
    const davud_anchored::Folder autosave = folder("autosave");
    const davud_anchored::Folder project = folder("project");
    write("cache", "a.wav", "the cache's copy");
    write("autosave", "a.wav", "the autosave's copy");
    write("autosave", "b.wav", "other audio's copy");
    write("cache", "b.wav", "other audio's cache");
    // The saved audio's offers first, then other audio's, as imports in turn leave them.
    io::float_copies::offer_read_in_place(saved, cache, "a.wav");
    io::float_copies::offer(saved, autosave, "a.wav", true);
    io::float_copies::offer_read_in_place(other, cache, "b.wav");
    io::float_copies::offer(other, autosave, "b.wav", true);

    if (c.first == First::Changed) {
      write("cache", "a.wav", "written again by another hand");
    } else {
      fs::remove(dir_ / "cache" / "a.wav");
    }
    if (!c.second_whole) fs::remove(dir_ / "autosave" / "a.wav");

    io::float_copies::Lent lent;
    auto taken = io::float_copies::take(*saved, project, "a.wav", true, lent);
    EXPECT_EQ(taken.has_value(), c.second_whole);
    if (taken) {
      ASSERT_TRUE(taken->commit());
      std::ifstream in(dir_ / "project" / "a.wav");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the autosave's copy");
      io::float_copies::settle(lent);
    }
    // The other audio's offers are still there for its own save.
    EXPECT_TRUE(io::float_copies::offered_file(*other).has_value());
    for (const char* name : {"a.wav", "b.wav"}) {
      for (const char* where : {"cache", "autosave", "project"}) fs::remove(dir_ / where / name);
    }
  }
}

// The audio's own float copy in a cache on another disk than the project
// cannot be linked in: the autosave's copy on the project's disk is taken
// instead, and the cache's stays offered for a save on its own disk.
TEST_F(OfferedCopies, ACopyOnAnotherDiskGivesWayToOneOnTheProjectsDisk) {
  const fs::path away = fs::path("/dev/shm") / ("davud-offered-" + std::to_string(::getpid()));
  fs::remove_all(away);
  fs::create_directories(away);
  // Gone again however the test ends.
  struct Removed {
    fs::path path;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } const removed{away};
  struct stat here {};
  struct stat there {};
  ASSERT_EQ(::stat(dir_.c_str(), &here), 0);
  ASSERT_EQ(::stat(away.c_str(), &there), 0);
  if (here.st_dev == there.st_dev) {
    GTEST_SKIP() << "/dev/shm is on the same file system as the test's folder";
  }
  std::ofstream(away / "a.wav", std::ios::binary) << "the cache's copy";
  write("autosave", "a.wav", "the autosave's copy");
  auto opened = davud_anchored::Folder::open(away, davud_anchored::Missing::Refuse);
  ASSERT_TRUE(opened) << opened.error();
  const auto saved = audio();
  io::float_copies::offer_read_in_place(saved, *opened, "a.wav");
  io::float_copies::offer(saved, folder("autosave"), "a.wav", true);

  io::float_copies::Lent lent;
  auto taken = io::float_copies::take(*saved, folder("project"), "a.wav", true, lent);
  ASSERT_TRUE(taken.has_value()) << "the copy on the project's disk is taken";
  ASSERT_TRUE(taken->commit());
  std::ifstream in(dir_ / "project" / "a.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the autosave's copy");
  EXPECT_EQ(lent.name, "a.wav");
  EXPECT_TRUE(lent.named);
  EXPECT_EQ(io::float_copies::offered_file(*saved), away / "a.wav") << "the cache's copy is offered still";
}

}  // namespace offered_copies_test

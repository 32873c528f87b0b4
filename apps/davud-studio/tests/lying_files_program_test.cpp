// Files whose chunks claim more than the file holds (a damaged download, a
// file made to hurt): each import is refused as malformed audio before the
// decoding library allocates what the file claims, and costs the program no
// more memory than an ordinary import does.

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "program_fixture.h"

namespace lying_files_program_test {

using program_test::call;
using program_test::json;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

void put_le(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_be(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_id(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// An MS-ADPCM WAV with one INFO entry whose size is `entry_size`, in a LIST
// that claims `list_size` bytes, before or after the audio.
Bytes adpcm_wav(std::uint32_t list_size, std::uint32_t entry_size, bool list_after_audio) {
  Bytes fmt;
  put_le(fmt, 2, 2);       // MS-ADPCM
  put_le(fmt, 1, 2);       // mono
  put_le(fmt, 8000, 4);
  put_le(fmt, 4096, 4);    // bytes a second
  put_le(fmt, 256, 2);     // block
  put_le(fmt, 4, 2);       // bits
  put_le(fmt, 32, 2);      // cbSize
  put_le(fmt, 500, 2);     // samples a block
  put_le(fmt, 7, 2);       // coefficients
  for (const auto& [a, b] : {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}) {
    put_le(fmt, static_cast<std::uint32_t>(a), 2);
    put_le(fmt, static_cast<std::uint32_t>(b), 2);
  }
  Bytes list;
  put_id(list, "LIST");
  put_le(list, list_size, 4);
  put_id(list, "INFO");
  put_id(list, "ISFT");
  put_le(list, entry_size, 4);
  put_id(list, "abc");
  list.push_back(0);
  Bytes audio;
  put_id(audio, "data");
  put_le(audio, 64, 4);
  audio.insert(audio.end(), 64, 0);

  Bytes body;
  put_id(body, "WAVE");
  put_id(body, "fmt ");
  put_le(body, static_cast<std::uint32_t>(fmt.size()), 4);
  body.insert(body.end(), fmt.begin(), fmt.end());
  const Bytes& first = list_after_audio ? audio : list;
  const Bytes& second = list_after_audio ? list : audio;
  body.insert(body.end(), first.begin(), first.end());
  body.insert(body.end(), second.begin(), second.end());
  Bytes file;
  put_id(file, "RIFF");
  put_le(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A u-law AIFF-C whose NAME chunk, after the sound, claims 1.7 GB.
Bytes ulaw_aifc() {
  Bytes chunks;
  put_id(chunks, "FVER");
  put_be(chunks, 4, 4);
  put_be(chunks, 0xA2805140, 4);
  put_id(chunks, "COMM");
  put_be(chunks, 24, 4);
  put_be(chunks, 1, 2);
  put_be(chunks, 64, 4);
  put_be(chunks, 16, 2);
  chunks.insert(chunks.end(), {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0});  // 8000 Hz
  put_id(chunks, "ulaw");
  chunks.insert(chunks.end(), {0, 0});
  put_id(chunks, "SSND");
  put_be(chunks, 8 + 64, 4);
  put_be(chunks, 0, 4);
  put_be(chunks, 0, 4);
  chunks.insert(chunks.end(), 64, 0xFF);
  put_id(chunks, "NAME");
  put_be(chunks, 0x6A000000, 4);
  put_id(chunks, "abcd");
  Bytes file;
  put_id(file, "FORM");
  put_be(file, static_cast<std::uint32_t>(chunks.size() + 4), 4);
  put_id(file, "AIFC");
  file.insert(file.end(), chunks.begin(), chunks.end());
  return file;
}

// A FLAC stream whose picture block claims 16 MB after a whole stream info.
Bytes flac_with_a_large_picture() {
  Bytes file;
  put_id(file, "fLaC");
  file.push_back(0x00);  // STREAMINFO, not the last block
  put_be(file, 34, 3);
  put_be(file, 4096, 2);
  put_be(file, 4096, 2);
  put_be(file, 0, 3);
  put_be(file, 0, 3);
  // 44100 Hz, 1 channel, 16 bits, 1000 samples.
  put_be(file, (44100u << 12) | (0u << 9) | (15u << 4), 4);
  put_be(file, 1000, 4);
  file.insert(file.end(), 16, 0);  // MD5
  file.push_back(0x80 | 6);        // PICTURE, the last block
  put_be(file, 0xFFFFFF, 3);
  file.insert(file.end(), 32, 0);
  return file;
}

class LyingFiles : public program_test::LiveProgram {
 protected:
  fs::path home() const { return dir_ / "home"; }
  fs::path written(const std::string& name, const Bytes& bytes) const {
    const fs::path path = home() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  long peak_kb() { return program_test::program_status_kb(program_->pid(), "VmHWM"); }
};

TEST_F(LyingFiles, AChunkThatClaimsMoreThanTheFileIsRefusedWithThePeakMemoryOfAnOrdinaryImport) {
  start();
  const fs::path tone = home() / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth 1 sine 440").c_str()), 0);
  ask({call("session.new", {{"name", "Lies"}}),
       call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}})});
  const long ordinary = peak_kb();
  const std::size_t tracks = result(program_test::ui("session.inspect"))["tracks"].size();
  ASSERT_GT(ordinary, 0);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      // A LIST of 4 GB after the audio, its entry of 1.7 GB inside it: the
      // library zeroes a block that large for the entry.
      {"list_after_audio.wav", adpcm_wav(0xF4000000, 0x6A000000, true), "a WAV `LIST` chunk is larger than the file"},
      {"list_before_audio.wav", adpcm_wav(0xF4000000, 4, false), "a WAV `LIST` chunk is larger than the file"},
      {"entry_after_audio.wav", adpcm_wav(16, 0x6A000000, true), "a WAV INFO entry is larger than the file"},
      {"name_after_sound.aifc", ulaw_aifc(), "an AIFF `NAME` chunk is larger than the file"},
      {"large_picture.flac", flac_with_a_large_picture(), "malformed audio"},
  };
  for (const Case& c : cases) {
    const fs::path file = written(c.name, c.bytes);
    const auto replies = program_test::converse(
        *port_, {call("file.import_audio", {{"path", file.string()}, {"new_tracks", true}})});
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_FALSE(replies[0].value("ok", true)) << c.name << ": " << replies[0].dump();
    const std::string error = replies[0].value("error", "");
    EXPECT_NE(error.find("malformed audio"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_LT(peak_kb() - ordinary, 64'000) << c.name << ": kB added to the peak";
  }
  // The session is as it was.
  EXPECT_EQ(result(program_test::ui("session.inspect"))["tracks"].size(), tracks);
}

// A memory group of the kernel's (cgroup v1) that holds the program for a
// test, limited to `limit` bytes; the program goes back to the root group
// and the group is removed when the test ends, however it ends.
class MemoryGroup {
 public:
  MemoryGroup(const std::string& name, long long limit) : dir_(fs::path("/sys/fs/cgroup/memory") / name) {
    std::error_code error;
    if (!fs::create_directory(dir_, error)) return;
    std::ofstream(dir_ / "memory.limit_in_bytes") << limit;
    made_ = std::ifstream(dir_ / "memory.limit_in_bytes").good();
  }
  MemoryGroup(const MemoryGroup&) = delete;
  MemoryGroup& operator=(const MemoryGroup&) = delete;
  ~MemoryGroup() {
    if (held_ > 0) std::ofstream(dir_.parent_path() / "cgroup.procs") << held_;
    std::error_code error;
    fs::remove(dir_, error);
  }
  bool made() const { return made_; }
  // Moves the process, all its threads, into the group.
  bool hold(pid_t process) {
    std::ofstream(dir_ / "cgroup.procs") << process;
    const std::string procs = program_test::read_file(dir_ / "cgroup.procs");
    if (procs.find(std::to_string(process)) == std::string::npos) return false;
    held_ = process;
    return true;
  }
  long long peak() const {
    long long bytes = -1;
    std::ifstream(dir_ / "memory.max_usage_in_bytes") >> bytes;
    return bytes;
  }

 private:
  fs::path dir_;
  bool made_ = false;
  pid_t held_ = -1;
};

// The same files imported by a program held to 640 MB, about three times what
// an ordinary import peaks at, where the file that claimed a 4 GB chunk made
// an import reach 1.8 GB: each is refused and the program goes on answering.
TEST_F(LyingFiles, InsideAMemoryLimitTheLyingFilesAreRefusedAndTheProgramLives) {
  constexpr long long kLimit = 640LL << 20;
  MemoryGroup group("davud-lying-files-" + std::to_string(::getpid()), kLimit);
  if (!group.made()) GTEST_SKIP() << "no cgroup v1 memory group can be made here";
  start();
  const auto program = program_test::program_in_group(program_->pid());
  ASSERT_TRUE(program.has_value());
  ASSERT_TRUE(group.hold(*program)) << "the program was not taken into the memory group";
  const fs::path tone = home() / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth 1 sine 440").c_str()), 0);
  ask({call("session.new", {{"name", "Held"}}),
       call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}})});
  const std::pair<const char*, Bytes> files[] = {
      {"list_after_audio.wav", adpcm_wav(0xF4000000, 0x6A000000, true)},
      {"list_before_audio.wav", adpcm_wav(0xF4000000, 4, false)},
      {"name_after_sound.aifc", ulaw_aifc()},
      {"large_picture.flac", flac_with_a_large_picture()},
  };
  for (const auto& [name, bytes] : files) {
    const fs::path file = written(name, bytes);
    const auto replies = program_test::converse(
        *port_, {call("file.import_audio", {{"path", file.string()}, {"new_tracks", true}})});
    ASSERT_EQ(replies.size(), 1u) << name << ": the program gave no answer (killed at the limit?)";
    EXPECT_FALSE(replies[0].value("ok", true)) << name << ": " << replies[0].dump();
    EXPECT_NE(replies[0].value("error", "").find("malformed audio"), std::string::npos) << name << ": " << replies[0].dump();
  }
  // Still there, with the ordinary import's track only.
  EXPECT_EQ(result(program_test::ui("session.inspect"))["tracks"].size(), 2U);
  EXPECT_LT(group.peak(), kLimit);
  std::cout << "peak of the held program: " << group.peak() / (1 << 20) << " MB\n";
}

}  // namespace lying_files_program_test

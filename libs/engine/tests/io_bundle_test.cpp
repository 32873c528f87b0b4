/*
 * Checks how project bundles, which are zip archives holding a session and its audio, are opened,
 * refused, saved and reverted. ZipFile builds an archive in memory from a list of entries, and the
 * Bundle fixture fills one from a project it has just saved to disk. Tests then edit the entries
 * or the finished bytes and hand them to open_session_bytes, to read_bundle directly, or to the
 * engine's commands by way of a file on disk. Entry order matters, because the tests reach into
 * the archive by index. One test does its reading in a forked child so that a memory limit cannot
 * touch the rest of the run.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "../../model/tests/tool_runner.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/bundle.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "io_files_fixture.h"

namespace io_bundle_test_detail {

using namespace io_files_test;
namespace io = davud_engine::io;
using davud_engine::Engine;

// A small zip writer for the tests: stored or deflated entries, with the
// means to forge the central directory the way hostile archives do.
struct ZipFile {
  struct Entry {
    std::string name;
    std::string data;
    bool deflate = true;
    // Written as the uncompressed size in both the local header and the central directory; the
    // compressed size and the CRC stay true.
    std::optional<std::uint32_t> declared;      // a false uncompressed size
    // Index of an earlier entry: bytes() looks it up among the offsets gathered so far, so a later
    // or own index would read past their end.
    std::optional<std::size_t> same_data_as;    // point at another entry's local header
  };
  std::vector<Entry> entries;

  ZipFile& add(std::string name, std::string data, bool deflate = true) {
    entries.push_back({std::move(name), std::move(data), deflate, std::nullopt, std::nullopt});
    return *this;
  }

  // Zip fields are little-endian: 0x04034b50 goes out as 50 4B 03 04. Bits above the low sixteen
  // are dropped.
  static void u16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  static void u32(std::string& out, std::uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
  }

  static std::string deflated(const std::string& data) {
    z_stream stream{};
    // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
    // the form zip entries hold.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single Z_FINISH call has room for the whole
    // stream; the buffer is cut to the true length afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  }

  // Local headers with their data go to out while the matching directory records gather in
  // central, which is appended once its offset is known. The end record closes the archive.
  std::string bytes() const {
    std::string out;
    std::string central;
    std::vector<std::uint32_t> offsets;
    for (const Entry& e : entries) {
      const std::string stored = e.deflate ? deflated(e.data) : e.data;
      // Taken over the uncompressed data, as zip requires, so changing an entry's data before
      // calling bytes() still gives a valid archive.
      const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                        static_cast<uInt>(e.data.size())));
      const std::uint32_t size = e.declared.value_or(static_cast<std::uint32_t>(e.data.size()));
      const std::uint16_t method = e.deflate ? 8 : 0;
      std::uint32_t offset = static_cast<std::uint32_t>(out.size());
      if (e.same_data_as) {
        // No local header or data is written for this entry; only its directory record exists,
        // pointing at the other entry's bytes.
        offset = offsets[*e.same_data_as];
      } else {
        u32(out, 0x04034b50);
        // Version 2.0, the flag for UTF-8 names, the method, then time 0 and date 0x21, which is 1
        // January 1980, the earliest a zip can hold. Fixed stamps keep the headers the same from
        // run to run.
        u16(out, 20), u16(out, 0x800), u16(out, method), u16(out, 0), u16(out, 0x21);
        u32(out, crc), u32(out, static_cast<std::uint32_t>(stored.size())), u32(out, size);
        u16(out, static_cast<std::uint32_t>(e.name.size())), u16(out, 0);
        out += e.name;
        out += stored;
      }
      // Pushed for sharing entries too, so that positions in offsets keep matching positions in
      // entries.
      offsets.push_back(offset);
      u32(central, 0x02014b50);
      u16(central, 0x0314), u16(central, 20), u16(central, 0x800), u16(central, method), u16(central, 0);
      u16(central, 0x21);
      u32(central, crc), u32(central, static_cast<std::uint32_t>(stored.size())), u32(central, size);
      u16(central, static_cast<std::uint32_t>(e.name.size())), u16(central, 0), u16(central, 0), u16(central, 0);
      // The upper half of the external attributes is the Unix mode: 0x81A4 is octal 100644, a
      // regular file. The offset is where the entry's local header starts.
      u16(central, 0), u32(central, 0x81A40000U), u32(central, offset);
      central += e.name;
    }
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0), u16(out, 0);
    // The count is a 16-bit field, so this writer can describe at most 65,535 entries.
    u16(out, static_cast<std::uint32_t>(entries.size())), u16(out, static_cast<std::uint32_t>(entries.size()));
    // With an empty comment the end record is exactly 22 bytes, which the truncation cases below
    // count on.
    u32(out, static_cast<std::uint32_t>(central.size())), u32(out, cd_offset), u16(out, 0);
    return out;
  }
};

// The view does not own its bytes, so the string must outlive it; the tests keep the archive in a
// named variable for that reason.
std::span<const std::uint8_t> span_of(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The archive from project() has a fixed order the tests index by: 0 the session, 1 the folder, 2
// Kick deflated, 3 Snare stored. Both compression methods are therefore read whenever it opens.
// The ramps differ in level, so one sound cannot pass for the other.
class Bundle : public ProjectDir {
 protected:
  // A saved project with two audio files, packed as a bundle.
  ZipFile project() {
    davud_model::session::Session session = blank();
    add_pool_source(session, "Kick", "", ramp(0.5F), true);
    add_pool_source(session, "Snare", "", ramp(0.25F), true);
    auto written = io::write_session(session, dir_ / "p" / "Song.kelx");
    EXPECT_TRUE(written);
    ZipFile zip;
    zip.add("Song.kelx", slurp(dir_ / "p" / "Song.kelx"));
    zip.add("Audio Files/", "", false);
    zip.add("Audio Files/Kick.wav", slurp(dir_ / "p" / "Audio Files" / "Kick.wav"));
    zip.add("Audio Files/Snare.wav", slurp(dir_ / "p" / "Audio Files" / "Snare.wav"), false);
    return zip;
  }
};

// Our test bundle is a well-formed zip by independent readers, and opens
// with all its audio.
TEST_F(Bundle, WellFormedBundleOpensWithItsAudio) {
  davud_model_test::require_tool("/usr/bin/unzip");
  const std::string bytes = project().bytes();
  spit(dir_ / "My Song.kelxz", bytes);
  const std::string file = (dir_ / "My Song.kelxz").string();
  EXPECT_EQ(davud_model_test::run_tool("/usr/bin/unzip -tq '" + file + "'").status, 0);
  const auto listed = davud_model_test::run_tool(
      "/usr/bin/python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; print(','.join(z.namelist()))\" '" + file + "'");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.output, "Song.kelx,Audio Files/,Audio Files/Kick.wav,Audio Files/Snare.wav\n");

  Engine engine;
  auto warnings = io::bundle::open_session_bytes(engine, file, span_of(bytes));
  ASSERT_TRUE(warnings) << warnings.error().display();
  EXPECT_TRUE(warnings->empty());
  EXPECT_EQ(engine.session().pool.size(), 2U);
  // The document takes only the file name as its path, and has no project folder, since its audio
  // lies inside the archive.
  EXPECT_EQ(engine.path(), "My Song.kelxz");
  EXPECT_FALSE(engine.session().project_folder);
}

TEST_F(Bundle, RefusedArchivesSayWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  std::vector<Case> cases;
  {
    ZipFile zip = project();
    // The only session now lies below a folder, so none is left at the top level.
    zip.entries[0].name = "sub/Song.kelx";
    cases.push_back({"session only in a folder", zip.bytes(), "bundle: no project file inside"});
  }
  {
    ZipFile zip = project();
    // Method, data and so CRC and sizes are made equal to entry 2's, leaving both directory
    // records consistent with the one local header they point at.
    zip.entries[3].same_data_as = 2;
    zip.entries[3].deflate = true;
    zip.entries[3].data = zip.entries[2].data;
    cases.push_back({"entries sharing data", zip.bytes(), "bundle: files share data"});
  }
  {
    ZipFile zip = project();
    zip.entries[2].declared = 0x40000000U;  // with the others, over 1 GiB declared
    cases.push_back({"declared sizes over the cap", zip.bytes(), "bundle: too large"});
  }
  {
    ZipFile zip = project();
    zip.entries[2].declared = 100;  // inflates to more than it declares
    cases.push_back({"bomb under a small declared size", zip.bytes(),
                     "bundle: Audio Files/Kick.wav: compressed data does not match its declared size"});
  }
  {
    ZipFile zip;
    // Neither byte can occur in UTF-8.
    zip.add("Song.kelx", "\xFF\xFE");
    cases.push_back({"session not text", zip.bytes(), "bundle: Song.kelx is not text"});
  }
  {
    std::string bytes = project().bytes();
    // The last 22 bytes are the end record, so the 18 erased before it are the tail of the last
    // entry's name. The end record survives and still states the old directory size.
    bytes.erase(bytes.size() - 40, 18);  // cut into the central directory
    cases.push_back({"truncated central directory", bytes, "bundle: truncated central directory"});
  }
  {
    std::string bytes = project().bytes();
    bytes.resize(bytes.size() - 5);  // the end record cut short
    cases.push_back({"no end record", bytes, "bundle: not a zip archive"});
  }
  {
    ZipFile zip;
    zip.add("Song.kelx", "{}");
    // With the session this makes 10,001 entries, one over the limit.
    for (int i = 0; i < 10'000; ++i) zip.add(std::string("d").append(std::to_string(i)).append("/"), "", false);
    cases.push_back({"too many entries", zip.bytes(), "bundle: too many files"});
  }
  for (const Case& c : cases) {
    Engine engine;
    // A path set beforehand shows that a refused open leaves the engine's document path as it was.
    engine.set_path("kept.kelx");
    auto refused = io::bundle::open_session_bytes(engine, "x.kelxz", span_of(c.bytes));
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error().display(), c.message) << c.what;
    EXPECT_EQ(engine.path(), "kept.kelx") << c.what;
  }
}

// The limit is inclusive: 10,000 entries open where 10,001 are refused above. Entries the session
// does not refer to add nothing to the pool.
TEST_F(Bundle, ExactlyTenThousandEntriesAndEveryEntryNameStaysInMemory) {
  ZipFile zip = project();
  // Names that would escape a folder if they were ever used as paths.
  zip.add("../../escape.wav", "x", false);
  zip.add("/etc/escape.wav", "x", false);
  while (zip.entries.size() < 10'000) zip.add(std::string("d").append(std::to_string(zip.entries.size())).append("/"), "", false);
  const std::string bytes = zip.bytes();
  Engine engine;
  ASSERT_TRUE(io::bundle::open_session_bytes(engine, "Song.kelxz", span_of(bytes)));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.wav"));
  EXPECT_EQ(engine.session().pool.size(), 2U);
}

TEST_F(Bundle, EntriesMatchStoredPathsExactly) {
  ZipFile zip = project();
  zip.entries[2].name = "Audio Files\\Kick.wav";  // another spelling does not match
  zip.add("Audio Files/Snare.wav", "not audio");  // a later entry of the same name replaces the earlier
  const std::string bytes = zip.bytes();
  Engine engine;
  auto warnings = io::bundle::open_session_bytes(engine, "Song.kelxz", span_of(bytes));
  ASSERT_TRUE(warnings);
  ASSERT_EQ(warnings->size(), 2U);
  // An absent entry is reported by its bare path, while one that is there but cannot be read has a
  // reason after the path.
  EXPECT_EQ((*warnings)[0], "Audio Files/Kick.wav");
  EXPECT_TRUE((*warnings)[1].starts_with("Audio Files/Snare.wav: ")) << (*warnings)[1];
  EXPECT_EQ(engine.messages().front(), "missing media: Audio Files/Kick.wav");
}

TEST_F(Bundle, FirstTopLevelSessionWinsAndBackslashNamesCount) {
  ZipFile zip;
  const std::string text = blank().to_json().value();
  zip.add("sub/inner.kelx", "not used");
  // A backslash does not separate folders here, so this name counts as top level, and its
  // extension matches in capitals too. The entry before it comes first but lies in a folder, so it
  // is passed over.
  zip.add("sub\\Song.KELX", text);
  zip.add("Other.klx", "second, kept as data");
  const std::string bytes = zip.bytes();
  Engine engine;
  EXPECT_TRUE(io::bundle::open_session_bytes(engine, "Song.kelxz", span_of(bytes)));
  auto read = io::read_bundle(span_of(bytes), io::kBundleEntryLimit, io::kBundleSizeLimit);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->session_text, text);
  EXPECT_EQ(read->entries.count("Other.klx"), 1U);
}

// What an entry claims is not reserved up front: with the address space held
// to a quarter GiB above what the test already uses, a 2 KB entry that claims
// 900 MB is refused for its size mismatch (not killed by an allocation), and
// a true 3 MB entry, many times the first buffer, still comes out whole.
TEST_F(Bundle, EntriesGrowAsTheirDataArrivesNotAsTheyClaim) {
  std::string big;
  // The unsigned product wraps at 32 bits, which scatters the digits so the text compresses
  // poorly. The loop stops at the first length of at least 3 MiB.
  for (std::uint32_t i = 0; big.size() < (std::size_t{3} << 20); ++i) big += std::to_string(i * 2654435761U) + ",";
  struct Case {
    const char* what;
    std::string data;
    std::optional<std::uint32_t> declared;
    std::string expected;  // empty: the entry opens with its data
  };
  const std::vector<Case> cases = {
      {"small entry claiming 900 MB", std::string(2048, 'x'), 900'000'000U,
       "bundle: Audio Files/Claim.wav: compressed data does not match its declared size"},
      {"true 3 MB entry", big, std::nullopt, ""},
      {"true entry claiming one byte more", big, static_cast<std::uint32_t>(big.size() + 1),
       "bundle: Audio Files/Claim.wav: compressed data does not match its declared size"},
  };
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  ASSERT_GT(pages, 0U);
  // The first figure in statm is the total address space in pages. RLIMIT_AS counts all of it, so
  // what is already mapped is added to the 256 MiB of headroom; reserving 900 MB could not fit.
  const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
  for (const Case& c : cases) {
    ZipFile zip;
    zip.add("Song.kelx", "{}");
    zip.add("Audio Files/Claim.wav", c.data);
    zip.entries[1].declared = c.declared;
    const std::string bytes = zip.bytes();
    // Emptied before the fork, so the child's copy of the buffer holds nothing that could be
    // printed twice.
    std::fflush(stdout);
    // The limit is set in the child alone, leaving the parent free to go on to the next case.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child only answers through its exit status, whatever happens in it.
      try {
        const rlimit limit{room, room};
        // Exit codes tell failures apart: 1 for an entry that did not come out whole, 2 for a
        // missing or different refusal, 3 for a limit that could not be set, 4 for an exception
        // such as a failed allocation.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        auto read = io::read_bundle(span_of(bytes), 10'000, 1'073'741'824);
        if (c.expected.empty()) ::_exit(read && read->entries.at("Audio Files/Claim.wav") == c.data ? 0 : 1);
        ::_exit(!read && read.error().display() == c.expected ? 0 : 2);
      } catch (...) {
        ::_exit(4);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << c.what << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.what;
  }
}

// The audio of a bundle has no file on disk, whatever its stored path says:
// saved into a folder that holds a file of that very path (another
// project's), the save writes the bundle's audio beside it and the project
// reopens with its own sound.
TEST_F(Bundle, SavingWritesTheBundlesAudioAndTakesNoFileOfTheSamePath) {
  const fs::path folder = dir_ / "shared";
  const fs::path taken = folder / "Audio Files" / "Kick.wav";
  spit(taken, "another project's kick");
  ZipFile zip = project();
  auto session = davud_model::session::Session::from_json(zip.entries[0].data);
  ASSERT_TRUE(session);
  session->sources[0].path = taken.string();  // stored as an absolute path
  zip.entries[0].data = session->to_json().value();
  // Entries are matched to stored paths exactly, so the entry must carry the same absolute path as
  // the source.
  zip.entries[2].name = taken.string();
  const std::string bytes = zip.bytes();

  Engine engine;
  ASSERT_TRUE(io::bundle::open_session_bytes(engine, "Song.kelxz", span_of(bytes)));
  ASSERT_EQ(engine.session().pool.size(), 2U);
  auto saved = engine.execute("session.save_as", {{"path", (folder / "Song.kelx").string()}});
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_EQ((*saved)["audio_files_written"], 2);
  EXPECT_EQ(slurp(taken), "another project's kick");
  // Kick.wav is taken in that folder, so the audio gets a numbered name, and the source's path
  // becomes relative to the project.
  EXPECT_EQ(engine.session().sources[0].path, "Audio Files/Kick_01.wav");
  EXPECT_FALSE(engine.session().sources[0].unsaved);

  Engine reopened;
  ASSERT_TRUE(io::session::open_session(reopened, folder / "Song.kelx"));
  const auto audio = reopened.session().pool.get(reopened.session().sources[0].id);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->copy().channels, ramp(0.5F)->copy().channels);
}

// Revert reads the bundle the document came from again, while the document
// has no file of its own; once saved, revert reads that file.
TEST_F(Bundle, RevertReopensTheBundleUntilTheProjectIsSaved) {
  using Json = nlohmann::ordered_json;
  const std::string bytes = project().bytes();
  const fs::path file = dir_ / "My Song.kelxz";
  spit(file, bytes);
  Engine engine;
  ASSERT_TRUE(engine.execute("session.open", {{"path", file.string()}}));
  EXPECT_EQ(engine.path(), "My Song.kelxz");
  // A copy, so later edits in the engine do not change what is compared against.
  const auto opened = engine.session();
  ASSERT_TRUE(engine.execute("track.new", {{"kind", "audio"}}));
  ASSERT_NE(engine.session().tracks.size(), opened.tracks.size());
  auto reverted = engine.execute("session.revert", Json::object());
  ASSERT_TRUE(reverted) << reverted.error().display();
  EXPECT_EQ(engine.session().tracks.size(), opened.tracks.size());
  EXPECT_EQ(engine.session().pool.size(), 2U);
  EXPECT_EQ(engine.path(), "My Song.kelxz");

  // Saved as a project of its own, revert reads that project, not the bundle.
  const fs::path saved = dir_ / "own" / "Own.kelx";
  ASSERT_TRUE(engine.execute("session.save_as", {{"path", saved.string()}}));
  ASSERT_TRUE(engine.execute("track.new", {{"kind", "audio"}}));
  ASSERT_TRUE(engine.execute("track.new", {{"kind", "audio"}}));
  // With the bundle gone, revert can succeed only by reading the saved project. The two tracks
  // added after saving are dropped, which brings the count back to the one at opening.
  fs::remove(file);
  reverted = engine.execute("session.revert", Json::object());
  ASSERT_TRUE(reverted) << reverted.error().display();
  EXPECT_EQ(engine.session().tracks.size(), opened.tracks.size());
}

TEST_F(Bundle, PlainSessionBytesAndTitles) {
  Engine engine;
  const std::string text = blank().to_json().value();
  ASSERT_TRUE(io::bundle::open_session_bytes(engine, "/x/", span_of(text)));
  // A name ending in a slash has no file part, so a default title stands in; below, the colon
  // becomes an underscore while the space stays.
  EXPECT_EQ(engine.path(), "Untitled.kelxz");
  ASSERT_TRUE(io::bundle::open_session_bytes(engine, "/x/A b:c.kelxz", span_of(text)));
  EXPECT_EQ(engine.path(), "A b_c.kelxz");
  const std::string junk = "plain junk";
  // Bytes that are no zip are read as a plain session, so the error speaks of the session and
  // gives the name as passed in, folder included.
  auto refused = io::bundle::open_session_bytes(engine, "/x/Junk.kelx", span_of(junk));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().display().starts_with("/x/Junk.kelx: not a DAVUD session: "));
}

}  // namespace io_bundle_test_detail

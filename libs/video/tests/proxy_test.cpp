/*
 * Makes light copies of movies with px::make_from_file and reads them back through px::Proxy,
 * comparing pictures, table entries and error texts. The write tests go through make, which runs
 * one copy and hands back its result with the progress count, then open the finished file and cut
 * single JPEGs out of it by table offset and length. The read tests skip the writer: light_copy
 * lays out a file by hand, so that one field at a time can be wrong. Scratch files share one
 * directory under fixed names, so a test must keep to names that no other test relies on.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "../../media/tests/made_movies.h"
#include "davud/media/source.h"
#include "davud/video/jpeg.h"
#include "davud/video/movie.h"
#include "davud/video/proxy.h"

namespace px = davud_video::proxy;
namespace mv = davud_video::movie;
using Buf = std::vector<std::uint8_t>;

namespace proxy_test_detail {

std::filesystem::path mjpeg10() {
  return made_movies::make("mjpeg10.mov", made_movies::picture(10, "96x64") + " -c:v mjpeg -q:v 4 -pix_fmt yuvj420p");
}

// Outcome of one copy run: the error or success of the writer, and the progress counter as it
// stood when the writer returned. It stays 0 when the destination folder could not be opened.
struct Made {
  std::expected<void, davud_video::VideoError> result;
  std::uint32_t progress = 0;
};

// Runs one copy to its end. The writer gets an opened folder and a bare file name instead of a
// path, so dest is split here; its parent directory must already exist, since canonical throws
// otherwise. With stop_first the stop flag is set before the writer starts, which makes a stopped
// run repeatable rather than a matter of timing.
Made make(const std::filesystem::path& movie, const std::filesystem::path& dest, std::uint64_t workers,
         bool stop_first = false) {
  auto progress = std::make_shared<std::atomic<std::uint32_t>>(0);
  auto stop = std::make_shared<std::atomic<bool>>(stop_first);
  auto folder = davud_anchored::Folder::open(std::filesystem::canonical(dest.parent_path()), davud_anchored::Missing::Refuse);
  if (!folder) return Made{std::unexpected(davud_video::VideoError::unreadable(folder.error())), 0};
  Made run{px::make_from_file(movie, *folder, dest.filename().string(), workers, progress, stop), 0};
  // Read only after make_from_file has returned, so the value is the final count and not one from
  // the middle of the run.
  run.progress = progress->load();
  return run;
}

std::filesystem::path scratch(const std::string& name) { return std::filesystem::path(DAVUD_TEST_TMP) / name; }

// The stream is a temporary, so it is flushed and closed at the end of the statement. Callers open
// the same path right afterwards and need the bytes to be on disk by then.
void write_file(const std::filesystem::path& path, const Buf& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// Appends the lowest n bytes of v, least significant first: put_le(b, 9000, 4) adds 0x28, 0x23, 0,
// 0.
void put_le(Buf& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A light copy from pictures and table entries given directly.
Buf light_copy(const std::vector<Buf>& pictures, std::vector<std::pair<std::uint64_t, std::uint32_t>> table,
               std::uint32_t count, bool finished = true) {
  // Eight bytes of header, so the first picture starts at offset 8; the tables in the tests below
  // count on that.
  Buf b{'K', 'P', 'X', 'Y', 1, 0, 0, 0};
  for (const Buf& p : pictures) b.insert(b.end(), p.begin(), p.end());
  // Taken after the pictures and before the entries, so it is both the end of the picture data and
  // the start of the table. With one picture of len bytes it is 8 + len.
  const std::uint64_t table_offset = b.size();
  for (const auto& [offset, length] : table) {
    put_le(b, offset, 8);
    put_le(b, length, 4);
  }
  // The trailer is 24 bytes with its closing mark: 8 for the table offset, 4 for the count, 4 + 4
  // for 16 and 8 (the size small_jpeg gives its picture) and 4 for the mark. The count is written
  // as passed, not taken from the table, so the two can disagree on purpose.
  put_le(b, table_offset, 8);
  put_le(b, count, 4);
  put_le(b, 16, 4);
  put_le(b, 8, 4);
  if (finished) b.insert(b.end(), {'K', 'P', 'X', 'Y'});
  return b;
}

Buf small_jpeg() {
  mv::Frame f;
  f.width = 16;
  f.height = 8;
  f.rgba.assign(16 * 8 * 4, 90);
  return *px::jpeg(f);
}

// Folds success into the string "opened", so that accepted and refused files can be checked with
// the same comparison.
std::string open_error(const Buf& bytes, const std::string& name) {
  const auto path = scratch(name);
  write_file(path, bytes);
  auto proxy = px::Proxy::open(path);
  return proxy ? "opened" : proxy.error().to_string();
}

}  // namespace proxy_test_detail
using namespace proxy_test_detail;

// The movie has about as many pictures as the middle of the worker counts tried: one worker,
// several, and more workers than pictures. Decoded pixels are compared between the runs, while
// jpeginfo judges the stored JPEG bytes independently of the project's own decoder.
TEST(LightCopy, WorkerCountsGiveTheSamePictures) {
  made_movies::require_tool("jpeginfo");
  const auto movie = mjpeg10();
  const auto probe = made_movies::probe(movie, "-show_streams -count_packets -select_streams v:0");
  const std::uint64_t expected_count = std::stoull(probe["streams"][0]["nb_read_packets"].get<std::string>());
  std::vector<std::vector<Buf>> pictures_by_run;
  for (std::uint64_t workers : {1, 3, 16}) {
    const auto dest = scratch("copy" + std::to_string(workers) + ".kpxy");
    const Made run = make(movie, dest, workers);
    ASSERT_TRUE(run.result) << run.result.error().to_string();
    EXPECT_EQ(run.progress, expected_count);
    // The ".part" name is dest with its extension replaced; once a run has succeeded, nothing may
    // remain under it.
    EXPECT_FALSE(std::filesystem::exists(scratch("copy" + std::to_string(workers) + ".part")));
    auto proxy = px::Proxy::open(dest);
    ASSERT_TRUE(proxy) << proxy.error().to_string();
    EXPECT_EQ(proxy->count(), expected_count);
    EXPECT_EQ(proxy->width(), 96u);
    EXPECT_EQ(proxy->height(), 64u);
    std::vector<Buf> pictures;
    const Buf bytes = made_movies::read_file(dest);
    for (std::uint64_t n = 0; n < proxy->count(); ++n) {
      auto frame = proxy->frame(n);
      ASSERT_TRUE(frame) << frame.error().to_string();
      EXPECT_EQ(frame->index, n);
      // Frames read from a light copy carry their index but a time of 0, even for later pictures,
      // so a caller can't take the time from here.
      EXPECT_EQ(frame->time, 0.0);
      pictures.push_back(frame->rgba);
      const auto [offset, length] = proxy->table()[n];
      const auto jpg = scratch("p.jpg");
      write_file(jpg, Buf(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                          bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)));
      int status = 0;
      const std::string verdict = made_movies::run("jpeginfo -c '" + jpg.string() + "'", &status);
      EXPECT_EQ(status, 0) << verdict;
      EXPECT_NE(verdict.find(" OK"), std::string::npos) << verdict;
      EXPECT_EQ(verdict.find("ERROR"), std::string::npos) << verdict;
      EXPECT_EQ(verdict.find("WARNING"), std::string::npos) << verdict;
    }
    pictures_by_run.push_back(std::move(pictures));
  }
  EXPECT_EQ(pictures_by_run[0], pictures_by_run[1]);
  EXPECT_EQ(pictures_by_run[0], pictures_by_run[2]);
}

// A movie larger than 1920 × 1080 is copied as the JPEGs of its pictures
// fitted into 1920 × 1080, byte for byte, on one writer and on several
// (whose ranges start at sync samples, decoding on more than one thread).
TEST(LightCopy, LargePicturesAreTheJpegsOfTheFittedFrames) {
  // Fitting 2400 × 1200 into 1920 × 1080 is decided by the width: 1920 / 2400 = 0.8 is less than
  // 1080 / 1200 = 0.9, which gives 1920 × 960. With -g 3 sync samples are at most three pictures
  // apart, so seven pictures hold at least three groups to share out, and -bf 2 allows pictures
  // whose decoding order differs from their showing order.
  const auto movie = made_movies::make("wide7.mp4", made_movies::picture(7, "2400x1200") +
                                                       " -c:v libx264 -pix_fmt yuv420p -bf 2 -g 3");
  auto file = davud_media::source::FileSource::open(movie);
  ASSERT_TRUE(file);
  auto opened = mv::Movie::open_source(std::make_shared<const davud_media::source::FileSource>(std::move(*file)));
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::vector<Buf> expected;
  for (std::uint64_t n = 0; n < opened->info().frame_count; ++n) {
    auto frame = opened->frame(n);
    ASSERT_TRUE(frame) << frame.error().to_string();
    // The expected bytes come from decoding at full size, fitting and then encoding, one picture
    // after another. The writer must reach the same bytes by whatever route it takes.
    auto picture = px::jpeg(mv::Frame::fit(**frame, 1920, 1080));
    ASSERT_TRUE(picture);
    expected.push_back(std::move(*picture));
  }
  ASSERT_EQ(expected.size(), 7u);
  for (std::uint64_t workers : {1, 2, 4, 16}) {
    const auto dest = scratch("wide" + std::to_string(workers) + ".kpxy");
    const Made run = make(movie, dest, workers);
    ASSERT_TRUE(run.result) << run.result.error().to_string();
    auto proxy = px::Proxy::open(dest);
    ASSERT_TRUE(proxy) << proxy.error().to_string();
    EXPECT_EQ(proxy->width(), 1920u);
    EXPECT_EQ(proxy->height(), 960u);
    const Buf bytes = made_movies::read_file(dest);
    ASSERT_EQ(proxy->count(), expected.size());
    for (std::uint64_t n = 0; n < proxy->count(); ++n) {
      const auto [offset, length] = proxy->table()[n];
      EXPECT_TRUE(Buf(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)) == expected[n])
          << "picture " << n << " with " << workers << " writers";
    }
  }
}

// Ranges are half open, and their length is the count divided by the workers, rounded up: 10 over
// 4 gives 3, so the last range holds just picture 9. For 9 over 4 the length is also 3, which
// leaves the fourth range empty as {9, 9}. Workers are limited to the number of pictures, and 0
// workers count as one.
TEST(LightCopy, WorkerRanges) {
  using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    std::uint64_t count, workers;
    Ranges ranges;
  };
  const Case cases[] = {
      {10, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
      {9, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 9}}},
      {3, 16, {{0, 1}, {1, 2}, {2, 3}}},
      {5, 0, {{0, 5}}},
      {100, 40, {}},
  };
  for (const Case& c : cases) {
    const Ranges got = px::worker_ranges(c.count, c.workers);
    // An empty list in the table means that only the number of ranges is checked, not their
    // bounds.
    if (c.ranges.empty()) {
      EXPECT_EQ(got.size(), 16u);  // at most sixteen workers
    } else {
      EXPECT_EQ(got, c.ranges) << c.count << " / " << c.workers;
    }
  }
}

// Covers a stopped run, a stopped run over an existing copy, an unsupported codec and a missing
// movie. The destination must hold either its earlier content or nothing, never a partial copy.
TEST(LightCopy, StopAndRefusalsLeaveNoFile) {
  const auto dest = scratch("stopped.kpxy");
  const Made stopped = make(mjpeg10(), dest, 2, true);
  ASSERT_FALSE(stopped.result);
  EXPECT_EQ(stopped.result.error().to_string(), "could not decode the picture: stopped");
  EXPECT_FALSE(std::filesystem::exists(dest));
  EXPECT_FALSE(std::filesystem::exists(scratch("stopped.part")));

  // An earlier light copy stays when a new run is stopped.
  ASSERT_TRUE(make(mjpeg10(), dest, 2).result);
  const Buf before = made_movies::read_file(dest);
  // The same destination is used again, so equal bytes before and after show that a stopped run
  // does not touch the finished file.
  ASSERT_FALSE(make(mjpeg10(), dest, 2, true).result);
  EXPECT_EQ(made_movies::read_file(dest), before);

  const auto hevc_dest = scratch("hevc.kpxy");
  const Made hevc = make(made_movies::hevc_mp4(), hevc_dest, 2);
  ASSERT_FALSE(hevc.result);
  EXPECT_EQ(hevc.result.error().to_string(), "unsupported: HEVC");
  EXPECT_FALSE(std::filesystem::exists(scratch("hevc.part")));

  const auto missing = scratch("no-movie.mov");
  const Made none = make(missing, scratch("none.kpxy"), 1);
  EXPECT_EQ(none.result.error().to_string(), "not a readable movie: " + missing.string() + ": No such file or directory");
}

TEST(LightCopy, ReaderRefusals) {
  const Buf pic = small_jpeg();
  const std::uint32_t len = static_cast<std::uint32_t>(pic.size());
  // The {0, 0} entry marks a picture that is missing. It must not stop the file from opening; only
  // asking for that picture fails.
  const Buf good = light_copy({pic}, {{8, len}, {0, 0}}, 2);
  Buf cut = good;
  // Removes the closing mark and one byte more, so the file no longer ends in the mark although
  // its header is intact.
  cut.resize(cut.size() - 5);
  struct Case {
    const char* name;
    Buf bytes;
    std::string error;  // after the path and ": "
  };
  // Each damaged case sits just past a limit. 31 bytes is one less than header and trailer
  // together (8 + 24). A count of 3 with one entry stored needs 36 bytes, exactly the 12 of the
  // table plus the 24 of the trailer, so it ends at the end of the file and only a check against
  // the trailer's start catches it. An entry of len + 1 reaches one byte into the table.
  const Case cases[] = {
      {"good", good, ""},
      {"cut before the trailer", cut, "not complete"},
      {"31 bytes", Buf(good.begin(), good.begin() + 31), "not a light copy"},
      {"count zero", light_copy({pic}, {}, 0), "damaged table"},
      {"count too large", light_copy({pic}, {{8, len}}, 10'000'001), "damaged table"},
      {"table past the trailer", light_copy({pic}, {{8, len}}, 3), "damaged table"},
      {"entry inside the header", light_copy({pic}, {{4, len}}, 1), "damaged table"},
      {"entry over the table", light_copy({pic}, {{8, len + 1}}, 1), "damaged table"},
      {"entry far away, 4 GiB long", light_copy({pic}, {{1ull << 40, 0xFFFFFFFF}}, 1), "damaged table"},
  };
  for (const Case& c : cases) {
    // The address difference gives the case's index, hence r0.kpxy, r1.kpxy and so on. It works
    // because c is a reference into the array; a copy would have an unrelated address.
    const std::string name = std::string("r") + std::to_string(&c - cases) + ".kpxy";
    const std::string expect = c.error.empty() ? "opened" : "not a readable movie: " + scratch(name).string() + ": " + c.error;
    EXPECT_EQ(open_error(c.bytes, name), expect) << c.name;
  }
  const auto path = scratch("good.kpxy");
  write_file(path, good);
  auto proxy = px::Proxy::open(path);
  ASSERT_TRUE(proxy);
  EXPECT_TRUE(proxy->frame(0));
  EXPECT_EQ(proxy->frame(1).error().to_string(), "could not decode the picture: picture missing from the light copy");
  // The count is 2, so index 2 is the first one outside the copy, and it gets a different error
  // from the missing picture at index 1.
  EXPECT_EQ(proxy->frame(2).error().to_string(), "no picture at that time");
  const auto absent = scratch("absent.kpxy");
  EXPECT_EQ(px::Proxy::open(absent).error().to_string(),
            "not a readable movie: " + absent.string() + ": No such file or directory");
}

TEST(LightCopy, PictureSizeIsCheckedBeforeDecoding) {
  // A JPEG whose frame header claims 9000 × 9000: refused from its header.
  Buf pic = small_jpeg();
  // Looks for the baseline frame header, marker 0xFF 0xC0. Two length bytes and one precision byte
  // follow it, so the height is at i + 5 and the width at i + 7, high byte first: 9000 is 35 × 256
  // + 40. The bound i + 8 keeps the last write inside the buffer.
  for (std::size_t i = 0; i + 8 < pic.size(); ++i) {
    if (pic[i] == 0xFF && pic[i + 1] == 0xC0) {
      pic[i + 5] = 9000 >> 8;
      pic[i + 6] = 9000 & 0xFF;
      pic[i + 7] = 9000 >> 8;
      pic[i + 8] = 9000 & 0xFF;
      break;
    }
  }
  EXPECT_EQ(davud_video::jpeg::decode_rgba(pic).error(), "picture too large");
  const auto path = scratch("huge.kpxy");
  write_file(path, light_copy({pic}, {{8, static_cast<std::uint32_t>(pic.size())}}, 1));
  auto proxy = px::Proxy::open(path);
  // Opening succeeds because the table entry itself is in range; the claimed size is refused only
  // when the picture is asked for.
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->frame(0).error().to_string(), "could not decode the picture: picture too large");
  EXPECT_FALSE(davud_video::jpeg::decode_rgba(Buf{1, 2, 3}));
}

// Two groups of pictures and eight writers: each of the two writers decodes
// on four threads, converts in pieces and encodes on a thread of its own.
// Every picture is the same JPEG as in the copy one writer makes in turn.
TEST(LightCopy, FewerGroupsThanWritersGiveTheSameCopyAsOneWriter) {
  // Twelve pictures with -g 6 give the two groups, so eight writers have more threads on offer
  // than places to start decoding.
  const auto movie = made_movies::make("two_groups.mp4", made_movies::picture(12, "2400x1200") +
                                                             " -c:v libx264 -pix_fmt yuv420p -bf 2 -g 6");
  std::vector<std::vector<Buf>> copies;
  for (std::uint64_t workers : {1, 8}) {
    const auto dest = scratch("two_groups" + std::to_string(workers) + ".kpxy");
    const Made run = make(movie, dest, workers);
    ASSERT_TRUE(run.result) << run.result.error().to_string();
    EXPECT_EQ(run.progress, 12u);
    auto proxy = px::Proxy::open(dest);
    ASSERT_TRUE(proxy) << proxy.error().to_string();
    ASSERT_EQ(proxy->count(), 12u);
    const Buf bytes = made_movies::read_file(dest);
    std::vector<Buf> pictures;
    for (const auto& [offset, length] : proxy->table()) {
      // A length of 0 would stand for a missing picture, and two copies lacking the same one would
      // still compare equal below.
      ASSERT_GT(length, 0u);
      pictures.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                            bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    copies.push_back(std::move(pictures));
  }
  // Pictures are matched by index through each copy's own table, so the comparison does not depend
  // on where in the file a picture was stored.
  for (std::size_t n = 0; n < copies[0].size(); ++n) EXPECT_TRUE(copies[0][n] == copies[1][n]) << "picture " << n;
}

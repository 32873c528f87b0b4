/*
 * Checks light copies: which movies need one, how its file is named, how its progress reads, and
 * how the pool writes it and then plays from it. The small tests call the rules directly. One pool
 * test feeds movie info by hand through an idle backend; the last uses the real threads and judges
 * the result with jpeginfo and ffmpeg. The copies are written in the background, so both pool
 * tests wait for a state instead of counting on a time. They also need python3 for the expected
 * names.
 */
#include "davud/ui/video_track/light_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>
#include <thread>

#include "davud/ui/video_track/pool.h"
#include "davud/video/proxy.h"
#include "first_processors.h"
#include "movie_fixture.h"

namespace davud_ui::video_track {

namespace light_copy_test {

std::string hex_of(const std::string& bytes) {
  std::string hex;
  // Unsigned bytes give exactly two digits; a negative char would print as eight and be cut short.
  for (unsigned char c : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

// Low byte first, whatever the machine's own order: 1 becomes 01 followed by seven zero bytes. The
// zero bytes stay in the string because it carries its own length.
std::string le64(std::uint64_t v) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// CPython's SipHash-1-3 of the same bytes (PYTHONHASHSEED=0), as 16 hex digits.
std::string python_hex(const std::string& bytes) {
  // The digits are padded to 16 so that a hash with leading zeros still matches the file name. If
  // Python can't run, the result is empty and the comparison fails.
  const std::string command = "PYTHONHASHSEED=0 python3 -c \"print('%016x' % (hash(bytes.fromhex('" + hex_of(bytes) +
                              "')) % 2**64))\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[64] = {};
  const bool read = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
  if (pipe != nullptr) ::pclose(pipe);
  std::string text = read ? line : "";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The two seconds at 25 pictures a second are what expected_pictures turns into 50.
davud_video::movie::MovieInfo info(std::uint32_t w, std::uint32_t h, const std::string& codec, bool decodable = true) {
  davud_video::movie::MovieInfo i;
  i.width = w;
  i.height = h;
  i.codec = codec;
  i.decodable = decodable;
  i.duration = 2.0;
  i.frame_rate = 25.0;
  return i;
}

// Asks again every 5 ms until the condition holds, and gives up after 60 s so that a stuck thread
// fails the test instead of hanging it. The condition runs in the calling thread, so it may also
// drive the pool.
template <class F>
bool eventually(F&& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace light_copy_test

using namespace light_copy_test;

TEST(LightCopyTest, LargeOrNonH264DecodableMoviesWithAFolderNeedOne) {
  struct Row {
    davud_video::movie::MovieInfo info;
    bool folder;
    bool needs;
  };
  // Either side can be too large: 1088 lines are over the limit, and 800 × 2600 is too high
  // although it is narrow. Another codec needs a copy even at 720p, but a movie that can't be
  // decoded, or one without a folder, gets none.
  const Row rows[] = {
      {info(1920, 1080, "h264"), true, false}, {info(1920, 1088, "h264"), true, true},
      {info(1280, 720, "prores"), true, true},  {info(800, 2600, "h264"), true, true},
      {info(3840, 2160, "h264", false), true, false}, {info(3840, 2160, "h264"), false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(needs_light_copy(r.info, r.folder), r.needs) << r.info.width << "x" << r.info.height << " " << r.info.codec;
  }
  EXPECT_EQ(expected_pictures(info(1, 1, "h264")), 50U);
  auto none = info(1, 1, "h264");
  none.duration = 0;
  // With no known duration the count is still one, not zero.
  EXPECT_EQ(expected_pictures(none), 1U);
}

// The copy is written by one thread fewer than the processors the program may
// run on (at least one), whatever the machine has beyond them.
TEST(LightCopyTest, WritersAreTheProcessorsItMayRunOnLessOne) {
  // With one processor, one less would leave no writer, so the count is raised to 1.
  const std::pair<std::size_t, std::uint64_t> cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}};
  for (const auto& [cores, writers] : cases) {
    const davud_testing::FirstProcessors only(cores);
    // Where the process couldn't be held to this many processors, the count would reflect some
    // other number, so the row is skipped.
    if (!only.held()) continue;
    EXPECT_EQ(writer_count(), writers) << cores << " processors";
  }
}

TEST(LightCopyTest, NameKeepsTheStemsLettersAndHashesPathSizeAndTime) {
  struct Row {
    std::string path;
    std::string stem;
  };
  // Letters, digits, "-" and "_" stay, including letters outside ASCII; the rest is dropped and
  // the result is cut to 40. A leading dot doesn't start an extension, so ".hidden" keeps its
  // name, and a path without a file name gives "movie".
  const Row rows[] = {
      {"/films/Take #3 (final).mov", "Take3final"},
      {"/films/#!?.mov", ""},
      {"/films/" + std::string(60, 'a') + ".mp4", std::string(40, 'a')},
      {"/films/.hidden", "hidden"},
      {"/films/plain", "plain"},
      {"/films/été_2024-v2.mp4", "été_2024-v2"},
      {"/", "movie"},
  };
  for (const Row& r : rows) EXPECT_EQ(light_copy_stem(r.path), r.stem) << r.path;

  const std::string path = "/films/Take #3 (final).mov";
  const std::string dated = light_copy_name(path, 123456, 1'700'000'000);
  // The hashed bytes are the path, an FF byte, the size, a 1 saying that a time follows, and the
  // time in seconds. Without a time, a single 0 ends them, so an unknown time can't be confused
  // with time zero.
  EXPECT_EQ(dated, "Take3final-" + python_hex(path + "\xff" + le64(123456) + le64(1) + le64(1'700'000'000)) + ".kpxy");
  const std::string undated = light_copy_name(path, 123456, std::nullopt);
  EXPECT_EQ(undated, "Take3final-" + python_hex(path + "\xff" + le64(123456) + le64(0)) + ".kpxy");
  EXPECT_EQ(light_copy_name("/films/#!?.mov", 1, 1).substr(0, 1), "-");
}

TEST(LightCopyTest, ProgressIsCappedBelowOne) {
  LightCopy copy;
  copy.total = 100;
  copy.progress->store(99);
  EXPECT_FLOAT_EQ(copy.fraction(), 0.99F);
  // Even with all 100 pictures counted the fraction stays at 0.99; completion is told by the
  // copy's state, not by its progress.
  copy.progress->store(100);
  EXPECT_FLOAT_EQ(copy.fraction(), 0.99F);
  // The flag is shared, so this handle can still be read after the copy is gone. Destroying the
  // copy sets it, which is how a writer learns to stop.
  auto cancel = copy.cancel;
  { LightCopy gone = std::move(copy); }
  EXPECT_TRUE(cancel->load());
}

TEST(LightCopyTest, PoolWritesTheCopyInTheBackgroundThenUsesIt) {
  const std::string movie = video_movie_fixture::movie();
  const std::filesystem::path folder = video_movie_fixture::tmp("Video Proxies");
  // A complete copy left by an earlier run would be found at once, and the writing wouldn't be
  // tested.
  std::filesystem::remove_all(folder);
  std::shared_ptr<backend::Channel> channel;
  // The idle backend decodes nothing; the test keeps its channel and answers in its place. The
  // lambda must have run before the channel is dereferenced below. No player is started.
  VideoPool pool{{}, Starters{[&](Repaint) -> std::optional<backend::Backend> {
                               auto b = backend::Backend::idle();
                               channel = b.channel();
                               return b;
                             },
                             [](Repaint) -> std::optional<player::Player> { return std::nullopt; }}};
  const MovieKey key{1, 2};
  EXPECT_FALSE(pool.light_copy(key, movie, folder, true));  // nothing known of the movie yet
  pool.request_frame(key, movie, 0.0, 25.0);
  // Told it is larger than 1080p, so it needs a copy.
  backend::send(*channel, backend::InfoDone{key, info(1920, 1088, "h264")});
  // The message takes effect when the pool polls; until then the pool doesn't know that the movie
  // needs a copy.
  pool.poll(0.0);
  EXPECT_FALSE(pool.light_copy(key, movie, std::nullopt, true));  // an unsaved session: no folder
  const auto first = pool.light_copy(key, movie, folder, true);
  ASSERT_TRUE(pool.light_copy_of(key));
  // The writer may finish between the two calls. If it is still working now, it was working at the
  // first call too, so that call must have returned a progress.
  if (pool.light_copy_of(key)->now() == CopyState::Working) {
    ASSERT_TRUE(first);
    EXPECT_LE(*first, 0.99F);
  }
  ASSERT_TRUE(eventually([&] { return pool.light_copy_of(key)->now() != CopyState::Working; }));
  ASSERT_EQ(pool.light_copy_of(key)->now(), CopyState::Ready);
  EXPECT_FALSE(pool.light_copy(key, movie, folder, true));
  const auto path = pool.light_copy_of(key)->path;
  // The name is worked out again from the movie's size and its modification time in whole seconds
  // of the system clock, so a changed movie file gets another copy.
  EXPECT_EQ(path, folder / light_copy_name(movie, std::filesystem::file_size(movie),
                                           std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::file_clock::to_sys(std::filesystem::last_write_time(movie))
                                                   .time_since_epoch())
                                               .count()));
  auto proxy = davud_video::proxy::Proxy::open(path);
  ASSERT_TRUE(proxy) << proxy.error().to_string();
  // Picture 25 must decode as well, so opening the file isn't the whole proof.
  EXPECT_TRUE(proxy->frame(25));

  // Off removes the entry; on again finds the complete copy at once, without a thread.
  EXPECT_FALSE(pool.light_copy(key, movie, folder, false));
  EXPECT_EQ(pool.light_copy_of(key), nullptr);
  EXPECT_FALSE(pool.light_copy(key, movie, folder, true));
  ASSERT_TRUE(pool.light_copy_of(key));
  EXPECT_EQ(pool.light_copy_of(key)->now(), CopyState::Ready);
}

}  // namespace davud_ui::video_track

namespace davud_ui::video_track {

namespace light_copy_test {

// A movie to make and the size its copy should have. 2560 × 1440 shrinks by 3/4 to 1920 × 1080,
// while 1280 × 720 stays as it is and isn't enlarged.
struct BigMovie {
  const char* name;
  const char* size;
  const char* codec;
  std::uint32_t copy_width;  // the light copy's pictures fit in 1920 × 1080
  std::uint32_t copy_height;
};

// Every JPEG of a light copy cut out by its table, judged by `jpeginfo -c`:
// the lines it printed, one a picture.
std::vector<std::string> jpeginfo_lines(const std::filesystem::path& copy, std::size_t& pictures) {
  // If the copy can't be opened, the caller's picture count keeps its starting 0, which fails the
  // check for 25.
  auto proxy = davud_video::proxy::Proxy::open(copy);
  if (!proxy) return {};
  pictures = proxy->table().size();
  const auto bytes = video_movie_fixture::read_all(copy.string());
  const std::filesystem::path dir = video_movie_fixture::tmp(copy.stem().string() + "-jpegs");
  std::filesystem::create_directories(dir);
  std::string command = "jpeginfo -c";
  for (std::size_t i = 0; i < proxy->table().size(); ++i) {
    const auto [offset, size] = proxy->table()[i];
    // A table entry that runs past the end of the file ends the check with no lines, so the caller
    // sees a count that doesn't match.
    if (offset + size > bytes.size()) return {};
    const std::filesystem::path one = dir / (std::to_string(i) + ".jpg");
    // The stream is a temporary, closed at the end of this statement, so the JPEG is fully on disk
    // before jpeginfo reads it.
    std::ofstream(one, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data() + offset), static_cast<std::streamsize>(size));
    command += " '" + one.string() + "'";
  }
  std::vector<std::string> lines;
  // Error output is merged in, so a complaint from the tool or the shell also becomes a line and
  // spoils the count or the verdict.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {};
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) lines.emplace_back(line);
  ::pclose(pipe);
  return lines;
}

}  // namespace light_copy_test

// A ProRes movie and one larger than 1080p, opened by the real decode thread:
// the pool writes their light copies in the background, every picture in
// them is a sound JPEG, and playback then takes its pictures from the copy.
TEST(LightCopyTest, CopiesOfProResAndLargerMoviesAreSoundJpegsAndArePlayed) {
  ASSERT_EQ(std::system("command -v jpeginfo >/dev/null"), 0) << "jpeginfo is needed";
  const BigMovie movies[] = {
      {"prores.mov", "1280x720", "prores_ks", 1280, 720},
      {"qhd.mp4", "2560x1440", "libx264", 1920, 1080},
  };
  for (const BigMovie& m : movies) {
    SCOPED_TRACE(m.name);
    const std::string movie = video_movie_fixture::made_movie(m.name, m.size, m.codec);
    const std::filesystem::path folder = video_movie_fixture::tmp("Video Proxies");
    VideoPool pool;
    const MovieKey key = MovieKey::of(davud_model::SourceId{77}, movie);
    double now = 0.0;
    // Stands in for one UI frame: the clock moves on by 1/60 s, the pool takes in what its threads
    // have sent, and the copy is asked for again. Without these calls the waits below would see no
    // change.
    auto frame = [&] {
      now += 1.0 / 60.0;
      pool.poll(now);
      return pool.light_copy(key, movie, folder, true);
    };
    pool.request_frame(key, movie, 0.0, 25.0);
    ASSERT_TRUE(eventually([&] {
      (void)frame();
      return pool.light_copy_of(key) != nullptr;
    })) << "the movie was opened and judged to need a light copy";
    // A separate wait, because the entry must exist before its state can be read through the
    // pointer.
    ASSERT_TRUE(eventually([&] {
      (void)frame();
      return pool.light_copy_of(key)->now() != CopyState::Working;
    }));
    ASSERT_EQ(pool.light_copy_of(key)->now(), CopyState::Ready);
    const std::filesystem::path copy = pool.light_copy_of(key)->path;

    std::size_t pictures = 0;
    const auto lines = jpeginfo_lines(copy, pictures);
    EXPECT_EQ(pictures, 25U);
    ASSERT_EQ(lines.size(), pictures);
    // "<file> <width> x <height> 24bit N JFIF <bytes> OK", or ERROR or WARNING with the reason.
    for (const std::string& line : lines) {
      std::istringstream words(line);
      std::string file, by, word, last;
      // Fields are split at blanks, so the JPEG's path must not contain one. The last word on the
      // line is the verdict.
      std::uint32_t width = 0, height = 0;
      words >> file >> width >> by >> height;
      while (words >> word) last = word;
      EXPECT_EQ(last, "OK") << line;
      EXPECT_EQ(width, m.copy_width) << line;
      EXPECT_EQ(height, m.copy_height) << line;
    }

    // Played from the copy: the shown picture is the copy's JPEG, fitted
    // into the picture area, and looks like ffmpeg's own picture (scaled
    // once, where ours went through the JPEG and a second reduction).
    auto proxy = davud_video::proxy::Proxy::open(copy);
    ASSERT_TRUE(proxy);
    auto from_copy = proxy->frame(15);
    ASSERT_TRUE(from_copy);
    // The copy's picture is fitted into the same 640 × 360 that play_frame is given below, so the
    // two can be compared byte for byte.
    const Image expected = player::cache_image(*from_copy, 640, 360);
    ASSERT_TRUE(eventually([&] {
      (void)frame();
      // 15 / 25 = 0.6 s is the time of picture 15. The transport is stopped, so the wait ends once
      // that very picture is shown.
      pool.play_frame(key, movie, 15.0 / 25.0, false, 640, 360);
      return pool.current_index(key) == 15U;
    }));
    const Texture* shown = pool.current(key);
    ASSERT_NE(shown, nullptr);
    // Equal pixels show that the picture came through the copy: one scaled straight from the movie
    // wouldn't carry the same JPEG losses.
    EXPECT_EQ((*shown)->pixels(), expected.rgba);
    // Equality alone would also hold if the copy stored the wrong picture; the comparison with
    // ffmpeg's picture 15 rules that out.
    EXPECT_LT(video_movie_fixture::mean_difference(
                  expected.rgba, video_movie_fixture::ffmpeg_picture(movie, 15, static_cast<int>(expected.width),
                                                                     static_cast<int>(expected.height))),
              12.0);
  }
}

}  // namespace davud_ui::video_track

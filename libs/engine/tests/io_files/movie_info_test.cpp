// Movie descriptions as import reads them, against ffprobe: movies of several
// codecs made by ffmpeg are described with the same size, rate, length and
// codec, and files that are not movies (or have no picture) are refused with
// their reasons.

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../autosave_fixture.h"
#include "davud/media/source.h"
#include "davud/video/error.h"
#include "davud/video/movie.h"
#include "movie_fixture.h"

namespace movie_info_test {

namespace fs = std::filesystem;
namespace mv = davud_video::movie;
namespace src = davud_media::source;

// An error from opening is handed on as it is, so a test can tell a file that does not open from
// one that opens but is no movie.
std::expected<std::shared_ptr<const src::ByteSource>, src::IoError> file_source(const fs::path& path) {
  auto file = src::FileSource::open(path);
  if (!file) return std::unexpected(file.error());
  return std::make_shared<src::FileSource>(std::move(*file));
}

// Takes the bytes by value and moves them in, so the source owns them and outlives the caller's
// copy. An empty vector is allowed and stands for an empty file.
std::shared_ptr<const src::ByteSource> memory_source(std::vector<std::uint8_t> bytes) {
  return std::make_shared<src::MemorySource>(std::move(bytes));
}

// ffprobe writes rates as fractions: "30000/1001" gives about 29.97003, and text without a slash
// is read as a plain number. A zero denominator, as in "0/0", gives 0 rather than NaN or infinity.
// Text that is no number makes std::stod throw.
double ratio(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::stod(text);
  const double den = std::stod(text.substr(slash + 1));
  return den == 0.0 ? 0.0 : std::stod(text.substr(0, slash)) / den;
}

using MovieInfoTest = autosave_test::ScratchTest;

TEST_F(MovieInfoTest, DescribesMoviesAsFfprobeDoes) {
  ASSERT_TRUE(movie_test::have("ffmpeg") && movie_test::have("ffprobe")) << "ffmpeg and ffprobe are needed";
  struct Case {
    std::string file;
    std::string codec;  // ffmpeg encoder
    std::string size;
    std::string rate;
    double seconds;
    bool audio;
    bool decodable;
    bool quicktime;
    std::string name;  // the codec's name when ours differs from ffprobe's
  };
  // Between them the rows cover whole and fractional rates, both containers, with and without
  // sound, and one codec that can be described but not decoded. Only that last row needs a name of
  // its own.
  const Case cases[] = {
      {"h264.mp4", "libx264", "320x240", "25", 2.0, false, true, false, ""},
      {"mjpeg.mov", "mjpeg", "160x120", "30000/1001", 1.0, true, true, true, ""},
      {"prores.mov", "prores_ks", "128x96", "24", 1.0, false, true, true, ""},
      // MPEG-4 Part 2 has no row in the codec table: named like any codec it does not know.
      {"mpeg4.mp4", "mpeg4", "176x144", "50", 1.0, true, false, false, "unknown"},
  };
  for (const Case& c : cases) {
    const fs::path file = movie_test::make_movie(base_ / c.file, c.codec, c.seconds, c.size, c.rate, c.audio);
    const nlohmann::json video = movie_test::first_stream(movie_test::probe(file), "video");
    // Also catches a failed encode or probe: make_movie only notes its failure and goes on, and
    // output that is not JSON gives no stream, which arrives here as null.
    ASSERT_TRUE(video.is_object()) << c.file;
    auto source = file_source(file);
    ASSERT_TRUE(source.has_value()) << c.file;
    auto movie = mv::Movie::open_source(*source);
    ASSERT_TRUE(movie.has_value()) << c.file << ": " << movie.error().to_string();
    const mv::MovieInfo& info = movie->info();
    // Codecs the studio does not show may keep their size in the stream, which is never read.
    if (c.decodable) {
      EXPECT_EQ(info.width, video["width"].get<std::uint32_t>()) << c.file;
      EXPECT_EQ(info.height, video["height"].get<std::uint32_t>()) << c.file;
    }
    EXPECT_EQ(info.codec, c.name.empty() ? video["codec_name"].get<std::string>() : c.name) << c.file;
    // Tight enough to tell 30000/1001 from a rounded 29.97, which is off by about 0.00003.
    EXPECT_NEAR(info.frame_rate, ratio(video["avg_frame_rate"].get<std::string>()), 1e-6) << c.file;
    // ffprobe gives the duration and the frame count as strings, unlike width and height, hence
    // the conversions here and for the count below.
    EXPECT_NEAR(info.duration, std::stod(video["duration"].get<std::string>()), 1e-3) << c.file;
    EXPECT_EQ(info.frame_count, std::stoull(video["nb_frames"].get<std::string>())) << c.file;
    EXPECT_EQ(info.decodable, c.decodable) << c.file;
    EXPECT_EQ(info.has_audio, c.audio) << c.file;
    EXPECT_EQ(info.quicktime, c.quicktime) << c.file;
    EXPECT_DOUBLE_EQ(info.pixel_aspect, 1.0) << c.file;
    EXPECT_FALSE(info.codec_detail.empty()) << c.file;
    const nlohmann::ordered_json json = mv::to_json(info);
    std::vector<std::string> keys;
    // An ordered_json keeps its keys in the order they were added, where a plain json would sort
    // them. The comparison below therefore fixes the order as well as the names: a key added,
    // renamed or moved in to_json needs the same change here.
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"width", "height", "pixel_aspect", "duration", "frame_rate", "frame_count",
                                              "codec", "codec_detail", "decodable", "has_audio", "quicktime"}));
  }
}

// Two kinds of refusal are told apart: a file that reads as a movie container but holds sound
// only, and one that cannot be read as a movie at all.
TEST_F(MovieInfoTest, RefusesWhatIsNoMovie) {
  ASSERT_TRUE(movie_test::have("ffmpeg")) << "ffmpeg is needed";
  ASSERT_TRUE(movie_test::ffmpeg("-f lavfi -i sine=duration=1 -c:a aac", base_ / "song.m4a"));
  ASSERT_TRUE(movie_test::ffmpeg("-f lavfi -i sine=duration=1", base_ / "song.wav"));
  autosave_test::write_text(base_ / "text.mp4", "this is no movie at all, only text in a file named like one");
  struct Case {
    fs::path file;
    std::string prefix;
  };
  const Case cases[] = {
      {base_ / "song.m4a", "the movie has no video track"},
      {base_ / "song.wav", "not a readable movie: "},
      {base_ / "text.mp4", "not a readable movie: "},
  };
  for (const Case& c : cases) {
    auto source = file_source(c.file);
    // All three files must open as plain bytes, so the refusal checked below comes from the movie
    // reader and not from the file.
    ASSERT_TRUE(source.has_value());
    auto movie = mv::Movie::open_source(*source);
    ASSERT_FALSE(movie.has_value()) << c.file;
    // Only the start is compared, as the unreadable ones go on with a detail after the colon. A
    // message shorter than the prefix is simply compared whole, since substr stops at the end of
    // the text.
    EXPECT_EQ(movie.error().to_string().substr(0, c.prefix.size()), c.prefix) << movie.error().to_string();
  }
  // No bytes at all must come back as an error of the same kind as other unreadable input, without
  // a read past the end.
  auto empty = mv::Movie::open_source(memory_source({}));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind, davud_video::VideoErrorKind::Unreadable);
  EXPECT_FALSE(file_source(base_ / "missing.mp4").has_value());
  // A folder opens but reads nothing: it is no movie.
  if (auto folder = file_source(base_)) {
    // Reached only where the system lets a folder be opened like a file; elsewhere the check is
    // skipped, not failed.
    auto movie = mv::Movie::open_source(*folder);
    ASSERT_FALSE(movie.has_value());
    EXPECT_EQ(movie.error().kind, davud_video::VideoErrorKind::Unreadable) << movie.error().to_string();
  }
}

TEST_F(MovieInfoTest, AMovieInMemoryReadsLikeItsFile) {
  ASSERT_TRUE(movie_test::have("ffmpeg")) << "ffmpeg is needed";
  const fs::path file = movie_test::make_movie(base_ / "clip.mp4", "libx264", 1.0);
  const std::string bytes = autosave_test::read_text(file);
  // The text is copied byte by byte into unsigned bytes, and the memory source gets a copy of its
  // own, so `bytes` is still there to be cut below.
  auto from_memory = mv::Movie::open_source(memory_source(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  auto from_file = mv::Movie::open_source(*file_source(file));
  ASSERT_TRUE(from_memory.has_value() && from_file.has_value());
  // Comparing the JSON covers all the fields to_json writes in one go; a field left out of it
  // would not be compared here.
  EXPECT_EQ(mv::to_json(from_memory->info()), mv::to_json(from_file->info()));
  // Cut short, the header's index is gone.
  auto cut = mv::Movie::open_source(memory_source(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 64)));
  // ffmpeg writes an MP4's index after the media data unless told otherwise, so the first 64 bytes
  // describe no track.
  EXPECT_FALSE(cut.has_value());
}

}  // namespace movie_info_test

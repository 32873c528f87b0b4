// `file.import_video` through Engine::execute with movies made by ffmpeg: the
// picture on a Video track, the sound on a new audio track, each half allowed
// to fail alone, and both failing leaving the project as it was.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../autosave_fixture.h"
#include "../cmd_fixture.h"
#include "../io_files/movie_fixture.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/video_import.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace video_import_test {

namespace fs = std::filesystem;
using davud_engine::Engine;
using davud_model::session::Session;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// Runs a command that is expected to succeed. A failure is recorded with the command's error, and
// the caller gets a null JSON value and carries on. The fatal ASSERT macros cannot be used here,
// as they need a function returning void.
Json run(Engine& engine, std::string_view id, const Json& params) {
  auto result = engine.execute(id, params);
  EXPECT_TRUE(result.has_value()) << id << ": " << result.error().display();
  return result ? *result : Json();
}

TEST(VideoImportNamesTest, LengthsAndAudioNames) {
  struct Length {
    double duration;
    std::uint32_t rate;
    std::int64_t samples;
  };
  // The length is duration times rate, rounded, and at least 1 sample. Zero, negative and NaN
  // durations give that minimum, and so does infinity, which is not treated as very long. A finite
  // 1e9 s is instead held to 172,800 s, or 48 hours.
  const Length lengths[] = {
      {10.0, 48'000, 480'000},
      {1.0 / 96'000.0, 48'000, 1},  // half a sample rounds away from zero
      {0.0, 48'000, 1},
      {-3.0, 48'000, 1},
      {std::numeric_limits<double>::quiet_NaN(), 48'000, 1},
      {std::numeric_limits<double>::infinity(), 44'100, 1},
      {1e9, 48'000, 172'800LL * 48'000},
  };
  for (const Length& c : lengths) EXPECT_EQ(davud_engine::io::movie_length(c.duration, c.rate), c.samples) << c.duration;

  struct Name {
    std::string path;
    std::string audio;
  };
  // The last extension goes, " audio" is added, and the new extension is .m4v for a .M4V movie and
  // .mp4 for the others here. "take.final.mp4" loses only its last part, and ".hidden" counts as a
  // name without an extension. The byte 0xFF never occurs in valid UTF-8, so that name is replaced
  // by "Video".
  const Name names[] = {
      {"/films/Trailer.MOV", "Trailer audio.mp4"},
      {"/films/clip.M4V", "clip audio.m4v"},
      {"/films/take.final.mp4", "take.final audio.mp4"},
      {"/films/noext", "noext audio.mp4"},
      {"/films/.hidden", ".hidden audio.mp4"},
      {"/films/bad\xFF.mp4", "Video audio.mp4"},
  };
  for (const Name& c : names) EXPECT_EQ(davud_engine::io::movie_audio_name(c.path), c.audio) << c.path;
}

class VideoImportTest : public autosave_test::ScratchTest {
 protected:
  void SetUp() override {
    // The base class has to run first, since the tests build their files under its base_ folder.
    ScratchTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so a machine without these tools
    // fails here with a clear message and not somewhere inside a test.
    ASSERT_TRUE(movie_test::have("ffmpeg") && movie_test::have("ffprobe")) << "ffmpeg and ffprobe are needed";
  }
};

TEST_F(VideoImportTest, PictureOnAVideoTrackAndSoundOnANewTrack) {
  // With a cache folder, the sound is decoded block by block into its cache.
  davud_engine::io::decoded_store::set_process_folder(base_ / "cache" / "Decoded Audio");
  const fs::path movie = movie_test::make_movie(base_ / "Trailer.MOV", "mjpeg", 1.0, "160x120", "25", true);
  // The sound's channel count and duration are compared with what ffprobe reports about the same
  // file, because the encoder decides them.
  const nlohmann::json probed = movie_test::probe(movie);
  Engine engine(Session::create("Song", 48'000));
  // A track that was there before, to show that the new Video track goes above it and that undo
  // leaves it alone.
  cmd_test::add_track(engine, "Gtr");
  // Ids are handed out in sequence, so the six new objects take first_id to first_id + 5. Any
  // extra allocation in between would shift the later ones.
  const std::uint64_t first_id = engine.session().next_id;

  const Json result = run(engine, "file.import_video", {{"path", movie.string()}, {"at", 4'800}});
  const auto& session = engine.session();
  // Sound first (source, track, clip), then the movie, its Video track and its clip.
  ASSERT_TRUE(result["audio"].is_object()) << result.dump();
  EXPECT_TRUE(result["audio_error"].is_null());
  EXPECT_EQ(result["audio"]["source"], first_id);
  EXPECT_EQ(result["audio"]["track"], first_id + 1);
  EXPECT_EQ(result["audio"]["clip"], first_id + 2);
  EXPECT_EQ(result["audio"]["channels"], movie_test::first_stream(probed, "audio")["channels"].get<int>());
  // ffprobe writes the duration as text, hence the conversion.
  const double sound_seconds = std::stod(movie_test::first_stream(probed, "audio")["duration"].get<std::string>());
  // The allowed difference is 0.05 s, or 2,400 frames, as the container's duration need not match
  // the decoded frames exactly.
  EXPECT_NEAR(result["audio"]["frames"].get<double>(), sound_seconds * 48'000, 48'000 * 0.05);
  const auto sound = session.pool.get(davud_model::SourceId{result["audio"]["source"].get<std::uint64_t>()});
  ASSERT_TRUE(sound != nullptr);
  EXPECT_TRUE(sound->mapped());
  // The same sound is decoded a second time, from the whole file in memory, as a reference for the
  // result that went through the cache.
  const auto bytes = davud_engine::io::import::read_import_file(movie);
  ASSERT_TRUE(bytes.has_value());
  // The name is the one movie_audio_name gives for Trailer.MOV, and the rate is the project's, so
  // both decodes work towards the same format.
  const auto whole = davud_engine::io::import::decode_import_bytes("Trailer audio.mp4", *bytes, 48'000);
  ASSERT_TRUE(whole.has_value());
  const davud_audio_io::AudioBuffer heard = sound->copy();
  const davud_audio_io::AudioBuffer decoded = whole->audio->copy();
  // Checked fatally because the loop below uses the channel count of one buffer to index the
  // other.
  ASSERT_EQ(heard.channels.size(), decoded.channels.size());
  for (std::size_t c = 0; c < heard.channels.size(); ++c) {
    // The samples must be identical, with no tolerance: decoding in blocks may not leave a trace
    // at the block borders.
    EXPECT_TRUE(std::ranges::equal(heard.channels[c], decoded.channels[c])) << "channel " << c;
  }
  const Json& video = result["video"];
  EXPECT_EQ(video["source"], first_id + 3);
  EXPECT_EQ(video["track"], first_id + 4);
  EXPECT_EQ(video["clip"], first_id + 5);
  const double seconds = video["info"]["duration"].get<double>();
  // The clip's length follows the movie's own duration, not that of the sound, which may differ a
  // little.
  EXPECT_EQ(video["length"], static_cast<std::int64_t>(std::llround(seconds * 48'000)));
  EXPECT_EQ(video["info"]["codec"], "mjpeg");
  EXPECT_EQ(video["info"]["width"], 160);

  // The Video track is the new top track, named after the movie; the sound sits on its own track.
  ASSERT_EQ(session.tracks.size(), 3U);
  EXPECT_EQ(session.tracks[0].kind, TrackKind::Video);
  EXPECT_EQ(session.tracks[0].name, "Trailer");
  // Looked up by id, because the Video track added at the top moves the positions of the others.
  const auto* sound_track = session.track(davud_model::TrackId{result["audio"]["track"].get<std::uint64_t>()});
  ASSERT_NE(sound_track, nullptr);
  EXPECT_EQ(sound_track->kind, TrackKind::Audio);
  EXPECT_EQ(sound_track->name, "Trailer audio");
  EXPECT_EQ(session.sources.back().name, "Trailer audio");
  const auto found = session.find_clip(davud_model::ClipId{video["clip"].get<std::uint64_t>()});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->clip->name, "Trailer");
  EXPECT_EQ(found->clip->start, 4'800);
  EXPECT_EQ(found->clip->length, video["length"].get<std::int64_t>());
  ASSERT_EQ(session.videos.size(), 1U);
  // The movie entry keeps the file's extension, while the track and the clip are named without it.
  EXPECT_EQ(session.videos[0].name, "Trailer.MOV");
  // The stored path is the resolved one, so a scratch folder reached through a symbolic link still
  // compares equal.
  EXPECT_EQ(session.videos[0].path, fs::canonical(movie).string());
  EXPECT_EQ(session.videos[0].width, 160U);
  EXPECT_EQ(session.videos[0].codec, "mjpeg");
  const auto sound_clip = session.find_clip(davud_model::ClipId{result["audio"]["clip"].get<std::uint64_t>()});
  ASSERT_TRUE(sound_clip.has_value());
  // Sound and picture start at the same sample, which is what keeps them in sync.
  EXPECT_EQ(sound_clip->clip->start, 4'800);

  // One undo step takes it all back.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Video..."});
  ASSERT_TRUE(engine.undo());
  // The track added before the import is the one that remains.
  EXPECT_EQ(engine.session().tracks.size(), 1U);
  EXPECT_TRUE(engine.session().videos.empty());
  EXPECT_TRUE(engine.session().sources.empty());
}

TEST_F(VideoImportTest, AFreeSpanReusesTheFirstVideoTrackAndAnOverlapMakesANewOne) {
  // The same file is imported three times at different positions; what varies is whether the span
  // on the top Video track is free.
  const fs::path movie = movie_test::make_movie(base_ / "clip.mp4", "libx264", 1.0);
  Engine engine(Session::create("Song", 48'000));
  const Json first = run(engine, "file.import_video", {{"path", movie.string()}, {"audio", false}});
  // The length is read from the reply so that the next positions overlap or clear the first clip
  // whatever the encoder made of one second.
  const std::int64_t length = first["video"]["length"].get<std::int64_t>();
  // Starts halfway through the first clip, so the two cannot share a track.
  const Json overlapping = run(engine, "file.import_video", {{"path", movie.string()}, {"at", length / 2}, {"audio", false}});
  EXPECT_NE(overlapping["video"]["track"], first["video"]["track"]);
  // The new Video track goes to the top, which makes it the one the third import tries.
  EXPECT_EQ(engine.session().tracks[0].id.value, overlapping["video"]["track"]);
  EXPECT_EQ(engine.session().tracks[0].name, "clip 1");  // names stay unique
  // After the end of the top Video track's clips: that track is used again.
  const Json after = run(engine, "file.import_video", {{"path", movie.string()}, {"at", length * 2}, {"audio", false}});
  EXPECT_EQ(after["video"]["track"], overlapping["video"]["track"]);
  EXPECT_EQ(engine.session().tracks.size(), 2U);
  // Each import adds its own movie entry, even though all three name the same file.
  EXPECT_EQ(engine.session().videos.size(), 3U);
}

TEST_F(VideoImportTest, EachHalfMayFailAlone) {
  const fs::path silent = movie_test::make_movie(base_ / "silent.mp4", "mpeg4", 1.0);
  // One second at 44,100 Hz, deliberately not the project's rate, so that the conversion shows in
  // the frame count.
  ASSERT_TRUE(movie_test::ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1", base_ / "tone.wav"));
  Engine engine(Session::create("Song", 48'000));

  // No sound asked for (and none waiting): the picture alone, with both notices.
  const Json picture = run(engine, "file.import_video", {{"path", silent.string()}, {"audio", false}});
  // The missing half is null in the reply and its reason stands beside it in audio_error, while
  // the command as a whole succeeds.
  EXPECT_TRUE(picture["audio"].is_null());
  EXPECT_EQ(picture["audio_error"], "no audio the studio can read");
  EXPECT_EQ(picture["video"]["info"]["decodable"], false);
  // Guards the index below: with fewer than two messages, size() - 2 would wrap around to a huge
  // unsigned number.
  ASSERT_GE(engine.messages().size(), 2U);
  const auto& messages = engine.messages();
  // The notice about the picture comes before the one about the sound, so it is the last but one.
  EXPECT_EQ(messages[messages.size() - 2],
            "silent: " + picture["video"]["info"]["codec_detail"].get<std::string>() +
                " pictures cannot be shown yet; the Video track shows the clip only");
  EXPECT_EQ(messages.back(), "silent: no usable audio stream (no audio the studio can read)");

  // A movie without a sound track fails its audio half the same way.
  const Json mute = run(engine, "file.import_video", {{"path", silent.string()}, {"at", 480'000}});
  EXPECT_TRUE(mute["audio"].is_null());
  // Only the type is checked, as the wording comes from the attempt to decode.
  EXPECT_TRUE(mute["audio_error"].is_string());

  // Sound that is no movie: only the audio, converted to the project rate.
  const Json sound = run(engine, "file.import_video", {{"path", (base_ / "tone.wav").string()}});
  EXPECT_TRUE(sound["video"].is_null());
  // rfind with position 0 tests whether the text starts with the phrase; what follows it depends
  // on the reader.
  EXPECT_EQ(sound["video_error"].get<std::string>().rfind("not a readable movie: ", 0), 0U) << sound.dump();
  // 44,100 frames become about 48,000; two frames are allowed for rounding in the resampler.
  EXPECT_NEAR(sound["audio"]["frames"].get<double>(), 48'000, 2);
  EXPECT_EQ(engine.messages().back(), "tone: imported the audio; no picture (" + sound["video_error"].get<std::string>() + ")");
  EXPECT_EQ(engine.session().track(davud_model::TrackId{sound["audio"]["track"].get<std::uint64_t>()})->name, "tone audio");
}

TEST_F(VideoImportTest, NeitherPictureNorSoundFailsAndChangesNothing) {
  // The file exists and has a movie's extension but no movie inside, so both halves fail on its
  // content and not on a missing file.
  autosave_test::write_text(base_ / "notes.mp4", "only some text");
  Engine engine(Session::create("Song", 48'000));
  cmd_test::add_track(engine, "Gtr");
  // Taken after the setup and compared by value further down, so the added track does not count as
  // a change.
  const auto before = engine.snapshot();
  const std::string path = (base_ / "notes.mp4").string();
  auto result = engine.execute("file.import_video", {{"path", path}});
  ASSERT_FALSE(result.has_value());
  const std::string text = result.error().display();
  // One error reports both halves: the path, the reason for the picture and then, after a
  // semicolon, the reason for the sound.
  EXPECT_EQ(text.rfind(path + ": not a readable movie: ", 0), 0U) << text;
  EXPECT_NE(text.find("; no usable audio stream ("), std::string::npos) << text;
  EXPECT_EQ(*engine.snapshot(), *before);
  // A failed import must not leave an empty undo step behind either.
  EXPECT_TRUE(engine.undo_history().empty());

  // This path is never created. It appears twice in the error, once as the command's prefix and
  // once inside the reader's own message.
  const std::string missing = (base_ / "gone.mp4").string();
  auto gone = engine.execute("file.import_video", {{"path", missing}});
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().display().rfind(missing + ": not a readable movie: " + missing + ": No such file or directory", 0), 0U)
      << gone.error().display();

  struct Case {
    Json params;
    std::string error;
  };
  // A path of the wrong type is reported like a missing one. The last case has a usable path, so
  // the position is what gets it refused.
  const Case refusals[] = {
      {Json::object(), "bad parameters for `file.import_video`: `path` required"},
      {{{"path", 3}}, "bad parameters for `file.import_video`: `path` required"},
      {{{"path", path}, {"at", "soon"}}, "bad parameters for `file.import_video`: cannot parse position `soon`"},
  };
  for (const Case& c : refusals) {
    auto refused = engine.execute("file.import_video", c.params);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), c.error);
  }
  // Compared once more at the end, so the missing file and the refused parameters are covered too.
  EXPECT_EQ(*engine.snapshot(), *before);
}

TEST_F(VideoImportTest, AWaitingDecodedOfferIsTakenInsteadOfDecodingAgain) {
  const fs::path movie = movie_test::make_movie(base_ / "offered.mp4", "libx264", 1.0);
  Engine engine(Session::create("Song", 48'000));
  davud_engine::io::import::DecodedImport offer;
  // The offer is found by its file key, so it has to be built from the same movie that is imported
  // below.
  offer.path = davud_engine::io::file_key(movie);
  offer.name = "offered.mp4";
  // Already at the project's rate, so the frame count below comes through unchanged.
  offer.sample_rate = 48'000;
  // The movie lasts one second, about 48,000 frames. A count of 12,345 can therefore come only
  // from the offer and not from a fresh decode.
  offer.audio = autosave_test::audio(2, 12'345);
  // The offer has to be waiting before the command runs.
  engine.offer_import(offer);
  // Sound was not asked for, but the waiting offer brings it all the same, and is used up.
  const Json result = run(engine, "file.import_video", {{"path", movie.string()}, {"audio", false}});
  ASSERT_TRUE(result["audio"].is_object()) << result.dump();
  EXPECT_EQ(result["audio"]["frames"], 12'345);
  EXPECT_EQ(result["audio"]["channels"], 2);
  EXPECT_TRUE(engine.offered_imports().empty());
}

}  // namespace video_import_test

// A project's own file at another rate than the project's (a 48 kHz WAV in a
// 44.1 kHz project, as projects of earlier versions hold them) is compared
// on open with what its source records at the file's own rate, as its
// header measures it: written anew at another length while the program was
// away, its clips follow it and the save records the new length; unchanged,
// it opens clean whatever its length converts to. A record that names a rate
// apart from its file's own is left as it is.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "davud/audio-io/media_stream.h"
#include "davud/dsp/offline/resample.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"
#include "../io_files_fixture.h"

namespace other_rate_test {

using namespace io_files_test;
namespace io = davud_engine::io;
using davud_dsp::offline::resampled_length;

constexpr std::uint32_t kProjectRate = 44'100;

class OtherRate : public ProjectDir {
 protected:
  void SetUp() override {
    ProjectDir::SetUp();
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  }

  // A stereo tone of `frames` frames at `rate` written by sox to `file` (by its extension's kind).
  static void make_tone(const fs::path& file, std::uint32_t rate, std::uint64_t frames, int hz) {
    fs::create_directories(file.parent_path());
    const fs::path made = file.parent_path() / ("made " + file.filename().string());
    // The rate is the null input's, so that sox makes the frames at it rather than converting them.
    const std::string make = "sox -r " + std::to_string(rate) + " -c 2 -n -b 16 '" + made.string() + "' synth " +
                             std::to_string(frames) + "s sine " + std::to_string(hz) + " vol -12dB && mv '" +
                             made.string() + "' '" + file.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }

  // A 44.1 kHz project naming `stored` in its folder, recorded at
  // `recorded_rate` and `recorded_frames`, one clip playing it whole.
  fs::path write_project(const std::string& stored, std::uint32_t recorded_rate, std::uint64_t recorded_frames,
                         davud_audio_io::FileFormat format) {
    davud_model::session::Session session = davud_model::session::Session::create("Rates", kProjectRate);
    davud_model::source::Source source;
    source.id = davud_model::SourceId{session.alloc()};
    source.name = "tone";
    source.path = stored;
    source.channels = 2;
    source.frames = recorded_frames;
    source.sample_rate = recorded_rate;
    source.format = format;
    session.sources.push_back(source);
    const auto track = session.add_track(davud_model::track::TrackKind::Audio,
                                         davud_model::mixer::ChannelFormat::stereo(), std::string("Tone"));
    const auto length = static_cast<std::int64_t>(resampled_length(recorded_frames, recorded_rate, kProjectRate));
    session.tracks.mut(*session.track_index(track))
        .clipsets[0]
        .clips.push_back(davud_model::clip::Clip::audio(session.new_clip_id(), "tone", source.id, 0, 0, length));
    const fs::path file = dir_ / "project" / "Rates.kelx";
    fs::create_directories(file.parent_path());
    auto written = io::write_session(session, file);
    EXPECT_TRUE(written) << written.error().display();
    return file;
  }

  static std::int64_t clip_length(const davud_engine::Engine& engine) {
    for (const auto& track : engine.session().tracks) {
      for (const auto& clip : track.clips()) return clip.length;
    }
    return -1;
  }
};

TEST_F(OtherRate, AFileWrittenAnewAtAnotherLengthIsFollowedAndAnUnchangedOneOpensClean) {
  using Format = davud_audio_io::FileFormat;
  struct Case {
    const char* what;
    const char* name;
    Format format;
    std::uint32_t recorded_rate;
    std::uint64_t recorded_frames;
    std::uint32_t file_rate;  // the file as it is on disk at the open
    std::uint64_t file_frames;
    bool follows;  // its clip and record take the file's length
  };
  const Case cases[] = {
      {"48 kHz WAV, unchanged", "same.wav", Format::Wav, 48'000, 144'000, 48'000, 144'000, false},
      // A length whose conversion is inexact: the converted one rounds, the file's own does not.
      {"48 kHz WAV of an odd length, unchanged", "odd.wav", Format::Wav, 48'000, 144'007, 48'000, 144'007, false},
      {"48 kHz WAV written anew longer", "longer.wav", Format::Wav, 48'000, 144'000, 48'000, 240'000, true},
      {"48 kHz WAV written anew shorter", "shorter.wav", Format::Wav, 48'000, 144'000, 48'000, 96'000, true},
      {"48 kHz WAV written anew one frame longer", "one more.wav", Format::Wav, 48'000, 144'007, 48'000, 144'008,
       true},
      {"96 kHz AIFF written anew shorter", "tone.aiff", Format::Aiff, 96'000, 288'000, 96'000, 192'000, true},
      {"48 kHz FLAC written anew longer", "tone.flac", Format::Flac, 48'000, 144'000, 48'000, 192'000, true},
      {"48 kHz FLAC, unchanged", "same.flac", Format::Flac, 48'000, 144'000, 48'000, 144'000, false},
      // What an older save recorded of audio it wrote at the project's rate.
      {"a record of 48 kHz over a file at the project's rate", "older.wav", Format::Wav, 48'000, 144'000,
       kProjectRate, 132'300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stored = std::string("Audio Files/") + c.name;
    const fs::path project = write_project(stored, c.recorded_rate, c.recorded_frames, c.format);
    ASSERT_NO_FATAL_FAILURE(make_tone(project.parent_path() / stored, c.file_rate, c.file_frames, 1000));
    const auto recorded_length =
        static_cast<std::int64_t>(resampled_length(c.recorded_frames, c.recorded_rate, kProjectRate));

    davud_engine::Engine engine;
    ASSERT_TRUE(io::session::open_session(engine, project));
    const auto& source = engine.session().sources.front();
    const auto heard = static_cast<std::int64_t>(engine.session().pool.get(source.id)->frames());
    EXPECT_EQ(heard, static_cast<std::int64_t>(resampled_length(c.file_frames, c.file_rate, kProjectRate)));
    if (!c.follows) {
      EXPECT_EQ(clip_length(engine), recorded_length) << "no clip moves";
      EXPECT_EQ(source.frames, c.recorded_frames);
      EXPECT_EQ(source.sample_rate, c.recorded_rate);
      EXPECT_FALSE(engine.is_dirty()) << "nothing changed that the project names";
      continue;
    }
    EXPECT_EQ(clip_length(engine), heard) << "the clip plays the whole new file";
    EXPECT_EQ(source.frames, c.file_frames) << "recorded at the file's own rate";
    EXPECT_EQ(source.sample_rate, c.file_rate);
    EXPECT_TRUE(engine.is_dirty()) << "the project on disk names the old length";
    ASSERT_TRUE(io::session::save_session(engine, project));
    EXPECT_FALSE(engine.is_dirty());

    davud_engine::Engine again;
    ASSERT_TRUE(io::session::open_session(again, project));
    EXPECT_EQ(clip_length(again), heard) << "the save named the new length";
    EXPECT_EQ(again.session().sources.front().frames, c.file_frames);
    EXPECT_EQ(again.session().sources.front().path, stored) << "the save kept the user's file";
    EXPECT_FALSE(again.is_dirty()) << "opened again, nothing is due";
  }
}

// A save that writes such a file's audio anew (a Save As into another
// folder writes it at the project's rate, converted as the project plays
// it) records the file it wrote, its rate and length, not the one it was
// converted from: otherwise the next open would read a 44.1 kHz file as
// recorded at 48 kHz, and a record of that rate could never tell a new
// length of it from an unchanged one.
TEST_F(OtherRate, ASaveThatWritesTheAudioAnewRecordsTheRateAndLengthItWrote) {
  const std::string stored = "Audio Files/tone.wav";
  const fs::path project = write_project(stored, 48'000, 144'007, davud_audio_io::FileFormat::Wav);
  ASSERT_NO_FATAL_FAILURE(make_tone(project.parent_path() / stored, 48'000, 144'007, 1000));
  davud_engine::Engine engine;
  ASSERT_TRUE(io::session::open_session(engine, project));
  const fs::path moved = dir_ / "elsewhere" / "Moved.kelx";
  fs::create_directories(moved.parent_path());
  ASSERT_TRUE(io::session::save_session(engine, moved));

  davud_engine::Engine reopened;
  ASSERT_TRUE(io::session::open_session(reopened, moved));
  const auto& source = reopened.session().sources.front();
  const auto written = davud_audio_io::header_length((moved.parent_path() / source.path).string());
  ASSERT_TRUE(written) << source.path;
  EXPECT_EQ(written->sample_rate, kProjectRate) << "written at the project's rate";
  EXPECT_EQ(source.sample_rate, written->sample_rate) << "the record names the rate of the file written";
  EXPECT_EQ(source.frames, written->frames) << "and its length";
  EXPECT_EQ(clip_length(reopened), static_cast<std::int64_t>(written->frames)) << "the clip plays it whole";
  EXPECT_FALSE(reopened.is_dirty());
}

}  // namespace other_rate_test

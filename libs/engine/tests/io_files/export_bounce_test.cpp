// The mixdown writer on its own: normalising, metering against sox and
// libebur128, the length limit, cancelling, stepping behind playback, the
// part file, Broadcast Wave time references, buses and fold-down.

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_file/export_fixture.h"
#include "davud/engine/file_access.h"
#include "davud/dsp/meter/loudness.h"
#include "davud/engine/io/bounce.h"

namespace export_bounce_test {

using namespace export_fixture;
using davud_engine::io::Bounce;
using davud_engine::io::BounceFormat;
using davud_engine::io::BounceSource;
using davud_engine::io::Bounced;
using davud_audio_io::BitDepth;
using davud_audio_io::EncodeOptions;
using davud_audio_io::FileFormat;

// Defaults give an undithered 24-bit WAV, so a test names just what it varies. The options'
// Broadcast Wave block is not touched here; a test that needs one builds its own EncodeOptions.
BounceFormat pcm(FileFormat format = FileFormat::Wav, BitDepth depth = BitDepth::Int24, bool dither = false) {
  EncodeOptions options;
  options.format = format;
  options.bit_depth = depth;
  options.dither = dither;
  return BounceFormat{BounceFormat::Pcm{options}};
}

// What a plain float bounce of the first 4 s of tone_session() reports.
constexpr float kTodayLufs = -0x1.902c7cp+3F;      // -12.5054 LUFS
// Both figures are hexadecimal floats because they are compared with EXPECT_EQ: a rounded decimal
// could be a different float and fail.
constexpr float kTodayTruePeak = -0x1.bf99ep+2F;   // -6.99377 dBTP

// Takes the session by value, so a caller can move in one it has finished with or pass an lvalue
// and keep its own for the next job.
std::shared_ptr<const Session> shared(Session session) { return std::make_shared<const Session>(std::move(session)); }

// Reads in binary mode, so two exports can be compared byte for byte, header included.
std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// GoogleTest builds a new fixture object for every test, so `dir` is requested anew each time.
// Tests that check the whole listing rely on nothing else having been written there.
class BounceWriter : public ::testing::Test {
 protected:
  fs::path dir = scratch("bounce-writer");

  // Makes a job for the main output without fold-down and runs it to its end. A failure is
  // recorded as a non-fatal expectation and an empty result comes back, because ASSERT macros
  // cannot be used in a function that returns a value. A test that goes on to read the file must
  // therefore check for it itself.
  Bounced bounce(Session session, const fs::path& target, std::int64_t start, std::int64_t end,
                 const BounceFormat& format, bool normalize = false) {
    auto job = Bounce::make(shared(std::move(session)), target, start, end, format, BounceSource::main(), normalize,
                            false);
    EXPECT_TRUE(job.has_value()) << (job ? "" : job.error().display());
    // EXPECT_TRUE does not stop the function, so without this return the failed job would be
    // dereferenced below.
    if (!job) return {};
    auto done = Bounce::run(std::move(*job));
    EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().display());
    return done ? *done : Bounced{};
  }
};

TEST_F(BounceWriter, ReportedPeakAndLoudnessAgreeWithSoxAndLibebur128) {
  DAVUD_REQUIRE_TOOL("sox");
  DAVUD_REQUIRE_TOOL("ffmpeg");
  // As made, and 80 dB louder than full scale (a float file keeps it).
  for (const float gain_db : {0.0F, 80.0F}) {
    Session session = tone_session();
    for (std::size_t t = 0; t < session.tracks.size(); ++t) {
      // The gain is added to what each clip already has, so the balance between clips stays as
      // tone_session() made it. 80 dB is a factor of 10,000, far above what an integer file could
      // hold.
      for (const auto& c : session.tracks[t].clips()) session.find_clip_mut(c.id)->gain_db += gain_db;
    }
    const fs::path target = dir / "mix.wav";
    const Bounced done = bounce(std::move(session), target, 0, kContentEnd, pcm(FileFormat::Wav, BitDepth::Float32));
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(done.bytes, fs::file_size(target));
    // sox reads samples beyond full scale as full scale.
    if (gain_db == 0.0F) {
      // The reported peak is checked against the finished file, not against the render, so an
      // error made while writing would show up too.
      EXPECT_NEAR(done.peak_db, sox_peak_db(target), 0.02);
    }
    const Loudness judged = ebur128_of(target);
    EXPECT_NEAR(done.lufs, judged.integrated, 0.1) << gain_db;
    EXPECT_NEAR(done.true_peak_db, judged.true_peak_db, 0.1) << gain_db;
    // The part file exists from Bounce::make on; after a successful run just the target may
    // remain.
    EXPECT_FALSE(fs::exists(dir / "mix.wav.part"));
  }
}

TEST_F(BounceWriter, ReportedLoudnessIsTheMeterOfTheWrittenBlocksToTheBit) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  // Long enough for many hand-overs to the meter, silence after the tones,
  // the last block short; 24-bit and float files, plain and normalised.
  const std::int64_t end = 4 * kRate + 333;
  struct Case {
    BitDepth depth;
    bool normalize;
  };
  // Only the float cases can be compared exactly. The normalised one shows that the reported
  // figures are those of the samples after the gain, since the meter below is fed from the written
  // file.
  for (const Case c : {Case{BitDepth::Float32, false}, Case{BitDepth::Int24, false}, Case{BitDepth::Float32, true}}) {
    const fs::path target = dir / "metered.wav";
    const Bounced done = bounce(tone_session(), target, 0, end, pcm(FileFormat::Wav, c.depth), c.normalize);
    const auto planar = decoded(target);
    ASSERT_EQ(planar.size(), 2U);
    // The file must hold exactly the requested 192,333 frames, with no padding up to a full block.
    ASSERT_EQ(planar[0].size(), static_cast<std::size_t>(end));
    // The written samples measured block by block as they were rendered.
    // A 24-bit file holds the samples rounded: it gives the figures near.
    davud_dsp::meter::LoudnessMeter direct(static_cast<float>(kRate), 2);
    // Steps in the writer's own block size, so this meter sees the same hand-overs as the one in
    // the bounce. The min shortens the last block to the frames that are left.
    for (std::size_t at = 0; at < planar[0].size(); at += davud_engine::io::kBounceBlock) {
      const std::size_t n = std::min(davud_engine::io::kBounceBlock, planar[0].size() - at);
      const std::vector<std::span<const float>> views{std::span(planar[0]).subspan(at, n),
                                                      std::span(planar[1]).subspan(at, n)};
      direct.process(std::span<const std::span<const float>>(views), n);
    }
    if (c.depth == BitDepth::Float32) {
      EXPECT_EQ(done.lufs, direct.integrated_lufs()) << c.normalize;
      // The meter keeps its true peak as a linear value; it goes through the same bounce_db
      // conversion as the report, so equality to the bit can be expected.
      EXPECT_EQ(done.true_peak_db, davud_engine::io::bounce_db(direct.true_peak)) << c.normalize;
    } else {
      EXPECT_NEAR(done.lufs, direct.integrated_lufs(), 1e-3);
      EXPECT_NEAR(done.true_peak_db, davud_engine::io::bounce_db(direct.true_peak), 1e-3);
    }
    const Loudness judged = ebur128_of(target);
    EXPECT_NEAR(done.lufs, judged.integrated, 0.1) << c.normalize;
    EXPECT_NEAR(done.true_peak_db, judged.true_peak_db, 0.1) << c.normalize;
  }
  // The figures the plain float bounce reported before the meter ran beside the render.
  const Bounced done = bounce(tone_session(), dir / "plain.wav", 0, end, pcm(FileFormat::Wav, BitDepth::Float32));
  EXPECT_EQ(done.lufs, kTodayLufs);
  EXPECT_EQ(done.true_peak_db, kTodayTruePeak);
}

TEST_F(BounceWriter, NormalisingBringsAnyLevelToMinusPointOneAndKeepsSilenceAlone) {
  DAVUD_REQUIRE_TOOL("sox");
  struct Case {
    float gain_db;
    bool silent;
  };
  // The cases start below, at and above the clip's plain level, so the normalising gain has to
  // differ from case to case while the result stays the same. The last case mutes the clip and
  // leaves nothing to measure.
  for (const Case c : {Case{-20.0F, false}, Case{0.0F, false}, Case{+6.0F, false}, Case{0.0F, true}}) {
    Session session = tone_session();
    auto& clip = *session.find_clip_mut(session.tracks[0].clips()[0].id);
    clip.gain_db = c.gain_db;
    if (c.silent) clip.muted = true;
    // With the second track muted, the clip changed above alone sets the level of the mix.
    session.tracks.mut(1).mixer.mute = true;
    const fs::path target = dir / "normalised.wav";
    const Bounced done = bounce(std::move(session), target, 0, kClipFrames, pcm(FileFormat::Wav, BitDepth::Float32), true);
    // Silence has no peak to scale from, so it must come out at the -144 dB floor rather than with
    // a huge or infinite gain.
    if (c.silent) {
      EXPECT_EQ(done.peak_db, -144.0F);
      EXPECT_EQ(done.lufs, -144.0F);
      continue;
    }
    EXPECT_NEAR(done.peak_db, -0.1F, 1e-4) << c.gain_db;
    EXPECT_NEAR(sox_peak_db(target), -0.1, 0.01) << c.gain_db;
  }
}

TEST_F(BounceWriter, FourHoursAreTheLongestExportAndALongerOneTouchesNothing) {
  // At 48,000 frames per second this is 691,200,000 frames. The job is made but never run, so the
  // test stays quick.
  const std::int64_t four_hours = std::int64_t{kRate} * 14'400;
  const fs::path target = dir / "long.flac";
  {
    // Starting at frame 10 shows that the limit applies to the length of the range and not to its
    // end position: the end lies beyond four hours, yet the range is exactly four hours long.
    auto job = Bounce::make(shared(tone_session()), target, 10, 10 + four_hours, pcm(FileFormat::Flac),
                            BounceSource::main(), false, false);
    ASSERT_TRUE(job.has_value()) << job.error().display();
    EXPECT_TRUE(fs::exists(dir / "long.flac.part"));
  }
  EXPECT_TRUE(listing(dir).empty()) << "a dropped job leaves no part file";
  // The same start with the end one frame later, the smallest range that is too long. The error
  // comes from make, before a part file appears.
  const auto refused = Bounce::make(shared(tone_session()), target, 10, 11 + four_hours, pcm(FileFormat::Flac),
                                    BounceSource::main(), false, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), bad("file.bounce_mix", "bounces are limited to 4 hours"));
  EXPECT_TRUE(listing(dir).empty());
}

TEST_F(BounceWriter, CancellingHalfwayKeepsTheOldTargetAndLeavesNoPartFile) {
  const fs::path target = dir / "keep.wav";
  // The temporary stream is closed at the end of this statement, so the old content is on disk
  // before the job is made.
  std::ofstream(target) << "the old mix";
  {
    // Normalising is on, so the job has two passes, measuring and then writing, and can be dropped
    // during the first.
    auto job = Bounce::make(shared(tone_session()), target, 0, kContentEnd, pcm(), BounceSource::main(), true, false);
    ASSERT_TRUE(job.has_value());
    // UINT64_MAX removes the playback limit and a deadline of now ends the call early, which
    // leaves the job unfinished. The outer value means no error; the empty inner one means there
    // is no result yet.
    const auto stepped = Bounce::step_up_to(*job, UINT64_MAX, Bounce::Clock::now());
    ASSERT_TRUE(stepped.has_value());
    EXPECT_FALSE(stepped->has_value());
    EXPECT_GT(Bounce::progress(*job), 0.0F);
    EXPECT_LT(Bounce::progress(*job), 0.5F) << "the measuring pass fills the first half";
  }
  // The job was destroyed at the end of the block above. Its part file goes with it, and the
  // target was never opened for writing.
  EXPECT_EQ(text_of(target), "the old mix");
  EXPECT_EQ(listing(dir), std::vector<std::string>{"keep.wav"});
}

TEST_F(BounceWriter, FollowingPlaybackRunsAtMostOneBlockAheadButNeverHoldsTheMeasuringPass) {
  // A deadline an hour away cannot end a step, so the played position is the one thing that holds
  // the job back.
  const auto far = Bounce::Clock::now() + std::chrono::hours(1);
  auto job = Bounce::make(shared(tone_session()), dir / "live.wav", 0, kContentEnd, pcm(), BounceSource::main(), true,
                          false);
  ASSERT_TRUE(job.has_value());
  // Nothing has been played, yet this call goes through the whole measuring pass and stops before
  // the first written block. Progress is then exactly one half, and done() is still 0 because it
  // counts written frames.
  auto stepped = Bounce::step_up_to(*job, 0, far);
  ASSERT_TRUE(stepped.has_value() && !stepped->has_value());
  EXPECT_FALSE(job->measuring()) << "the measuring pass ran to its end";
  EXPECT_EQ(job->done(), 0U);
  EXPECT_FLOAT_EQ(Bounce::progress(*job), 0.5F);
  // Going from 3,000 to 3,001 moves playback by a single frame, which must not let the writer run
  // further ahead than one block past the played position.
  for (const std::uint64_t played : {1U, 3'000U, 3'001U, 20'000U}) {
    stepped = Bounce::step_up_to(*job, played, far);
    ASSERT_TRUE(stepped.has_value() && !stepped->has_value());
    EXPECT_GE(job->done(), played);
    EXPECT_LE(job->done(), played + davud_engine::io::kBounceBlock) << played;
  }
  // Lifting the playback limit lets the same job finish; the inner value is now set and the target
  // is in place.
  stepped = Bounce::step_up_to(*job, UINT64_MAX, far);
  ASSERT_TRUE(stepped.has_value() && stepped->has_value());
  EXPECT_TRUE(fs::exists(dir / "live.wav"));
}

TEST_F(BounceWriter, APassedDeadlineStillRendersExactlyOneBlockPerCall) {
  auto job = Bounce::make(shared(tone_session()), dir / "slices.wav", 0, kContentEnd, pcm(), BounceSource::main(),
                          false, false);
  ASSERT_TRUE(job.has_value());
  // A caller with no time left must still make progress, otherwise repeated calls would never
  // finish the job.
  const auto past = Bounce::Clock::now() - std::chrono::seconds(1);
  for (std::uint64_t call = 1; call <= 3; ++call) {
    const auto stepped = Bounce::step_up_to(*job, UINT64_MAX, past);
    ASSERT_TRUE(stepped.has_value() && !stepped->has_value());
    EXPECT_EQ(job->done(), call * davud_engine::io::kBounceBlock);
    // Without normalising there is one pass, so progress is written frames over the whole range
    // and does not start from one half.
    EXPECT_FLOAT_EQ(Bounce::progress(*job), static_cast<float>(call * davud_engine::io::kBounceBlock) / kContentEnd);
  }
}

TEST_F(BounceWriter, ATargetWithoutFileNameIsRefusedAtOnceAndLeavesNothing) {
  const fs::path folder = dir / "folder";
  fs::create_directories(folder);
  // Appending an empty path leaves a trailing separator and an empty file name, which is what make
  // has to reject even though the folder exists.
  auto job = Bounce::make(shared(tone_session()), folder / "", 0, 100, pcm(), BounceSource::main(), false, false);
  ASSERT_FALSE(job.has_value()) << "a folder cannot be replaced by the file";
  EXPECT_EQ(job.error().display(), (folder / "").string() + ": not a plain file name");
  EXPECT_TRUE(listing(folder).empty());
}

TEST_F(BounceWriter, WaveTimeReferenceIsTheRangeStartPlusTheTimecodeStartNeverNegative) {
  DAVUD_REQUIRE_TOOL("ffprobe");
  struct Case {
    std::int64_t timecode_start;
    std::int64_t start;
    std::string expected;
  };
  // An hour at 48,000 is 172,800,000 frames, plus the start of 1,000 gives 172,801,000. In the
  // last case -5,000 + 1,000 is -4,000, which is written as 0.
  for (const Case& c : {Case{0, 1'000, "1000"}, Case{std::int64_t{kRate} * 3'600, 1'000, "172801000"},
                        Case{-5'000, 1'000, "0"}}) {
    Session session = tone_session();
    session.timecode_start = c.timecode_start;
    const fs::path target = dir / "bwf.wav";
    bounce(std::move(session), target, c.start, c.start + 4'800, pcm());
    EXPECT_EQ(tools::ffprobe_entry(target.string(), "format_tags=time_reference"), c.expected) << c.timecode_start;
  }
  EncodeOptions given;
  given.bwf = davud_audio_io::BwfInfo{};
  // A time reference supplied by the caller wins: the file must say 77 although the range starts
  // at 1,000.
  given.bwf->time_reference = 77;
  given.bwf->description = "given";
  bounce(tone_session(), dir / "given.wav", 1'000, 5'800, BounceFormat{BounceFormat::Pcm{given}});
  EXPECT_EQ(tools::ffprobe_entry((dir / "given.wav").string(), "format_tags=time_reference"), "77");
}

TEST_F(BounceWriter, DitheredExportsOfTheSameMaterialAreIdentical) {
  bounce(tone_session(), dir / "one.wav", 0, kContentEnd, pcm(FileFormat::Wav, BitDepth::Int16, true));
  bounce(tone_session(), dir / "two.wav", 0, kContentEnd, pcm(FileFormat::Wav, BitDepth::Int16, true));
  // Whole files are compared, so the dither noise must repeat from run to run and the header may
  // hold nothing that changes between exports.
  EXPECT_EQ(text_of(dir / "one.wav"), text_of(dir / "two.wav"));
}

TEST_F(BounceWriter, ChannelCountFollowsTheSourceAndFoldDown) {
  DAVUD_REQUIRE_TOOL("ffprobe");
  Session surround = tone_session();
  surround.outputs = {davud_model::mixer::OutputPath{"Out 1-6", 0, ChannelFormat::for_channels(6)}};
  Session with_bus = tone_session();
  const auto mono_bus = with_bus.add_bus("Sub", ChannelFormat::mono());
  // The bus needs a track routed into it, so that exporting it takes in real material.
  with_bus.tracks.mut(1).mixer.output = Route{Route::Bus{mono_bus}};
  struct Case {
    const char* name;
    const Session* session;
    BounceSource source;
    bool fold_down;
    BounceFormat format;
    std::string channels;
  };
  const BounceFormat mp3{BounceFormat::Mp3{192, 48'000}};
  // Fold-down reduces six channels to two but never adds any: stereo stays 2 and the mono bus
  // stays 1.
  const Case cases[] = {
      {"stereo main", &with_bus, BounceSource::main(), false, pcm(), "2"},
      {"stereo main folded", &with_bus, BounceSource::main(), true, pcm(), "2"},
      {"mono bus", &with_bus, BounceSource::of_bus(mono_bus), false, pcm(), "1"},
      {"mono bus folded", &with_bus, BounceSource::of_bus(mono_bus), true, pcm(), "1"},
      {"5.1 main", &surround, BounceSource::main(), false, pcm(), "6"},
      {"5.1 main folded", &surround, BounceSource::main(), true, pcm(), "2"},
      {"5.1 main folded to mp3", &surround, BounceSource::main(), true, mp3, "2"},
  };
  for (const Case& c : cases) {
    // The extension is appended as text, since replace_extension would take the dot in "5.1 main"
    // for the start of one and cut the name.
    const fs::path target = dir / (std::string(c.name) + (std::holds_alternative<BounceFormat::Mp3>(c.format.kind) ? ".mp3" : ".wav"));
    auto job = Bounce::make(shared(*c.session), target, 0, kContentEnd, c.format, c.source, false, c.fold_down);
    ASSERT_TRUE(job.has_value()) << c.name << ": " << job.error().display();
    ASSERT_TRUE(Bounce::run(std::move(*job)).has_value()) << c.name;
    const bool mp3_file = std::holds_alternative<BounceFormat::Mp3>(c.format.kind);
    EXPECT_EQ(mp3_file ? probe(target, "channels") : sox_info(target)["Channels"], c.channels) << c.name;
  }
  // Six channels without fold-down cannot go into an MP3. The error must begin with the target
  // path (rfind from position 0 is a prefix test) and mention the channels, and no part file may
  // remain.
  const auto refused = Bounce::make(shared(surround), dir / "six.mp3", 0, kContentEnd, mp3, BounceSource::main(),
                                    false, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display().rfind((dir / "six.mp3").string() + ": ", 0), 0U) << refused.error().display();
  EXPECT_NE(refused.error().display().find("channel"), std::string::npos) << refused.error().display();
  EXPECT_FALSE(fs::exists(dir / "six.mp3.part"));
}

TEST_F(BounceWriter, APathOutsideTheGrantedFoldersIsRefusedBeforeAnythingIsCreated) {
  const fs::path granted = dir / "granted";
  fs::create_directories(granted);
  auto root = davud_engine::file_access::Root::of(granted);
  ASSERT_TRUE(root.has_value());
  auto roots = std::make_shared<davud_engine::file_access::AutomationRoots>();
  roots->read_roots = {*root};
  roots->write_roots = {*root};
  // The grant applies while this guard lives, so everything after it in the test runs under the
  // restriction, including the make call.
  const davud_engine::file_access::ScopeGuard scope({roots});
  const fs::path outside = dir / "outside.wav";
  // The expected text is taken from the check itself, so the test asks that the refusal be passed
  // on unchanged rather than fixing its wording.
  const auto expected = davud_engine::file_access::check_write(outside);
  ASSERT_FALSE(expected.has_value());
  const auto refused = Bounce::make(shared(tone_session()), outside, 0, 100, pcm(), BounceSource::main(), false, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), expected.error().message);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"granted"});
}

TEST(BounceFill, FoldsScalesAndCutsToTheFrameCount) {
  using davud_engine::io::fill;
  const std::vector<std::vector<float>> stereo = {{1.0F, 2.0F, 3.0F}, {4.0F, 5.0F}};
  std::vector<std::vector<float>> out = {{9.0F}, {9.0F}, {9.0F}};
  // The output starts with three channels of stale data and must end with the two of the input.
  // The second channel has two samples, fewer than the three frames asked for, and is not padded.
  fill(out, stereo, 3, std::nullopt, 0.5F);
  EXPECT_EQ(out, (std::vector<std::vector<float>>{{0.5F, 1.0F, 1.5F}, {2.0F, 2.5F}}));
  // With zero frames the channels stay but are emptied, so samples of the previous call cannot
  // leak through.
  fill(out, stereo, 0, ChannelFormat::for_channels(6), 1.0F);
  EXPECT_EQ(out, (std::vector<std::vector<float>>{{}, {}})) << "two channels pass a fold-down unchanged";
  // L R C LFE Ls Rs: centre and surrounds at -3 dB, LFE dropped.
  const std::vector<std::vector<float>> six = {{1.0F}, {0.0F}, {1.0F}, {1.0F}, {0.0F}, {1.0F}};
  fill(out, six, 1, ChannelFormat::for_channels(6), 2.0F);
  ASSERT_EQ(out.size(), 2U);
  // Left is L + 0.7071 C + 0.7071 Ls = 1 + 0.7071 + 0, doubled by the gain to about 3.414. The LFE
  // sample of 1 would raise it if it were mixed in.
  EXPECT_NEAR(out[0][0], 2.0F * (1.0F + 0.70710677F), 1e-5);
  // Right is R + 0.7071 C + 0.7071 Rs = 0 + 0.7071 + 0.7071, doubled to about 2.828.
  EXPECT_NEAR(out[1][0], 2.0F * (0.70710677F + 0.70710677F), 1e-5);
}

TEST(BounceDb, SilenceAndNotANumberAreTheFloorAndInfinityTheLargestFloat) {
  struct Case {
    float linear;
    float db;
  };
  // 1e-9 would be -180 dB and is raised to the floor; -0.5 is taken by magnitude and gives about
  // -6.02 dB. Infinity becomes the largest finite float, so the result stays a finite number.
  for (const Case c : {Case{0.0F, -144.0F}, Case{NAN, -144.0F}, Case{1e-9F, -144.0F}, Case{1.0F, 0.0F},
                       Case{-0.5F, 20.0F * std::log10(0.5F)}, Case{INFINITY, FLT_MAX}}) {
    EXPECT_EQ(davud_engine::io::bounce_db(c.linear), c.db) << c.linear;
  }
}

}  // namespace export_bounce_test

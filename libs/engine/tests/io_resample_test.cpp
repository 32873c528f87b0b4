// Audio at another rate than the project's: a source opened with a session, a
// recorded take placed in it and a new source all arrive converted, judged
// against libsoxr's very-high-quality conversion of the same samples; a
// conversion that would cut a channel short is refused by each caller.

#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/audio-io/wav.h"
#include "davud/dsp/offline/resample.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/record.h"
#include "davud/engine/io/session_open.h"
#include "io_files_fixture.h"

namespace io_resample_test {
namespace io_resample_test_detail {

using namespace io_files_test;
namespace io = davud_engine::io;
using davud_engine::Engine;
using davud_model::session::Session;

// Stereo: three tones on the left, a sweep on the right.
davud_audio_io::AudioBuffer program(std::uint32_t rate, double seconds) {
  // Rounded, so a product just below a whole number does not lose a frame: 44,100 x 0.5 gives
  // 22,050.
  const auto frames = static_cast<std::size_t>(std::llround(rate * seconds));
  davud_audio_io::AudioBuffer buffer = davud_audio_io::AudioBuffer::make(rate, 2, frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double tau = 2.0 * std::numbers::pi;
    // The peaks add up to at most 0.6, so nothing clips, and 9 kHz stays below half of the lowest
    // rate used with this signal, 44.1 kHz.
    buffer.channels[0][i] =
        static_cast<float>(0.3 * std::sin(tau * 440.0 * t) + 0.2 * std::sin(tau * 3'000.0 * t) + 0.1 * std::sin(tau * 9'000.0 * t));
    // The frequency is the slope of the phase, 50 + 11,950 x t / seconds: 50 Hz at the start,
    // 6,025 Hz halfway and 12,000 Hz at the end.
    buffer.channels[1][i] = static_cast<float>(0.5 * std::sin(tau * (50.0 * t + (12'000.0 - 50.0) * t * t / (2.0 * seconds))));
  }
  return buffer;
}

void write_wav(const fs::path& path, const davud_audio_io::AudioBuffer& buffer) {
  // 32-bit float keeps the samples exactly as they are, which the comparison for equality in the
  // 48 kHz take needs.
  auto bytes = davud_audio_io::wav::encode(buffer, davud_audio_io::BitDepth::Float32, false, std::nullopt, false, false, 0);
  // A failed ASSERT leaves this helper only; the calling test goes on without the file.
  ASSERT_TRUE(bytes) << bytes.error().display();
  spit(path, std::string(bytes->begin(), bytes->end()));
}

// libsoxr's conversion of one channel to exactly `out_len` samples.
std::vector<float> soxr_reference(const std::vector<float>& input, std::uint32_t from, std::uint32_t to, std::size_t out_len) {
  std::vector<float> out(out_len, 0.0F);
  std::size_t done = 0;
  const soxr_io_spec_t spec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_error_t error =
      soxr_oneshot(from, to, 1, input.data(), input.size(), nullptr, out.data(), out_len, &done, &spec, &quality, nullptr);
  EXPECT_EQ(error, nullptr);
  // With fewer samples the rest of `out` would stay zero and count as noise in the comparison.
  EXPECT_EQ(done, out_len);
  return out;
}

// SNR of `got` against libsoxr's conversion of `original`, away from the edges.
void expect_converted_like_soxr(const davud_audio_io::AudioBuffer& got, const davud_audio_io::AudioBuffer& original,
                                std::uint32_t to) {
  // Checked first because the reference is computed for this rate, and a mismatch would make the
  // figures below meaningless.
  ASSERT_EQ(got.sample_rate, to);
  ASSERT_EQ(got.channels.size(), original.channels.size());
  for (std::size_t c = 0; c < got.channels.size(); ++c) {
    SCOPED_TRACE(c);
    const std::vector<float>& ours = got.channels[c];
    // The reference is made to our length, so a wrong length would not show in the SNR and needs
    // its own check.
    EXPECT_EQ(ours.size(), davud_dsp::offline::resampled_length(original.channels[c].size(), original.sample_rate, to));
    const std::vector<float> reference = soxr_reference(original.channels[c], original.sample_rate, to, ours.size());
    // Near the ends two converters may differ in how they treat the samples that do not exist, so
    // 2,048 are left out on each side. Of 48,000 samples, 2,048 to 45,951 are compared. A channel
    // of 4,096 or fewer compares none, and its signal of 0 then fails the check below.
    constexpr std::size_t kMargin = 2'048;
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = kMargin; i + kMargin < ours.size(); ++i) {
      signal += static_cast<double>(reference[i]) * reference[i];
      noise += (static_cast<double>(ours[i]) - reference[i]) * (static_cast<double>(ours[i]) - reference[i]);
    }
    // The floor keeps an exact match, with a noise of 0, from dividing by zero.
    const double snr = 10.0 * std::log10(signal / std::max(noise, 1e-300));
    std::printf("channel %zu, %u -> %u Hz: SNR against libsoxr %.1f dB\n", c, original.sample_rate, to, snr);
    // 80 dB allows noise of at most one part in 100 million of the signal's power, or 1/10,000 of
    // its amplitude.
    EXPECT_GE(snr, 80.0);
  }
}

// Returns the codes of the issues in the audio health report; callers expect an empty list from a
// sound session.
std::vector<std::string> health_codes(Engine& engine) {
  auto report = engine.execute("session.audio_health", nlohmann::ordered_json::object());
  EXPECT_TRUE(report.has_value());
  std::vector<std::string> codes;
  // A failed command also gives an empty list, but the check above has already failed the test by
  // then.
  if (report) {
    for (const auto& issue : (*report)["issues"]) codes.push_back(issue["code"]);
  }
  return codes;
}

// A session at 48 kHz with one stereo track holding a clip of `source`.
davud_model::TrackId add_track_with_clip(Session& session, davud_model::SourceId source, std::int64_t length) {
  const davud_model::TrackId track =
      session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
  // The index is used unchecked because the track was added just above.
  auto& owner = session.tracks.mut(*session.track_index(track));
  // `length` counts frames at the session's rate, not at that of the source's file.
  owner.clipsets[owner.active_clipset].clips.push_back(
      davud_model::clip::Clip::audio(session.new_clip_id(), "Gtr", source, 0, 0, length));
  return track;
}

using RateConversion = ProjectDir;

TEST_F(RateConversion, SourceOpenedInASessionAtAnotherRate) {
  // 44,100 frames, which come to 48,000 after conversion.
  const davud_audio_io::AudioBuffer original = program(44'100, 1.0);
  write_wav(dir_ / "Audio Files" / "gtr.wav", original);
  Session session = blank();
  // Without audio the helper stores 0 frames and a rate of 48,000, which the file does not match,
  // so the open has to go by the file itself.
  const auto source = add_pool_source(session, "gtr", "Audio Files/gtr.wav", nullptr, false);
  add_track_with_clip(session, source, 48'000);
  spit(dir_ / "Song.kelx", *session.to_json());

  Engine engine;
  auto warnings = io::session::open_session(engine, dir_ / "Song.kelx");
  ASSERT_TRUE(warnings) << warnings.error().display();
  // `front()` is evaluated only when the check fails, and then the list is not empty.
  EXPECT_TRUE(warnings->empty()) << warnings->front();
  EXPECT_TRUE(engine.messages().empty());
  // Source ids survive being written and opened, so the id from before still finds the audio.
  const auto loaded = engine.session().pool.get(source);
  ASSERT_NE(loaded, nullptr);
  expect_converted_like_soxr(loaded->copy(), original, 48'000);
  EXPECT_EQ(loaded->frames(), 48'000U);
  // The clip of 48,000 frames fits the converted source, and the report raises no issue.
  EXPECT_EQ(health_codes(engine), std::vector<std::string>{});
}

TEST_F(RateConversion, TakesRecordedAtAnotherRateArriveConverted) {
  struct Case {
    std::uint32_t take_rate;
    bool unsaved;  // converted audio lives only in memory until saved
  };
  // One take below the project's rate, one at it and one above it; only the middle one needs no
  // conversion.
  for (const Case c : {Case{44'100, true}, Case{48'000, false}, Case{96'000, true}}) {
    SCOPED_TRACE(c.take_rate);
    const davud_audio_io::AudioBuffer original = program(c.take_rate, 0.5);
    const fs::path take = dir_ / ("Gtr_" + std::to_string(c.take_rate) + ".wav");
    write_wav(take, original);
    Engine engine;
    // A saved project: takes at its rate are read from their files.
    engine.set_path((dir_ / "Song.kelx").string());
    const davud_model::TrackId track = engine.session_mut().add_track(
        davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "Gtr");
    const auto clips = io::record::add_recording_in(engine, 1'000, {{track, take}}, std::nullopt, std::nullopt);
    ASSERT_EQ(clips.size(), 1U);
    EXPECT_TRUE(engine.messages().empty()) << engine.messages().back();
    const auto& source = engine.session().sources.back();
    // The path stays that of the recorded take even when the audio in the pool is a converted
    // copy, which is why `unsaved` has to tell the two apart.
    EXPECT_EQ(source.path, take.string());
    EXPECT_EQ(source.unsaved, c.unsaved);
    EXPECT_EQ(source.sample_rate, 48'000U);
    // Half a second at the project's rate for each take: 22,050, 24,000 and 48,000 recorded frames
    // all become 24,000.
    EXPECT_EQ(source.frames, 24'000U);
    const auto loaded = engine.session().pool.get(source.id);
    ASSERT_NE(loaded, nullptr);
    if (c.take_rate == 48'000) {
      // At the project's rate the samples must arrive unchanged, so equality is asked for instead
      // of an SNR.
      EXPECT_EQ(loaded->copy(), original);
    } else {
      expect_converted_like_soxr(loaded->copy(), original, 48'000);
    }
    const auto& placed = engine.session().tracks[0].clips();
    ASSERT_EQ(placed.size(), 1U);
    // The position is already in the project's frames and must not be scaled with the take.
    EXPECT_EQ(placed[0].start, 1'000);
    EXPECT_EQ(placed[0].length, 24'000);
    EXPECT_EQ(health_codes(engine), std::vector<std::string>{});
  }
}

// 2^28 / 48,000 x 100 = 559,240.5: at 100 Hz this many frames would come out
// longer than a conversion makes.
constexpr std::size_t kTooLongAt100Hz = 559'241;

// `frames` must be at least 1, because the first sample is written without a check.
davud_audio_io::AudioBuffer quiet(std::uint32_t rate, std::size_t frames) {
  davud_audio_io::AudioBuffer buffer = davud_audio_io::AudioBuffer::make(rate, 1, frames);
  buffer.channels[0][0] = 0.5F;
  return buffer;
}

TEST_F(RateConversion, ConversionsThatWouldCutAreRefused) {
  // Each frame at 100 Hz becomes 480 at 48 kHz: 559,241 x 480 = 268,435,680, just above 2^28 =
  // 268,435,456. One frame fewer gives 268,435,200, which fits, so the constant sits right at the
  // limit.
  ASSERT_GT(davud_dsp::offline::resampled_length(kTooLongAt100Hz, 100, 48'000), davud_dsp::offline::kMaxResampleLength);
  ASSERT_LE(davud_dsp::offline::resampled_length(kTooLongAt100Hz - 1, 100, 48'000), davud_dsp::offline::kMaxResampleLength);

  // A new source.
  Session session = blank();
  // The buffer has no file, so the error names the source by its name, "long".
  auto added = io::import::add_source(session, "long", quiet(100, kTooLongAt100Hz), std::nullopt);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().display(), "long: too large to convert to 48000 Hz");
  // A refused source leaves neither an entry nor audio behind, so the same session can be used for
  // the next case.
  EXPECT_TRUE(session.sources.empty());
  EXPECT_EQ(session.pool.size(), 0U);

  // A source of a session being opened: a warning, the source stays offline.
  write_wav(dir_ / "Audio Files" / "long.wav", quiet(100, kTooLongAt100Hz));
  const auto source = add_pool_source(session, "long", "Audio Files/long.wav", nullptr, false);
  spit(dir_ / "Song.kelx", *session.to_json());
  Engine engine;
  auto warnings = io::session::open_session(engine, dir_ / "Song.kelx");
  ASSERT_TRUE(warnings) << warnings.error().display();
  // The open words this refusal in its own way and names the file; the other two callers give the
  // rate.
  EXPECT_EQ(*warnings, std::vector<std::string>{(dir_ / "Audio Files" / "long.wav").string() + ": too large to load"});
  // The source keeps its id but has no audio in the pool.
  EXPECT_EQ(engine.session().pool.get(source), nullptr);

  // A recorded take: a message, no clip, no undo step; the other take arrives.
  Engine recorder;
  const davud_model::TrackId track = recorder.session_mut().add_track(
      davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "Vox");
  write_wav(dir_ / "Vox_01.wav", quiet(100, kTooLongAt100Hz));
  // 100 frames at 100 Hz are one second, well within the limit, so this take must arrive although
  // the one before it is refused.
  write_wav(dir_ / "Vox_02.wav", quiet(100, 100));
  const auto clips = io::record::add_recording_in(recorder, 0, {{track, dir_ / "Vox_01.wav"}, {track, dir_ / "Vox_02.wav"}},
                                                  std::nullopt, std::nullopt);
  EXPECT_EQ(clips.size(), 1U);
  // Stops the test here if there is no message, as `front()` on an empty list is undefined.
  ASSERT_FALSE(recorder.messages().empty());
  EXPECT_EQ(recorder.messages().front(), (dir_ / "Vox_01.wav").string() + ": too large to convert to 48000 Hz");
  // The refused take adds no source either: the only one is that of the second file.
  ASSERT_EQ(recorder.session().sources.size(), 1U);
  EXPECT_EQ(recorder.session().sources[0].path, (dir_ / "Vox_02.wav").string());
}

}  // namespace io_resample_test_detail
}  // namespace io_resample_test

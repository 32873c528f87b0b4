// Decoded audio written through one writer into either form and read back
// through one reader: the same frames, overview and checks whichever form
// holds them, and the checks of frames interleaved that a float WAV's index
// keeps, made from the channels alone.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "davud/audio-io/decoded_audio.h"
#include "tools.h"

namespace davud_audio_io::decoded_audio {
namespace decoded_audio_test_detail {

namespace fs = std::filesystem;

fs::path audio_folder() { return fs::path(test_tools::tmp_path("decoded-audio")) / "Decoded Audio"; }

const decoded_cache::SourceStamp kDecodedFrom{.size = 99, .mtime_ns = 1, .ctime_ns = 2, .inode = 3, .device = 4};

std::vector<std::vector<float>> signal(std::size_t channels, std::size_t frames) {
  std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t i = 0; i < frames; ++i) out[c][i] = std::sin(static_cast<float>(i * (c + 1)) * 0.01f) / (c + 1);
  }
  return out;
}

std::vector<std::span<const float>> views_of(const std::vector<std::vector<float>>& channels, std::size_t at,
                                             std::size_t count) {
  std::vector<std::span<const float>> out;
  for (const auto& channel : channels) out.push_back(std::span<const float>(channel).subspan(at, count));
  return out;
}

enum class Form { Planar, FloatWav };

// `channels` written through the writer of `form` in blocks of 1000 frames, then opened.
Reader written(Form form, const std::string& name, const std::vector<std::vector<float>>& channels) {
  const fs::path record = audio_folder() / (name + ".pcm");
  const fs::path wav = audio_folder() / (name + ".wav");
  auto writer = form == Form::Planar ? Writer::planar(record, channels.size(), 48'000)
                                     : Writer::float_wav(wav, record, channels.size(), 48'000);
  EXPECT_TRUE(writer.has_value()) << (writer ? "" : writer.error());
  const std::size_t frames = channels.front().size();
  for (std::size_t at = 0; at < frames; at += 1000) {
    EXPECT_TRUE(writer->append(views_of(channels, at, std::min<std::size_t>(1000, frames - at))).has_value());
  }
  EXPECT_EQ(writer->frames(), frames);
  auto done = writer->finish(kDecodedFrom);
  EXPECT_TRUE(done.has_value()) << (done ? "" : done.error());
  if (form == Form::Planar) {
    auto cached = decoded_cache::open(record, kDecodedFrom, 48'000);
    EXPECT_TRUE(cached.has_value());
    return Reader(std::move(*cached));
  }
  auto in_place = float_wav_index::open(record, wav, kDecodedFrom, 48'000);
  EXPECT_TRUE(in_place.has_value());
  return Reader(std::move(*in_place), record);
}

float sample_of(const Reader& reader, std::uint64_t frame, std::size_t channel) {
  return reader.interleaved() ? reader.frames_as_they_lie().at(frame, channel) : reader.channel_spans()[channel][frame];
}

// Whether the stretches from `first` on, as the reader holds them, pass its checks.
bool intact_from(const Reader& reader, std::uint64_t first) {
  const std::uint64_t from = first * decoded_cache::kCheckFrames;
  if (reader.interleaved()) {
    return reader.frames_intact(first, reader.frames_as_they_lie().run(from, reader.frames() - from));
  }
  std::vector<std::span<const float>> rest;
  for (const auto channel : reader.channel_spans()) rest.push_back(channel.subspan(static_cast<std::size_t>(from)));
  return reader.samples_intact(first, rest);
}

TEST(DecodedAudio, EitherFormWrittenThroughTheOneWriterReadsBackTheSameThroughTheOneReader) {
  struct Case {
    Form form;
    std::size_t channels;
    std::size_t frames;
    bool interleaved;  // as the reader tells it
  };
  const Case cases[] = {
      {Form::Planar, 1, 4097, false},   {Form::Planar, 2, 9000, false},  {Form::Planar, 3, 31, false},
      {Form::FloatWav, 1, 4097, false}, {Form::FloatWav, 2, 9000, true}, {Form::FloatWav, 3, 31, true},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::string(c.form == Form::Planar ? "planar" : "float WAV") + ", " + std::to_string(c.channels) + " channels";
    SCOPED_TRACE(what);
    const auto channels = signal(c.channels, c.frames);
    Reader reader = written(c.form, "either_" + std::to_string(&c - cases), channels);
    ASSERT_EQ(reader.channels(), c.channels);
    ASSERT_EQ(reader.frames(), c.frames);
    EXPECT_EQ(reader.sample_rate(), 48'000u);
    EXPECT_EQ(reader.interleaved(), c.interleaved);
    EXPECT_EQ(reader.read_in_place(), c.form == Form::FloatWav);
    EXPECT_EQ(reader.channel_spans().empty(), c.interleaved);
    std::size_t differ = 0;
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
      for (std::size_t f = 0; f < c.frames; ++f) differ += sample_of(reader, f, ch) != channels[ch][f] ? 1 : 0;
    }
    EXPECT_EQ(differ, 0u) << "every sample as written";
    // One list of checks over the frames where they lie interleaved, else one per channel.
    const auto checks = reader.stretch_checks();
    ASSERT_EQ(checks.size(), c.interleaved ? 1u : c.channels);
    for (const auto& list : checks) EXPECT_EQ(list.size(), (c.frames + 4095) / 4096);
    EXPECT_TRUE(intact_from(reader, 0));
    EXPECT_TRUE(intact_from(reader, 1) || c.frames <= 4096);
    EXPECT_TRUE(reader.overview_intact());
    const std::vector<peaks::Peaks> overview = reader.take_peaks();
    ASSERT_EQ(overview.size(), c.channels);
    for (std::size_t ch = 0; ch < c.channels; ++ch) EXPECT_EQ(overview[ch], peaks::Peaks::build(channels[ch]));
    // What passes is what was written: another sample fails the check of its stretch.
    std::vector<std::vector<float>> other = channels;
    other.back()[c.frames / 2] += 0.25f;
    if (c.interleaved) {
      std::vector<float> woven;
      for (std::size_t f = 0; f < c.frames; ++f) {
        for (const auto& channel : other) woven.push_back(channel[f]);
      }
      EXPECT_FALSE(reader.frames_intact(0, woven));
    } else {
      EXPECT_FALSE(reader.samples_intact(0, views_of(other, 0, c.frames)));
    }
  }
}

TEST(DecodedAudio, TheChecksOfFramesInterleavedAreTheOnesAFloatWavsIndexKeeps) {
  for (const std::size_t width : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    for (const std::size_t frames : {std::size_t{1}, std::size_t{4096}, std::size_t{4097}, std::size_t{10'000}}) {
      const std::string what = std::to_string(width) + " channels, " + std::to_string(frames) + " frames";
      const auto channels = signal(width, frames);
      const Reader index =
          written(Form::FloatWav, "checks_" + std::to_string(width) + "_" + std::to_string(frames), channels);
      const auto kept = index.stretch_checks();
      ASSERT_EQ(kept.size(), 1u) << what;
      EXPECT_EQ(interleaved_checks(views_of(channels, 0, frames)), kept.front()) << what;
    }
  }
  EXPECT_TRUE(interleaved_checks({}).empty());
}

TEST(DecodedAudio, ABlockOfAnotherShapeIsRefusedByEitherForm) {
  const auto channels = signal(2, 100);
  for (const Form form : {Form::Planar, Form::FloatWav}) {
    const fs::path record = audio_folder() / (form == Form::Planar ? "shape.pcm" : "shape_index.pcm");
    auto writer = form == Form::Planar ? Writer::planar(record, 2, 48'000)
                                       : Writer::float_wav(audio_folder() / "shape.wav", record, 2, 48'000);
    ASSERT_TRUE(writer.has_value());
    const std::vector<std::span<const float>> both = views_of(channels, 0, 100);
    EXPECT_FALSE(writer->append(std::span(both).first(1)).has_value()) << "one channel of two";
    const std::vector<std::span<const float>> uneven = {std::span<const float>(channels[0]).first(10),
                                                        std::span<const float>(channels[1]).first(9)};
    EXPECT_FALSE(writer->append(uneven).has_value()) << "channels of two lengths";
    EXPECT_EQ(writer->frames(), 0u);
  }
  EXPECT_EQ(even_block(views_of(channels, 0, 7), 2), std::optional<std::size_t>(7));
  EXPECT_EQ(even_block({}, 0), std::optional<std::size_t>(0));
}

}  // namespace decoded_audio_test_detail
}  // namespace davud_audio_io::decoded_audio

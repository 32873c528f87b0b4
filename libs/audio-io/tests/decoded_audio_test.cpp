// Decoded audio written through one writer into either form and read back
// through one reader: the same frames, overview and checks whichever form
// holds them, and the checks of frames interleaved that a float WAV's index
// keeps, made from the channels alone.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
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

// Blocks given a span per channel, checked against the checks either form
// keeps: a changed sample fails its own stretch alone, and is silenced in its
// own channel where each channel is checked on its own, in every channel
// where one check covers the frames.
TEST(DecodedAudio, TheChecksEitherFormKeepsAreAskedOfPlanarBlocksAlike) {
  constexpr std::size_t kStretch = decoded_cache::kCheckFrames;
  const std::size_t frames = 2 * kStretch + 100;
  const auto channels = signal(2, frames);
  for (const Form form : {Form::Planar, Form::FloatWav}) {
    SCOPED_TRACE(form == Form::Planar ? "planar" : "float WAV");
    const Reader reader = written(form, form == Form::Planar ? "asked_planar" : "asked_wav", channels);
    const auto lists = reader.stretch_checks();
    StretchChecks checks(lists, reader.interleaved());
    EXPECT_TRUE(checks.cover(2, frames));
    EXPECT_FALSE(checks.cover(2, frames + kStretch)) << "a stretch without a check";
    // One list covers frames of any width; of lists per channel, a third channel has none.
    EXPECT_EQ(checks.cover(3, frames), reader.interleaved());
    EXPECT_TRUE(checks.hold(0, views_of(channels, 0, frames)));
    EXPECT_TRUE(checks.hold(2, views_of(channels, 2 * kStretch, 100))) << "the last stretch, short";
    EXPECT_FALSE(checks.hold(1, views_of(channels, 0, kStretch))) << "another stretch's samples";

    std::vector<std::vector<float>> changed = channels;
    changed[1][kStretch + 7] = 0.5f;
    EXPECT_FALSE(checks.hold(0, views_of(changed, 0, frames)));
    EXPECT_TRUE(checks.hold(0, views_of(changed, 0, kStretch))) << "the stretch before is as written";
    for (std::size_t stretch = 0; stretch < 3; ++stretch) {
      const std::size_t at = stretch * kStretch;
      const std::size_t size = std::min(kStretch, frames - at);
      std::vector<std::span<float>> spans;
      for (auto& channel : changed) spans.push_back(std::span<float>(channel).subspan(at, size));
      EXPECT_EQ(checks.silence_failed(stretch, spans), stretch == 1) << "stretch " << stretch;
    }
    const bool one_check_for_both = form == Form::FloatWav;
    EXPECT_EQ(changed[1][kStretch + 7], 0.0f);
    EXPECT_EQ(changed[1][kStretch - 1], channels[1][kStretch - 1]);
    EXPECT_EQ(changed[1][2 * kStretch], channels[1][2 * kStretch]);
    EXPECT_EQ(changed[0][kStretch + 7] == 0.0f, one_check_for_both) << "the channel that did not change";
    EXPECT_EQ(changed[0][kStretch + 3], one_check_for_both ? 0.0f : channels[0][kStretch + 3]);
  }
}

// A file a save wrote of decoded audio is taken in by the form that fits:
// the float copy it was linked from hands its index over (and its name in
// the cache folder goes), a copy of audio read in place takes the index of
// what it was copied from, any other float WAV is indexed as it is, and a
// file of no float WAV takes a planar cache of the same audio as its own.
TEST(DecodedAudio, AFileWrittenOfDecodedAudioIsTakenInByTheFormThatFits) {
  const auto channels = signal(2, 5000);
  const fs::path project = fs::path(test_tools::tmp_path("decoded-audio")) / "Audio Files";
  fs::create_directories(project);
  const Reader copy = written(Form::FloatWav, "taken_copy", channels);
  const Reader planar = written(Form::Planar, "taken_planar", channels);
  const ReadThrough through_copy{copy.record_file(), copy.samples_file()->device(), copy.samples_file()->inode()};
  const ReadThrough through_planar{planar.record_file(), planar.samples_file()->device(),
                                   planar.samples_file()->inode()};
  const fs::path copy_wav = float_copy_beside(copy.record_file());
  const fs::path not_audio = project / "notes.wav";
  test_tools::write_file(not_audio.string(), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  struct Case {
    const char* what;
    std::function<fs::path()> write;  // the file the save wrote
    ReadThrough from;
    Adopted::Record record;
    bool copy_given_up;
    bool read_in_place;  // the file itself, through the index made
  };
  // In order: the last row finds the record the one before it made.
  const Case cases[] = {
      {"linked from the float copy",
       [&] {
         fs::create_hard_link(copy_wav, project / "linked.wav");
         return project / "linked.wav";
       },
       through_copy, Adopted::Record::Made, true, true},
      {"copied from audio read in place",
       [&] {
         fs::copy_file(copy_wav, project / "copied.wav");
         return project / "copied.wav";
       },
       through_copy, Adopted::Record::Made, false, true},
      {"a float WAV of audio in memory",
       [&] {
         fs::copy_file(copy_wav, project / "in_memory.wav");
         return project / "in_memory.wav";
       },
       ReadThrough{}, Adopted::Record::Made, false, true},
      {"no float WAV, of audio in memory", [&] { return not_audio; }, ReadThrough{}, Adopted::Record::None, false,
       false},
      {"no float WAV, of audio of a planar cache", [&] { return not_audio; }, through_planar, Adopted::Record::Made,
       false, false},
      {"no float WAV, its cache there already", [&] { return not_audio; }, ReadThrough{}, Adopted::Record::Found,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = c.write();
    const auto stamp = decoded_cache::stamp_of(file);
    ASSERT_TRUE(stamp.has_value());
    const fs::path record = audio_folder() / (file.stem().string() + ".pcm");
    const Adopted adopted = adopt(record, file, *stamp, 48'000, c.from);
    EXPECT_EQ(adopted.record, c.record);
    EXPECT_EQ(adopted.copy_given_up, c.copy_given_up ? copy_wav : fs::path());
    EXPECT_EQ(float_wav_index::open(record, file, 48'000).has_value(), c.read_in_place);
    // What is read through the record is the audio itself.
    if (c.record == Adopted::Record::None) continue;
    std::optional<Reader> again;
    if (auto in_place = float_wav_index::open(record, file, 48'000)) {
      again.emplace(std::move(*in_place), record);
    } else if (auto cached = decoded_cache::open(record, *stamp, 48'000)) {
      again.emplace(std::move(*cached));
    }
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->stretch_checks(), c.read_in_place ? copy.stretch_checks() : planar.stretch_checks());
  }
}

}  // namespace decoded_audio_test_detail
}  // namespace davud_audio_io::decoded_audio

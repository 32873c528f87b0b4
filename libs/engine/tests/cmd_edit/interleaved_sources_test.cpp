// The commands that read a source's samples do the same whether its audio
// lies planar in memory or as interleaved frames in a mapped file: each
// runs on both and must give the same answer and the same audio. The float
// copy a save writes is the same file from either too.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/io/float_wav.h"
#include "edit_fixture.h"

namespace interleaved_sources_test {

using namespace edit_fixture;
using davud_model::source::SourceAudio;

// A click every quarter second on the left, a quieter one late on the
// right, under a slow ramp that tells the frames and channels apart.
float sample_at(std::int64_t f, std::size_t c) {
  const bool click = c == 0 ? f % 12'000 < 40 : (f + 300) % 12'000 < 40;
  return (click ? (c == 0 ? 0.8F : -0.5F) : 0.0F) + static_cast<float>(f % 4'800) * 1e-5F * static_cast<float>(c + 1);
}

// The same samples and overviews as `planar`, held as interleaved frames.
std::shared_ptr<const SourceAudio> interleaved_copy(const SourceAudio& planar) {
  const std::size_t channels = planar.channel_count();
  const std::size_t frames = planar.frames();
  auto woven = std::make_shared<std::vector<float>>(channels * frames);
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t f = 0; f < frames; ++f) (*woven)[f * channels + c] = planar.view(c)[f];
  }
  const davud_audio_io::float_wav_index::Interleaved samples{woven->data(), channels, frames};
  return std::make_shared<const SourceAudio>(std::move(woven), samples, planar.sample_rate(), planar.peaks());
}

struct CommandCase {
  std::string name;
  std::string id;
  // The parameters, given the clip that plays the source.
  Json (*params)(ClipId clip);
};

class InterleavedSources : public ::testing::TestWithParam<CommandCase> {};

// What a command did: its answer or refusal, then every source's audio.
struct Outcome {
  std::string answer;
  std::vector<std::pair<std::uint64_t, davud_audio_io::AudioBuffer>> audio;
};

Outcome run_on(const CommandCase& c, bool interleaved) {
  // Long enough for a steady beat to be found in it.
  constexpr std::int64_t kFrames = 10 * kRate;
  Session session = tracks_abc();
  add_source(session, kSource, "take", 2, kFrames);
  load_audio(session, kSource, sample_at);
  if (interleaved) session.pool.insert(kSource, interleaved_copy(*session.pool.get(kSource)));
  const ClipId clip = add_clip(session, 0, 1'000, kFrames - 2'000, kSource, 500);
  Engine engine(std::move(session));
  engine.session_mut().edit.timeline_selection = {1'000, 1'000 + kFrames / 2};
  const auto result = engine.execute(c.id, c.params(clip));
  Outcome out;
  out.answer = result ? result->dump() : "refused: " + result.error().display();
  for (const auto& [id, audio] : engine.session().pool.entries()) out.audio.emplace_back(id.value, audio->copy());
  return out;
}

TEST_P(InterleavedSources, CommandReadsAsFromPlanarAudio) {
  const Outcome planar = run_on(GetParam(), false);
  const Outcome interleaved = run_on(GetParam(), true);
  EXPECT_FALSE(planar.answer.starts_with("refused")) << planar.answer;
  EXPECT_EQ(interleaved.answer, planar.answer);
  ASSERT_EQ(interleaved.audio.size(), planar.audio.size());
  for (std::size_t i = 0; i < planar.audio.size(); ++i) {
    EXPECT_EQ(interleaved.audio[i].first, planar.audio[i].first);
    EXPECT_TRUE(interleaved.audio[i].second == planar.audio[i].second) << "source " << planar.audio[i].first;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, InterleavedSources,
    ::testing::Values(CommandCase{"split_into_mono", "track.split_into_mono", [](ClipId) { return Json{{"track", "A"}}; }},
                      CommandCase{"stretch", "edit.stretch_to_range",
                                  [](ClipId clip) { return Json{{"clip", clip.value}}; }},
                      CommandCase{"health", "session.audio_health", [](ClipId) { return Json::object(); }},
                      CommandCase{"tempo", "assist.tempo", [](ClipId clip) { return Json{{"clip", clip.value}}; }},
                      CommandCase{"retime_at_attacks", "clip.retime_attacks",
                                  [](ClipId clip) { return Json{{"clips", Json{clip.value}}}; }}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// The bytes a float copy of the audio is written as (into memory, not a folder).
std::string float_wav_of(const SourceAudio& audio) {
  const int fd = ::memfd_create("float-copy", MFD_CLOEXEC);
  if (fd < 0) return "no file";
  std::string bytes;
  if (davud_engine::io::write_float_wav(fd, audio)) {
    char block[65'536];
    for (ssize_t n; (n = ::pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()))) > 0;) {
      bytes.append(block, static_cast<std::size_t>(n));
    }
  } else {
    bytes = "not written";
  }
  ::close(fd);
  return bytes;
}

TEST(InterleavedFloatCopy, WritesTheSameFileAsPlanarAudio) {
  for (const std::size_t channels : {1U, 2U, 5U}) {
    auto buffer = davud_audio_io::AudioBuffer::make(kRate, channels, 70'001);
    for (std::size_t c = 0; c < channels; ++c) {
      for (std::size_t f = 0; f < buffer.channels[c].size(); ++f) {
        buffer.channels[c][f] = sample_at(static_cast<std::int64_t>(f), c);
      }
    }
    const SourceAudio planar(std::move(buffer));
    const std::string expected = float_wav_of(planar);
    ASSERT_GT(expected.size(), 70'001 * channels * sizeof(float)) << channels;
    EXPECT_TRUE(float_wav_of(*interleaved_copy(planar)) == expected) << channels << " channels";
  }
}

}  // namespace interleaved_sources_test

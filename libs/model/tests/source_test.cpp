/*
 * Checks how audio and video sources pass through JSON, how decoded audio reads back from its
 * different memory layouts, and how the pool shares that audio. The JSON tests read short texts,
 * write the values out again and compare, with a table for accepted and refused input. The audio
 * tests build one set of samples in several layouts and expect the same answers from each. The
 * pool tests compare pointers, since the pool holds shared, constant audio. Each test makes its
 * own values, so their order does not matter.
 */
#include "davud/model/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace model_source_test_detail {

using davud_model::SourceId;
using davud_model::source::Source;
using davud_model::source::SourceAudio;
using davud_model::source::SourcePool;
using davud_model::source::VideoSource;

// Channels may differ in length; nothing here evens them out, and the frame count test depends on
// that. Each call makes a new object, so two calls with equal samples still give different
// pointers.
std::shared_ptr<const SourceAudio> audio_of(std::vector<std::vector<float>> channels) {
  davud_audio_io::AudioBuffer buffer;
  buffer.channels = std::move(channels);
  buffer.sample_rate = 48000;
  return std::make_shared<const SourceAudio>(std::move(buffer));
}

// Holds just the seven keys a source cannot be read without. The rest take defaults.
constexpr const char* kMinimalSource =
    R"({"id":3,"name":"kick","path":"Audio Files/kick.wav","channels":2,"frames":100,"sample_rate":44100,"format":"Wav"})";

TEST(SourceJson, OptionalKeysAndFullText) {
  const auto s = davud_json::from_text<Source>(kMinimalSource);
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->time_reference, 0U);
  EXPECT_FALSE(s->unsaved);
  // Writing is fuller than reading requires: time_reference and unsaved appear with their
  // defaults, while an absent imported_from is left out altogether.
  EXPECT_EQ(davud_json::to_text(*s, davud_json::Layout::Compact),
            R"({"id":3,"name":"kick","path":"Audio Files/kick.wav","channels":2,"frames":100,"sample_rate":44100,"format":"Wav","time_reference":0,"unsaved":false})");
  Source full = *s;
  full.format = davud_audio_io::FileFormat::Caf;
  full.time_reference = 123456789;
  full.unsaved = true;
  // Chosen to strain the number handling: the time is negative, and the last value is above the
  // signed 64-bit maximum, so it survives only if it is read and written as unsigned.
  full.imported_from = davud_model::source::ImportedFrom{"/music/kick.flac", 4096, -1'000'000'007, 0xfedcba9876543210};
  EXPECT_EQ(davud_json::from_text<Source>(davud_json::to_text(full)), full);
  EXPECT_NE(davud_json::to_text(full, davud_json::Layout::Compact)
                .find(R"("imported_from":{"path":"/music/kick.flac","size":4096,"mtime_ns":-1000000007,)"),
            std::string::npos);
}

// What sums up the checks of a source's stretches tells apart the audio
// whose checks differ anywhere, and the same checks lying another way.
TEST(SourceJson, TheCheckOfWhatWasImportedTellsOtherChecksApart) {
  using davud_model::source::check_of;
  using Lists = std::vector<std::vector<std::uint32_t>>;
  const Lists one{{1, 2, 3, 4}};
  EXPECT_EQ(check_of(Lists{}), 0u) << "none for none";
  EXPECT_NE(check_of(one), 0u);
  // The lists are built a second time, so equal results depend on the contents and not on the
  // object.
  EXPECT_EQ(check_of(one), check_of(Lists{{1, 2, 3, 4}}));
  // The variants change one value, swap two, drop the last, split the list in two, append an empty
  // list and put a zero in front. The last three show that list boundaries, empty lists and
  // leading zeros all count.
  for (const Lists& other : {Lists{{1, 2, 3, 5}}, Lists{{1, 2, 4, 3}}, Lists{{1, 2, 3}}, Lists{{1, 2}, {3, 4}},
                             Lists{{1, 2, 3, 4}, {}}, Lists{{0, 1, 2, 3, 4}}}) {
    EXPECT_NE(check_of(other), check_of(one)) << ::testing::PrintToString(other);
  }
}

// An empty error means that the text must be read successfully. Otherwise error holds the
// beginning of the expected message.
struct SourceCase {
  std::string name;
  std::string text;
  std::string error;
};

class SourceRead : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceRead, Table) {
  const auto s = davud_json::from_text<Source>(GetParam().text);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(s) << s.error().text();
    // The checks below apply to refused texts, so an accepted one has to leave here.
    return;
  }
  ASSERT_FALSE(s);
  // Comparing the beginning is enough, so a table row can leave out the tail of a long message,
  // such as what was expected after "invalid length 11".
  EXPECT_TRUE(s.error().message.starts_with(GetParam().error)) << s.error().message;
}

// Besides objects, a source can be read from an array that gives its values by position. Seven
// values suffice because the last three are optional, six are too few, and eleven are more than
// the ten fields. The channel count is limited to 16 bits: 65535 passes and 70000 does not. Row
// names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceRead,
    testing::Values(
        SourceCase{"WithoutFormat", R"({"id":3,"name":"k","path":"p","channels":2,"frames":1,"sample_rate":1})",
                   "missing field `format`"},
        SourceCase{"ChannelsTooMany",
                   R"({"id":3,"name":"k","path":"p","channels":70000,"frames":1,"sample_rate":1,"format":"Wav"})",
                   "invalid value: integer `70000`, expected u16"},
        SourceCase{"ChannelsLargest",
                   R"({"id":3,"name":"k","path":"p","channels":65535,"frames":1,"sample_rate":1,"format":"Wav"})", ""},
        SourceCase{"UnknownFormat",
                   R"({"id":3,"name":"k","path":"p","channels":1,"frames":1,"sample_rate":1,"format":"wav"})",
                   "unknown variant `wav`"},
        SourceCase{
            "Repeated",
            R"({"id":3,"name":"k","name":"k","path":"p","channels":1,"frames":1,"sample_rate":1,"format":"Wav"})",
            "duplicate field `name`"},
        SourceCase{"UnknownKeySkipped",
                   R"({"x":[{}],"id":3,"name":"k","path":"p","channels":1,"frames":1,"sample_rate":1,"format":"Wav"})",
                   ""},
        SourceCase{"SevenValues", R"([3,"k","p",1,1,1,"Flac"])", ""},
        SourceCase{"SixValues", R"([3,"k","p",1,1,1])", "invalid length 6, expected struct Source with 10 elements"},
        SourceCase{"ImportedFrom",
                   R"({"id":3,"name":"k","path":"p","channels":1,"frames":1,"sample_rate":1,"format":"Wav",)"
                   R"("imported_from":{"path":"/a.wav","size":10,"mtime_ns":5,"check":7}})",
                   ""},
        // A later version's more of it is skipped; its check may be left off.
        SourceCase{"ImportedFromWithMoreAndNoCheck",
                   R"({"id":3,"name":"k","path":"p","channels":1,"frames":1,"sample_rate":1,"format":"Wav",)"
                   R"("imported_from":{"later":[1],"path":"/a.wav","size":10,"mtime_ns":5}})",
                   ""},
        SourceCase{"ImportedFromWithoutItsTime",
                   R"({"id":3,"name":"k","path":"p","channels":1,"frames":1,"sample_rate":1,"format":"Wav",)"
                   R"("imported_from":{"path":"/a.wav","size":10}})",
                   "missing field `mtime_ns`"},
        SourceCase{"TenValues", R"([3,"k","p",1,1,1,"Flac",0,false,null])", ""},
        SourceCase{"ElevenValues", R"([3,"k","p",1,1,1,"Flac",0,false,null,1])", "invalid length 11"}),
    [](const auto& info) { return info.param.name; });

TEST(VideoSourceJson, DefaultsOfflineAndNonFinite) {
  const auto v = davud_json::from_text<VideoSource>(R"({"id":8,"name":"m","path":"m.mov"})");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(v->width, 0U);
  EXPECT_EQ(v->height, 0U);
  EXPECT_EQ(v->frame_rate, 0.0);
  EXPECT_EQ(v->duration, 0.0);
  EXPECT_EQ(v->codec, "");
  // The array form with just the three required values must give the same result as the object
  // form, defaults included.
  EXPECT_EQ(davud_json::from_text<VideoSource>(R"([8,"m","m.mov"])"), v);
  EXPECT_FALSE(davud_json::from_text<VideoSource>(R"([8,"m"])"));
  // Nine values are refused because JSON knows eight: the reason for being offline has no place in
  // the text.
  EXPECT_FALSE(davud_json::from_text<VideoSource>(R"([8,"m","m.mov",1,1,1.0,1.0,"h264","why"])"));

  VideoSource offline{8, "m", "m.mov", 1920, 1080, 25.0, 12.5, "h264", "the file is missing"};
  const std::string text = davud_json::to_text(offline, davud_json::Layout::Compact);
  EXPECT_EQ(text, R"({"id":8,"name":"m","path":"m.mov","width":1920,"height":1080,"frame_rate":25.0,"duration":12.5,"codec":"h264"})");
  const auto back = davud_json::from_text<VideoSource>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->offline, std::nullopt);
  // The reason is lost on the way through JSON, so the value read back differs from the one
  // written. Equality includes that field.
  EXPECT_NE(*back, offline);

  VideoSource broken = offline;
  // NaN and infinity have no JSON number form. The text must still be readable, and both fields
  // come back as 0.0.
  broken.frame_rate = std::nan("");
  broken.duration = -INFINITY;
  const auto repaired = davud_json::from_text<VideoSource>(davud_json::to_text(broken));
  ASSERT_TRUE(repaired) << repaired.error().text();
  EXPECT_EQ(repaired->frame_rate, 0.0);
  EXPECT_EQ(repaired->duration, 0.0);
}

TEST(SourceAudio, FramesAndPeaks) {
  EXPECT_EQ(audio_of({})->frames(), 0U);
  EXPECT_TRUE(audio_of({})->peaks().empty());
  const auto two = audio_of({std::vector<float>(100, 0.5F), std::vector<float>(90, -0.25F)});
  // The frame count is that of the shortest channel, min(100, 90) = 90, so every channel has a
  // sample for each frame. The peaks still cover each channel's own full length.
  EXPECT_EQ(two->frames(), 90U);
  ASSERT_EQ(two->peaks().size(), 2U);
  EXPECT_EQ(two->peaks()[0].len, 100U);
  EXPECT_EQ(two->peaks()[1].len, 90U);
}

// Audio read from storage it shares (a mapped cache file in the program)
// keeps that storage alive and reads as the same planar channels.
TEST(SourceAudio, KeepsTheStorageItReads) {
  auto samples = std::make_shared<std::vector<float>>(std::vector<float>{0.1F, 0.2F, 0.3F, -0.1F, -0.2F, -0.3F});
  // A weak pointer watches the storage without keeping it alive, so it can tell whether the audio
  // object does.
  const std::weak_ptr<std::vector<float>> watch = samples;
  // The span has to be taken before samples is moved from. It stays valid afterwards, because the
  // move hands over the pointer and leaves the vector where it is.
  const std::span<const float> all(*samples);
  std::vector<davud_audio_io::peaks::Peaks> overview = {davud_audio_io::peaks::Peaks::build(all.first(3)),
                                                        davud_audio_io::peaks::Peaks::build(all.last(3))};
  // Six samples form two channels of three, the first half and the second half. After this call
  // the audio object holds the last owning pointer, which is what the expiry check relies on.
  const SourceAudio audio(std::move(samples), {all.first(3), all.last(3)}, 44'100, overview);
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(audio.mapped());
  EXPECT_EQ(audio.frames(), 3U);
  EXPECT_EQ(audio.sample_rate(), 44'100U);
  const davud_audio_io::AudioBuffer copied = audio.copy();
  EXPECT_EQ(copied.channels, (std::vector<std::vector<float>>{{0.1F, 0.2F, 0.3F}, {-0.1F, -0.2F, -0.3F}}));
  EXPECT_EQ(copied.sample_rate, 44'100U);
  EXPECT_EQ(audio.peaks(), overview);
  // Audio made from a buffer reads as that buffer and builds its own overview.
  const SourceAudio held(copied);
  // Built from a plain buffer, the audio reports that it is not mapped. Its own peaks must match
  // those handed to the mapped object above.
  EXPECT_FALSE(held.mapped());
  EXPECT_EQ(held.copy(), copied);
  EXPECT_EQ(held.peaks(), overview);
}

// The same audio held planar in memory, planar in a file's mapping and as
// interleaved frames reads alike through every reader, whatever the width.
struct LayoutCase {
  std::string name;
  std::size_t channels = 0;
  std::size_t frames = 0;
};

class SourceAudioLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(SourceAudioLayouts, EveryLayoutReadsTheSameSamples) {
  const LayoutCase& c = GetParam();
  // Sample (frame f, channel k) = k + f / 1000: every one tells where it came from.
  const auto sample = [](std::size_t f, std::size_t k) { return static_cast<float>(k) + static_cast<float>(f) / 1000.0F; };
  std::vector<std::vector<float>> planar(c.channels, std::vector<float>(c.frames));
  // The two stores hold the same samples in different order. In stereo with 33 frames, frame 5 of
  // channel 1 lies at 5 * 2 + 1 = 11 in the interleaved store and at 1 * 33 + 5 = 38 in the planar
  // one.
  auto frames = std::make_shared<std::vector<float>>(c.channels * c.frames);
  auto stored = std::make_shared<std::vector<float>>(c.channels * c.frames);
  for (std::size_t k = 0; k < c.channels; ++k) {
    for (std::size_t f = 0; f < c.frames; ++f) {
      planar[k][f] = sample(f, k);
      (*frames)[f * c.channels + k] = sample(f, k);
      (*stored)[k * c.frames + f] = sample(f, k);
    }
  }
  std::vector<davud_audio_io::peaks::Peaks> overview;
  std::vector<std::span<const float>> spans;
  for (std::size_t k = 0; k < c.channels; ++k) {
    overview.push_back(davud_audio_io::peaks::Peaks::build(planar[k]));
    spans.push_back(std::span<const float>(*stored).subspan(k * c.frames, c.frames));
  }
  // This description carries a bare pointer to the samples and owns nothing. The audio object gets
  // the shared pointer next to it, which keeps them alive.
  const davud_audio_io::float_wav_index::Interleaved interleaved{frames->data(), c.channels, c.frames};
  const SourceAudio held(davud_audio_io::AudioBuffer{planar, 48'000});
  const SourceAudio mapped(stored, spans, 48'000, overview);
  const SourceAudio woven(frames, interleaved, 48'000, overview);
  EXPECT_TRUE(held.planar());
  EXPECT_TRUE(mapped.planar());
  // With no channels there is nothing to interleave, and such audio counts as planar.
  EXPECT_EQ(woven.planar(), c.channels == 0);
  EXPECT_TRUE(woven.mapped());
  if (!woven.planar()) {
    // Interleaved audio has no contiguous channel to offer, so channels() comes back empty. Code
    // that must work with any layout goes through view(), read_channel() or read().
    EXPECT_TRUE(woven.channels().empty());
  }

  for (const SourceAudio* audio : {&held, &mapped, &woven}) {
    // Later reads index by channel, so a wrong count has to stop the test here.
    ASSERT_EQ(audio->channel_count(), c.channels);
    // Without channels the frame count is 0, even though the "none" case asks for 5 frames.
    EXPECT_EQ(audio->frames(), c.channels == 0 ? 0U : c.frames);
    EXPECT_EQ(audio->copy(), (davud_audio_io::AudioBuffer{planar, 48'000}));
    for (std::size_t k = 0; k < c.channels; ++k) {
      const davud_audio_io::ChannelView view = audio->view(k);
      ASSERT_EQ(view.size(), c.frames);
      for (std::size_t f = 0; f < c.frames; ++f) ASSERT_EQ(view[f], sample(f, k)) << f << " " << k;
      // Blocks from the start, inside, across and past the end, and empty.
      for (const auto& [first, length] : std::vector<std::pair<std::uint64_t, std::size_t>>{
               {0, c.frames}, {1, 2}, {c.frames / 2, c.frames}, {c.frames, 4}, {c.frames + 7, 1}, {0, 0}}) {
        // The filler -9 cannot be a sample, since all of them are zero or above. Any place that
        // read_channel() should leave alone can be recognised by it.
        std::vector<float> out(length, -9.0F);
        // The start is compared first because the values are unsigned and c.frames - first would
        // wrap for a start past the end. With 33 frames, a start of 16 and a length of 33, 17
        // samples remain.
        const std::size_t expected = first >= c.frames ? 0 : std::min<std::size_t>(length, c.frames - first);
        ASSERT_EQ(audio->read_channel(k, first, out), expected) << first << " " << length;
        for (std::size_t i = 0; i < length; ++i) {
          ASSERT_EQ(out[i], i < expected ? sample(first + i, k) : -9.0F) << first << " " << i;
        }
      }
    }
    // Every channel at once: whole blocks inside the audio, none past it.
    if (c.channels > 0 && c.frames >= 3) {
      std::vector<std::vector<float>> block(c.channels, std::vector<float>(2));
      std::vector<std::span<float>> into(block.begin(), block.end());
      // The block holds two frames, so a start of frames - 2 ends exactly at the last frame and is
      // the latest one accepted.
      ASSERT_TRUE(audio->read(c.frames - 2, into));
      for (std::size_t k = 0; k < c.channels; ++k) {
        EXPECT_EQ(block[k], (std::vector<float>{sample(c.frames - 2, k), sample(c.frames - 1, k)}));
      }
      // One of the two frames would lie past the end, and the call is refused. read_channel()
      // differs here: it delivers what there is and returns the count.
      EXPECT_FALSE(audio->read(c.frames - 1, into));
      into.pop_back();
      // The range is fine this time, but there is one target fewer than there are channels, and
      // that too is refused.
      EXPECT_FALSE(audio->read(0, into));
    }
  }
}

// The cases include no channels at all and a single frame. The latter is too short for the
// whole-block checks, which need at least three frames.
INSTANTIATE_TEST_SUITE_P(Widths, SourceAudioLayouts,
                         testing::Values(LayoutCase{"none", 0, 5}, LayoutCase{"mono", 1, 9}, LayoutCase{"stereo", 2, 33},
                                         LayoutCase{"three", 3, 17}, LayoutCase{"eight", 8, 70},
                                         LayoutCase{"one_frame", 2, 1}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(SourcePool, InsertReplaceRemoveAndIdentity) {
  SourcePool pool;
  const auto first = audio_of({std::vector<float>(10, 1.0F)});
  pool.insert(SourceId{1}, first);
  EXPECT_TRUE(pool.contains(SourceId{1}));
  EXPECT_EQ(pool.get(SourceId{1}), first);

  // Replacing keeps the old audio alive for whoever holds it.
  std::shared_ptr<const SourceAudio> held = pool.get(SourceId{1});
  pool.insert(SourceId{1}, audio_of({std::vector<float>(5, 0.0F)}));
  // The holder still sees the ten old frames, while the pool already answers with the five new
  // ones.
  EXPECT_EQ(held->channels()[0].size(), 10U);
  EXPECT_EQ(pool.get(SourceId{1})->frames(), 5U);

  const SourcePool before = pool;
  // Removing an unknown id returns null and leaves the pool as it was. Removing a known one hands
  // the audio back to the caller.
  EXPECT_EQ(pool.remove(SourceId{2}), nullptr);
  EXPECT_EQ(pool, before);
  EXPECT_NE(pool.remove(SourceId{1}), nullptr);
  EXPECT_FALSE(pool.contains(SourceId{1}));

  // Equality is identity of the shared audio, not equal samples.
  SourcePool a;
  SourcePool b;
  a.insert(SourceId{1}, audio_of({std::vector<float>(4, 0.0F)}));
  b.insert(SourceId{1}, audio_of({std::vector<float>(4, 0.0F)}));
  EXPECT_NE(a, b);
  // Copying a pool copies its pointers, so both pools name the same audio object and compare
  // equal.
  const SourcePool copy = a;
  EXPECT_EQ(copy, a);
}

}  // namespace model_source_test_detail

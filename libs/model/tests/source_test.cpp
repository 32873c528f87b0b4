#include "davud/model/source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace model_source_test_detail {

using davud_model::SourceId;
using davud_model::source::Source;
using davud_model::source::SourceAudio;
using davud_model::source::SourcePool;
using davud_model::source::VideoSource;

std::shared_ptr<const SourceAudio> audio_of(std::vector<std::vector<float>> channels) {
  davud_audio_io::AudioBuffer buffer;
  buffer.channels = std::move(channels);
  buffer.sample_rate = 48000;
  return std::make_shared<const SourceAudio>(std::move(buffer));
}

constexpr const char* kMinimalSource =
    R"({"id":3,"name":"kick","path":"Audio Files/kick.wav","channels":2,"frames":100,"sample_rate":44100,"format":"Wav"})";

TEST(SourceJson, OptionalKeysAndFullText) {
  const auto s = davud_json::from_text<Source>(kMinimalSource);
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->time_reference, 0U);
  EXPECT_FALSE(s->unsaved);
  EXPECT_EQ(davud_json::to_text(*s, davud_json::Layout::Compact),
            R"({"id":3,"name":"kick","path":"Audio Files/kick.wav","channels":2,"frames":100,"sample_rate":44100,"format":"Wav","time_reference":0,"unsaved":false})");
  Source full = *s;
  full.format = davud_audio_io::FileFormat::Caf;
  full.time_reference = 123456789;
  full.unsaved = true;
  EXPECT_EQ(davud_json::from_text<Source>(davud_json::to_text(full)), full);
}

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
    return;
  }
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message.starts_with(GetParam().error)) << s.error().message;
}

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
        SourceCase{"Repeated",
                   R"({"id":3,"name":"k","name":"k","path":"p","channels":1,"frames":1,"sample_rate":1,"format":"Wav"})",
                   "duplicate field `name`"},
        SourceCase{"UnknownKeySkipped",
                   R"({"x":[{}],"id":3,"name":"k","path":"p","channels":1,"frames":1,"sample_rate":1,"format":"Wav"})",
                   ""},
        SourceCase{"SevenValues", R"([3,"k","p",1,1,1,"Flac"])", ""},
        SourceCase{"SixValues", R"([3,"k","p",1,1,1])", "invalid length 6, expected struct Source with 9 elements"},
        SourceCase{"TenValues", R"([3,"k","p",1,1,1,"Flac",0,false,1])", "invalid length 10"}),
    [](const auto& info) { return info.param.name; });

TEST(VideoSourceJson, DefaultsOfflineAndNonFinite) {
  const auto v = davud_json::from_text<VideoSource>(R"({"id":8,"name":"m","path":"m.mov"})");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(v->width, 0U);
  EXPECT_EQ(v->height, 0U);
  EXPECT_EQ(v->frame_rate, 0.0);
  EXPECT_EQ(v->duration, 0.0);
  EXPECT_EQ(v->codec, "");
  EXPECT_EQ(davud_json::from_text<VideoSource>(R"([8,"m","m.mov"])"), v);
  EXPECT_FALSE(davud_json::from_text<VideoSource>(R"([8,"m"])"));
  EXPECT_FALSE(davud_json::from_text<VideoSource>(R"([8,"m","m.mov",1,1,1.0,1.0,"h264","why"])"));

  VideoSource offline{8, "m", "m.mov", 1920, 1080, 25.0, 12.5, "h264", "the file is missing"};
  const std::string text = davud_json::to_text(offline, davud_json::Layout::Compact);
  EXPECT_EQ(text, R"({"id":8,"name":"m","path":"m.mov","width":1920,"height":1080,"frame_rate":25.0,"duration":12.5,"codec":"h264"})");
  const auto back = davud_json::from_text<VideoSource>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->offline, std::nullopt);
  EXPECT_NE(*back, offline);

  VideoSource broken = offline;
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
  EXPECT_EQ(two->frames(), 90U);
  ASSERT_EQ(two->peaks().size(), 2U);
  EXPECT_EQ(two->peaks()[0].len, 100U);
  EXPECT_EQ(two->peaks()[1].len, 90U);
}

// Audio read from storage it shares (a mapped cache file in the program)
// keeps that storage alive and reads as the same planar channels.
TEST(SourceAudio, KeepsTheStorageItReads) {
  auto samples = std::make_shared<std::vector<float>>(std::vector<float>{0.1F, 0.2F, 0.3F, -0.1F, -0.2F, -0.3F});
  const std::weak_ptr<std::vector<float>> watch = samples;
  const std::span<const float> all(*samples);
  std::vector<davud_audio_io::peaks::Peaks> overview = {davud_audio_io::peaks::Peaks::build(all.first(3)),
                                                        davud_audio_io::peaks::Peaks::build(all.last(3))};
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
  EXPECT_FALSE(held.mapped());
  EXPECT_EQ(held.copy(), copied);
  EXPECT_EQ(held.peaks(), overview);
}

TEST(SourcePool, InsertReplaceRemoveAndIdentity) {
  SourcePool pool;
  const auto first = audio_of({std::vector<float>(10, 1.0F)});
  pool.insert(SourceId{1}, first);
  EXPECT_TRUE(pool.contains(SourceId{1}));
  EXPECT_EQ(pool.get(SourceId{1}), first);

  // Replacing keeps the old audio alive for whoever holds it.
  std::shared_ptr<const SourceAudio> held = pool.get(SourceId{1});
  pool.insert(SourceId{1}, audio_of({std::vector<float>(5, 0.0F)}));
  EXPECT_EQ(held->channels()[0].size(), 10U);
  EXPECT_EQ(pool.get(SourceId{1})->frames(), 5U);

  const SourcePool before = pool;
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
  const SourcePool copy = a;
  EXPECT_EQ(copy, a);
}

}  // namespace model_source_test_detail

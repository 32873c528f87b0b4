/*
 * Tests how audio devices are described, listed, chosen and configured, and how the configuration
 * is written to and read from JSON. Fake devices are filled with format ranges and hung on a fake
 * host, so no sound hardware takes part. The lookup tests compare shared pointers, because two
 * devices may carry the same name. A request that can't be met falls back to the default with a
 * warning, while buffer sizes and format choices give an empty result instead.
 */
#include "davud/playback/devices.h"

#include <gtest/gtest.h>

#include "davud/playback/devices_json.h"
#include "davud/playback/fake_backend.h"
#include "log_capture.h"

namespace playback_test::devices_test {
namespace devices_test_detail {

using namespace davud_playback::devices;

// Leaving out the buffer stands for a device that doesn't report its buffer limits. The parameters
// are ordered differently from ConfigRange, which takes the buffer before the format.
ConfigRange range(std::uint16_t channels, std::uint32_t lo, std::uint32_t hi, SampleFormat format,
                  std::optional<BufferRange> buffer = std::nullopt) {
  return ConfigRange{channels, lo, hi, buffer, format};
}

std::shared_ptr<FakeDevice> output_device(std::string name, std::vector<ConfigRange> ranges) {
  auto dev = std::make_shared<FakeDevice>();
  dev->display_name = std::move(name);
  dev->out_ranges = std::move(ranges);
  return dev;
}

TEST(AudioConfigJson, DefaultWritesFiveNullsAndReadsBack) {
  const AudioConfig config;
  const auto text = davud_json::to_text(config, davud_json::Layout::Compact);
  EXPECT_EQ(text, R"({"system":null,"output":null,"input":null,"sample_rate":null,"buffer_size":null})");
  EXPECT_EQ(davud_json::from_text<AudioConfig>(text).value(), config);
  // Missing fields read the same as explicit nulls.
  EXPECT_EQ(davud_json::from_text<AudioConfig>("{}").value(), config);
}

TEST(AudioConfigJson, ReadsObjectsAndArrays) {
  // The unknown key is ignored and doesn't fail the read.
  auto rate_only = davud_json::from_text<AudioConfig>(R"({"sample_rate": 48000, "extra": 1})");
  ASSERT_TRUE(rate_only);
  EXPECT_EQ(*rate_only, (AudioConfig{.sample_rate = 48000}));

  // An array is read by position, in the order the fields are written. Four entries reach
  // sample_rate, and the missing buffer_size stays unset.
  auto full = davud_json::from_text<AudioConfig>(R"(["Jack", "system", null, 96000])");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (AudioConfig{.system = "Jack", .output = "system", .sample_rate = 96000}));

  // A repeated key is an error; neither the first nor the last value wins.
  auto duplicate = davud_json::from_text<AudioConfig>(R"({"buffer_size": 256, "buffer_size": 512})");
  ASSERT_FALSE(duplicate);
  EXPECT_NE(duplicate.error().message.find("duplicate field `buffer_size`"), std::string::npos);

  // One entry more than the five fields is refused, although a shorter array is accepted.
  EXPECT_FALSE(davud_json::from_text<AudioConfig>(R"([null, null, null, null, null, null])"));
  EXPECT_FALSE(davud_json::from_text<AudioConfig>(R"({"sample_rate": "fast"})"));
}

TEST(DeviceInfoJson, WritesEveryFieldInOrder) {
  const DeviceInfo info{"Out", true, 2, {44100, 48000}, 64, std::nullopt};
  EXPECT_EQ(davud_json::to_text(info, davud_json::Layout::Compact),
            R"({"name":"Out","is_default":true,"max_channels":2,"sample_rates":[44100,48000],"buffer_min":64,"buffer_max":null})");
}

TEST(DescribeDevice, ListsStandardRatesAndBufferBounds) {
  // The ranges overlap only in part, so the result has to be merged across them. The I24 range is
  // the widest in both channels and rates; had it counted, 12 channels and further rates would
  // appear.
  auto dev = output_device("A", {range(2, 44100, 48000, SampleFormat::F32, BufferRange{64, 2048}),
                                 range(8, 96000, 96000, SampleFormat::I16, BufferRange{128, 4096}),
                                 range(12, 8000, 768000, SampleFormat::I24)});
  auto info = describe(*dev, std::string("A"), true);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->sample_rates, (std::vector<std::uint32_t>{44100, 48000, 96000}));
  EXPECT_EQ(info->max_channels, 8);  // the 24-bit range is not usable
  // The bounds are the lowest minimum and the highest maximum of the usable ranges: min(64, 128)
  // and max(2048, 4096). A size between them need not suit every range, as 4096 is beyond the F32
  // one.
  EXPECT_EQ(info->buffer_min, 64U);
  EXPECT_EQ(info->buffer_max, 4096U);
  // The sizes double from the lower bound up to and including the upper one.
  EXPECT_EQ(info->buffer_sizes(), (std::vector<std::uint32_t>{64, 128, 256, 512, 1024, 2048, 4096}));
  EXPECT_TRUE(info->is_default);

  auto unknown = output_device("B", {range(2, 48000, 48000, SampleFormat::F32)});
  auto plain = describe(*unknown, std::nullopt, true);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->buffer_min);
  // Without reported limits a fixed list of sizes is offered, so the list isn't empty.
  EXPECT_EQ(plain->buffer_sizes().size(), 9U);
  EXPECT_FALSE(plain->is_default);
}

TEST(DescribeDevice, UnusableOrUnnamedDevices) {
  auto only_24 = output_device("C", {range(2, 48000, 48000, SampleFormat::I24)});
  auto info = describe(*only_24, std::nullopt, true);
  ASSERT_TRUE(info);  // still listed
  EXPECT_EQ(info->max_channels, 0);
  EXPECT_TRUE(info->sample_rates.empty());

  auto nameless = output_device("x", {});
  // The missing name is what fails here: the input case below has no ranges either and is still
  // described.
  nameless->display_name.reset();
  EXPECT_FALSE(describe(*nameless, std::nullopt, true));

  auto broken = output_device("D", {});
  // A failed query for ranges differs from an empty answer: the device is left undescribed.
  broken->ranges_error = "gone";
  EXPECT_FALSE(describe(*broken, std::nullopt, true));
  // Seen as an input, a render-only device has no ranges but is described.
  auto as_input = describe(*only_24, std::nullopt, false);
  ASSERT_TRUE(as_input);
  EXPECT_EQ(as_input->max_channels, 0);
}

// The backend and the test share one host, so a test can change the system after construction and
// the backend sees it.
struct Machine {
  FakeBackend backend;
  std::shared_ptr<FakeHost> system = std::make_shared<FakeHost>();
  Machine() {
    system->system_name = "Jack";
    backend.systems.push_back(system);
  }
};

TEST(AudioSystems, ListsBothDirectionsWithDefaults) {
  Machine m;
  auto first = output_device("Twin", {range(2, 48000, 48000, SampleFormat::F32)});
  auto second = output_device("Twin", {range(2, 48000, 48000, SampleFormat::F32)});
  auto mic = std::make_shared<FakeDevice>();
  mic->display_name = "Mic";
  mic->render = false;
  mic->capture = true;
  mic->in_ranges = {range(1, 48000, 48000, SampleFormat::I16)};
  m.system->all = {first, second, mic};
  // The default is the second twin, so that matching by name and matching by identity give
  // different answers.
  m.system->default_out = second;
  m.system->default_in = mic;

  auto systems = audio_systems(m.backend);
  ASSERT_EQ(systems->size(), 1U);
  const auto& s = systems->front();
  EXPECT_EQ(s.name, "Jack");
  EXPECT_TRUE(s.is_default);
  ASSERT_EQ(s.outputs.size(), 2U);
  EXPECT_TRUE(s.outputs[0].is_default);  // same display name as the default
  EXPECT_TRUE(s.outputs[1].is_default);
  ASSERT_EQ(s.inputs.size(), 1U);
  EXPECT_EQ(s.inputs[0].name, "Mic");
  EXPECT_EQ(device(*m.system, std::string("Twin"), true), first);  // the first in enumeration order

  // A system whose devices can't be enumerated stays in the list, with no outputs.
  m.system->enumerate_error = "no endpoints";
  auto empty = audio_systems(m.backend);
  EXPECT_TRUE(empty->front().outputs.empty());
}

TEST(HostAndDevice, FallBackToTheDefaultWithAWarning) {
  Machine m;
  auto other = std::make_shared<FakeHost>();
  other->system_name = "ALSA";
  m.backend.systems.push_back(other);
  auto out = output_device("Speakers", {});
  m.system->all = {out};
  m.system->default_out = out;

  struct Case {
    std::optional<std::string> asked;
    std::string expected;
    bool warns;
  };
  // System names match in any letter case, unlike device names below. Asking for nothing takes the
  // default silently; only a name that isn't found warns.
  for (const auto& c : std::vector<Case>{{std::nullopt, "Jack", false},
                                         {"jack", "Jack", false},
                                         {"alsa", "ALSA", false},
                                         {"NoSuchSystem", "Jack", true}}) {
    playback_test::LogCapture log;
    EXPECT_EQ(host(m.backend, c.asked)->name(), c.expected);
    EXPECT_EQ(log.count("audio system `" + c.asked.value_or("") + "` is not available; using the default"),
              c.warns ? 1U : 0U);
  }

  playback_test::LogCapture log;
  EXPECT_EQ(device(*m.system, std::string("speakers"), true), out);  // letter case counts
  EXPECT_EQ(log.count("audio device `speakers` is not available; using the default"), 1U);
  // The device exists but only renders, so it isn't found as an input. With default_in unset there
  // is nothing to fall back to, and callers must expect null.
  EXPECT_EQ(device(*m.system, std::string("Speakers"), false), nullptr);  // no default input
}

TEST(DeviceBufferSize, BoundsWithAndWithoutARange) {
  // Without a range, 16 and 8192 are both accepted. Asking for no size gives no size.
  EXPECT_TRUE(buffer_size(16, std::nullopt));
  EXPECT_TRUE(buffer_size(8192, std::nullopt));
  EXPECT_FALSE(buffer_size(8, std::nullopt));
  EXPECT_FALSE(buffer_size(8193, std::nullopt));
  EXPECT_FALSE(buffer_size(std::nullopt, std::nullopt));
  // A reported range replaces those general limits: its lower end is included, and 2048 is refused
  // because it exceeds 1024.
  EXPECT_TRUE(buffer_size(128, BufferRange{128, 1024}));
  EXPECT_FALSE(buffer_size(2048, BufferRange{128, 1024}));
}

TEST(SupportedFormatConfig, ExactChannelsBeforeFormatThenRankBeforeDistance) {
  const std::vector<ConfigRange> exact{range(2, 48000, 48000, SampleFormat::I16),
                                       range(8, 48000, 48000, SampleFormat::F32)};
  // Two channels were asked for, so the I16 range wins on its exact count even though F32 ranks
  // higher.
  auto chosen = supported_format_config(exact, 48000, 2);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->format, SampleFormat::I16);
  EXPECT_EQ(chosen->channels, 2);

  const std::vector<ConfigRange> nearest{range(8, 48000, 48000, SampleFormat::I16),
                                         range(2, 48000, 48000, SampleFormat::F32),
                                         range(4, 48000, 48000, SampleFormat::F32)};
  // No range has 6 channels. The 8-channel I16 and the 4-channel F32 are both 2 away, and the tie
  // rule alone would pick 8, so it is the format rank that decides for 4.
  auto near = supported_format_config(nearest, 48000, 6);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->channels, 4);  // rank first, then the smaller distance
  EXPECT_EQ(near->format, SampleFormat::F32);

  const std::vector<ConfigRange> tie{range(4, 48000, 48000, SampleFormat::F32),
                                     range(8, 48000, 48000, SampleFormat::F32)};
  EXPECT_EQ(supported_format_config(tie, 48000, 6)->channels, 8);  // equal distance: more channels
  // The rate must lie inside a range; a nearby one isn't substituted, as happens with channels.
  EXPECT_FALSE(supported_format_config(tie, 44100, 2));
  EXPECT_EQ(format_rank(SampleFormat::F64), std::nullopt);
}

}  // namespace devices_test_detail
}  // namespace playback_test::devices_test

// The MP3 writer: its settings, what reaches the encoder, the information
// frame, failures, and real streams judged by ffmpeg, ffprobe and mp3val.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/mp3.h"
#include "tools.h"

namespace davud_audio_io::mp3::writer_test {

namespace tt = test_tools;
using Bytes = std::vector<std::uint8_t>;

// Checks which settings are allowed, then runs the Writer against a recording encoder, and last
// writes real MP3 files and has outside tools and the library's own decoder read them. The
// recording encoder and its test share one state object, so the test can order a refusal or an
// information frame and still read the record after the Writer has taken the encoder. A Writer is
// opened, written to any number of times and then finished; finishing consumes it and hands the
// output back.
TEST(Mp3Options, AllowedSettings) {
  EXPECT_TRUE((Mp3Options{320, 48'000}.check()));
  EXPECT_TRUE((Mp3Options{128, 44'100}.check()));
  EXPECT_EQ((Mp3Options{96, 44'100}.check().error().display()),
            "unsupported audio: an MP3 of 96 kbps (use one of [128, 160, 192, 224, 256, 320])");
  EXPECT_EQ((Mp3Options{96, 32'000}.check().error().display()),
            "unsupported audio: an MP3 of 96 kbps (use one of [128, 160, 192, 224, 256, 320])");
  EXPECT_EQ((Mp3Options{192, 32'000}.check().error().display()),
            "unsupported audio: an MP3 at 32000 Hz (use 44100 or 48000)");
  // Multiples of 44,100 stay in that family and the other rates go to 48,000. 22,050 goes up to
  // 48,000 too, although it is half of 44,100.
  for (auto [source, mp3] : {std::pair{44'100u, 44'100u}, std::pair{88'200u, 44'100u}, std::pair{176'400u, 44'100u},
                             std::pair{48'000u, 48'000u}, std::pair{96'000u, 48'000u}, std::pair{22'050u, 48'000u},
                             std::pair{32'000u, 48'000u}}) {
    EXPECT_EQ(Mp3Options::rate_for(source), mp3) << source;
  }
}

TEST(Mp3Writer, OpeningChecksInOrder) {
  struct Case {
    std::size_t channels;
    std::uint32_t source_rate;
    Mp3Options options;
    std::string error;
  };
  // The rows with two faults fix the order of the checks: bit rate and MP3 rate come before the
  // channel count (rows two and three), and the channel count before the source rate (last row).
  const std::vector<Case> cases = {
      {3, 48'000, {320, 48'000}, "unsupported audio: an MP3 of 3 channels (it holds one or two)"},
      {3, 48'000, {96, 48'000}, "unsupported audio: an MP3 of 96 kbps (use one of [128, 160, 192, 224, 256, 320])"},
      {0, 48'000, {320, 22'050}, "unsupported audio: an MP3 at 22050 Hz (use 44100 or 48000)"},
      {2, 0, {320, 48'000}, "unsupported audio: audio with no sample rate"},
      {0, 0, {320, 48'000}, "unsupported audio: an MP3 of 0 channels (it holds one or two)"},
  };
  for (const Case& c : cases) {
    const auto w = Writer::open(Out::memory(), c.channels, c.source_rate, c.options);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().display(), c.error);
  }
}

// An encoder that records what it is given and answers with marked chunks.
struct FakeState {
  // Interleaved samples of all accepted pushes, in order. The channel count and rate below are
  // those of the latest push.
  std::vector<float> pushed;
  std::size_t channels = 0;
  std::uint32_t rate = 0;
  bool finished = false;
  // While set, push fails with this text.
  std::optional<std::string> refuse;
  // Handed out as the information frame; when empty, the encoder offers none.
  std::optional<Bytes> info;
};

// Chunks wait in a queue between push or finish and take_chunk. State is read at each call, so a
// test can change the answers after the Writer is open.
class FakeEncoder final : public Encoder {
 public:
  explicit FakeEncoder(std::shared_ptr<FakeState> state) : state_(std::move(state)) {}
  std::expected<void, std::string> push(std::span<const float> samples, std::size_t channels,
                                        std::uint32_t rate) override {
    // Checked first, so a refused push leaves no samples in the record and no chunk in the queue.
    if (state_->refuse) return std::unexpected(*state_->refuse);
    state_->pushed.insert(state_->pushed.end(), samples.begin(), samples.end());
    state_->channels = channels;
    state_->rate = rate;
    // One byte per frame, not per sample, so the output length tells how many frames went in: 6
    // stereo samples give "AAA".
    chunks_.push_back(Bytes(samples.size() / channels, 'A'));
    return {};
  }
  std::expected<void, std::string> finish() override {
    state_->finished = true;
    chunks_.push_back(Bytes{'E', 'N', 'D'});
    return {};
  }
  // Gives the oldest chunk first and an empty optional once the queue is drained.
  std::optional<Bytes> take_chunk() override {
    if (chunks_.empty()) return std::nullopt;
    // The chunk is moved out before pop_front destroys its place in the queue.
    Bytes c = std::move(chunks_.front());
    chunks_.pop_front();
    return c;
  }
  std::optional<Bytes> info_frame() override { return state_->info; }

 private:
  std::shared_ptr<FakeState> state_;
  std::deque<Bytes> chunks_;
};

class Mp3WriterFake : public ::testing::Test {
 protected:
  std::shared_ptr<FakeState> state = std::make_shared<FakeState>();

  // All writers opened in one test share the same state, so their pushes would land in one record.
  Writer open(std::size_t channels, std::uint32_t source, Mp3Options options, Out sink = Out::memory()) {
    auto w = Writer::open_with(std::move(sink), channels, source, options, std::make_unique<FakeEncoder>(state));
    EXPECT_TRUE(w) << w.error().display();
    return std::move(*w);
  }
};

TEST_F(Mp3WriterFake, BlocksReachTheEncoderUnchangedWithoutConversion) {
  Writer w = open(2, 48'000, {320, 48'000});
  EXPECT_FALSE(w.has_converter());
  const std::vector<float> left = {0.1f, 0.2f, 0.3f};
  // Two samples for a write of three frames; the missing one must reach the encoder as 0, which
  // keeps the interleaving in step.
  const std::vector<float> right = {-0.1f, -0.2f};  // short: the rest is silence
  const std::vector<std::span<const float>> lists = {left, right};
  ASSERT_TRUE(w.write(lists, 3));
  EXPECT_EQ(state->pushed, (std::vector<float>{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, 0.0f}));
  EXPECT_EQ(state->channels, 2u);
  EXPECT_EQ(state->rate, 48'000u);
  auto out = std::move(w).finish();
  ASSERT_TRUE(out);
  EXPECT_TRUE(state->finished);
  // Three frames made "AAA", and finish added "END". With no information frame set, nothing is
  // patched in.
  EXPECT_EQ(out->bytes(), (Bytes{'A', 'A', 'A', 'E', 'N', 'D'}));
}

TEST_F(Mp3WriterFake, NonFiniteSamplesBecomeSilence) {
  Writer w = open(1, 44'100, {256, 44'100});
  const std::vector<float> mono = {std::nanf(""), std::numeric_limits<float>::infinity(), 0.5f};
  const std::vector<std::span<const float>> lists = {mono};
  ASSERT_TRUE(w.write(lists, 3));
  // Both NaN and infinity become 0 before the encoder sees them, and the finite sample passes
  // unchanged.
  EXPECT_EQ(state->pushed, (std::vector<float>{0.0f, 0.0f, 0.5f}));
}

TEST_F(Mp3WriterFake, ConverterAtLowBitRatesAndOtherRates) {
  // Equal rates do not rule out a converter: at 48,000 Hz both ways, 128 and 192 kbps have one and
  // 224 does not.
  EXPECT_TRUE(open(2, 48'000, {128, 48'000}).has_converter());
  EXPECT_TRUE(open(2, 48'000, {192, 48'000}).has_converter());
  EXPECT_FALSE(open(2, 48'000, {224, 48'000}).has_converter());

  Writer w = open(1, 44'100, {320, 48'000});
  ASSERT_TRUE(w.has_converter());
  const std::vector<float> tone(10'000, 0.25f);
  const std::vector<std::span<const float>> lists = {tone};
  // Both writes start at the front of the same list and take just the frames asked for. The tone
  // is constant, so together they are 10,000 equal frames.
  ASSERT_TRUE(w.write(lists, 4'000));
  ASSERT_TRUE(w.write(lists, 6'000));
  ASSERT_TRUE(std::move(w).finish());
  // 10,000 x 48,000 / 44,100 = 10,884.35, rounded to 10,884. The count is checked after finish,
  // when the converter has given out its tail.
  EXPECT_EQ(state->pushed.size(), 10'884u);
  // Taken from the middle, since near the ends the filter also sees the silence around the signal.
  EXPECT_NEAR(state->pushed[5'000], 0.25f, 1e-5f);
}

TEST_F(Mp3WriterFake, EmptyStreamIsOneSilentFrameThenTheInfoFrame) {
  state->info = Bytes{'I', 'N', 'F', 'O'};
  Out prefixed = Out::memory();
  // The output already holds two bytes, so the information frame has to go where the stream began,
  // at offset 2, and not at 0.
  ASSERT_TRUE(prefixed.write_all(Bytes{'x', 'y'}));
  Writer w = open(2, 48'000, {320, 48'000}, std::move(prefixed));
  auto out = std::move(w).finish();
  ASSERT_TRUE(out);
  // One MP3 frame is 1,152 samples per channel, so two channels make 2,304 zeros.
  EXPECT_EQ(state->pushed, std::vector<float>(2 * 1152, 0.0f));
  Bytes expected = {'x', 'y', 'I', 'N', 'F', 'O'};
  // The four bytes of the information frame replace the first four of the 1,152 marks, so 1,148
  // marks follow. With the prefix and "END" the output is 1,157 bytes.
  expected.resize(2 + 1152, 'A');
  expected.insert(expected.end(), {'E', 'N', 'D'});
  EXPECT_EQ(out->bytes(), expected);
  EXPECT_EQ(*out->position(), expected.size());  // handed back at the end
}

TEST_F(Mp3WriterFake, InfoFrameLongerThanTheStreamIsLeftOut) {
  // The stream will be 10 marks and "END", 13 bytes, so a patch of 100 bytes would run past its
  // end.
  state->info = Bytes(100, 'I');
  Writer w = open(1, 48'000, {320, 48'000});
  const std::vector<float> mono(10, 0.1f);
  const std::vector<std::span<const float>> lists = {mono};
  ASSERT_TRUE(w.write(lists, 10));
  auto out = std::move(w).finish();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes().size(), 13u);
  EXPECT_EQ(out->bytes()[0], 'A');
}

TEST_F(Mp3WriterFake, EncoderRefusalFailsTheWriter) {
  Writer w = open(2, 48'000, {320, 48'000});
  // Set after opening, so that the write is what fails.
  state->refuse = "out of ideas";
  const std::vector<float> data(10, 0.1f);
  const std::vector<std::span<const float>> lists = {data, data};
  const auto r = w.write(lists, 10);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "audio encode failed: MP3: out of ideas");
  EXPECT_TRUE(w.failed());
  // The encoder would accept samples again from here, which shows that the failure is kept by the
  // Writer: later calls to write and finish still fail.
  state->refuse.reset();
  EXPECT_EQ(w.write(lists, 10).error(), failed_write_error());
  EXPECT_EQ(std::move(w).finish().error(), failed_write_error());
}

TEST_F(Mp3WriterFake, SinkErrorFailsTheWriter) {
  // On Linux /dev/full opens normally but refuses every write as if the disk were full, so the
  // error shows up while writing.
  auto sink = Out::create_file("/dev/full");
  ASSERT_TRUE(sink);
  Writer w = open(2, 48'000, {320, 48'000}, std::move(*sink));
  // The fake encoder gives one byte per frame, so these frames make 400,000 bytes of output.
  const std::vector<float> data(400'000, 0.1f);  // more than the output's buffer
  const std::vector<std::span<const float>> lists = {data, data};
  const auto r = w.write(lists, data.size());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, AudioErrorKind::Io);
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(w.write(lists, 1).error(), failed_write_error());
}

// --- Real streams from LAME ---

struct LameCase {
  // Used in the file name and as the test name's suffix, so it must be unique and hold just
  // letters, digits and underscores.
  const char* name;
  std::size_t channels;
  std::uint32_t source_rate;
  Mp3Options options;
  // Counted at source_rate, before any conversion.
  std::size_t frames;
};

class Mp3Lame : public ::testing::TestWithParam<LameCase> {};

TEST_P(Mp3Lame, ValidStreamOfTheExpectedLength) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  DAVUD_REQUIRE_TOOL("ffprobe");
  DAVUD_REQUIRE_TOOL("mp3val");
  const LameCase& c = GetParam();
  const std::string path = tt::tmp_path(std::string("lame_") + c.name + ".mp3");
  auto sink = Out::create_file(path);
  ASSERT_TRUE(sink);
  auto w = Writer::open(std::move(*sink), c.channels, c.source_rate, c.options);
  ASSERT_TRUE(w) << w.error().display();
  const auto signal = tt::test_signal(c.channels, c.frames);
  // With 0 frames the loop does not run, and the writer is finished without a single write.
  for (std::size_t at = 0; at < c.frames; at += 4096) {
    const std::size_t n = std::min<std::size_t>(4096, c.frames - at);
    std::vector<std::span<const float>> lists;
    for (const auto& ch : signal) lists.emplace_back(ch.data() + at, n);
    ASSERT_TRUE(w->write(lists, n));
  }
  {
    // The output lives only in this block and is flushed with a check, so the tools below read a
    // finished file.
    auto out = std::move(*w).finish();
    ASSERT_TRUE(out) << out.error().display();
    ASSERT_TRUE(out->flush());
  }

  // Rounds to the nearest frame: 25,000 at 44,100 Hz become 27,210.88 at 48,000, so 27,211. An
  // empty stream counts as the one silent frame of 1,152.
  const std::uint64_t expected_frames =
      c.frames == 0 ? 1152
                    : (static_cast<std::uint64_t>(c.frames) * c.options.sample_rate + c.source_rate / 2) / c.source_rate;
  const auto decoded = tt::ffmpeg_samples<float>(path, "f32le");
  // MP3 holds whole frames of 1,152, so an exact count such as 27,211 needs the delay and padding
  // to be recorded for the reader to trim.
  EXPECT_EQ(decoded.size(), expected_frames * c.channels);
  EXPECT_EQ(tt::ffprobe_entry(path, "stream=sample_rate"), std::to_string(c.options.sample_rate));
  EXPECT_EQ(tt::ffprobe_entry(path, "stream=channels"), std::to_string(c.channels));
  EXPECT_EQ(tt::ffprobe_entry(path, "stream=bit_rate"), std::to_string(c.options.bitrate * 1000));

  // mp3val checks the frames and the information frame's counts; that we
  // write no tags, and that an empty export is only a few frames, are fine.
  const auto checked = tt::run("mp3val '" + path + "' 2>&1");
  EXPECT_NE(checked.out.find("MPEG 1 Layer III), no tags, CBR"), std::string::npos) << checked.out;
  std::istringstream lines(checked.out);
  // Going line by line lets the accepted messages be skipped without hiding another warning in the
  // same output.
  for (std::string line; std::getline(lines, line);) {
    if (line.find("No supported tags") != std::string::npos) continue;
    if (c.frames == 0 && line.find("Too few MPEG frames") != std::string::npos) continue;
    EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
    EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
  }

  // The first frame is the encoder's information frame, completed at the end:
  // no ID3 tag before it, and its tag carries the stream's real length.
  const Bytes bytes = tt::read_file(path);
  // Makes sure that the 200 bytes copied into head are there.
  ASSERT_GT(bytes.size(), 200u);
  EXPECT_EQ(bytes[0], 0xFF);
  const std::string head(bytes.begin(), bytes.begin() + 200);
  const std::size_t tag = head.find("Info");
  ASSERT_NE(tag, std::string::npos);
  // The name, flags and frame count take 4 bytes each, so the byte count starts 12 bytes in,
  // highest byte first.
  const std::uint32_t tagged_bytes = (bytes[tag + 12] << 24) | (bytes[tag + 13] << 16) | (bytes[tag + 14] << 8) | bytes[tag + 15];
  EXPECT_EQ(tagged_bytes, bytes.size());

  // And our own decode reads it back alike.
  const auto ours = decode(bytes, "mp3");
  ASSERT_TRUE(ours) << ours.error().display();
  EXPECT_EQ(ours->first.format, FileFormat::Mp3);
  EXPECT_EQ(ours->first.frames, expected_frames);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Mp3Lame,
    ::testing::Values(LameCase{"stereo_44k_128", 2, 44'100, {128, 44'100}, 30'000},
                      LameCase{"stereo_48k_320_no_converter", 2, 48'000, {320, 48'000}, 20'000},
                      LameCase{"stereo_44k_to_48k_256", 2, 44'100, {256, 48'000}, 25'000},
                      LameCase{"mono_96k_to_48k_160", 1, 96'000, {160, 48'000}, 40'000},
                      LameCase{"mono_empty", 1, 48'000, {192, 48'000}, 0}),
    [](const ::testing::TestParamInfo<LameCase>& info) { return std::string(info.param.name); });

}  // namespace davud_audio_io::mp3::writer_test

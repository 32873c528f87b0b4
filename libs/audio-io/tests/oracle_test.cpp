// Independent judges: every file we write is read back by ffprobe/ffmpeg and
// by libsndfile, and files made by sox and ffmpeg read exactly as ffmpeg
// reads them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "davud/audio-io/aiff.h"
#include "davud/audio-io/encode.h"
#include "davud/audio-io/pcm.h"
#include "davud/audio-io/wav.h"
#include "tools.h"

namespace davud_audio_io::oracle_tests {
namespace oracle_test_detail {

using Bytes = std::vector<std::uint8_t>;
namespace tt = test_tools;

// Writes files with the library's encoders and has ffprobe, ffmpeg and libsndfile read them, then
// turns round and reads files made by sox and ffmpeg with the library's own parsers. Samples are
// compared in interleaved order: integers against a replay of the quantizers, floats against the
// source itself. The tests with many files make them all first and decode them in batches, so
// results are matched to their cases by index and the paths must differ. The tools are checked
// before each test.
class Oracle : public ::testing::Test {
 protected:
  void SetUp() override {
    DAVUD_REQUIRE_TOOL("ffprobe");
    DAVUD_REQUIRE_TOOL("ffmpeg");
    DAVUD_REQUIRE_TOOL("sox");
    DAVUD_REQUIRE_TOOL("sndfile-info");
    // A fatal failure in SetUp keeps the test body from running, so no test starts without this
    // module.
    ASSERT_TRUE(tt::have_python_soundfile()) << "python3-soundfile is not installed (scripts/setup installs it)";
  }
};

// What a written integer sample must read as, left-aligned in 32 bits, by
// replaying the writers' quantizers (dither included).
std::vector<std::int32_t> expected_ints(const std::vector<std::vector<float>>& channels, std::uint32_t bits, bool dither) {
  // Needs at least one channel, and the others must be as long as the first.
  const std::size_t frames = channels[0].size();
  // Each channel has its own quantizer, fed from its first frame in time order, so that dither
  // falls on the same samples as in the file.
  auto quantizers = pcm::Quantizer::per_channel(bits, dither, channels.size());
  std::vector<std::int32_t> out(frames * channels.size());
  for (std::size_t c = 0; c < channels.size(); ++c) {
    for (std::size_t t = 0; t < frames; ++t) {
      // Made unsigned so that shifting a negative sample is plain bit movement: at 16 bits, -1
      // becomes 0xFFFF0000, which is -65,536. At 32 bits the shift is 0. A bits of 0 is not
      // allowed, since a shift by 32 is undefined.
      const auto q = static_cast<std::uint32_t>(quantizers[c].quantize(channels[c][t]));
      out[t * channels.size() + c] = static_cast<std::int32_t>(q << (32 - bits));
    }
  }
  return out;
}

// Time is the outer loop, so stereo comes out as left 0, right 0, left 1, right 1. The first
// channel sets the length, so there must be one.
std::vector<float> interleave(const std::vector<std::vector<float>>& channels) {
  std::vector<float> out;
  for (std::size_t t = 0; t < channels[0].size(); ++t) {
    for (const auto& channel : channels) out.push_back(channel[t]);
  }
  return out;
}

// Copies instead of casting the pointer, since a byte list need not be aligned for T. The bytes
// are taken in the machine's own order, which fits the little-endian raw forms on a little-endian
// machine. Bytes left over after the last whole value are dropped.
template <class T>
std::vector<T> as_values(const Bytes& raw) {
  std::vector<T> out(raw.size() / sizeof(T));
  std::memcpy(out.data(), raw.data(), out.size() * sizeof(T));
  return out;
}

TEST_F(Oracle, EveryFileWeWriteReadsBackExactly) {
  struct Case {
    FileFormat format;
    BitDepth depth;
    std::size_t channels;
    std::uint32_t rate;
    bool dither;
    // The name ffprobe must report. It also goes into the file name with the channel count, and no
    // two rows share both, so no file overwrites another before the batch decode.
    const char* codec;
  };
  const Case cases[] = {
      {FileFormat::Wav, BitDepth::Int16, 2, 44100, true, "pcm_s16le"},
      {FileFormat::Wav, BitDepth::Int16, 1, 8000, false, "pcm_s16le"},
      {FileFormat::Wav, BitDepth::Int24, 2, 48000, false, "pcm_s24le"},
      {FileFormat::Wav, BitDepth::Int24, 6, 96000, true, "pcm_s24le"},
      {FileFormat::Wav, BitDepth::Int32, 3, 48000, false, "pcm_s32le"},
      {FileFormat::Wav, BitDepth::Float32, 2, 192000, false, "pcm_f32le"},
      {FileFormat::Wav, BitDepth::Float32, 8, 48000, false, "pcm_f32le"},
      {FileFormat::Aiff, BitDepth::Int16, 2, 44100, true, "pcm_s16be"},
      {FileFormat::Aiff, BitDepth::Int24, 1, 22050, false, "pcm_s24be"},
      {FileFormat::Aiff, BitDepth::Int32, 4, 48000, false, "pcm_s32be"},
      {FileFormat::Aiff, BitDepth::Float32, 2, 88200, false, "pcm_f32be"},
  };
  // An odd count: 24-bit mono AIFF then has 37,035 data bytes, which need a pad byte, and readers
  // must still report 12,345 frames.
  constexpr std::size_t FRAMES = 12345;
  struct Written {
    std::string path;
    AudioBuffer buffer;
  };
  std::vector<Written> written;
  std::vector<std::pair<std::string, std::string>> raw_forms, sndfile_forms;
  for (const auto& c : cases) {
    AudioBuffer buffer;
    buffer.channels = tt::test_signal(c.channels, FRAMES, static_cast<std::uint32_t>(c.channels));
    buffer.sample_rate = c.rate;
    EncodeOptions options;
    options.format = c.format;
    options.bit_depth = c.depth;
    options.dither = c.dither;
    auto bytes = encode(buffer, options);
    ASSERT_TRUE(bytes);
    const std::string path = tt::tmp_path(std::string("oracle_") + c.codec + "_" + std::to_string(c.channels) +
                                          (c.format == FileFormat::Wav ? ".wav" : ".aif"));
    tt::write_file(path, *bytes);
    // The source is kept with its path, because the expected samples are worked out after the
    // batch decodes.
    written.push_back({path, std::move(buffer)});
    // All integer depths are asked for as 32-bit values, so one left-aligned form serves them all:
    // a 24-bit sample comes back shifted up by 8 bits.
    raw_forms.emplace_back(path, is_float(c.depth) ? "f32le" : "s32le");
    sndfile_forms.emplace_back(path, is_float(c.depth) ? "float32" : "int32");
  }
  // Results come back in the order of the requests, and index i below joins a case, its source and
  // both decodes.
  const auto ffmpeg_raw = tt::ffmpeg_decode_all(raw_forms);
  const auto sndfile = tt::sndfile_read_all(sndfile_forms);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string& label = written[i].path;
    const AudioBuffer& buffer = written[i].buffer;
    auto probe = tt::ffprobe_stream(label);
    EXPECT_EQ(probe["codec_name"], c.codec) << label;
    EXPECT_EQ(probe["sample_rate"], std::to_string(c.rate)) << label;
    EXPECT_EQ(probe["channels"], std::to_string(c.channels)) << label;
    EXPECT_EQ(probe["duration_ts"], std::to_string(FRAMES)) << label;
    EXPECT_EQ(sndfile[i].summary,
              std::to_string(c.rate) + " " + std::to_string(c.channels) + " " + std::to_string(FRAMES))
        << label;
    // Float files must return the source bit for bit, so no quantizer is replayed for them.
    if (is_float(c.depth)) {
      const auto expected = interleave(buffer.channels);
      EXPECT_EQ(as_values<float>(ffmpeg_raw[i]), expected) << label;
      EXPECT_EQ(as_values<float>(sndfile[i].raw), expected) << label;
    } else {
      // The replay gets the same dither setting as the encoder had; a different one would shift
      // samples by small steps.
      const auto expected = expected_ints(buffer.channels, bits_of(c.depth), c.dither);
      EXPECT_EQ(as_values<std::int32_t>(ffmpeg_raw[i]), expected) << label;
      EXPECT_EQ(as_values<std::int32_t>(sndfile[i].raw), expected) << label;
    }
  }
}

TEST_F(Oracle, MultichannelMasksAreUnderstood) {
  struct Case {
    std::size_t channels;
    // Without a value, the encoder's own choice of speaker layout for the channel count is tested.
    std::optional<std::uint32_t> mask;
    const char* layout;
  };
  // Quad gives its mask itself: 0x33 sets bits 0, 1, 4 and 5, the front pair and the back pair,
  // one bit for each of the four channels.
  const Case cases[] = {{2, std::nullopt, "stereo"}, {6, std::nullopt, "5.1"}, {8, std::nullopt, "7.1"},
                        {4, 0x33u, "quad"}, {1, std::nullopt, "mono"}};
  for (const auto& c : cases) {
    AudioBuffer buffer;
    buffer.channels = tt::test_signal(c.channels, 100);
    buffer.sample_rate = 48000;
    auto bytes = wav::encode(buffer, BitDepth::Int24, false, std::nullopt, false, c.mask.has_value(), c.mask.value_or(0));
    const std::string path = tt::tmp_path("mask_" + std::to_string(c.channels) + ".wav");
    tt::write_file(path, *bytes);
    EXPECT_EQ(tt::ffprobe_stream(path)["channel_layout"], c.layout) << c.channels;
  }
}

TEST_F(Oracle, BroadcastWaveFieldsReadBackAsFormatTags) {
  BwfInfo info;
  // Holds a character outside ASCII as UTF-8 bytes, so the text has to come through byte for byte.
  info.description = "Scene 12, take 3 \xE2\x80\x94 room tone";
  info.originator = "DAVUD FREE";
  info.originator_reference = "USDAV0000000000012";
  info.origination_date = "2024-02-29";
  info.origination_time = "23:59:58";
  info.time_reference = 172800000;  // one hour at 48 kHz
  AudioBuffer buffer;
  buffer.channels = tt::test_signal(2, 480);
  buffer.sample_rate = 48000;
  EncodeOptions options;
  options.bwf = info;
  options.bit_depth = BitDepth::Int24;
  const std::string path = tt::tmp_path("bext.wav");
  tt::write_file(path, encode(buffer, options).value());
  // ffprobe names the bext fields by its own tag names.
  const std::string tags = tt::run("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + path + "'").out;
  // The whole output is compared, so a missing tag, an extra one or a changed order fails as well
  // as a wrong value.
  EXPECT_EQ(tags, "TAG:comment=" + info.description + "\nTAG:encoded_by=" + info.originator +
                      "\nTAG:originator_reference=" + info.originator_reference + "\nTAG:date=" +
                      info.origination_date + "\nTAG:creation_time=" + info.origination_time +
                      "\nTAG:time_reference=172800000\n");
  const auto sndfile = tt::sndfile_read(path, "int32");
  EXPECT_EQ(sndfile.summary, "48000 2 480");
  // The replay runs without dither, so it depends on EncodeOptions leaving dither off unless it is
  // set.
  EXPECT_EQ(as_values<std::int32_t>(sndfile.raw), expected_ints(buffer.channels, 24, false));
}

TEST_F(Oracle, Rf64FilesReadBack) {
  // A short file forced into RF64 reads sample for sample.
  AudioBuffer buffer;
  buffer.channels = tt::test_signal(2, 1000);
  buffer.sample_rate = 48000;
  const std::string small = tt::tmp_path("forced.rf64.wav");
  // The true here is what forces RF64; 1,000 frames would fit a plain WAV with ease.
  tt::write_file(small, wav::encode(buffer, BitDepth::Int16, false, std::nullopt, true, false, 0).value());
  EXPECT_EQ(tt::ffprobe_stream(small)["duration_ts"], "1000");
  const auto sndfile = tt::sndfile_read(small, "int32");
  EXPECT_EQ(sndfile.summary, "48000 2 1000");
  EXPECT_EQ(as_values<std::int32_t>(sndfile.raw), expected_ints(buffer.channels, 16, false));
  // ffmpeg and libsndfile are both held to the same replay, so neither reader's view of RF64
  // stands alone.
  EXPECT_EQ(tt::ffmpeg_samples<std::int32_t>(small, "s32le"), expected_ints(buffer.channels, 16, false));

  // Past 4 GiB: our header on a sparse file of the full length, so that no
  // sample is written to disk. Readers take the sizes from ds64.
  const std::uint64_t frames = 1100000000;  // 4.4 GB of 16-bit stereo
  auto header = wav::header(2, 48000, 16, false, std::nullopt, false, 0, frames, false);
  ASSERT_TRUE(header);
  // A 32-bit size field ends at 4,294,967,295, less than the 4,400,000,000 data bytes, so the
  // header has to be RF64.
  ASSERT_EQ(std::string(header->begin(), header->begin() + 4), "RF64");
  const std::string big = tt::tmp_path("sparse_rf64.wav");
  tt::write_file(big, *header);
  const std::uint64_t length = header->size() + frames * 4;
  // Stretches the file from its header to its full length. The gap reads as zeros and takes no
  // data blocks where the file system supports sparse files.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(length)), 0);
  EXPECT_EQ(tt::ffprobe_stream(big)["duration_ts"], std::to_string(frames));
  const auto info = tt::run("/usr/bin/python3 -c \"import soundfile as sf; i=sf.info('" + big +
                            "'); print(i.frames, i.samplerate, i.channels, i.format)\"");
  EXPECT_EQ(info.out, std::to_string(frames) + " 48000 2 RF64\n");
  EXPECT_NE(tt::run("sndfile-info '" + big + "'").out.find("Frames      : " + std::to_string(frames)), std::string::npos);

  // Our reader over a mapping of the sparse file: only the header pages are touched.
  const int fd = ::open(big.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The mapping stays valid after the descriptor is closed, so the descriptor can go at once.
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(map, MAP_FAILED);
  const std::span<const std::uint8_t> mapped(static_cast<const std::uint8_t*>(map), length);
  // The last use of the mapping. It is released and the file removed before the result is checked,
  // so a failed check leaves neither behind; the checks below read just counts and offsets.
  auto parsed = wav::parse(mapped);
  ::munmap(map, length);
  ::unlink(big.c_str());
  ASSERT_TRUE(parsed);
  const auto& pcm = std::get<ParsedPcm>(*parsed);
  EXPECT_EQ(pcm.info.frames, frames);
  // 4,400,000,000 does not fit in 32 bits, so this also shows that the length was not cut short on
  // the way.
  EXPECT_EQ(pcm.data_len, frames * 4);
  EXPECT_EQ(pcm.data_offset, header->size());
}

// One file made by an outside tool and what the parser must say of it. A sox command is complete,
// while an ffmpeg entry holds only the options and path of one output.
struct MadeFile {
  const char* name;
  std::string command;  // {in} and {out} are replaced
  SampleKind kind;
  // Chooses the form ffmpeg decodes to, 32-bit float or 32-bit integer, and with it how the
  // expected samples are made.
  bool floating;
};

// Searches again from the start after each replacement until the key is gone, so a value must not
// contain its own key or the loop would not end. An empty value just removes the key.
std::string fill(std::string command, const std::string& in, const std::string& out) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
    for (std::size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), value);
  }
  return command;
}

TEST_F(Oracle, FilesMadeBySoxAndFfmpegReadExactly) {
  // The source: our own 32-bit float WAV of a signal that uses the full scale.
  AudioBuffer source;
  source.channels = tt::test_signal(2, 4000, 3);
  // The two ends of the scale. +1.0 lies one step above the largest integer sample, so the tools
  // have to limit it when they write integers.
  source.channels[0][10] = 1.0f;
  source.channels[1][11] = -1.0f;
  source.sample_rate = 44100;
  const std::string in = tt::tmp_path("made_source.wav");
  tt::write_file(in, wav::encode(source, BitDepth::Float32, false, std::nullopt, false, false, 0).value());
  const std::string quad = tt::tmp_path("made_source_quad.wav");
  // Repeats the two channels to get four, which gives a source for the multichannel case.
  ASSERT_EQ(tt::run("sox '" + in + "' '" + quad + "' remix 1 2 1 2 2>&1").status, 0);

  // sox files one by one; the ffmpeg files come from one ffmpeg run with
  // many outputs, to keep process starts few.
  const std::string sox = "sox '" + in + "' ";
  const std::vector<MadeFile> cases = {
      {"sox 8-bit wav", sox + "-e unsigned-integer -b 8 {out}.wav", SampleKind::Int8, false},
      {"sox 16-bit wav", sox + "-e signed-integer -b 16 {out}.wav", SampleKind::Int16, false},
      {"sox 24-bit wav (extensible)", sox + "-e signed-integer -b 24 {out}.wav", SampleKind::Int24, false},
      {"sox 32-bit wav (extensible)", sox + "-e signed-integer -b 32 {out}.wav", SampleKind::Int32, false},
      {"sox float wav", sox + "-e floating-point -b 32 {out}.wav", SampleKind::Float32, true},
      {"sox double wav", sox + "-e floating-point -b 64 {out}.wav", SampleKind::Float64, true},
      {"sox quad 16-bit (extensible)", "sox '" + quad + "' -e signed-integer -b 16 {out}.wav", SampleKind::Int16, false},
      {"sox aiff 16", sox + "-e signed-integer -b 16 {out}.aiff", SampleKind::Int16, false},
      {"sox aifc 24", sox + "-e signed-integer -b 24 {out}.aifc", SampleKind::Int24, false},
      {"sox aifc fl32", sox + "-e floating-point -b 32 {out}.aifc", SampleKind::Float32, true},
      {"sox aifc fl64", sox + "-e floating-point -b 64 {out}.aifc", SampleKind::Float64, true},
      {"ffmpeg u8 wav", "-c:a pcm_u8 {out}.wav", SampleKind::Int8, false},
      {"ffmpeg s16 wav", "-c:a pcm_s16le {out}.wav", SampleKind::Int16, false},
      {"ffmpeg s24 wav", "-c:a pcm_s24le {out}.wav", SampleKind::Int24, false},
      {"ffmpeg s32 wav", "-c:a pcm_s32le {out}.wav", SampleKind::Int32, false},
      {"ffmpeg f32 wav", "-c:a pcm_f32le {out}.wav", SampleKind::Float32, true},
      {"ffmpeg f64 wav", "-c:a pcm_f64le {out}.wav", SampleKind::Float64, true},
      {"ffmpeg rf64 wav", "-c:a pcm_s24le -rf64 always {out}.wav", SampleKind::Int24, false},
      {"ffmpeg aiff s16", "-c:a pcm_s16be -f aiff {out}.aif", SampleKind::Int16, false},
      {"ffmpeg aiff s24", "-c:a pcm_s24be -f aiff {out}.aif", SampleKind::Int24, false},
      {"ffmpeg aiff s32", "-c:a pcm_s32be -f aiff {out}.aif", SampleKind::Int32, false},
      {"ffmpeg aifc sowt", "-c:a pcm_s16le -f aiff {out}.aif", SampleKind::Int16, false},
      {"ffmpeg aifc fl32", "-c:a pcm_f32be -f aiff {out}.aif", SampleKind::Float32, true},
      {"ffmpeg aifc fl64", "-c:a pcm_f64be -f aiff {out}.aif", SampleKind::Float64, true},
  };
  std::vector<std::string> paths;
  std::string ffmpeg_outputs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Numbered by case, since many cases share an extension and would otherwise overwrite each
    // other.
    const std::string stem = tt::tmp_path("made_" + std::to_string(i));
    // The sox commands already hold their input path and ffmpeg gets its input once below, so only
    // {out} is left to fill in.
    const std::string command = fill(cases[i].command, "", stem);
    // The output path ends the command, so the last dot starts its extension: a command ending in
    // "{out}.aifc" gives the stem plus ".aifc".
    paths.push_back(stem + command.substr(command.rfind('.')));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // command begins with "sox". The others are collected for the single ffmpeg run.
    if (command.rfind("sox", 0) == 0) {
      ASSERT_EQ(tt::run(command + " 2>&1").status, 0) << command;
    } else {
      ffmpeg_outputs += " " + command;
    }
  }
  ASSERT_EQ(tt::run("ffmpeg -v error -nostdin -y -i '" + in + "'" + ffmpeg_outputs + " 2>&1").status, 0);

  std::vector<std::pair<std::string, std::string>> raw_forms;
  // 64-bit float files are also asked for as 32-bit. Their source was 32-bit float, so narrowing
  // them brings back the same values.
  for (std::size_t i = 0; i < cases.size(); ++i) raw_forms.emplace_back(paths[i], cases[i].floating ? "f32le" : "s32le");
  const auto ffmpeg_raw = tt::ffmpeg_decode_all(raw_forms);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const MadeFile& c = cases[i];
    const Bytes bytes = tt::read_file(paths[i]);
    // The parser is chosen by the file's content and not by its extension, so recognition is
    // tested as well.
    const bool aiff_file = aiff::is_aiff(bytes);
    ASSERT_TRUE(aiff_file || wav::is_wav(bytes)) << c.name;
    auto parsed = aiff_file ? aiff::parse(bytes) : wav::parse(bytes);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().display();
    // The parser can also answer with something other than PCM; the pointer is then null and the
    // check below stops the test before it is used.
    const auto* pcm = std::get_if<ParsedPcm>(&*parsed);
    ASSERT_NE(pcm, nullptr) << c.name;
    EXPECT_EQ(pcm->info.sample_kind, c.kind) << c.name;
    EXPECT_EQ(pcm->info.sample_rate, 44100u) << c.name;
    auto decoded = aiff_file ? aiff::decode(bytes, *pcm) : wav::decode(bytes, *pcm);
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(decoded->frames(), 4000u) << c.name;
    const std::size_t channels = decoded->channels.size();

    std::vector<float> expected;
    if (c.floating) {
      expected = as_values<float>(ffmpeg_raw[i]);
    } else {
      // Integers left-aligned in 32 bits; the shared scaling divides by 2^31.
      for (const std::int32_t v : as_values<std::int32_t>(ffmpeg_raw[i])) {
        // A double holds each 32-bit integer and its scaled value exactly, so the one rounding is
        // the step to float. A 16-bit sample of 1 arrives as 65,536 and gives 2^-15.
        expected.push_back(static_cast<float>(static_cast<double>(v) * 0x1p-31));
      }
    }
    // Fatal on purpose: the loops below index expected by frame and channel, up to 16,000 values
    // for the quad file, and rely on this size.
    ASSERT_EQ(expected.size(), 4000u * channels) << c.name;  // same channel count as ffmpeg sees
    // Differences are counted and reported once per file, where a check on each sample could print
    // thousands of lines.
    std::size_t mismatches = 0;
    for (std::size_t t = 0; t < 4000; ++t) {
      for (std::size_t ch = 0; ch < channels; ++ch) {
        if (decoded->channels[ch][t] != expected[t * channels + ch]) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0u) << c.name;
  }
}

}  // namespace oracle_test_detail
}  // namespace davud_audio_io::oracle_tests

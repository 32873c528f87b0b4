// Decoding files made by ffmpeg and sox in every readable format, judged by
// ffmpeg's own decode, and the refusal of broken and hostile files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/wav.h"
#include "tools.h"

namespace davud_audio_io::decode_oracle_test {

namespace tt = test_tools;
using Bytes = std::vector<std::uint8_t>;

// A stereo source at 44.1 kHz with different content per channel, written by
// our own WAV writer (its correctness is the WAV tests' business).
std::string source_wav(double seconds = 0.3) {
  // The length in milliseconds is part of the name, so sources of different lengths do not
  // overwrite each other: 2 seconds gives `decode_source_2000.wav`.
  const std::string path = tt::tmp_path("decode_source_" + std::to_string(static_cast<int>(seconds * 1000)) + ".wav");
  const AudioBuffer buffer{tt::test_signal(2, static_cast<std::size_t>(seconds * 44'100)), 44'100};
  tt::write_file(path, *wav::encode(buffer, BitDepth::Int16, false, std::nullopt, false, false, 0));
  return path;
}

// A recipe for one test file. `name` becomes part of the output path and of the test's name, so it
// must be unique among the recipes and hold only letters, digits and underscores where it names a
// test.
struct Made {
  const char* name;
  const char* command;  // {in} and {out} are replaced
  const char* extension;
  FileFormat format;
  bool exact;  // sample for sample against ffmpeg's decode
};

// Writes the source, fills the paths into the command, runs it and returns the output's path.
// `format` and `exact` play no part here; they are for the tests that compare the decoded result.
std::string make_fixture(const Made& m, double seconds = 0.3) {
  const std::string in = source_wav(seconds);
  const std::string out = tt::tmp_path(std::string("made_") + m.name + "." + m.extension);
  std::string command = m.command;
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
    // Each placeholder is replaced wherever it occurs, with the path in single quotes for the
    // shell. The search restarts from the beginning after each replacement, so the loop ends only
    // because the paths do not contain `{in}` or `{out}` themselves.
    for (std::size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), "'" + value + "'");
  }
  // A file left by an earlier run would otherwise pass for fresh output when the command fails.
  std::remove(out.c_str());
  const auto r = tt::run(command + " 2>&1");
  // An ASSERT cannot be used in a function that returns a value. A failed command is therefore
  // recorded with its output, and the caller still gets a path, to a file that is missing or
  // empty.
  EXPECT_FALSE(tt::read_file(out).empty()) << command << "\n" << r.out;
  return out;
}

// Carries no state and exists to receive the recipes. The instantiated tests run under the prefix
// `Formats/`, which keeps them apart from the plain tests below that use the same suite name.
class DecodeMadeFiles : public ::testing::TestWithParam<Made> {};

TEST_P(DecodeMadeFiles, MatchesFfmpeg) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  DAVUD_REQUIRE_TOOL("ffprobe");
  DAVUD_REQUIRE_TOOL("sox");
  const Made& m = GetParam();
  const std::string path = make_fixture(m);
  const Bytes bytes = tt::read_file(path);

  const auto ours = decode(bytes, m.extension);
  ASSERT_TRUE(ours) << ours.error().display();
  const AudioInfo& info = ours->first;
  const AudioBuffer& buffer = ours->second;
  EXPECT_EQ(info.format, m.format);
  // The probe's answer has one value per line with the rate first, so a stereo file at 44.1 kHz
  // compares as "44100", a line break and "2".
  EXPECT_EQ(std::to_string(info.sample_rate) + "\n" + std::to_string(info.channels),
            tt::ffprobe_entry(path, "stream=sample_rate,channels"));
  EXPECT_EQ(info.channels, buffer.channels.size());
  EXPECT_EQ(info.frames, buffer.frames());
  EXPECT_EQ(buffer.sample_rate, info.sample_rate);

  const auto reference = tt::ffmpeg_samples<float>(path, "f32le");
  // The comparison below indexes `reference` by our own frame count, so a different length has to
  // end the test first.
  ASSERT_EQ(reference.size(), buffer.frames() * info.channels) << "ffmpeg decodes a different length";
  if (m.exact) {
    // Mismatches are counted and checked once, so a wrong decode gives one failure with a number
    // and not one for every sample.
    std::size_t mismatches = 0;
    for (std::size_t t = 0; t < buffer.frames(); ++t) {
      // The reference is interleaved while our buffer keeps one vector per channel: frame 3 of
      // channel 1 in a stereo file is reference[3 * 2 + 1], element 7.
      for (std::size_t c = 0; c < info.channels; ++c) mismatches += buffer.channels[c][t] != reference[t * info.channels + c];
    }
    EXPECT_EQ(mismatches, 0u);
  }
  // Without its extension the content alone decides, with the same samples.
  const auto bare = decode(bytes, std::nullopt);
  ASSERT_TRUE(bare) << bare.error().display();
  EXPECT_EQ(bare->second, buffer);
}

// The expected format follows the codec in M4A, Matroska and WebM files, so AAC and ALAC differ
// although both are `.m4a`, FLAC in Matroska counts as Flac and Opus as Other. In CAF, WAV and
// AIFF files it follows the container, whatever the codec. MP2 is reported as Mp3. Rows with
// `exact` false are still held to the reference's length, rate and channel count, but not to its
// sample values.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeMadeFiles,
    ::testing::Values(
        Made{"mp3", "ffmpeg -v error -nostdin -y -i {in} -c:a libmp3lame -b:a 128k {out}", "mp3", FileFormat::Mp3, false},
        Made{"mp2", "ffmpeg -v error -nostdin -y -i {in} -c:a mp2 {out}", "mp2", FileFormat::Mp3, false},
        Made{"adts_aac", "ffmpeg -v error -nostdin -y -i {in} -c:a aac -f adts {out}", "aac", FileFormat::Aac, false},
        Made{"m4a_aac", "ffmpeg -v error -nostdin -y -i {in} -c:a aac {out}", "m4a", FileFormat::Aac, false},
        Made{"m4a_alac", "ffmpeg -v error -nostdin -y -i {in} -c:a alac {out}", "m4a", FileFormat::Alac, true},
        Made{"ogg_vorbis", "ffmpeg -v error -nostdin -y -i {in} -c:a libvorbis {out}", "ogg", FileFormat::Ogg, false},
        Made{"ogg_vorbis_sox", "sox {in} {out}", "ogg", FileFormat::Ogg, false},
        Made{"flac", "ffmpeg -v error -nostdin -y -i {in} -c:a flac {out}", "flac", FileFormat::Flac, true},
        Made{"flac_sox", "sox {in} {out}", "flac", FileFormat::Flac, true},
        Made{"caf_pcm", "ffmpeg -v error -nostdin -y -i {in} -c:a pcm_s24be {out}", "caf", FileFormat::Caf, true},
        Made{"caf_alac", "ffmpeg -v error -nostdin -y -i {in} -c:a alac {out}", "caf", FileFormat::Caf, true},
        Made{"mkv_flac", "ffmpeg -v error -nostdin -y -i {in} -c:a flac {out}", "mkv", FileFormat::Flac, true},
        Made{"webm_opus", "ffmpeg -v error -nostdin -y -i {in} -c:a libopus {out}", "webm", FileFormat::Other, false},
        Made{"webm_vorbis", "ffmpeg -v error -nostdin -y -i {in} -c:a libvorbis {out}", "webm", FileFormat::Ogg, false},
        Made{"wav_adpcm_ima", "ffmpeg -v error -nostdin -y -i {in} -c:a adpcm_ima_wav {out}", "wav", FileFormat::Wav, true},
        Made{"wav_adpcm_ms", "ffmpeg -v error -nostdin -y -i {in} -c:a adpcm_ms {out}", "wav", FileFormat::Wav, true},
        Made{"wav_ulaw", "ffmpeg -v error -nostdin -y -i {in} -c:a pcm_mulaw {out}", "wav", FileFormat::Wav, true},
        Made{"wav_ulaw_sox", "sox {in} -e u-law {out}", "wav", FileFormat::Wav, true},
        Made{"aiff_sox", "sox {in} -b 24 {out}", "aiff", FileFormat::Aiff, true},
        Made{"aifc_sox", "sox {in} -b 16 {out}", "aifc", FileFormat::Aiff, true},
        Made{"aifc_ulaw", "ffmpeg -v error -nostdin -y -i {in} -c:a pcm_mulaw -f aiff {out}", "aifc", FileFormat::Aiff, true}),
    [](const ::testing::TestParamInfo<Made>& info) { return std::string(info.param.name); });

// A caller's limit admits a file whose output is exactly that long and refuses
// it one sample shorter, counted at the file's rate or at another.
TEST(DecodeMadeFiles, CallersLimitIsExactOnRealFiles) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  DAVUD_REQUIRE_TOOL("sox");
  const Made made[] = {
      {"limit_flac", "sox {in} {out}", "flac", FileFormat::Flac, true},
      {"limit_mp3", "ffmpeg -v error -nostdin -y -i {in} -c:a libmp3lame -b:a 128k {out}", "mp3", FileFormat::Mp3, false},
      {"limit_ogg", "sox {in} {out}", "ogg", FileFormat::Ogg, false},
      {"limit_wav", "sox {in} -b 16 {out}", "wav", FileFormat::Wav, true},
  };
  for (const Made& m : made) {
    const Bytes bytes = tt::read_file(make_fixture(m));
    const auto whole = decode(bytes, m.extension);
    ASSERT_TRUE(whole) << m.name << ": " << whole.error().display();
    // The limit counts samples over all channels, so 1000 stereo frames are 2000 samples.
    const std::uint64_t samples = whole->first.frames * whole->second.channels.size();
    const std::uint32_t rate = whole->first.sample_rate;
    // With zero samples, `samples - 1` below would wrap round to a huge limit and the refusal
    // cases would mean nothing.
    ASSERT_GT(samples, 0u) << m.name;
    struct Case {
      OutputLimit limit;
      bool fits;
    };
    // The second number is the rate the limit is counted at, with 0 for the file's own. If a file
    // has 1000 samples, at twice its rate it would have 2000, so a limit of 2000 admits it and
    // 1999 refuses it.
    const Case cases[] = {
        {{samples, 0}, true},
        {{samples - 1, 0}, false},
        {{samples / 8, 0}, false},
        {{2 * samples, 2 * rate}, true},
        {{2 * samples - 1, 2 * rate}, false},
    };
    for (const Case& c : cases) {
      const auto r = decode(bytes, m.extension, c.limit);
      const std::string label = std::string(m.name) + " limit " + std::to_string(c.limit.samples);
      if (c.fits) {
        ASSERT_TRUE(r) << label << ": " << r.error().display();
        // The rate in the limit only scales the count. The samples returned are the same as
        // without a limit, also in the case counted at twice the rate.
        EXPECT_EQ(r->second.channels, whole->second.channels) << label;
      } else {
        ASSERT_FALSE(r) << label;
        EXPECT_EQ(r.error().kind, AudioErrorKind::OverLimit) << label;
      }
    }
  }
}

TEST(DecodeMadeFiles, AdpcmWavKeepsItsBroadcastData) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  const std::string path = tt::tmp_path("bwf_adpcm.wav");
  // `-write_bext 1` makes ffmpeg store the two metadata values in the WAV's broadcast chunk. The
  // samples are ADPCM, so the test covers broadcast data together with a codec that is not plain
  // PCM.
  tt::run("ffmpeg -v error -nostdin -y -i '" + source_wav() +
          "' -c:a adpcm_ima_wav -write_bext 1 -metadata description=Take5 -metadata originator=Davud '" + path + "' 2>&1");
  const auto r = decode(tt::read_file(path), "wav");
  ASSERT_TRUE(r) << r.error().display();
  // Fatal, because the following lines look inside the optional.
  ASSERT_TRUE(r->first.bwf.has_value());
  EXPECT_EQ(r->first.bwf->description, "Take5");
  EXPECT_EQ(r->first.bwf->originator, "Davud");
  EXPECT_EQ(r->first.sample_kind, SampleKind::Other);
  EXPECT_GT(r->first.frames, 0u);
}

TEST(DecodeMadeFiles, WavAfterJunkDecodesThroughTheLibrary) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  const std::string path = tt::tmp_path("junk_adpcm.wav");
  tt::run("ffmpeg -v error -nostdin -y -i '" + source_wav() + "' -c:a adpcm_ima_wav '" + path + "' 2>&1");
  const Bytes clean = tt::read_file(path);
  // The junk moves the RIFF header from byte 0 to byte 1000, so the decoder has to search for it.
  // The result must equal that of the clean file, both with the `wav` extension and with none.
  Bytes junk(1000, 0x33);
  junk.insert(junk.end(), clean.begin(), clean.end());
  const auto expected = decode(clean, "wav");
  ASSERT_TRUE(expected);
  for (const auto& ext : {std::optional<std::string_view>{"wav"}, std::optional<std::string_view>{}}) {
    const auto r = decode(junk, ext);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->second, expected->second);
  }
}

// --- Broken and hostile files ---

Bytes made(const char* name, const char* command, const char* extension, double seconds = 0.3) {
  // Returns the bytes of a fixture for the tests that damage or cut it. The format and exactness
  // given here are fillers, since making the file does not use them.
  return tt::read_file(make_fixture(Made{name, command, extension, FileFormat::Other, false}, seconds));
}

// Finds the first occurrence only and returns npos when there is none. Callers assert on that
// before they use the offset, because they go on to write at it.
std::size_t find(const Bytes& bytes, const std::string& text) {
  const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
  return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

// Overwrites bytes in place and leaves the length alone, so only the claim inside the file
// changes. The range from `at` to `at + count` must lie within the vector.
void put_be(Bytes& bytes, std::size_t at, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
}

TEST(DecodeBadFiles, ExactErrors) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  const std::string text = "this is not audio at all\n";
  Bytes garbage;
  while (garbage.size() < 5000) garbage.insert(garbage.end(), text.begin(), text.end());

  Bytes m4a = made("bad_m4a", "ffmpeg -v error -nostdin -y -i {in} -c:a aac {out}", "m4a");
  const std::size_t stsz = find(m4a, "stsz");
  ASSERT_NE(stsz, std::string::npos);
  // `stsz` points at the atom's type. The type, the version and flags, and the common sample size
  // take 4 bytes each, which puts the count 12 bytes further on.
  put_be(m4a, stsz + 12, 0x7FFFFFFF, 4);  // sample count

  Bytes caf_cookie = made("bad_caf", "ffmpeg -v error -nostdin -y -i {in} -c:a alac {out}", "caf");
  // The copy is taken before the cookie is damaged, so each of the two files has a single fault
  // and its error cannot come from the other one.
  Bytes caf_packets = caf_cookie;
  const std::size_t kuki = find(caf_cookie, "kuki");
  ASSERT_NE(kuki, std::string::npos);
  // A CAF chunk's 8-byte size comes right after its 4-byte type.
  put_be(caf_cookie, kuki + 4, std::uint64_t{1} << 40, 8);
  const std::size_t pakt = find(caf_packets, "pakt");
  ASSERT_NE(pakt, std::string::npos);
  // The 4-byte type and the 8-byte chunk size come first, so the packet count starts at offset 12.
  put_be(caf_packets, pakt + 12, 0x7FFFFFFF, 8);  // packet count

  Bytes flac = made("bad_flac", "ffmpeg -v error -nostdin -y -i {in} -c:a flac {out}", "flac");
  const std::size_t vendor = find(flac, "Lavf");  // the VORBIS_COMMENT's vendor string
  ASSERT_NE(vendor, std::string::npos);
  // The four bytes before the vendor string hold its length. Setting them all to 0xFF claims
  // 4294967295 bytes, far more than the metadata block has.
  for (int i = 0; i < 4; ++i) flac[vendor - 4 + i] = 0xFF;

  // The header's flag 0x10 announces a footer, and the size field says 10. Header, content and
  // footer make 10 + 10 + 10 = 30 bytes, but the file has 25. Without counting the footer the tag
  // would end at 20 and seem to fit.
  Bytes id3_only = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 10};
  id3_only.resize(25, 0);

  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string_view> extension;
    std::string error;
  };
  // Several damaged files are given without an extension, which shows that the size checks are
  // chosen from the content and do not depend on the hint.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt, "malformed audio: Invalid data found when processing input"},
      {"garbage", garbage, std::nullopt, "malformed audio: Invalid data found when processing input"},
      {"garbage named mp3", garbage, "mp3", "malformed audio: Invalid data found when processing input"},
      {"ID3 tag with footer and nothing else", id3_only, "mp3",
       "malformed audio: ID3v2 tag extends past the end of the file"},
      {"MP4 sample table past the end", m4a, "m4a", "malformed audio: MP4 sample table is larger than the file"},
      {"MP4 claim without its extension", m4a, std::nullopt, "malformed audio: MP4 sample table is larger than the file"},
      {"CAF cookie past the end", caf_cookie, "caf", "malformed audio: CAF magic cookie is larger than the file"},
      {"CAF packet table past the end", caf_packets, std::nullopt,
       "malformed audio: CAF packet table is larger than the file"},
      {"FLAC comment past its block", flac, "flac", "malformed audio: a FLAC metadata field is larger than its block"},
  };
  for (const Case& c : cases) {
    const auto r = decode(c.bytes, c.extension);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().display(), c.error) << c.name;
  }
}

TEST(DecodeBadFiles, OnlyAudioContainersAreRead) {
  // 1.7 kB that FFmpeg would render as five minutes of tracker music (a
  // fuzzer's find; its first byte is the fuzz input's hint selector).
  const Bytes input = tt::read_file(std::string(DAVUD_SOURCE_DIR) +
                                    "/libs/audio-io/fuzz/regressions/tracker_module_timeout.fuzz");
  ASSERT_GT(input.size(), 1000u);
  const Bytes module(input.begin() + 1, input.end());
  // With no extension given, the refusal rests on what the content is recognised as.
  const auto r = decode(module, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "unsupported audio: the libopenmpt format");
}

TEST(DecodeBadFiles, TruncatedAndScrambledFilesNeverCrash) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  struct File {
    Bytes bytes;
    const char* extension;
    // Whether FFmpeg reads what comes before a cut: CAF needs its packet
    // table, which comes last, and the Ogg reader refuses a cut last page.
    bool audio_before_a_cut;
  };
  // The sources last 2 seconds, so half a file still holds a good amount of audio. `+faststart`
  // puts the M4A index before the audio; at the end of the file it would be lost with the cut and
  // nothing could be decoded.
  const std::vector<File> files = {
      {made("cut_m4a", "ffmpeg -v error -nostdin -y -i {in} -c:a aac -movflags +faststart {out}", "m4a", 2), "m4a", true},
      {made("cut_flac", "ffmpeg -v error -nostdin -y -i {in} -c:a flac {out}", "flac", 2), "flac", true},
      {made("cut_mp3", "ffmpeg -v error -nostdin -y -i {in} -c:a libmp3lame {out}", "mp3", 2), "mp3", true},
      {made("cut_caf", "ffmpeg -v error -nostdin -y -i {in} -c:a alac {out}", "caf", 2), "caf", false},
      {made("cut_ogg", "ffmpeg -v error -nostdin -y -i {in} -c:a libvorbis {out}", "ogg", 2), "ogg", false},
      {made("cut_adpcm", "ffmpeg -v error -nostdin -y -i {in} -c:a adpcm_ms {out}", "wav", 2), "wav", true},
  };
  // The fixed seed gives the same sequence of random numbers on every run, so a failure can be
  // repeated with the same fixtures.
  std::mt19937 rng(5);
  for (const File& f : files) {
    const Bytes& bytes = f.bytes;
    // The small cuts fall in or near the headers, the fractions fall in the body, and the last one
    // removes a single byte.
    for (std::size_t cut : {std::size_t{1}, std::size_t{4}, std::size_t{11}, std::size_t{45}, std::size_t{300},
                            bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
      const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      const auto r = decode(part, f.extension);
      // Either outcome is accepted for a cut file. A success must report as many frames as it
      // returns, and a failure must not be of the Io kind, since the input is already in memory.
      if (r) {
        EXPECT_EQ(r->first.frames, r->second.frames()) << f.extension << " cut at " << cut;
        EXPECT_LE(r->first.channels, 2u);
      } else {
        EXPECT_NE(r.error().kind, AudioErrorKind::Io) << f.extension << " cut at " << cut;
      }
    }
    // A file cut in the middle of its audio still gives the audio before the cut.
    const Bytes half(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    const auto r = decode(half, f.extension);
    if (f.audio_before_a_cut) {
      ASSERT_TRUE(r) << f.extension << ": " << r.error().display();
      // The whole file has 2 * 44,100 = 88,200 frames, so half of it should give about 44,100. The
      // bounds are wide because headers and varying frame sizes keep half the bytes from being
      // exactly half the audio.
      EXPECT_GT(r->first.frames, 20'000u) << f.extension;
      EXPECT_LT(r->first.frames, 80'000u) << f.extension;
    }
    // Bytes overwritten at random after the header.
    for (int round = 0; round < 8; ++round) {
      Bytes scrambled = bytes;
      // The first 64 bytes stay intact, so the damage falls behind the start of the file. The
      // index is 64 plus a remainder below size - 64, which keeps it inside the vector as long as
      // the file is longer than 64 bytes. The same position may be hit twice.
      for (int i = 0; i < 40; ++i) scrambled[64 + rng() % (scrambled.size() - 64)] = static_cast<std::uint8_t>(rng());
      const auto s = decode(scrambled, f.extension);
      // An error is a valid outcome here, and so is a decode of the damaged audio, provided the
      // frame count it reports matches the samples.
      if (s) {
        EXPECT_EQ(s->first.frames, s->second.frames());
      }
    }
  }
}

// Runs `body` with the working directory set to `dir`, where FFmpeg resolves
// the relative names a playlist gives.
template <class Body>
void in_directory(const std::string& dir, Body body) {
  // The working directory belongs to the whole process, so it has to be put back for the tests
  // that run afterwards. A failed ASSERT inside `body` returns from `body` alone, and the
  // restoring line still runs.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  body();
  std::filesystem::current_path(previous);
}

TEST(DecodeBadFiles, PlaylistsNeverMakeUsReadOtherFiles) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  const std::string target = make_fixture(Made{"playlist_target", "ffmpeg -v error -nostdin -y -i {in} -c:a libmp3lame {out}",
                                               "mp3", FileFormat::Mp3, false});
  // The playlists give the bare file name, which leads to the target only from the directory that
  // holds it.
  const std::string name = std::filesystem::path(target).filename();
  // The target must decode on its own; otherwise a refused playlist could be blamed on a bad
  // target.
  ASSERT_TRUE(decode(tt::read_file(target), "mp3"));
  // One list in FFmpeg's concat format and one HLS playlist, each naming the same existing file.
  const std::vector<std::string> playlists = {
      "ffconcat version 1.0\nfile " + name + "\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + name + "\n#EXT-X-ENDLIST\n",
  };
  in_directory(DAVUD_TEST_TMP, [&] {
    // FFmpeg's own program follows the concat list to the file next to it ...
    tt::write_file("list.ffconcat", Bytes(playlists[0].begin(), playlists[0].end()));
    // This is the control: the name resolves from this directory and the list is well formed, so
    // the refusals below are not caused by a file that could not be found.
    EXPECT_FALSE(tt::ffmpeg_samples<float>("list.ffconcat", "f32le").empty());
    // ... decoding a list's bytes never does.
    for (const std::string& list : playlists) {
      // Only the list's bytes are passed on, without an extension, so any samples in the result
      // would have had to come from the named file.
      const auto r = decode(Bytes(list.begin(), list.end()), std::nullopt);
      EXPECT_FALSE(r) << list;
    }
  });
}

}  // namespace davud_audio_io::decode_oracle_test

// Content recognition and the ID3v2 length rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/audio-io/decode.h"

namespace davud_audio_io::detect_test {

using Bytes = std::vector<std::uint8_t>;

// One byte per character and no terminating zero, so `text("OggS")` is exactly four bytes and
// joined parts stay adjacent.
Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

// Takes `a` by value, so a shared piece such as `id3_empty` stays unchanged when several cases
// build on it.
Bytes join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An MP4 start whose first sample entry is `entry`.
Bytes mp4_with_entry(const std::string& entry) {
  Bytes b = join(Bytes{0, 0, 0, 20}, text("ftypM4A "));
  // The start is 12 bytes long here. Zeros fill it up to offset 40, where "stsd" then stands
  // without any enclosing boxes, so the entry must be found without walking a box tree.
  b.resize(40, 0);
  b = join(b, text("stsd"));
  // Stands for the version and flags, the entry count and the entry's size, four bytes each, which
  // puts the entry's type at offset 56.
  b.resize(b.size() + 12, 0);
  return join(b, text(entry));
}

TEST(DetectByMagic, RecognisesEachSignature) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<FileFormat> expected;
  };
  // A complete tag of ten bytes: its size field is zero, so whatever is joined to it starts right
  // where the tag ends.
  const Bytes id3_empty = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  // The near misses matter as much as the matches: "RIFF1234WAV" is 11 bytes, one short of a full
  // form type at offsets 8 to 11. For MPEG syncs the layer bits (mask 0x06) of the second byte
  // decide: 0xFB and 0xFD have them set to 01 and 10, giving Mp3, while 0xF1 has 00, giving Aac.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"three bytes", {1, 2, 3}, std::nullopt},
      {"RIFF WAVE", join(text("RIFF"), join(Bytes(4, 0), text("WAVE"))), FileFormat::Wav},
      {"RF64 WAVE", join(text("RF64"), join(Bytes(4, 0), text("WAVE"))), FileFormat::Wav},
      {"BW64 WAVE", join(text("BW64"), join(Bytes(4, 0), text("WAVE"))), FileFormat::Wav},
      {"RIFF AVI", join(text("RIFF"), join(Bytes(4, 0), text("AVI "))), std::nullopt},
      {"short RIFF", text("RIFF1234WAV"), std::nullopt},
      {"AIFF", join(text("FORM"), join(Bytes(4, 0), text("AIFF"))), FileFormat::Aiff},
      {"AIFC", join(text("FORM"), join(Bytes(4, 0), text("AIFC"))), FileFormat::Aiff},
      {"Matroska", {0x1A, 0x45, 0xDF, 0xA3}, FileFormat::Other},
      {"Ogg", text("OggS"), FileFormat::Ogg},
      {"CAF", text("caff"), FileFormat::Caf},
      {"FLAC", text("fLaC"), FileFormat::Flac},
      {"a FORM of another type is no single-signature format", join(text("FORM"), join(Bytes(4, 0), text("fLaC"))),
       std::nullopt},
      {"short FORM still reaches the single signatures", text("FORMfLa"), std::nullopt},
      {"MP4 with ALAC", mp4_with_entry("alac"), FileFormat::Alac},
      {"MP4 with AAC", mp4_with_entry("mp4a"), FileFormat::Aac},
      {"MP4 without stsd", join(Bytes{0, 0, 0, 8}, text("ftyp")), FileFormat::Aac},
      {"MP4 whose stsd is cut short", join(join(Bytes{0, 0, 0, 8}, text("ftyp")), text("stsd1234")), FileFormat::Aac},
      {"empty ID3 then an MP3 frame", join(id3_empty, {0xFF, 0xFB, 0x90, 0x00}), FileFormat::Mp3},
      {"ID3 then FLAC", join(id3_empty, text("fLaC")), FileFormat::Flac},
      {"ID3 then nothing known", join(id3_empty, text("abcd")), FileFormat::Mp3},
      {"ID3 longer than the file", {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0}, FileFormat::Mp3},
      {"ID3 then another ID3", join(id3_empty, join(id3_empty, text("fLaC"))), FileFormat::Mp3},
      {"ID3 in nine bytes", {'I', 'D', '3', 3, 0, 0, 0, 0, 0}, std::nullopt},
      {"MPEG layer 3", {0xFF, 0xFB, 0x90, 0x00}, FileFormat::Mp3},
      {"MPEG layer 2", {0xFF, 0xFD, 0x90, 0x00}, FileFormat::Mp3},
      {"ADTS", {0xFF, 0xF1, 0x50, 0x80}, FileFormat::Aac},
      {"sync with layer 00 below F0", {0xFF, 0xE1, 0x00, 0x00}, std::nullopt},
      {"no sync", {0xFF, 0xD0, 0x00, 0x00}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_by_magic(c.bytes, false), c.expected) << c.name;
  const Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 'f', 'L', 'a', 'C'};
  // With false, a FLAC signature behind a tag gives Flac, as in the table above; with true, what
  // follows the tag no longer counts.
  EXPECT_EQ(detect_by_magic(tag, true), FileFormat::Mp3);
}

TEST(Id3v2Len, HeaderFooterAndSyncsafeSize) {
  struct Case {
    Bytes bytes;
    std::optional<std::uint64_t> expected;
  };
  // Each size byte gives seven bits, so 0x81 in third place is 1 << 7 = 128. The length includes
  // the ten-byte header and, in v4, a ten-byte footer: 10 + 5 + 10 = 25.
  const std::vector<Case> cases = {
      {{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, 10},
      {{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, 10 + 0x0FFFFFFF},
      {{'I', 'D', '3', 3, 0, 0, 0x80, 0x80, 0x81, 0x80}, 10 + 128},  // top bits ignored
      {{'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5}, 25},                  // v4 with footer
      {{'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 5}, 15},                  // footer flag only counts in v4
      {{'I', 'D', '3', 3, 0, 0, 0, 0, 0}, std::nullopt},
      {{'I', 'D', '4', 3, 0, 0, 0, 0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(id3v2_len(c.bytes), c.expected);
}

TEST(DecodeEntry, TinyAndTagOnlyFiles) {
  // Three bytes are recognised as nothing and go to the library, which finds nothing.
  const auto tiny = decode(Bytes{1, 2, 3}, std::nullopt);
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error().kind, AudioErrorKind::Malformed);
  // The tag's length equals the file's, ten bytes, so a tag that leaves no audio behind it is
  // refused too.
  const auto tag_only = decode(Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}, "mp3");
  ASSERT_FALSE(tag_only);
  EXPECT_EQ(tag_only.error().display(), "malformed audio: ID3v2 tag extends past the end of the file");
}

}  // namespace davud_audio_io::detect_test

// CAF and MP4 size checks: every declared length past the end is refused,
// data the checks cannot follow is left to the library.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "davud/audio-io/container_check.h"

namespace davud_audio_io::container_check_test {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `count` bytes of `v`, highest first: 1024 in 4 bytes becomes 00 00 04 00. Bits
// above those bytes are dropped silently, so `count` must be wide enough for the value.
void put_be(Bytes& out, std::uint64_t v, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- CAF ---

Bytes caf_header() {
  Bytes out;
  put_text(out, "caff");
  put_be(out, 1, 2);  // version
  put_be(out, 0, 2);  // flags
  return out;
}

// The declared size is independent of the body, so a case can claim 2^40 bytes and supply three. A
// size of -1, CAF's mark for a data chunk of unknown length, goes out as eight 0xFF bytes.
Bytes caf_chunk(const std::string& type, std::int64_t size, const Bytes& body) {
  Bytes out;
  put_text(out, type);
  put_be(out, static_cast<std::uint64_t>(size), 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Declares the body's true length, for the chunks of a case that are meant to be valid.
Bytes caf_chunk(const std::string& type, const Bytes& body) {
  return caf_chunk(type, static_cast<std::int64_t>(body.size()), body);
}

// Builds the 32-byte audio description: sample rate, format, flags, bytes per packet, frames per
// packet, channels and bits per channel. Zero bytes per packet means the packets vary in size, and
// only then does a packet table have sizes to list.
Bytes desc_body(std::uint32_t bytes_per_packet, std::uint32_t frames_per_packet) {
  Bytes out;
  put_be(out, 0x40E5888000000000ull, 8);  // 44100.0
  put_text(out, "aac ");
  put_be(out, 0, 4);
  put_be(out, bytes_per_packet, 4);
  put_be(out, frames_per_packet, 4);
  put_be(out, 2, 4);
  put_be(out, 0, 4);
  return out;
}

// The packet count is written as given and not derived from `table`, so the two can disagree. The
// fixed part takes 24 bytes, and the packet sizes follow as variable-length numbers.
Bytes pakt_body(std::uint64_t packets, const Bytes& table) {
  Bytes out;
  put_be(out, packets, 8);
  put_be(out, 1024 * packets, 8);  // valid frames
  put_be(out, 0, 4);               // priming
  put_be(out, 0, 4);               // remainder
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

struct CafCase {
  const char* name;
  Bytes bytes;
  std::string error;  // empty: accepted
};

std::vector<CafCase> caf_cases() {
  // The description decides how a later packet table is judged: `vbr` leaves packet sizes to the
  // table, while `cbr` fixes each packet at 4 bytes and leaves the table nothing to list.
  const Bytes vbr = caf_chunk("desc", desc_body(0, 1024));
  const Bytes cbr = caf_chunk("desc", desc_body(4, 1));
  // These are real bytes placed behind an oversized cookie claim. They show that 2^40 is refused
  // in a file of some size too, not just in one that ends right after the chunk.
  Bytes megabyte(1 << 20, 0);
  // In the valid file, 0x81 0x00 is 128 and 0x20 is 32, so the two packets need 160 bytes and the
  // data chunk holds 288. The oversized packet 0x8F 0xFF 0x7F is 262143 bytes in a file far
  // shorter than that. The channel layout declares 12 bytes but counts one description of 20 more,
  // so the cookie is found only if the walk steps over all 32.
  return {
      {"valid variable rate file", concat({caf_header(), vbr, caf_chunk("pakt", pakt_body(2, {0x81, 0x00, 0x20})),
                                            caf_chunk("data", Bytes(0x100 + 0x20, 0))}),
       ""},
      {"huge magic cookie in 1 MiB",
       concat({caf_header(), vbr, caf_chunk("kuki", std::int64_t{1} << 40, Bytes{1, 2, 3}), megabyte}),
       "malformed audio: CAF magic cookie is larger than the file"},
      {"constant bit rate listing packets",
       concat({caf_header(), cbr, caf_chunk("pakt", pakt_body(3, {1, 2, 3}))}),
       "malformed audio: a constant bit rate CAF lists packets"},
      {"packet count beyond the bytes", concat({caf_header(), vbr, caf_chunk("pakt", pakt_body(1000, {1, 2}))}),
       "malformed audio: CAF packet table is larger than the file"},
      {"packet larger than the file",
       concat({caf_header(), vbr, caf_chunk("pakt", pakt_body(1, {0x8F, 0xFF, 0x7F}))}),
       "malformed audio: CAF packet is larger than the file"},
      {"packet table ends inside a number",
       concat({caf_header(), vbr, caf_chunk("pakt", pakt_body(2, {0x05, 0x85}))}),
       "malformed audio: CAF packet table is larger than the file"},
      {"first chunk not a description is checked no further",
       concat({caf_header(), caf_chunk("free", Bytes(4, 0)), caf_chunk("kuki", std::int64_t{1} << 40, {})}), ""},
      {"packet table before any description stops the check",
       concat({caf_header(), caf_chunk("pakt", pakt_body(3, {1, 2, 3}))}), ""},
      {"other version is not checked",
       Bytes{'c', 'a', 'f', 'f', 0, 2, 0, 0, 'k', 'u', 'k', 'i', 0x7F, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"data of unknown length then a huge cookie",
       concat({caf_header(), vbr, caf_chunk("data", -1, Bytes(4, 0)), caf_chunk("kuki", std::int64_t{1} << 40, {})}),
       "malformed audio: CAF magic cookie is larger than the file"},
      {"channel layout extent from its description count",
       concat({caf_header(), vbr, caf_chunk("chan", 12, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), Bytes(20, 0),
               caf_chunk("kuki", std::int64_t{1} << 40, {})}),
       "malformed audio: CAF magic cookie is larger than the file"},
      {"negative chunk size ends the walk", concat({caf_header(), vbr, caf_chunk("free", -5, {}), Bytes(40, 0)}), ""},
  };
}

TEST(CafCheck, DeclaredSizesMustFitTheFile) {
  for (const CafCase& c : caf_cases()) {
    const auto result = caf::check(c.bytes, 0);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the expectation fails, so `error()` is not called
      // on a successful result.
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().display();
    } else {
      // A fatal assertion is needed here because the next lines read `error()`, which exists only
      // when the check refused the file.
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().kind, AudioErrorKind::Malformed) << c.name;
      EXPECT_EQ(result.error().display(), c.error) << c.name;
    }
  }
}

TEST(CafCheck, StartsAtTheSignatureOffset) {
  // Seven filler bytes put the CAF header at offset 7. The same bytes are refused from there
  // because of the cookie, but accepted from offset 8, where the header is not recognised and
  // nothing is followed.
  const Bytes file = concat({Bytes(7, 0xAA), caf_header(), caf_chunk("desc", desc_body(0, 1024)),
                             caf_chunk("kuki", std::int64_t{1} << 40, {})});
  EXPECT_FALSE(caf::check(file, 7).has_value());
  EXPECT_TRUE(caf::check(file, 8).has_value());  // no "caff" version 1 there
}

TEST(CafVarint, SevenBitGroupsMostSignificantFirst) {
  struct Case {
    Bytes bytes;
    std::optional<caf::VarInt> expected;
  };
  // Each byte gives seven bits, and a set high bit says another byte follows: 0x81 0x00 is 1 * 128
  // + 0 = 128. The second member is the number of bytes used, so the trailing 0x55 is not counted.
  // Nine bytes carry 63 bits, which still fit the 64-bit result; a number that continues after the
  // ninth is refused.
  const std::vector<Case> cases = {
      {{0x7F}, caf::VarInt{127, 1}},
      {{0x81, 0x00}, caf::VarInt{128, 2}},
      {{0xFF, 0xFF, 0x7F, 0x55}, caf::VarInt{0x1FFFFF, 3}},
      {{}, std::nullopt},
      {{0x80}, std::nullopt},                                              // continuation past the end
      {Bytes(9, 0x81), std::nullopt},                                      // ninth byte still continues
      {{0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, caf::VarInt{0x0102040810204081ull, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(caf::varint(c.bytes, 0), c.expected);
  // A start offset equal to the length leaves no byte to read, so it gives no number, just as
  // empty input does.
  EXPECT_EQ(caf::varint(Bytes{0x01}, 1), std::nullopt);
}

// --- MP4 ---

Bytes atom(const std::string& type, const Bytes& content) {
  Bytes out;
  // An MP4 atom's size includes its own 8-byte header, so an atom with 4 bytes of content declares
  // 12.
  put_be(out, 8 + content.size(), 4);
  put_text(out, type);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Writes `size` as given, whatever the content's length. This makes the atoms that overrun the
// file, the size 0 form and sizes too small to cover the header.
Bytes atom_sized(const std::string& type, std::uint32_t size, const Bytes& content) {
  Bytes out;
  put_be(out, size, 4);
  put_text(out, type);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// The count is separate from the entries, so a table can promise more entries than it holds while
// the size of the atom around it stays true.
Bytes full_box(std::uint32_t count, const Bytes& entries) {
  Bytes out;
  put_be(out, 0, 4);  // version and flags
  put_be(out, count, 4);
  out.insert(out.end(), entries.begin(), entries.end());
  return out;
}

// Gives the files an ordinary 24-byte first atom: major brand, minor version and two compatible
// brands behind the header.
Bytes ftyp() {
  Bytes body;
  put_text(body, "M4A ");
  put_be(body, 0, 4);
  put_text(body, "M4A isom");
  return atom("ftyp", body);
}

// The atoms are built from the inside out, so each parent declares its true size. A refusal then
// comes from what `tables` claims and not from a parent that overruns the file.
Bytes in_stbl(const Bytes& tables) {
  return atom("moov", atom("trak", atom("mdia", atom("minf", atom("stbl", tables)))));
}

// A nonzero `sample_size` applies to all samples and no entries are needed. Zero means that a list
// of `count` 4-byte sizes follows.
Bytes stsz(std::uint32_t sample_size, std::uint32_t count, const Bytes& entries) {
  Bytes body;
  put_be(body, 0, 4);
  put_be(body, sample_size, 4);
  put_be(body, count, 4);
  body.insert(body.end(), entries.begin(), entries.end());
  return atom("stsz", body);
}

Bytes be32s(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (std::uint32_t v : values) put_be(out, v, 4);
  return out;
}

struct Mp4Case {
  const char* name;
  Bytes bytes;
  std::string error;
};

std::vector<Mp4Case> mp4_cases() {
  // The 12 bytes cover the header plus version and flags, and the file ends there. The entry count
  // would start exactly at the end, so there is no count to judge.
  Bytes stco_count_past_end = concat({ftyp(), in_stbl(atom_sized("stco", 12, Bytes{0, 0, 0, 0}))});
  // A `meta` atom has four bytes of version and flags before its children. A walk that did not
  // skip them would read the zeros as the size of the first child.
  Bytes meta_body;
  put_be(meta_body, 0, 4);
  // The inner `data` atom claims 4000 bytes but occupies 16. The item around it declares its true
  // 24, so the claim shows only when the walk goes down into the item.
  const Bytes item = atom("\xA9nam", atom_sized("data", 4000, Bytes(8, 0)));
  // The sample-to-chunk case turns on the entry size. Three entries need 3 * 12 = 36 bytes and 12
  // are left in the file; counted at 4 bytes each they would seem to fit. In the last case the
  // size of 3 ends the walk before the oversized table, so the file is accepted although that
  // table alone would be refused.
  return {
      {"valid tables", concat({ftyp(), in_stbl(concat({atom("stts", full_box(1, be32s({10, 1024}))),
                                                        atom("stsc", full_box(1, be32s({1, 10, 1}))),
                                                        stsz(0, 2, be32s({100, 120})),
                                                        atom("stco", full_box(1, be32s({40})))}))}),
       ""},
      {"sample size table longer than the file", concat({ftyp(), in_stbl(stsz(0, 100'000, be32s({1, 2})))}),
       "malformed audio: MP4 sample table is larger than the file"},
      {"stco count field past the end is accepted", stco_count_past_end, ""},
      {"chunk offsets longer than the file", concat({ftyp(), in_stbl(atom("stco", full_box(50'000, be32s({1}))))}),
       "malformed audio: MP4 sample table is larger than the file"},
      {"sample to chunk of 12-byte entries", concat({ftyp(), in_stbl(atom("stsc", full_box(3, be32s({1, 1, 1}))))}),
       "malformed audio: MP4 sample table is larger than the file"},
      {"common sample size larger than the file", concat({ftyp(), in_stbl(stsz(1'000'000, 5, {}))}),
       "malformed audio: MP4 sample is larger than the file"},
      {"one listed sample larger than the file", concat({ftyp(), in_stbl(stsz(0, 2, be32s({10, 999'999})))}),
       "malformed audio: MP4 sample is larger than the file"},
      {"handler atom larger than the file",
       concat({ftyp(), atom("moov", atom("trak", atom("mdia", atom_sized("hdlr", 5000, Bytes(24, 0)))))}),
       "malformed audio: MP4 `hdlr` atom is larger than the file"},
      {"metadata item data larger than the file",
       concat({ftyp(), atom("moov", atom("udta", atom("meta", concat({meta_body, atom("ilst", item)}))))}),
       "malformed audio: MP4 `data` atom is larger than the file"},
      {"top-level meta walks after version and flags",
       concat({ftyp(), atom("meta", concat({meta_body, atom("ilst", item)}))}),
       "malformed audio: MP4 `data` atom is larger than the file"},
      {"unlisted atoms are skipped unchecked", concat({ftyp(), atom_sized("mdat", 0x7FFFFFFF, Bytes(16, 0))}), ""},
      {"size 0 runs to the parent's end", concat({ftyp(), atom_sized("mdat", 0, Bytes(16, 0))}), ""},
      {"size below the header stops the walk",
       concat({ftyp(), atom_sized("free", 3, {}), in_stbl(stsz(0, 100'000, {}))}), ""},
  };
}

TEST(Mp4Check, DeclaredSizesMustFitTheFile) {
  for (const Mp4Case& c : mp4_cases()) {
    const auto result = mp4::check(c.bytes, 0);
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().display();
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().display(), c.error) << c.name;
    }
  }
}

TEST(Mp4Check, SixtyFourBitSizes) {
  // An atom with a 64-bit size field is followed like any other.
  Bytes large;
  // A 32-bit size of 1 announces that the real size follows the type as a 64-bit number.
  put_be(large, 1, 4);
  put_text(large, "moov");
  const Bytes trak = atom("trak", atom("mdia", atom("minf", atom("stbl", stsz(0, 100'000, {})))));
  // The header is 16 bytes here: 4 for the marker, 4 for the type and 8 for the long size. The
  // oversized table is found only if the children are read from byte 16 and not from byte 8.
  put_be(large, 16 + trak.size(), 8);
  const Bytes file = concat({ftyp(), large, trak});
  const auto result = mp4::check(file, 0);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "malformed audio: MP4 sample table is larger than the file");
}

TEST(Mp4Check, WalkReportsHowFarItGot) {
  const Bytes tables = atom("stts", full_box(1, be32s({10, 1024})));
  EXPECT_EQ(mp4::atoms(tables, 0, tables.size(), 5), mp4::Walk::Complete);
  // A size of 3 cannot even cover the 8-byte header, so there is no next atom to step to and the
  // walk ends as incomplete.
  const Bytes too_small = atom_sized("free", 3, {});
  EXPECT_EQ(mp4::atoms(too_small, 0, too_small.size(), 0), mp4::Walk::Incomplete);
  // An empty range has nothing left to follow and counts as complete, even when it starts in the
  // middle of an atom.
  EXPECT_EQ(mp4::atoms(tables, 10, 10, 0), mp4::Walk::Complete);
}

}  // namespace davud_audio_io::container_check_test

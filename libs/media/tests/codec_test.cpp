/*
 * Feeds hand-built sample entries and codec configuration records to the parsers and checks the
 * chosen codec, the decoded fields and the exact error texts. Entry bodies come from the fixture
 * helpers, with child boxes appended, and go through parse_sample_entry together with a code, a
 * handler and a flag for QuickTime rules. Many tests are tables whose rows differ in one detail,
 * so a failing row names the rule it covers. Damaged children do not all act alike: some fail the
 * entry, some clear a value and some are skipped.
 */
#include <gtest/gtest.h>

#include "bytes_util.h"
#include "davud/media/isobmff/codec.h"

namespace cd = davud_media::isobmff::codec;
using davud_media::isobmff::bytes::FourCc;
using namespace media_test;

namespace codec_test_detail {

// Success maps to the empty string, so tables can list it next to the error texts.
std::string error_of(const std::expected<cd::SampleEntry, cd::Error>& r) { return r ? "" : r.error().to_string(); }

enum class Kind { Timecode, Video, Audio, Other };

// Timecode is recognised by the codec variant and has to be tested first; the other kinds follow
// from which optional info is filled in.
Kind kind_of(const cd::SampleEntry& e) {
  if (std::holds_alternative<cd::Timecode>(e.codec)) return Kind::Timecode;
  if (e.video) return Kind::Video;
  if (e.audio) return Kind::Audio;
  return Kind::Other;
}

// Eight common bytes, then the timecode fields, then a name child. Inside that child a 16-bit
// length and a 16-bit language come before the text, so the 4 has to match "Reel".
Buf tmcd_entry() {
  Buf b(6, 0);
  put_u16(b, 1);
  put_u32(b, 0);
  put_u32(b, 0);       // flags
  put_u32(b, 25000);   // time scale
  put_u32(b, 1000);    // frame duration
  put_u8(b, 25);
  put_u8(b, 0);
  Buf name;
  put_u16(name, 4);
  put_u16(name, 0);
  put_cc(name, "Reel");
  put(b, box("name", name));
  return b;
}

}  // namespace codec_test_detail
using namespace codec_test_detail;

TEST(SampleEntryKind, CodeAndHandlerDecide) {
  // A body long enough for every kind: a video entry's fixed fields.
  const Buf body = video_entry(64, 48);
  struct Case {
    const char* code;
    const char* handler;
    Kind kind;
  };
  // A known code beats the handler: mp4a under vide is still audio and avc1 under tmcd still
  // video. "raw " is shared by both worlds, so there soun selects audio and the other handlers
  // listed give video. An unknown code such as xyzw follows the handler, and under text it ends up
  // as Other.
  const Case cases[] = {
      {"raw ", "soun", Kind::Audio}, {"raw ", "vide", Kind::Video}, {"raw ", "text", Kind::Video},
      {"mp4a", "vide", Kind::Audio}, {"avc1", "soun", Kind::Video}, {"tmcd", "vide", Kind::Timecode},
      {"xyzw", "tmcd", Kind::Timecode}, {"avc1", "tmcd", Kind::Video}, {"xyzw", "vide", Kind::Video},
      {"xyzw", "soun", Kind::Audio}, {"xyzw", "text", Kind::Other}, {"ulaw", "vide", Kind::Audio},
  };
  for (const Case& c : cases) {
    // Four characters are read without a length check, so each code in the table needs exactly
    // four, with the blank in "raw " as the last.
    const FourCc code(std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(c.code[0]), static_cast<std::uint8_t>(c.code[1]),
                                                  static_cast<std::uint8_t>(c.code[2]), static_cast<std::uint8_t>(c.code[3])});
    const FourCc handler(std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(c.handler[0]), static_cast<std::uint8_t>(c.handler[1]),
                                                     static_cast<std::uint8_t>(c.handler[2]), static_cast<std::uint8_t>(c.handler[3])});
    // Timecode rows need their own layout. The other rows share the 78-byte video body, which also
    // covers the 28 fixed bytes of a sound entry.
    const Buf entry_body = c.kind == Kind::Timecode ? tmcd_entry() : body;
    auto e = cd::parse_sample_entry(code, entry_body, handler, false);
    ASSERT_TRUE(e) << c.code << "/" << c.handler << ": " << error_of(e);
    EXPECT_EQ(kind_of(*e), c.kind) << c.code << " under " << c.handler;
    if (c.kind == Kind::Other) {
      EXPECT_TRUE(std::holds_alternative<cd::Unknown>(e->codec));
    }
  }
  // Six reserved bytes and the 16-bit data reference index make 8, so 7 bytes fail before the code
  // matters.
  auto short_body = cd::parse_sample_entry(FourCc("avc1"), Buf(7, 0), FourCc("vide"), false);
  EXPECT_EQ(error_of(short_body), "truncated data while reading sample entry");
  EXPECT_EQ(cd::is_video_fourcc(FourCc("vp08")), true);
  EXPECT_EQ(cd::is_video_fourcc(FourCc("mp4a")), false);
}

TEST(SampleEntryKind, TimecodeFields) {
  auto e = cd::parse_sample_entry(FourCc("tmcd"), tmcd_entry(), FourCc("tmcd"), true);
  ASSERT_TRUE(e);
  const auto& tc = std::get<cd::Timecode>(e->codec);
  EXPECT_EQ(tc.time_scale, 25000u);
  EXPECT_EQ(tc.frame_duration, 1000u);
  EXPECT_EQ(tc.number_of_frames, 25);
  EXPECT_EQ(tc.name, "Reel");
  // The start frame is not part of the entry, so parsing the entry alone leaves it empty.
  EXPECT_FALSE(tc.start_frame);
}

TEST(VideoEntry, ConfigurationBoxesByCode) {
  // The profiles 66 and 100 differ so that a later check can tell which of the two records was
  // kept.
  const Buf avcc1 = avcc_record(66, {{0x67, 1}}, {{0x68, 1}});
  const Buf avcc2 = avcc_record(100, {{0x67, 2}}, {{0x68, 2}});
  // 23 bytes are the fixed part of the record including its array count, here zero, so this is the
  // shortest one that parses.
  const Buf hvcc(23, 0);
  Buf vpcc{1, 0, 0, 0, 2, 10, 0x82, 1, 1, 1};
  put_u16(vpcc, 0);
  struct Case {
    const char* name;
    FourCc code;
    Buf children;
    // Position of the expected type in the codec variant. Reordering or inserting alternatives
    // there shifts these numbers; 0 is AvcConfig, 7 ApvConfig and 17 Unknown.
    std::size_t variant;
  };
  // A configuration box counts only under a code it belongs to, so hvcC in avc1 and avcC in encv
  // leave the codec Unknown. A missing box is not treated alike either: avc1 without avcC becomes
  // Unknown, while apv1 without apvC stays ApvConfig.
  const Case cases[] = {
      {"second avcC wins", FourCc("avc1"), cat({box("avcC", avcc1), box("avcC", avcc2)}), 0},
      {"avc1 without avcC", FourCc("avc1"), {}, 17},
      {"avc3 parses avcC", FourCc("avc3"), box("avcC", avcc1), 0},
      {"hvcC in avc1 ignored", FourCc("avc1"), box("hvcC", hvcc), 17},
      {"hvc1", FourCc("hvc1"), box("hvcC", hvcc), 1},
      {"vp08 never reads vpcC", FourCc("vp08"), box("vpcC", vpcc), 17},
      {"vp09", FourCc("vp09"), box("vpcC", vpcc), 3},
      {"apch", FourCc("apch"), {}, 4},
      {"jpeg", FourCc("jpeg"), {}, 5},
      {"AVdn", FourCc("AVdn"), {}, 6},
      {"apv1 without apvC", FourCc("apv1"), {}, 7},
      {"avcC inside encv ignored", FourCc("encv"), box("avcC", avcc1), 17},
  };
  for (const Case& c : cases) {
    auto e = cd::parse_sample_entry(c.code, video_entry(64, 48, c.children), FourCc("vide"), false);
    ASSERT_TRUE(e) << c.name << ": " << error_of(e);
    EXPECT_EQ(e->codec.index(), c.variant) << c.name;
  }
  auto two = cd::parse_sample_entry(FourCc("avc1"), video_entry(64, 48, cat({box("avcC", avcc1), box("avcC", avcc2)})),
                                    FourCc("vide"), false);
  EXPECT_EQ(std::get<cd::AvcConfig>(two->codec).profile, 100);
  auto none = cd::parse_sample_entry(FourCc("avc1"), video_entry(64, 48), FourCc("vide"), false);
  // Unknown keeps the complete entry body, fixed fields included, and not just the children.
  EXPECT_EQ(std::get<cd::Unknown>(none->codec).bytes, video_entry(64, 48));
  auto apv = cd::parse_sample_entry(FourCc("apv1"), video_entry(64, 48), FourCc("vide"), false);
  // An empty record is how a missing apvC shows up.
  EXPECT_TRUE(std::get<cd::ApvConfig>(apv->codec).record.empty());
}

TEST(VideoEntry, PictureBoxes) {
  // Type plus three 16-bit values, without the byte that carries the range flag. Ten bytes are
  // accepted and full_range then reads as false; nine cut the last value and make the box
  // unusable.
  Buf nclx10{'n', 'c', 'l', 'x', 0, 1, 0, 1, 0, 1};
  Buf nclx9(nclx10.begin(), nclx10.end() - 1);
  Buf mdcv(24, 0);
  mdcv[0] = 0x12;
  struct Case {
    const char* name;
    Buf children;
    std::string error;
  };
  // Each short box is one byte below its minimum: 8 for pasp, 32 for clap, 2 for fiel, 4 for gama
  // and 12 for btrt. Those fail the whole entry, whereas a child header whose size runs past the
  // end just stops the walk and keeps the entry.
  const Case cases[] = {
      {"short pasp", box("pasp", Buf(7, 0)), "truncated data while reading pasp"},
      {"short clap", box("clap", Buf(31, 0)), "truncated data while reading clap"},
      {"short fiel", box("fiel", Buf(1, 0)), "truncated data while reading fiel"},
      {"short gama", box("gama", Buf(3, 0)), "truncated data while reading gama"},
      {"short btrt", box("btrt", Buf(11, 0)), "truncated data while reading btrt"},
      {"broken child header ends the walk", cat({Buf{0, 0, 0, 99, 'p', 'a', 's', 'p'}}), ""},
  };
  for (const Case& c : cases) {
    auto e = cd::parse_sample_entry(FourCc("avc1"), video_entry(64, 48, c.children), FourCc("vide"), false);
    EXPECT_EQ(error_of(e), c.error) << c.name;
  }
  // The length byte says 40, but the name field has room for 31 characters and video_entry writes
  // no more. Trusting the byte would pull the depth field and the first child into the name.
  auto full = cd::parse_sample_entry(
      FourCc("apcn"),
      video_entry(1920, 1080,
                  cat({box("colr", nclx10), box("pasp", Buf{0, 0, 0, 4, 0, 0, 0, 3}), box("mdcv", mdcv),
                       box("clli", Buf{0, 10, 0, 20}), box("fiel", Buf{2, 9})}),
                  40, "0123456789012345678901234567890123456789"),
      FourCc("vide"), true);
  ASSERT_TRUE(full);
  const cd::VisualInfo& v = *full->video;
  EXPECT_EQ(v.width, 1920);
  EXPECT_EQ(v.compressor_name, "0123456789012345678901234567890");  // length capped at 31
  ASSERT_TRUE(v.color);
  EXPECT_FALSE(std::get<cd::Nclx>(v.color->value).full_range);
  EXPECT_EQ(v.pixel_aspect, (cd::PixelAspect{4, 3}));
  // The first byte 0x12 is the high half of a 16-bit value, which gives 0x1200.
  EXPECT_EQ(v.mastering_display->primaries[0].first, 0x1200);
  EXPECT_EQ(v.content_light, (cd::ContentLight{10, 20}));
  EXPECT_EQ(v.field_info, (cd::FieldInfo{2, 9}));

  // A bad colr or mdcv does not fail the entry, but it wipes the value an earlier good box had
  // set. The short clli, with no good one before it, leaves its field empty.
  auto cleared = cd::parse_sample_entry(
      FourCc("apcn"), video_entry(64, 48, cat({box("colr", nclx10), box("colr", nclx9), box("mdcv", mdcv),
                                               box("mdcv", Buf(23, 0)), box("clli", Buf(3, 0))})),
      FourCc("vide"), true);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->video->color);
  EXPECT_FALSE(cleared->video->mastering_display);
  EXPECT_FALSE(cleared->video->content_light);
}

TEST(CodecRecords, AvcRoundTripAndCaps) {
  Buf sps(10, 0x67);
  Buf pps(4, 0x68);
  const Buf record = avcc_record(100, {sps}, {pps}, 0xFF);
  auto parsed = cd::AvcConfig::parse(record);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->nal_length_size, 4);
  EXPECT_EQ(parsed->to_bytes(), record);
  // Bytes behind the parameter sets must survive parsing and writing unchanged.
  Buf with_extra = record;
  put(with_extra, Buf{0xFD, 0xF8, 0xF8, 0});
  EXPECT_EQ(cd::AvcConfig::parse(with_extra)->to_bytes(), with_extra);

  // The count of sequence parameter sets has five bits, so 40 are cut to 31 and the byte reads
  // 0xE0 | 31 = 0xFF. Each set written takes a 2-byte length and 1 byte of data, and the last byte
  // is the count of picture parameter sets, zero.
  cd::AvcConfig many;
  many.sps.assign(40, Buf{0x67});
  const Buf out = many.to_bytes();
  EXPECT_EQ(out[5], 0xFF);
  EXPECT_EQ(out.size(), 6u + 31 * 3 + 1);
  struct Case {
    std::uint8_t nal_length_size;
    std::uint8_t byte;
  };
  // The two low bits store the length size minus one under six set bits: 2 gives 0xFC | 1 = 0xFD.
  // Out-of-range values are clamped, 0 to 1 and 9 to 4, so they cannot spill into the upper bits.
  for (const Case c : {Case{0, 0xFC}, Case{1, 0xFC}, Case{2, 0xFD}, Case{4, 0xFF}, Case{9, 0xFF}}) {
    cd::AvcConfig a;
    a.nal_length_size = c.nal_length_size;
    EXPECT_EQ(a.to_bytes()[4], c.byte) << int(c.nal_length_size);
  }
  Buf cut = record;
  // The single picture parameter set announces 4 bytes and now has 2.
  cut.resize(record.size() - 2);
  EXPECT_EQ(cd::AvcConfig::parse(cut).error().to_string(), "truncated data while reading avcC");
}

TEST(CodecRecords, RecordErrors) {
  // 22 fixed bytes, then one array that announces 1000 units. Each unit needs at least a 2-byte
  // length, so the 100 bytes left can hold 50 at most.
  Buf hvcc(22, 0);
  put_u8(hvcc, 1);       // one array
  put_u8(hvcc, 0x20);    // VPS
  put_u16(hvcc, 1000);   // units announced
  hvcc.resize(hvcc.size() + 100, 0);
  struct Case {
    const char* name;
    std::string got;
    std::string expect;
  };
  // Accepts the result of any of the record parsers, and "ok" lets accepted inputs share the table
  // with refused ones.
  const auto err = [](const auto& r) { return r ? std::string("ok") : r.error().to_string(); };
  // The av1C marker is the top bit of the first byte: 0x01 lacks it, and 0x81 has it but is
  // followed by too few bytes. An apvC record is accepted both behind four bytes of version and
  // flags and bare, which is why version 2 yields two different messages depending on where it
  // stands.
  const Case cases[] = {
      {"hvcC units", err(cd::HevcConfig::parse(hvcc)), "truncated data while reading hvcC"},
      {"av1C marker", err(cd::Av1Config::parse(Buf{0x01, 0, 0, 0})), "invalid data: av1C marker bit not set"},
      {"av1C empty", err(cd::Av1Config::parse(Buf{})), "truncated data while reading av1C"},
      {"av1C short", err(cd::Av1Config::parse(Buf{0x81, 0})), "truncated data while reading av1C"},
      {"apvC full box", err(cd::ApvConfig::parse(Buf{0, 0, 0, 0, 1, 0})), "ok"},
      {"apvC bare", err(cd::ApvConfig::parse(Buf{1, 0})), "ok"},
      {"apvC version", err(cd::ApvConfig::parse(Buf{2, 0, 0, 0})), "invalid data: unsupported apvC FullBox version 2"},
      {"apvC record version", err(cd::ApvConfig::parse(Buf{0, 0, 0, 0, 2})),
       "invalid data: unsupported APVDecoderConfigurationRecord version 2"},
      {"apvC one byte", err(cd::ApvConfig::from_record(Buf{1})), "truncated data while reading apvC"},
      {"vpcC short", err(cd::VpcConfig::parse(Buf{1, 0, 0})), "truncated data while reading vpcC"},
      {"colr short", err(cd::parse_colr(Buf{'n', 'c'})), "truncated data while reading colr"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expect) << c.name;

  Buf apv{1, 1, 0, 1, 0x02, 33, 60, 1};
  put_u32(apv, 3840);
  put_u32(apv, 2160);
  // 0x22 packs two four-bit values, chroma format 2 and bit depth minus eight 2, that is 10 bits.
  // The 6 is the matrix and the top bit of the last byte the range flag.
  put(apv, Buf{0x22, 0, 1, 13, 6, 0x80});
  auto a = cd::ApvConfig::from_record(apv);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->frame_width, 3840u);
  EXPECT_EQ(a->chroma_format_idc, 2);
  EXPECT_EQ(a->bit_depth_minus8, 2);
  EXPECT_TRUE(a->color_description_present);
  EXPECT_EQ(a->matrix_coefficients, 6);
  EXPECT_TRUE(a->full_range);
}

TEST(AudioEntry, SoundDescriptionVersions) {
  Buf v1;
  // The order is fixed: the first value is read back as samples per packet and the third as bytes
  // per frame.
  for (std::uint32_t v : {1024u, 2u, 4u, 2u}) put_u32(v1, v);
  Buf v2;
  put_u32(v2, 72);
  put_u64(v2, 0x40E7700000000000ull);  // 48000.0
  put_u32(v2, 65536);
  put_u32(v2, 0x7F000000);
  put_u32(v2, 32);
  put_u32(v2, 9);
  put_u32(v2, 8);
  put_u32(v2, 1);
  // A version 1 entry in an ISO file: its 16 bytes are walked as children.
  auto iso = cd::parse_sample_entry(FourCc("twos"), audio_entry(1, 2, 16, 44100, v1), FourCc("soun"), false);
  ASSERT_TRUE(iso) << error_of(iso);
  // Read as children, the leading 1024 is a box size far beyond the 16 bytes left, so the walk
  // ends quietly and the packet fields stay zero.
  EXPECT_EQ(iso->audio->samples_per_packet, 0u);
  auto qt = cd::parse_sample_entry(FourCc("twos"), audio_entry(1, 2, 16, 44100, v1), FourCc("soun"), true);
  ASSERT_TRUE(qt);
  EXPECT_EQ(qt->audio->samples_per_packet, 1024u);
  EXPECT_EQ(qt->audio->bytes_per_frame, 4u);
  auto wide = cd::parse_sample_entry(FourCc("lpcm"), audio_entry(2, 3, 16, 1, v2), FourCc("soun"), true);
  // The count comes from the 32-bit field of the version 2 data and not from the 3 in the common
  // part. 65536 is one more than 16 bits can hold.
  EXPECT_EQ(error_of(wide), "invalid data: QuickTime v2 sound entry with 65536 channels");
}

TEST(AudioEntry, PcmLayouts) {
  Buf v2;
  put_u32(v2, 72);
  put_u64(v2, 0x40E7700000000000ull);
  put_u32(v2, 2);
  put_u32(v2, 0x7F000000);
  put_u32(v2, 32);
  // Completes the shared version 2 fields with the format flags under test; v2 is copied, so each
  // call starts from the same prefix.
  const auto lpcm = [&](std::uint32_t flags) {
    Buf b = v2;
    put_u32(b, flags);
    put_u32(b, 8);
    put_u32(b, 1);
    return b;
  };
  Buf pcmc{0, 0, 0, 0, 1, 24};
  struct Case {
    const char* name;
    FourCc code;
    Buf body;
    cd::PcmConfig expect;  // sample rate and channels are checked apart
  };
  // The booleans are float, big-endian and signed. A sample size of 0 in sowt and twos means 16
  // bits. An enda value of 1 switches to little-endian, directly or inside wave, and a single byte
  // is enough. For lpcm the flags decide: 9 has the float bit and no big-endian bit, 6 is
  // big-endian plus signed. A pcmC box overrides the 16 bits of the entry with its own 24.
  const Case cases[] = {
      {"sowt 0", FourCc("sowt"), audio_entry(0, 2, 0, 48000), {0, 0, 16, false, false, true}},
      {"raw 8", FourCc("raw "), audio_entry(0, 2, 8, 48000), {0, 0, 8, false, true, false}},
      {"twos 0", FourCc("twos"), audio_entry(0, 2, 0, 48000), {0, 0, 16, false, true, true}},
      {"in24 enda", FourCc("in24"), audio_entry(0, 2, 24, 48000, {}, box("enda", Buf{0, 1})), {0, 0, 24, false, false, true}},
      {"in24", FourCc("in24"), audio_entry(0, 2, 24, 48000), {0, 0, 24, false, true, true}},
      {"fl64 in wave", FourCc("fl64"), audio_entry(0, 2, 64, 48000, {}, box("wave", box("enda", Buf{1}))),
       {0, 0, 64, true, false, true}},
      {"lpcm 9", FourCc("lpcm"), audio_entry(2, 3, 16, 1, lpcm(9)), {0, 0, 32, true, false, true}},
      {"lpcm 6", FourCc("lpcm"), audio_entry(2, 3, 16, 1, lpcm(6)), {0, 0, 32, false, true, true}},
      {"ipcm", FourCc("ipcm"), audio_entry(0, 2, 16, 48000), {0, 0, 16, false, true, true}},
      {"ipcm pcmC", FourCc("ipcm"), audio_entry(0, 2, 16, 48000, {}, box("pcmC", pcmc)), {0, 0, 24, false, false, true}},
      {"fpcm", FourCc("fpcm"), audio_entry(0, 2, 32, 48000), {0, 0, 32, true, true, true}},
  };
  for (const Case& c : cases) {
    auto e = cd::parse_sample_entry(c.code, c.body, FourCc("soun"), true);
    ASSERT_TRUE(e) << c.name << ": " << error_of(e);
    auto pcm = std::get<cd::PcmConfig>(e->codec);
    // Both are zero in the expected values, so they are cleared before the comparison.
    pcm.sample_rate = 0;
    pcm.channels = 0;
    EXPECT_EQ(pcm, c.expect) << c.name;
  }
  auto short_pcmc = cd::parse_sample_entry(FourCc("ipcm"), audio_entry(0, 2, 16, 48000, {}, box("pcmC", Buf(5, 0))),
                                           FourCc("soun"), false);
  EXPECT_EQ(error_of(short_pcmc), "truncated data while reading pcmC");
  struct Frame {
    std::uint16_t bits;
    std::uint32_t channels;
    std::uint32_t bytes;
  };
  // 24 bits in 2 channels give 3 * 2 = 6 bytes. 12 bits round up to 2 bytes, and 0 channels count
  // as one. In the last row 8192 bytes times 0xFFFFFFFF does not fit in 32 bits, so the result
  // stays at the maximum instead of wrapping.
  for (const Frame f : {Frame{24, 2, 6}, Frame{12, 0, 2}, Frame{65535, 0xFFFFFFFF, 0xFFFFFFFF}}) {
    cd::PcmConfig p;
    p.bits = f.bits;
    p.channels = f.channels;
    EXPECT_EQ(p.bytes_per_frame(), f.bytes);
  }
}

TEST(AudioEntry, EsdsAndOtherConfigurations) {
  // Nests the descriptors from the inside out: tag 5 with the decoder data in tag 4, and that in
  // tag 3. Lengths are written as one byte, so the content has to stay below 128 bytes. Empty dsi
  // leaves out tag 5 entirely.
  const auto esds = [](std::uint8_t object_type, const Buf& dsi, bool with_dcd = true) {
    Buf dcd{object_type, 0x15, 0, 0, 0};
    put_u32(dcd, 128000);
    put_u32(dcd, 96000);
    if (!dsi.empty()) {
      put_u8(dcd, 5);
      put_u8(dcd, dsi.size());
      put(dcd, dsi);
    }
    Buf es{0, 1, 0};
    if (with_dcd) {
      put_u8(es, 4);
      put_u8(es, dcd.size());
      put(es, dcd);
    }
    Buf b{0, 0, 0, 0, 3};
    put_u8(b, es.size());
    put(b, es);
    return b;
  };
  const auto entry = [](FourCc code, const Buf& children) {
    return cd::parse_sample_entry(code, audio_entry(0, 2, 16, 44100, {}, children), FourCc("soun"), false);
  };
  // Of two esds boxes inside wave the first decides; the second has another object type and would
  // give MpegAudio.
  auto aac = entry(FourCc("mp4a"), box("wave", cat({box("esds", esds(0x40, {0x12, 0x10})), box("esds", esds(0x6B, {}))})));
  ASSERT_TRUE(aac) << error_of(aac);
  const auto& a = std::get<cd::AacConfig>(aac->codec);
  // 0x12 0x10 is 00010 0100 0010 in bits: object type 2, frequency index 4 for 44100 Hz, 2
  // channels.
  EXPECT_EQ(a.object_type, 2);
  EXPECT_EQ(a.sample_rate, 44100u);
  EXPECT_EQ(a.channel_config, 2);
  EXPECT_EQ(a.max_bitrate, 128000u);
  auto empty_asc = entry(FourCc("mp4a"), box("esds", esds(0x40, {})));
  // With no decoder data the entry is still AAC: the decoded fields are zero, but the bitrates of
  // the descriptor are kept.
  EXPECT_EQ(std::get<cd::AacConfig>(empty_asc->codec), (cd::AacConfig{{}, 0, 0, 0, 128000, 96000, 0}));
  EXPECT_TRUE(std::holds_alternative<cd::MpegAudio>(entry(FourCc("mp4a"), box("esds", esds(0x6B, {})))->codec));
  EXPECT_TRUE(std::holds_alternative<cd::Unknown>(entry(FourCc("mp4a"), {})->codec));

  Buf wrong_tag = esds(0x40, {});
  // Index 4 is the outer tag, right behind the four bytes of version and flags.
  wrong_tag[4] = 4;
  EXPECT_EQ(error_of(entry(FourCc("mp4a"), box("esds", wrong_tag))), "invalid data: esds: expected ES_Descriptor, got tag 4");
  EXPECT_EQ(error_of(entry(FourCc("mp4a"), box("esds", esds(0x40, {}, false)))),
            "invalid data: esds without DecoderConfigDescriptor");
  EXPECT_EQ(error_of(entry(FourCc("mp4a"), box("esds", Buf{0, 0, 0, 0}))), "truncated data while reading esds");

  EXPECT_EQ(cd::parse_asc(Buf{0x12, 0x10}), (cd::AscInfo{44100, 2, 2}));
  // Frequency index 15 asks for 24 more bits, and after the first 9 only 15 are left.
  EXPECT_FALSE(cd::parse_asc(Buf{0x17, 0x80, 0x00}));  // explicit frequency does not fit
  EXPECT_FALSE(cd::parse_asc(Buf{0xF8}));              // escape in one byte
  // The same index with enough data: the 24 bits after the first 9 are 0x00BB80, which is 48000,
  // and the next four give 2 channels.
  EXPECT_EQ(cd::parse_asc(Buf{0x17, 0x80, 0x5D, 0xC0, 0x10}), (cd::AscInfo{48000, 2, 2}));

  EXPECT_EQ(error_of(entry(FourCc("Opus"), box("dOps", Buf(10, 0)))), "truncated data while reading dOps");
  // The block header 0x84 means last block, type 4, so there is no stream info and the sample rate
  // stays 0.
  Buf flac_comment{0, 0, 0, 0, 0x84, 0, 0, 4, 1, 2, 3, 4};
  auto comment = entry(FourCc("fLaC"), box("dfLa", flac_comment));
  EXPECT_EQ(std::get<cd::FlacConfig>(comment->codec).sample_rate, 0u);
  // Type 0 is stream info and announces 34 bytes, of which 20 are present.
  Buf flac_short{0, 0, 0, 0, 0x80, 0, 0, 34};
  flac_short.resize(4 + 4 + 20);
  EXPECT_EQ(error_of(entry(FourCc("fLaC"), box("dfLa", flac_short))), "truncated data while reading dfLa");
  EXPECT_TRUE(std::get<cd::Ac3>(entry(FourCc("ac-3"), {})->codec).dac3.empty());
  EXPECT_TRUE(std::holds_alternative<cd::Unknown>(entry(FourCc("alaw"), {})->codec));
  // The cookie starts after four bytes of version and flags, leaving the single 7.
  EXPECT_EQ(std::get<cd::Alac>(entry(FourCc("alac"), box("alac", Buf{0, 0, 0, 0, 7}))->codec).cookie, Buf{7});
  // In a sound entry a short btrt is ignored and the bitrate stays empty, whereas the same 11
  // bytes fail a video entry.
  EXPECT_EQ(entry(FourCc("sowt"), box("btrt", Buf(11, 0)))->bitrate, std::nullopt);
}

/*
 * Parses a sample entry of any track kind and decodes the configuration boxes of video codecs.
 * parse_sample_entry reads the shared header, then uses the four-character code and the track's
 * handler type to choose the timecode, video or audio reader. The video reader walks the child
 * boxes, hands each recognised configuration box to its parser, and settles the codec once the
 * walk is over. The parsers keep copies of the bytes they store, and the AVC one has a counterpart
 * that writes the record back out.
 */
#include <algorithm>
#include <fmt/format.h>

#include "../try.h"
#include "codec_audio.h"
#include "davud/media/isobmff/codec.h"
#include "davud/media/isobmff/text.h"

namespace davud_media::isobmff::codec {

using boxes::Reader;

namespace {

ByteString copy(Bytes b) { return ByteString(b.begin(), b.end()); }

bool one_of(FourCc code, std::initializer_list<FourCc> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// These lists steer dispatch only; a listed code such as "encv" or "v210" may still end as
// Unknown. "raw " belongs to both picture and sound, so it stands here and is_audio_fourcc adds it
// separately.
constexpr FourCc video_codes[] = {"2vuy", "AVdh", "AVdn", "ap4h", "ap4x", "apch", "apcn", "apco",
                                  "apcs", "apv1", "av01", "avc1", "avc3", "encv", "hev1", "hvc1",
                                  "jpeg", "mjpa", "mjpb", "mp4v", "raw ", "v210", "vp08", "vp09"};
constexpr FourCc audio_codes[] = {".mp2", ".mp3", "NONE", "Opus", "ac-3", "alac", "alaw",
                                  "ec-3", "enca", "fLaC", "fl32", "fl64", "fpcm", "in24",
                                  "in32", "ipcm", "lpcm", "mp4a", "sowt", "twos", "ulaw"};

bool is_prores(FourCc c) { return one_of(c, {"apch", "apcn", "apcs", "apco", "ap4h", "ap4x"}); }
bool is_mjpeg(FourCc c) { return one_of(c, {"jpeg", "mjpa", "mjpb"}); }

std::expected<SampleEntry, Error> timecode_entry(FourCc fourcc, Bytes body, std::uint16_t dri) {
  Reader r(body, "sample entry");
  Timecode tc;
  DAVUD_MEDIA_CHECK(r.skip(12));  // entry header and 4 reserved bytes
  DAVUD_MEDIA_TRY(tc.flags, r.u32());
  DAVUD_MEDIA_TRY(tc.time_scale, r.u32());
  DAVUD_MEDIA_TRY(tc.frame_duration, r.u32());
  DAVUD_MEDIA_TRY(tc.number_of_frames, r.u8());
  DAVUD_MEDIA_CHECK(r.skip(1));
  boxes::BoxIter iter(r.rest());
  while (auto item = iter.next()) {
    if (!*item) break;
    const boxes::BoxRef& child = **item;
    // A name body is a 2-byte text length, a 2-byte language code and the text. Boxes too short
    // for those 4 bytes are passed over, and with several names the last one wins.
    if (child.fourcc != FourCc("name") || child.body.size() < 4) continue;
    const std::size_t length = (std::size_t{child.body[0]} << 8) | child.body[1];
    // The declared length is capped at the bytes present, so an overstated one shortens the name
    // instead of failing.
    const std::size_t take = std::min(length, child.body.size() - 4);
    tc.name = text::utf8_lossy(child.body.subspan(4, take));
  }
  SampleEntry entry;
  entry.fourcc = fourcc;
  entry.data_reference_index = dri;
  entry.codec = std::move(tc);
  return entry;
}

// Reads the 78 bytes of fixed fields, then the children. Reading must stay in this order, as the
// children start right where the last fixed field ends.
std::expected<SampleEntry, Error> video_entry(FourCc fourcc, Bytes body, std::uint16_t dri) {
  Reader r(body, "sample entry");
  VisualInfo v;
  // The 8-byte entry header, already decoded by the caller, plus the 2-byte version; the revision
  // follows.
  DAVUD_MEDIA_CHECK(r.skip(10));
  DAVUD_MEDIA_CHECK(r.u16());
  DAVUD_MEDIA_TRY(v.vendor, r.fourcc());
  DAVUD_MEDIA_TRY(v.temporal_quality, r.u32());
  DAVUD_MEDIA_TRY(v.spatial_quality, r.u32());
  DAVUD_MEDIA_TRY(v.width, r.u16());
  DAVUD_MEDIA_TRY(v.height, r.u16());
  DAVUD_MEDIA_TRY(v.horiz_resolution, r.u32());
  DAVUD_MEDIA_TRY(v.vert_resolution, r.u32());
  DAVUD_MEDIA_CHECK(r.skip(4));
  DAVUD_MEDIA_TRY(v.frame_count, r.u16());
  Bytes name;
  DAVUD_MEDIA_TRY(name, r.bytes(32));
  // The name is a length byte followed by up to 31 characters in a fixed 32-byte field, so a
  // larger length is cut to 31.
  v.compressor_name = text::utf8_lossy(name.subspan(1, std::min<std::size_t>(name[0], 31)));
  DAVUD_MEDIA_TRY(v.depth, r.u16());
  DAVUD_MEDIA_CHECK(r.u16());

  SampleEntry entry;
  entry.fourcc = fourcc;
  entry.data_reference_index = dri;
  std::optional<CodecConfig> config;
  boxes::BoxIter iter(r.rest());
  while (auto item = iter.next()) {
    if (!*item) break;  // a malformed child ends the walk quietly
    const boxes::BoxRef& child = **item;
    const FourCc type = child.fourcc;
    // A configuration box counts only under a matching entry code, so an avcC inside "encv" is
    // ignored and that entry stays Unknown. Once matched, a malformed box fails the whole entry.
    if (type == FourCc("avcC") && one_of(fourcc, {"avc1", "avc3"})) {
      DAVUD_MEDIA_TRY(config, AvcConfig::parse(child.body));
    } else if (type == FourCc("hvcC") && one_of(fourcc, {"hev1", "hvc1"})) {
      DAVUD_MEDIA_TRY(config, HevcConfig::parse(child.body));
    } else if (type == FourCc("av1C") && fourcc == FourCc("av01")) {
      DAVUD_MEDIA_TRY(config, Av1Config::parse(child.body));
    } else if (type == FourCc("vpcC") && fourcc == FourCc("vp09")) {
      DAVUD_MEDIA_TRY(config, VpcConfig::parse(child.body));
    } else if (type == FourCc("apvC") && fourcc == FourCc("apv1")) {
      DAVUD_MEDIA_TRY(config, ApvConfig::parse(child.body));
    } else if (type == FourCc("colr")) {
      auto colr = parse_colr(child.body);
      // A colr that does not parse clears the colour instead of failing the entry. When several
      // are present, the last one decides.
      v.color = colr ? std::optional<ColorInfo>(std::move(*colr)) : std::nullopt;
    } else if (type == FourCc("pasp")) {
      Reader c(child.body, "pasp");
      PixelAspect p;
      DAVUD_MEDIA_TRY(p.h_spacing, c.u32());
      DAVUD_MEDIA_TRY(p.v_spacing, c.u32());
      v.pixel_aspect = p;
    } else if (type == FourCc("clap")) {
      Reader c(child.body, "clap");
      CleanAperture a;
      // The list is in file order, numerator before denominator; reordering it would put values in
      // the wrong fields. A short clap fails the entry.
      for (std::uint32_t* field : {&a.width_n, &a.width_d, &a.height_n, &a.height_d, &a.horiz_off_n, &a.horiz_off_d,
                                   &a.vert_off_n, &a.vert_off_d}) {
        DAVUD_MEDIA_TRY(*field, c.u32());
      }
      v.clean_aperture = a;
    } else if (type == FourCc("fiel")) {
      Reader c(child.body, "fiel");
      FieldInfo f;
      DAVUD_MEDIA_TRY(f.fields, c.u8());
      DAVUD_MEDIA_TRY(f.detail, c.u8());
      v.field_info = f;
    } else if (type == FourCc("gama")) {
      Reader c(child.body, "gama");
      std::uint32_t gamma = 0;
      DAVUD_MEDIA_TRY(gamma, c.u32());
      v.gamma = gamma;
    } else if (type == FourCc("btrt")) {
      BitRate b;
      DAVUD_MEDIA_TRY(b, parse_btrt(child.body));
      entry.bitrate = b;
    } else if (type == FourCc("mdcv")) {
      // A short mdcv gives nullopt and does not fail the entry, in contrast to the pasp, clap,
      // fiel, gama and btrt boxes above.
      v.mastering_display = MasteringDisplay::parse(child.body);
    } else if (type == FourCc("clli") && child.body.size() >= 4) {
      // Two big-endian 16-bit values; a shorter box is skipped.
      v.content_light = ContentLight{static_cast<std::uint16_t>((child.body[0] << 8) | child.body[1]),
                                     static_cast<std::uint16_t>((child.body[2] << 8) | child.body[3])};
    }
  }
  // Decided after the walk because the configuration box may sit anywhere among the children.
  // ProRes, Motion JPEG and DNx are known from the entry code alone, and "apv1" without an apvC
  // gets a default config. The rest, for instance "avc1" without an avcC, keep their raw body as
  // Unknown.
  if (config) {
    entry.codec = std::move(*config);
  } else if (is_prores(fourcc)) {
    entry.codec = ProRes{fourcc};
  } else if (is_mjpeg(fourcc)) {
    entry.codec = MotionJpeg{fourcc};
  } else if (one_of(fourcc, {"AVdn", "AVdh"})) {
    entry.codec = Dnx{fourcc};
  } else if (fourcc == FourCc("apv1")) {
    entry.codec = ApvConfig{};
  } else {
    entry.codec = Unknown{fourcc, copy(body)};
  }
  entry.video = std::move(v);
  return entry;
}

}  // namespace

bool is_video_fourcc(FourCc fourcc) {
  return std::ranges::find(video_codes, fourcc) != std::end(video_codes);
}

// True for "raw " just as is_video_fourcc is, so a caller needs the handler type to tell the two
// apart.
bool is_audio_fourcc(FourCc fourcc) {
  return fourcc == FourCc("raw ") ||
         std::ranges::find(audio_codes, fourcc) != std::end(audio_codes);
}

// The order of the tests matters: timecode first, then the ambiguous "raw ", then codes known from
// the lists, and the handler type last. A listed code therefore outranks the handler, so "mp4a" is
// read as audio even in a "vide" track.
std::expected<SampleEntry, Error> parse_sample_entry(FourCc fourcc, Bytes body, FourCc handler_type, bool quicktime) {
  if (body.size() < 8) return std::unexpected(Error(error::Truncated{"sample entry"}));
  // The index is the big-endian pair after 6 reserved bytes; the length check above makes both
  // bytes readable.
  const auto dri = static_cast<std::uint16_t>((body[6] << 8) | body[7]);
  const bool video_code = is_video_fourcc(fourcc);
  // A timecode track normally forces the timecode reader, but a listed video code in such a track
  // still goes to the video reader.
  if (fourcc == FourCc("tmcd") || (handler_type == FourCc("tmcd") && !video_code)) {
    return timecode_entry(fourcc, body, dri);
  }
  // Has to come before the general video test, which would claim "raw " even in a sound track.
  if (fourcc == FourCc("raw ")) {
    if (handler_type == FourCc("soun")) return parse_audio_entry(fourcc, body, dri, quicktime);
    return video_entry(fourcc, body, dri);
  }
  if (video_code) return video_entry(fourcc, body, dri);
  if (is_audio_fourcc(fourcc)) return parse_audio_entry(fourcc, body, dri, quicktime);
  // An unlisted code follows the handler, so the usual picture or sound fields are still read
  // although the codec ends as Unknown.
  if (handler_type == FourCc("vide")) return video_entry(fourcc, body, dri);
  if (handler_type == FourCc("soun")) return parse_audio_entry(fourcc, body, dri, quicktime);
  // Neither the code nor the handler helps, so just the raw body is kept, with no audio or video
  // fields.
  SampleEntry entry;
  entry.fourcc = fourcc;
  entry.data_reference_index = dri;
  entry.codec = Unknown{fourcc, copy(body)};
  return entry;
}

// Reads the version, profile bytes and two counted lists of length-prefixed parameter sets. A
// length that runs past the end fails the parse.
std::expected<AvcConfig, Error> AvcConfig::parse(Bytes bytes) {
  Reader r(bytes, "avcC");
  AvcConfig c;
  DAVUD_MEDIA_CHECK(r.u8());
  DAVUD_MEDIA_TRY(c.profile, r.u8());
  DAVUD_MEDIA_TRY(c.compatibility, r.u8());
  DAVUD_MEDIA_TRY(c.level, r.u8());
  std::uint8_t byte = 0;
  DAVUD_MEDIA_TRY(byte, r.u8());
  // The low two bits hold the size minus one: 0xFF gives 3 + 1 = 4 bytes.
  c.nal_length_size = static_cast<std::uint8_t>((byte & 3) + 1);
  DAVUD_MEDIA_TRY(byte, r.u8());
  // Only the low 5 bits are the count, so 0xE1 means one SPS. The PPS count below uses its full
  // byte.
  for (int i = 0; i < (byte & 31); ++i) {
    std::uint16_t length = 0;
    DAVUD_MEDIA_TRY(length, r.u16());
    Bytes unit;
    DAVUD_MEDIA_TRY(unit, r.bytes(length));
    c.sps.push_back(copy(unit));
  }
  DAVUD_MEDIA_TRY(byte, r.u8());
  for (int i = 0; i < byte; ++i) {
    std::uint16_t length = 0;
    DAVUD_MEDIA_TRY(length, r.u16());
    Bytes unit;
    DAVUD_MEDIA_TRY(unit, r.bytes(length));
    c.pps.push_back(copy(unit));
  }
  // Trailing bytes, such as the extension used by higher profiles, are kept raw so that to_bytes
  // can append them again.
  c.extra = copy(r.rest());
  return c;
}

// Writes the record in the order parse reads it. The version byte is written as 1 and the reserved
// bits as ones, so the output can differ from the parsed input in those bits.
ByteString AvcConfig::to_bytes() const {
  ByteString out{1, profile, compatibility, level};
  std::uint8_t length_byte = 0xFC;
  // Sizes 1 to 4 are stored minus one under six set bits, so 4 gives 0xFF. A size of 0 is written
  // like 1, and anything above 4 is written like 4.
  if (nal_length_size >= 1 && nal_length_size <= 4) length_byte = static_cast<std::uint8_t>(0xFC | (nal_length_size - 1));
  if (nal_length_size > 4) length_byte = 0xFF;
  out.push_back(length_byte);
  const auto put_units = [&out](const std::vector<ByteString>& units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(static_cast<std::uint8_t>(units[i].size() >> 8));
      out.push_back(static_cast<std::uint8_t>(units[i].size()));
      out.insert(out.end(), units[i].begin(), units[i].end());
    }
  };
  // The count field has 5 bits for SPS and 8 for PPS. Units beyond 31 or 255 are left out, so the
  // count always matches the units written.
  const std::size_t sps_count = std::min<std::size_t>(sps.size(), 31);
  out.push_back(static_cast<std::uint8_t>(0xE0 | sps_count));
  put_units(sps, sps_count);
  const std::size_t pps_count = std::min<std::size_t>(pps.size(), 255);
  out.push_back(static_cast<std::uint8_t>(pps_count));
  put_units(pps, pps_count);
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// Unpacks the fixed header, then the arrays of parameter sets. Several header bytes hold multiple
// fields or reserved bits, hence the masks and shifts.
std::expected<HevcConfig, Error> HevcConfig::parse(Bytes bytes) {
  Reader r(bytes, "hvcC");
  HevcConfig c;
  std::uint8_t b = 0;
  DAVUD_MEDIA_CHECK(r.u8());
  DAVUD_MEDIA_TRY(b, r.u8());
  // One byte holds 2 bits of profile space, 1 of tier and 5 of profile: 0x21 gives space 0, tier
  // 1, profile 1.
  c.profile_space = static_cast<std::uint8_t>(b >> 6);
  c.tier = static_cast<std::uint8_t>((b >> 5) & 1);
  c.profile_idc = static_cast<std::uint8_t>(b & 31);
  DAVUD_MEDIA_TRY(c.compatibility_flags, r.u32());
  std::uint16_t high = 0;
  std::uint32_t low = 0;
  DAVUD_MEDIA_TRY(high, r.u16());
  DAVUD_MEDIA_TRY(low, r.u32());
  // The 48-bit field is read as 16 high bits and 32 low bits; widening before the shift keeps the
  // high part.
  c.constraint_flags = (std::uint64_t{high} << 32) | low;
  DAVUD_MEDIA_TRY(c.level_idc, r.u8());
  std::uint16_t seg = 0;
  DAVUD_MEDIA_TRY(seg, r.u16());
  c.min_spatial_segmentation = static_cast<std::uint16_t>(seg & 0x0FFF);
  DAVUD_MEDIA_TRY(b, r.u8());
  c.parallelism_type = static_cast<std::uint8_t>(b & 3);
  DAVUD_MEDIA_TRY(b, r.u8());
  c.chroma_format = static_cast<std::uint8_t>(b & 3);
  DAVUD_MEDIA_TRY(b, r.u8());
  // Bit depths are stored minus 8, so a stored 2 means 10 bits.
  c.bit_depth_luma = static_cast<std::uint8_t>(8 + (b & 7));
  DAVUD_MEDIA_TRY(b, r.u8());
  c.bit_depth_chroma = static_cast<std::uint8_t>(8 + (b & 7));
  DAVUD_MEDIA_TRY(c.avg_frame_rate, r.u16());
  DAVUD_MEDIA_TRY(b, r.u8());
  // From the top: 2 bits of frame-rate mode, 3 of layer count, 1 nesting flag and 2 of length size
  // minus one. 0x0F gives 0, 1, 1 and 4.
  c.constant_frame_rate = static_cast<std::uint8_t>(b >> 6);
  c.num_temporal_layers = static_cast<std::uint8_t>((b >> 3) & 7);
  c.temporal_id_nested = static_cast<std::uint8_t>((b >> 2) & 1);
  c.nal_length_size = static_cast<std::uint8_t>((b & 3) + 1);
  std::uint8_t arrays = 0;
  DAVUD_MEDIA_TRY(arrays, r.u8());
  for (int a = 0; a < arrays; ++a) {
    HevcNalArray array;
    DAVUD_MEDIA_TRY(b, r.u8());
    array.completeness = (b & 0x80) != 0;
    array.nal_type = static_cast<std::uint8_t>(b & 0x3F);
    std::uint16_t n = 0;
    DAVUD_MEDIA_TRY(n, r.u16());
    // Each unit needs at least its 2 length bytes, so a count the data cannot hold is refused
    // before memory is reserved for it.
    if (r.remaining() < 2 * std::size_t{n}) return std::unexpected(Error(error::Truncated{"hvcC"}));
    array.units.reserve(n);
    for (int u = 0; u < n; ++u) {
      std::uint16_t length = 0;
      DAVUD_MEDIA_TRY(length, r.u16());
      Bytes unit;
      DAVUD_MEDIA_TRY(unit, r.bytes(length));
      array.units.push_back(copy(unit));
    }
    c.arrays.push_back(std::move(array));
  }
  return c;
}

// Checks the marker bit before the full length, so a single byte without the marker is reported as
// invalid and not as truncated.
std::expected<Av1Config, Error> Av1Config::parse(Bytes bytes) {
  if (bytes.empty()) return std::unexpected(Error(error::Truncated{"av1C"}));
  if ((bytes[0] & 0x80) == 0) return std::unexpected(error::invalid("av1C marker bit not set"));
  if (bytes.size() < 4) return std::unexpected(Error(error::Truncated{"av1C"}));
  Av1Config c;
  c.seq_profile = static_cast<std::uint8_t>(bytes[1] >> 5);
  c.seq_level_idx_0 = static_cast<std::uint8_t>(bytes[1] & 31);
  // The third byte packs seven fields. 0x4C, or 01001100, reads as tier 0, high bit depth 1,
  // twelve-bit 0, monochrome 0, both subsampling flags 1 and sample position 0.
  c.seq_tier_0 = static_cast<std::uint8_t>(bytes[2] >> 7);
  c.high_bitdepth = static_cast<std::uint8_t>((bytes[2] >> 6) & 1);
  c.twelve_bit = static_cast<std::uint8_t>((bytes[2] >> 5) & 1);
  c.monochrome = static_cast<std::uint8_t>((bytes[2] >> 4) & 1);
  c.chroma_subsampling_x = static_cast<std::uint8_t>((bytes[2] >> 3) & 1);
  c.chroma_subsampling_y = static_cast<std::uint8_t>((bytes[2] >> 2) & 1);
  c.chroma_sample_position = static_cast<std::uint8_t>(bytes[2] & 3);
  c.initial_presentation_delay_present = static_cast<std::uint8_t>((bytes[3] >> 4) & 1);
  // Stored as read even when the present flag is 0, so that flag must be checked before this value
  // is used.
  c.initial_presentation_delay_minus_one = static_cast<std::uint8_t>(bytes[3] & 15);
  c.config_obus = copy(bytes.subspan(4));
  return c;
}

std::expected<VpcConfig, Error> VpcConfig::parse(Bytes bytes) {
  Reader r(bytes, "vpcC");
  std::uint8_t version = 0;
  DAVUD_MEDIA_TRY(version, r.u8());
  DAVUD_MEDIA_CHECK(r.skip(3));
  VpcConfig c;
  std::uint8_t b = 0;
  DAVUD_MEDIA_TRY(c.profile, r.u8());
  DAVUD_MEDIA_TRY(c.level, r.u8());
  // Version 0 spreads the fields differently: the high half of one byte is the bit depth, the next
  // byte holds subsampling and range. It returns here, leaving the colour codes and the init data
  // at their defaults.
  if (version == 0) {
    DAVUD_MEDIA_TRY(b, r.u8());
    c.bit_depth = static_cast<std::uint8_t>(b >> 4);
    DAVUD_MEDIA_TRY(b, r.u8());
    c.chroma_subsampling = static_cast<std::uint8_t>(b >> 4);
    c.full_range = static_cast<std::uint8_t>(b & 1);
    return c;
  }
  DAVUD_MEDIA_TRY(b, r.u8());
  // Other versions pack 4 bits of depth, 3 of subsampling and 1 of range into one byte: 0x82 gives
  // 8, 1 and 0.
  c.bit_depth = static_cast<std::uint8_t>(b >> 4);
  c.chroma_subsampling = static_cast<std::uint8_t>((b >> 1) & 7);
  c.full_range = static_cast<std::uint8_t>(b & 1);
  DAVUD_MEDIA_TRY(c.colour_primaries, r.u8());
  DAVUD_MEDIA_TRY(c.transfer_characteristics, r.u8());
  DAVUD_MEDIA_TRY(c.matrix_coefficients, r.u8());
  std::uint16_t size = 0;
  DAVUD_MEDIA_TRY(size, r.u16());
  Bytes init;
  DAVUD_MEDIA_TRY(init, r.bytes(size));
  c.codec_init_data = copy(init);
  return c;
}

// Accepts the record with or without the 4-byte version and flags in front. A first byte of 1 is
// taken as the start of a bare record, since the record's own version is 1; a first byte of 0
// means that the 4 bytes are stripped and from_record judges the rest.
std::expected<ApvConfig, Error> ApvConfig::parse(Bytes bytes) {
  if (bytes.size() >= 5 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 && bytes[4] == 1) {
    return from_record(copy(bytes.subspan(4)));
  }
  if (!bytes.empty() && bytes[0] == 1) return from_record(copy(bytes));
  if (bytes.size() < 4) return std::unexpected(Error(error::Truncated{"apvC"}));
  if (bytes[0] != 0) return std::unexpected(error::invalid(fmt::format("unsupported apvC FullBox version {}", bytes[0])));
  return from_record(copy(bytes.subspan(4)));
}

// Validates the record version and keeps the whole record, then decodes the first set of frame
// fields if there is one. A record too short for those fields is still accepted, with the fields
// at their defaults.
std::expected<ApvConfig, Error> ApvConfig::from_record(ByteString record) {
  if (record.empty()) return std::unexpected(Error(error::Truncated{"apvC"}));
  if (record[0] != 1) {
    return std::unexpected(
        error::invalid(fmt::format("unsupported APVDecoderConfigurationRecord version {}", record[0])));
  }
  if (record.size() < 2) return std::unexpected(Error(error::Truncated{"apvC"}));
  ApvConfig c;
  c.record = std::move(record);
  // Refers to the member, because the parameter has just been moved from.
  const ByteString& rec = c.record;
  if (rec[1] == 0 || rec.size() < 4) return c;
  // The check above ensures at least 4 bytes, so the subtraction cannot wrap. The 14 bytes are the
  // fields read below: 4 single bytes, two 32-bit sizes and 2 more bytes.
  if (rec[3] == 0 || rec.size() - 4 < 14) return c;
  Reader r(Bytes(rec).subspan(4), "apvC");
  std::uint8_t flags = 0;
  DAVUD_MEDIA_TRY(flags, r.u8());
  DAVUD_MEDIA_TRY(c.profile_idc, r.u8());
  DAVUD_MEDIA_TRY(c.level_idc, r.u8());
  DAVUD_MEDIA_TRY(c.band_idc, r.u8());
  DAVUD_MEDIA_TRY(c.frame_width, r.u32());
  DAVUD_MEDIA_TRY(c.frame_height, r.u32());
  std::uint8_t b = 0;
  DAVUD_MEDIA_TRY(b, r.u8());
  c.chroma_format_idc = static_cast<std::uint8_t>(b >> 4);
  c.bit_depth_minus8 = static_cast<std::uint8_t>(b & 15);
  DAVUD_MEDIA_TRY(c.capture_time_distance, r.u8());
  c.capture_time_distance_ignored = (flags & 1) != 0;
  if (flags & 2) {
    // The flag is set even when the 4 colour bytes are not there; the colour fields then keep
    // their defaults.
    c.color_description_present = true;
    if (r.remaining() >= 4) {
      DAVUD_MEDIA_TRY(c.color_primaries, r.u8());
      DAVUD_MEDIA_TRY(c.transfer_characteristics, r.u8());
      DAVUD_MEDIA_TRY(c.matrix_coefficients, r.u8());
      DAVUD_MEDIA_TRY(b, r.u8());
      c.full_range = (b & 0x80) != 0;
    }
  }
  return c;
}

// "nclx" and "nclc" both carry three 16-bit colour codes. With a different type, the rest of the
// box is kept raw as a colour profile.
std::expected<ColorInfo, Error> parse_colr(Bytes bytes) {
  Reader r(bytes, "colr");
  ColorInfo info;
  DAVUD_MEDIA_TRY(info.colour_type, r.fourcc());
  if (info.colour_type == FourCc("nclx") || info.colour_type == FourCc("nclc")) {
    std::uint16_t p = 0, t = 0, m = 0;
    DAVUD_MEDIA_TRY(p, r.u16());
    DAVUD_MEDIA_TRY(t, r.u16());
    DAVUD_MEDIA_TRY(m, r.u16());
    if (info.colour_type == FourCc("nclc")) {
      info.value = Nclc{p, t, m};
    } else {
      // Only "nclx" has a range byte, with the flag in its top bit. A missing byte means limited
      // range and is not an error.
      auto range = r.u8();
      info.value = Nclx{p, t, m, range && (*range & 0x80) != 0};
    }
    return info;
  }
  info.value = ColorProfile{copy(r.rest())};
  return info;
}

// Needs 12 bytes, in the order buffer size, maximum, average. A shorter box is an error that the
// video reader passes on.
std::expected<BitRate, Error> parse_btrt(Bytes bytes) {
  Reader r(bytes, "btrt");
  BitRate b;
  DAVUD_MEDIA_TRY(b.buffer_size, r.u32());
  DAVUD_MEDIA_TRY(b.max_bitrate, r.u32());
  DAVUD_MEDIA_TRY(b.avg_bitrate, r.u32());
  return b;
}

// The 24 bytes are three primaries of 4 bytes, a 4-byte white point and two 32-bit luminances. The
// length is checked first because the helper lambdas index without checks of their own.
std::optional<MasteringDisplay> MasteringDisplay::parse(Bytes bytes) {
  if (bytes.size() < 24) return std::nullopt;
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]); };
  const auto u32 = [&](std::size_t at) { return (std::uint32_t{u16(at)} << 16) | u16(at + 2); };
  MasteringDisplay m;
  // Pairs stay in file order and unscaled; for i = 2 the two values come from offsets 8 and 10.
  for (std::size_t i = 0; i < 3; ++i) m.primaries[i] = {u16(4 * i), u16(4 * i + 2)};
  m.white_point = {u16(12), u16(14)};
  m.max_luminance = u32(16);
  m.min_luminance = u32(20);
  return m;
}

}  // namespace davud_media::isobmff::codec

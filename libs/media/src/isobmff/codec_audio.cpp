/*
 * Turns the body of a sound sample entry into a SampleEntry. The fixed fields fill an AudioInfo,
 * the child boxes are gathered into one flat list, and the four-character code then decides which
 * child or which AudioInfo fields describe the codec. The parsers further down each decode one
 * codec's configuration and copy the bytes they keep. A failed read in the fixed fields or in a
 * chosen codec child fails the entry, while a codec child that is simply absent usually leaves an
 * Unknown or a config with defaults.
 */
#include "codec_audio.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>

#include "../try.h"
#include "davud/media/bitstream.h"
#include "davud/media/isobmff/codec.h"

namespace davud_media::isobmff::codec {

using boxes::Reader;

namespace {

ByteString copied_bytes(Bytes b) { return ByteString(b.begin(), b.end()); }

// One child box; body is a view into the entry's bytes, so it is copied before it goes into a
// result.
struct Child {
  FourCc type;
  Bytes body;
};

// The entry's children, with the children of a "wave" box in its place.
std::vector<Child> child_list(Bytes rest) {
  std::vector<Child> out;
  boxes::BoxIter iter(rest);
  while (auto item = iter.next()) {
    // A child that cannot be read ends the walk but keeps those already gathered, so damaged
    // trailing data does not fail the entry.
    if (!*item) break;
    if ((*item)->fourcc == FourCc("wave")) {
      boxes::BoxIter inner((*item)->body);
      // Only one level is opened: a "wave" inside a "wave" is listed like an ordinary child. An
      // unreadable inner child ends this inner walk alone, and the outer one goes on with the next
      // sibling.
      while (auto sub = inner.next()) {
        if (!*sub) break;
        out.push_back({(*sub)->fourcc, (*sub)->body});
      }
    } else {
      out.push_back({(*item)->fourcc, (*item)->body});
    }
  }
  return out;
}

// With duplicates the earliest child wins. The pointer refers into the vector, so the list must
// outlive it and stay unchanged.
const Child* first(const std::vector<Child>& children, FourCc type) {
  for (const Child& c : children) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

bool is_one_of(FourCc code, std::initializer_list<FourCc> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Without a pcmC child the samples count as big-endian with the width from the entry. A pcmC
// overrides both: after its 4 header bytes, 01 18 means little-endian, 24 bits.
std::expected<PcmConfig, Error> iso_pcm(FourCc fourcc, const AudioInfo& audio, const Child* pcmc) {
  PcmConfig c;
  c.sample_rate = audio.sample_rate;
  c.channels = audio.channel_count;
  c.is_float = fourcc == FourCc("fpcm");
  c.is_signed = true;
  c.big_endian = true;
  c.bits = audio.sample_size;
  if (pcmc) {
    Reader r(pcmc->body, "pcmC");
    std::uint8_t flags = 0, size = 0;
    DAVUD_MEDIA_CHECK(r.skip(4));
    DAVUD_MEDIA_TRY(flags, r.u8());
    DAVUD_MEDIA_TRY(size, r.u8());
    c.big_endian = (flags & 1) == 0;
    c.bits = size;
  }
  return c;
}

}  // namespace

// Reads the fields in file order, since their positions depend on what came before, and only then
// looks at children. The sample rate and channel count may be replaced by the QuickTime version 2
// values before a codec parser sees them.
std::expected<SampleEntry, Error> parse_audio_entry(FourCc fourcc, Bytes body, std::uint16_t dri, bool quicktime) {
  Reader r(body, "sample entry");
  AudioInfo a;
  // Six reserved bytes and the data reference index, which the caller has already passed in as
  // dri.
  DAVUD_MEDIA_CHECK(r.skip(8));
  DAVUD_MEDIA_TRY(a.version, r.u16());
  DAVUD_MEDIA_CHECK(r.u16());
  DAVUD_MEDIA_CHECK(r.u32());
  std::uint16_t channels16 = 0;
  DAVUD_MEDIA_TRY(channels16, r.u16());
  a.channel_count = channels16;
  DAVUD_MEDIA_TRY(a.sample_size, r.u16());
  DAVUD_MEDIA_TRY(a.compression_id, r.u16());
  DAVUD_MEDIA_CHECK(r.u16());
  std::uint32_t rate = 0;
  DAVUD_MEDIA_TRY(rate, r.u32());
  // The rate is 16.16 fixed point: 0xBB800000 / 65536 gives 48000.
  a.sample_rate = rate / 65536.0;
  // The version extensions are read only for QuickTime files: 16 more bytes for version 1, 36 for
  // version 2. They must be consumed here, or the child walk would start in the middle of them.
  if (quicktime && a.version == 1) {
    DAVUD_MEDIA_TRY(a.samples_per_packet, r.u32());
    DAVUD_MEDIA_TRY(a.bytes_per_packet, r.u32());
    DAVUD_MEDIA_TRY(a.bytes_per_frame, r.u32());
    DAVUD_MEDIA_TRY(a.bytes_per_sample, r.u32());
  } else if (quicktime && a.version == 2) {
    DAVUD_MEDIA_CHECK(r.u32());
    // Version 2 carries the rate as a double and the channel count in 32 bits; both replace the
    // values from the older fields above.
    DAVUD_MEDIA_TRY(a.sample_rate, r.f64());
    std::uint32_t count = 0;
    DAVUD_MEDIA_TRY(count, r.u32());
    if (count > 65535) {
      return std::unexpected(error::invalid(fmt::format("QuickTime v2 sound entry with {} channels", count)));
    }
    a.channel_count = count;
    DAVUD_MEDIA_CHECK(r.u32());
    DAVUD_MEDIA_TRY(a.const_bits_per_channel, r.u32());
    DAVUD_MEDIA_TRY(a.format_flags, r.u32());
    DAVUD_MEDIA_TRY(a.const_bytes_per_packet, r.u32());
    DAVUD_MEDIA_TRY(a.const_frames_per_packet, r.u32());
  }

  const std::vector<Child> children = child_list(r.rest());
  SampleEntry entry;
  entry.fourcc = fourcc;
  entry.data_reference_index = dri;
  // little_endian is set only when an enda child exists, so qt_pcm can tell absent from zero. Two
  // bytes are read big-endian (00 01 gives little-endian samples), a single byte is taken as is,
  // and an empty body counts as zero.
  if (const Child* enda = first(children, FourCc("enda"))) {
    std::uint32_t value = 0;
    if (enda->body.size() >= 2) value = (std::uint32_t{enda->body[0]} << 8) | enda->body[1];
    if (enda->body.size() == 1) value = enda->body[0];
    a.little_endian = value != 0;
  }
  // A btrt that is too short is ignored here, and the entry simply has no bitrate.
  if (const Child* btrt = first(children, FourCc("btrt")); btrt && btrt->body.size() >= 12) {
    auto b = parse_btrt(btrt->body);
    if (b) entry.bitrate = *b;
  }

  // Keeps the whole entry body, fixed fields included, so nothing is lost for a codec that could
  // not be described.
  const auto unknown = [&] { return Unknown{fourcc, copied_bytes(body)}; };
  if (is_one_of(fourcc, {".mp2", ".mp3"})) {
    entry.codec = MpegAudio{};
  } else if (fourcc == FourCc("mp4a")) {
    if (const Child* esds = first(children, FourCc("esds"))) {
      // A missing esds only makes the codec Unknown, but one that is present and malformed fails
      // the entry.
      DAVUD_MEDIA_TRY(entry.codec, parse_esds(esds->body));
    } else {
      entry.codec = unknown();
    }
  } else if (fourcc == FourCc("Opus")) {
    if (const Child* dops = first(children, FourCc("dOps"))) {
      DAVUD_MEDIA_TRY(entry.codec, OpusConfig::parse(dops->body));
    } else {
      entry.codec = unknown();
    }
  } else if (fourcc == FourCc("fLaC")) {
    if (const Child* dfla = first(children, FourCc("dfLa"))) {
      DAVUD_MEDIA_TRY(entry.codec, FlacConfig::parse(dfla->body));
    } else {
      entry.codec = unknown();
    }
  } else if (fourcc == FourCc("alac")) {
    // The configuration child has the same code as the entry itself. Its first 4 bytes, the
    // version and flags, are dropped so that only the cookie is kept.
    const Child* cookie = first(children, FourCc("alac"));
    if (cookie && cookie->body.size() >= 4) {
      entry.codec = Alac{copied_bytes(cookie->body.subspan(4))};
    } else {
      entry.codec = unknown();
    }
  } else if (fourcc == FourCc("ac-3")) {
    const Child* d = first(children, FourCc("dac3"));
    // The code alone identifies AC-3, so a missing dac3 leaves an empty config instead of Unknown;
    // E-AC-3 below works the same way with dec3.
    entry.codec = Ac3{d ? copied_bytes(d->body) : ByteString{}};
  } else if (fourcc == FourCc("ec-3")) {
    const Child* d = first(children, FourCc("dec3"));
    entry.codec = Eac3{d ? copied_bytes(d->body) : ByteString{}};
  } else if (is_one_of(fourcc, {"ipcm", "fpcm"})) {
    DAVUD_MEDIA_TRY(entry.codec, iso_pcm(fourcc, a, first(children, FourCc("pcmC"))));
  } else if (is_one_of(fourcc, {"sowt", "twos", "NONE", "raw ", "lpcm", "in24", "in32", "fl32", "fl64"})) {
    DAVUD_MEDIA_TRY(entry.codec, qt_pcm(fourcc, a));
  } else {
    // Codes such as "alaw", "ulaw" and "enca" end here: they have no typed config, yet the audio
    // fields are still attached below.
    entry.codec = unknown();
  }
  entry.audio = a;
  return entry;
}

// Derives the sample layout from the code first, and from the entry's fields only where the code
// leaves it open. A code outside the handled set is an error.
std::expected<PcmConfig, Error> qt_pcm(FourCc fourcc, const AudioInfo& audio) {
  PcmConfig c;
  c.sample_rate = audio.sample_rate;
  c.channels = audio.channel_count;
  // Big-endian is the default: it changes only when an enda child was present with a non-zero
  // value.
  const bool by_enda = !(audio.little_endian && *audio.little_endian);
  const auto fixed = [&](std::uint16_t bits, bool is_float) {
    c.bits = bits;
    c.is_float = is_float;
    c.big_endian = by_enda;
    c.is_signed = true;
  };
  if (fourcc == FourCc("NONE") || fourcc == FourCc("raw ")) {
    // A sample size of 0 falls back to 8 bits. 8-bit samples are unsigned, while other widths are
    // signed.
    c.bits = audio.sample_size ? audio.sample_size : 8;
    c.big_endian = true;
    c.is_signed = c.bits != 8;
  } else if (fourcc == FourCc("twos") || fourcc == FourCc("sowt")) {
    c.bits = audio.sample_size ? audio.sample_size : 16;
    c.big_endian = fourcc == FourCc("twos");
    c.is_signed = true;
  } else if (fourcc == FourCc("in24")) {
    fixed(24, false);
  } else if (fourcc == FourCc("in32")) {
    fixed(32, false);
  } else if (fourcc == FourCc("fl32")) {
    fixed(32, true);
  } else if (fourcc == FourCc("fl64")) {
    fixed(64, true);
  } else if (fourcc == FourCc("lpcm")) {
    // The version 2 width wins when it is non-zero; otherwise the 16-bit sample size is used.
    const std::uint32_t bits = audio.const_bits_per_channel ? audio.const_bits_per_channel : audio.sample_size;
    if (bits > 65535) return std::unexpected(error::invalid(fmt::format("lpcm with {} bits per channel", bits)));
    c.bits = static_cast<std::uint16_t>(bits);
    // Bit 0 marks float, bit 1 big-endian and bit 2 signed integers. Flags of 4 give signed
    // little-endian integers; flags of 1 give little-endian floats, which count as signed even
    // without bit 2.
    c.is_float = (audio.format_flags & 1) != 0;
    c.big_endian = (audio.format_flags & 2) != 0;
    c.is_signed = (audio.format_flags & 4) != 0 ? true : c.is_float;
  } else {
    return std::unexpected(error::invalid(fmt::format("'{}' is not a PCM code", fourcc.to_string_lossy())));
  }
  return c;
}

// Rounds the width up to whole bytes and counts zero channels as one: 20 bits and 2 channels give
// 27 / 8 = 3 bytes, times 2 = 6. Zero bits give 0. The product is formed in 64 bits and capped, so
// it cannot wrap.
std::uint32_t PcmConfig::bytes_per_frame() const {
  const std::uint64_t product = ((std::uint64_t{bits} + 7) / 8) * std::max<std::uint64_t>(channels, 1);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(product, std::numeric_limits<std::uint32_t>::max()));
}

// Reads a tag and a size of one to four bytes, 7 bits per byte with the high bit meaning that more
// follow. Bytes 81 00 give 1 * 128 + 0 = 128, and the padded form 80 80 80 22 gives 34. Reading
// stops after the fourth byte whatever its high bit says.
std::expected<DescriptorHeader, Error> descriptor(Reader& reader) {
  DescriptorHeader h;
  DAVUD_MEDIA_TRY(h.tag, reader.u8());
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b = 0;
    DAVUD_MEDIA_TRY(b, reader.u8());
    h.size = h.size * 128 + (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  return h;
}

namespace {

// A descriptor's body, clamped to what its container holds.
std::expected<std::pair<std::uint8_t, Bytes>, Error> next_descriptor(Reader& r) {
  DescriptorHeader h;
  DAVUD_MEDIA_TRY(h, descriptor(r));
  Bytes body;
  // An oversized length takes what is left, so the reader is then empty and the callers' loops
  // end.
  DAVUD_MEDIA_TRY(body, r.bytes(std::min<std::size_t>(h.size, r.remaining())));
  return std::pair{h.tag, body};
}

}  // namespace

// Walks down the nesting: ES_Descriptor (tag 3), DecoderConfigDescriptor (tag 4), then the
// decoder-specific bytes (tag 5). The first 4 bytes are the box's version and flags, so a body
// that holds nothing more counts as truncated.
std::expected<CodecConfig, Error> parse_esds(Bytes bytes) {
  if (bytes.size() <= 4) return std::unexpected(Error(error::Truncated{"esds"}));
  Reader outer(bytes.subspan(4), "esds");
  DescriptorHeader es;
  DAVUD_MEDIA_TRY(es, descriptor(outer));
  if (es.tag != 3) {
    return std::unexpected(error::invalid(fmt::format("esds: expected ES_Descriptor, got tag {}", es.tag)));
  }
  Bytes es_body;
  DAVUD_MEDIA_TRY(es_body, outer.bytes(std::min<std::size_t>(es.size, outer.remaining())));

  Reader r(es_body, "ES_Descriptor");
  DAVUD_MEDIA_CHECK(r.u16());
  std::uint8_t flags = 0;
  DAVUD_MEDIA_TRY(flags, r.u8());
  // The three flag bits announce optional fields, in this order, ahead of the nested descriptors.
  // Skipping the wrong amount would make the tag search below start on field data.
  if (flags & 0x80) DAVUD_MEDIA_CHECK(r.skip(2));
  if (flags & 0x40) {
    std::uint8_t url = 0;
    DAVUD_MEDIA_TRY(url, r.u8());
    DAVUD_MEDIA_CHECK(r.skip(url));
  }
  if (flags & 0x20) DAVUD_MEDIA_CHECK(r.skip(2));

  Bytes dcd;
  // Descriptors before tag 4 are stepped over. Each pass consumes at least a tag and a size byte
  // or returns an error, so the loop ends.
  while (true) {
    if (r.remaining() == 0) return std::unexpected(error::invalid("esds without DecoderConfigDescriptor"));
    std::pair<std::uint8_t, Bytes> d;
    DAVUD_MEDIA_TRY(d, next_descriptor(r));
    if (d.first == 4) {
      dcd = d.second;
      break;
    }
  }
  Reader c(dcd, "DecoderConfigDescriptor");
  std::uint8_t object_type = 0;
  DAVUD_MEDIA_TRY(object_type, c.u8());
  DAVUD_MEDIA_CHECK(c.u8());
  std::uint32_t buffer_size = 0, max_bitrate = 0, avg_bitrate = 0;
  DAVUD_MEDIA_TRY(buffer_size, c.u24());
  DAVUD_MEDIA_TRY(max_bitrate, c.u32());
  DAVUD_MEDIA_TRY(avg_bitrate, c.u32());
  Bytes asc;
  // Tag 5 is optional; without it asc stays empty and the AAC fields keep their defaults, but the
  // bitrates are still filled in.
  while (c.remaining() > 0) {
    std::pair<std::uint8_t, Bytes> d;
    DAVUD_MEDIA_TRY(d, next_descriptor(c));
    if (d.first == 5) {
      asc = d.second;
      break;
    }
  }
  // 0x69 and 0x6B are MPEG-2 and MPEG-1 audio, which need no decoder-specific bytes. Other object
  // types are treated as AAC.
  if (object_type == 0x69 || object_type == 0x6B) return MpegAudio{};
  AacConfig aac = AacConfig::from_asc(copied_bytes(asc));
  aac.max_bitrate = max_bitrate;
  aac.avg_bitrate = avg_bitrate;
  aac.buffer_size = buffer_size;
  return aac;
}

// Decodes just the leading fields of an AudioSpecificConfig. Bytes 12 10 split into 00010, 0100
// and 0010: object type 2, rate index 4 (44100 Hz) and channel configuration 2. Input that runs
// out of bits gives nullopt.
std::optional<AscInfo> parse_asc(Bytes bytes) {
  static constexpr std::uint32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
  if (bytes.empty()) return std::nullopt;
  bitstream::BitReader r(bytes);
  auto object = r.read_bits(5);
  if (!object) return std::nullopt;
  std::uint32_t object_type = *object;
  // 31 is an escape: six more bits are added to 32, so the result is at most 95 and fits the 8-bit
  // field.
  if (object_type == 31) {
    auto more = r.read_bits(6);
    if (!more) return std::nullopt;
    object_type = 32 + *more;
  }
  auto index = r.read_bits(4);
  if (!index) return std::nullopt;
  std::uint32_t rate = 0;
  // The table has 13 entries, 0 to 12. Index 15 means that a 24-bit rate follows, and 13 and 14
  // are refused.
  if (*index <= 12) {
    rate = rates[*index];
  } else if (*index == 15) {
    auto explicit_rate = r.read_bits(24);
    if (!explicit_rate) return std::nullopt;
    rate = *explicit_rate;
  } else {
    return std::nullopt;
  }
  auto channels = r.read_bits(4);
  if (!channels) return std::nullopt;
  return AscInfo{rate, static_cast<std::uint8_t>(object_type), static_cast<std::uint8_t>(*channels)};
}

// Never fails: when the bytes cannot be decoded, the fields keep their defaults and the raw bytes
// are still stored.
AacConfig AacConfig::from_asc(ByteString asc) {
  AacConfig c;
  if (auto info = parse_asc(asc)) {
    c.sample_rate = info->sample_rate;
    c.object_type = info->object_type;
    c.channel_config = info->channel_config;
  }
  // The move has to follow the parse, which reads asc through a view.
  c.asc = std::move(asc);
  return c;
}

std::expected<OpusConfig, Error> OpusConfig::parse(Bytes bytes) {
  // The fixed part is 1 + 1 + 2 + 4 + 2 + 1 = 11 bytes; what follows is kept raw as the channel
  // mapping.
  if (bytes.size() < 11) return std::unexpected(Error(error::Truncated{"dOps"}));
  Reader r(bytes, "dOps");
  OpusConfig c;
  DAVUD_MEDIA_CHECK(r.u8());
  DAVUD_MEDIA_TRY(c.output_channel_count, r.u8());
  DAVUD_MEDIA_TRY(c.pre_skip, r.u16());
  DAVUD_MEDIA_TRY(c.input_sample_rate, r.u32());
  DAVUD_MEDIA_TRY(c.output_gain, r.i16());
  DAVUD_MEDIA_TRY(c.channel_mapping_family, r.u8());
  c.channel_mapping = copied_bytes(r.rest());
  return c;
}

// Keeps the metadata blocks raw and decodes the stream fields only when the first block is a
// STREAMINFO. Otherwise the config is returned with metadata alone.
std::expected<FlacConfig, Error> FlacConfig::parse(Bytes bytes) {
  if (bytes.size() < 4) return std::unexpected(Error(error::Truncated{"dfLa"}));
  FlacConfig c;
  c.metadata = copied_bytes(bytes.subspan(4));
  // 4 bytes of version and flags plus a 4-byte block header are the minimum, which makes m[0] to
  // m[3] readable below.
  if (bytes.size() < 8) return std::unexpected(Error(error::Truncated{"dfLa"}));
  const ByteString& m = c.metadata;
  // The low 7 bits are the block type, with 0 for STREAMINFO; the high bit only marks the last
  // block.
  if ((m[0] & 0x7F) != 0) return c;
  const std::size_t length = (std::size_t{m[1]} << 16) | (std::size_t{m[2]} << 8) | m[3];
  // A STREAMINFO is 34 bytes, so a larger declared length does not demand more data than that.
  if (m.size() < std::min<std::size_t>(length, 34) + 4) return std::unexpected(Error(error::Truncated{"dfLa"}));
  // The fields below end at byte 18 of the block: 10 skipped bytes plus 20 + 3 + 5 + 36 = 64 bits.
  if (length < 18) return c;
  // Skips the 4-byte block header and the 10 bytes of block and frame size limits.
  bitstream::BitReader r(Bytes(m).subspan(4 + 10));
  c.sample_rate = r.read_bits(20).value_or(0);
  // Channels and bit depth are stored minus one: a stored 1 means 2 channels, a stored 15 means 16
  // bits.
  c.channels = static_cast<std::uint8_t>(r.read_bits(3).value_or(0) + 1);
  c.bits_per_sample = static_cast<std::uint8_t>(r.read_bits(5).value_or(0) + 1);
  c.total_samples = r.read_bits_u64(36).value_or(0);
  return c;
}

}  // namespace davud_media::isobmff::codec

/*
 * Opens an ISO BMFF or QuickTime file and builds its track and sample model. open() scans the
 * top-level boxes by header, loads the ftyp and moov bodies and notes where each moof lies. It
 * then walks moov, with the trak boxes held back until the movie timescale is known, and
 * parse_trak fills one Track from each. Fragments are applied next, in file order, because they
 * append to the sample lists that the moov tables started. Durations, indexes and codec probes
 * come last, since they need the complete lists. One SampleBudget is shared by the tracks and the
 * fragments.
 */
#include <algorithm>
#include <fmt/format.h>
#include <limits>

#include "../try.h"
#include "davud/media/isobmff/boxes.h"
#include "davud/media/isobmff/demux.h"
#include "davud/media/isobmff/text.h"

namespace davud_media::isobmff::demux {

using boxes::Reader;

namespace {

// Upper bounds on the header bodies loaded into memory. They are compared with the declared length
// before a buffer is allocated, so a large size field cannot drive the allocation.
constexpr std::uint64_t ftyp_limit = 65'536;
constexpr std::uint64_t header_box_limit = 1'073'741'824;

// A top-level box found by the scan: where its body lies in the file.
struct BodyRange {
  // Start of the box header itself. parse_moof needs it because fragment data offsets can be
  // relative to the moof box, not to its body.
  std::uint64_t box_offset = 0;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// Loads a whole body, or fails without allocating: the limit, the 64-bit sum and the source length
// are checked in that order. The overflow check has to precede the length check, as a wrapped end
// could look like a small valid one.
std::expected<std::vector<std::uint8_t>, Error> read_body(const source::ByteSource& src, const BodyRange& range,
                                                          std::uint64_t limit) {
  if (range.length > limit) return std::unexpected(Error(error::LimitExceeded{"header box"}));
  std::uint64_t end = 0;
  if (__builtin_add_overflow(range.start, range.length, &end)) return std::unexpected(Error(error::Truncated{"sample"}));
  if (end > src.len()) return std::unexpected(Error(error::Truncated{"sample data"}));
  std::vector<std::uint8_t> body(static_cast<std::size_t>(range.length));
  if (auto read = src.read_at(range.start, body); !read) return std::unexpected(Error(read.error()));
  return body;
}

// Folds big-endian bytes from the left, so 00 00 01 02 gives 258. The result holds eight bytes at
// most; with a longer span the leading ones would be shifted out.
std::uint64_t be_u(Bytes b) {
  std::uint64_t v = 0;
  for (std::uint8_t x : b) v = (v << 8) | x;
  return v;
}

// Collects per-track fragment defaults, keyed by track ID; a repeated ID overwrites the earlier
// entry. A malformed child box just stops the walk and keeps what was read, while a trex that is
// too short is reported through failure, which the caller must test.
void read_mvex(Bytes body, std::unordered_map<std::uint32_t, Trex>& trex_by_id, std::expected<void, Error>& failure) {
  boxes::BoxIter iter(body);
  while (auto item = iter.next()) {
    if (!*item) return;  // ends this mvex only
    if ((*item)->fourcc != FourCc("trex")) continue;
    const Bytes t = (*item)->body;
    if (t.size() < 24) {
      failure = std::unexpected(Error(error::Truncated{"trex"}));
      return;
    }
    // The first four bytes are version and flags. Then come five 32-bit fields: track ID,
    // description index, duration, size and flags, which is why 24 bytes are required.
    trex_by_id[static_cast<std::uint32_t>(be_u(t.subspan(4, 4)))] =
        Trex{static_cast<std::uint32_t>(be_u(t.subspan(8, 4))), static_cast<std::uint32_t>(be_u(t.subspan(12, 4))),
             static_cast<std::uint32_t>(be_u(t.subspan(16, 4))), static_cast<std::uint32_t>(be_u(t.subspan(20, 4)))};
  }
}

std::expected<void, Error> read_mvhd(Bytes body, Mp4File& file) {
  Reader r(body, "mvhd");
  boxes::FullHeader h;
  DAVUD_MEDIA_TRY(h, r.full_header());
  if (h.version == 1) {
    // Version 1 stores the creation and modification times as 64-bit values, so 16 bytes are
    // passed over here against 8 in the other branch. The duration widens in the same way.
    DAVUD_MEDIA_CHECK(r.skip(16));
    DAVUD_MEDIA_TRY(file.timescale, r.u32());
    DAVUD_MEDIA_TRY(file.duration, r.u64());
  } else {
    DAVUD_MEDIA_CHECK(r.skip(8));
    DAVUD_MEDIA_TRY(file.timescale, r.u32());
    std::uint32_t duration = 0;
    DAVUD_MEDIA_TRY(duration, r.u32());
    file.duration = duration;
  }
  return {};
}

std::expected<void, Error> read_tkhd(Bytes body, Track& track) {
  Reader r(body, "tkhd");
  boxes::FullHeader h;
  DAVUD_MEDIA_TRY(h, r.full_header());
  track.enabled = (h.flags & 1) != 0;
  // Offset of the layer field, counted from the start of the body. It depends on the version
  // because the times and the duration before it change width.
  std::size_t s = 0;
  if (h.version == 1) {
    DAVUD_MEDIA_CHECK(r.skip(16));
    DAVUD_MEDIA_TRY(track.track_id, r.u32());
    DAVUD_MEDIA_CHECK(r.skip(4));
    DAVUD_MEDIA_TRY(track.header_duration, r.u64());
    s = 44;
  } else {
    DAVUD_MEDIA_CHECK(r.skip(8));
    DAVUD_MEDIA_TRY(track.track_id, r.u32());
    DAVUD_MEDIA_CHECK(r.skip(4));
    std::uint32_t duration = 0;
    DAVUD_MEDIA_TRY(duration, r.u32());
    track.header_duration = duration;
    s = 32;
  }
  // Skips the reserved bytes and the two-byte layer. For version 0 the reader stands at 24, so 32
  // + 2 - 24 = 10 bytes; for version 1 it stands at 36, and 44 + 2 - 36 is again 10.
  DAVUD_MEDIA_CHECK(r.skip(s + 2 - r.pos()));
  DAVUD_MEDIA_TRY(track.alternate_group, r.i16());
  DAVUD_MEDIA_TRY(track.volume, r.i16());
  DAVUD_MEDIA_CHECK(r.skip(2));
  for (auto& m : track.matrix) DAVUD_MEDIA_TRY(m, r.i32());
  std::uint32_t width = 0, height = 0;
  DAVUD_MEDIA_TRY(width, r.u32());
  DAVUD_MEDIA_TRY(height, r.u32());
  // Width and height are 16.16 fixed point and the fraction is dropped: 0x07800000 becomes 1920.
  track.width = width >> 16;
  track.height = height >> 16;
  return {};
}

std::expected<void, Error> read_elst(Bytes body, Track& track) {
  Reader r(body, "elst");
  boxes::FullHeader h;
  std::uint32_t n = 0;
  DAVUD_MEDIA_TRY(h, r.full_header());
  DAVUD_MEDIA_TRY(n, r.u32());
  const std::uint64_t entry_size = h.version == 1 ? 20 : 12;
  // Checks the declared count against the bytes present before entries are appended. The
  // subtraction cannot wrap because the full header and the count, eight bytes together, have
  // already been read. The product is formed in 64 bits, so a 32-bit count cannot overflow it.
  if (std::uint64_t{n} * entry_size > body.size() - 8) return std::unexpected(Error(error::Truncated{"elst"}));
  for (std::uint32_t i = 0; i < n; ++i) {
    EditEntry e;
    if (h.version == 1) {
      DAVUD_MEDIA_TRY(e.segment_duration, r.u64());
      DAVUD_MEDIA_TRY(e.media_time, r.i64());
    } else {
      std::uint32_t duration = 0;
      std::int32_t time = 0;
      DAVUD_MEDIA_TRY(duration, r.u32());
      DAVUD_MEDIA_TRY(time, r.i32());
      e.segment_duration = duration;
      // The signed read matters: 0xFFFFFFFF must widen to -1, the value edit_offset_of takes as
      // the mark of an empty edit.
      e.media_time = time;
    }
    DAVUD_MEDIA_TRY(e.media_rate, r.i32());
    track.edit_list.push_back(e);
  }
  return {};
}

std::expected<void, Error> read_mdhd(Bytes body, Track& track) {
  Reader r(body, "mdhd");
  boxes::FullHeader h;
  DAVUD_MEDIA_TRY(h, r.full_header());
  std::uint16_t language = 0;
  if (h.version == 1) {
    DAVUD_MEDIA_CHECK(r.skip(16));
    DAVUD_MEDIA_TRY(track.timescale, r.u32());
    DAVUD_MEDIA_TRY(track.media_duration, r.u64());
  } else {
    DAVUD_MEDIA_CHECK(r.skip(8));
    DAVUD_MEDIA_TRY(track.timescale, r.u32());
    std::uint32_t duration = 0;
    DAVUD_MEDIA_TRY(duration, r.u32());
    track.media_duration = duration;
  }
  // The language field follows the duration in both layouts, so this read is shared and depends on
  // the branch above having consumed its exact width.
  DAVUD_MEDIA_TRY(language, r.u16());
  track.language = language_of(language);
  return {};
}

std::expected<void, Error> read_hdlr(Bytes body, Track& track) {
  if (body.size() < 24) return std::unexpected(Error(error::Truncated{"hdlr"}));
  track.handler_type = FourCc(std::array<std::uint8_t, 4>{body[8], body[9], body[10], body[11]});
  Bytes name;
  // The name may be a counted string or a zero-terminated one. It is taken as counted if its first
  // byte equals the number of bytes after it: in a 30-byte body, a 5 at offset 24 means five
  // characters from offset 25. Otherwise the name runs to the first zero, or to the end of the
  // body if there is none.
  if (body.size() > 24 && body[24] == body.size() - 25) {
    name = body.subspan(25, body[24]);
  } else {
    const Bytes rest = body.subspan(24);
    const auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    name = rest.first(static_cast<std::size_t>(zero - rest.begin()));
  }
  track.handler_name = text::utf8_lossy(name);
  return {};
}

// Rescales a duration between timescales, rounding down: 96000 ticks at 48000 become 96000 * 1000
// / 48000 = 2000 at 1000. The product is held in 128 bits because it can exceed 64; a quotient too
// large for 64 bits keeps its low half. div must not be zero.
std::uint64_t mul_div_low(std::uint64_t value, std::uint64_t mul, std::uint64_t div) {
  const unsigned __int128 product = static_cast<unsigned __int128>(value) * mul;
  return static_cast<std::uint64_t>(product / div);
}

}  // namespace

TrackKind kind_of(FourCc handler_type) {
  if (handler_type == FourCc("vide")) return TrackKind::Video;
  if (handler_type == FourCc("soun")) return TrackKind::Audio;
  if (handler_type == FourCc("tmcd")) return TrackKind::Timecode;
  if (handler_type == FourCc("text") || handler_type == FourCc("subt") || handler_type == FourCc("sbtl") ||
      handler_type == FourCc("clcp")) {
    return TrackKind::Text;
  }
  return TrackKind::Other;
}

std::string language_of(std::uint16_t field) {
  // Values below 0x400 cannot be three packed letters, since the first letter would have to be
  // zero. They are treated as old numeric language codes, of which just 0, English, is mapped.
  if (field == 0) return "eng";
  if (field < 0x400) return "und";
  std::string text;
  // Three five-bit groups, high to low, each offset by 0x60. 0x15C7 splits into 5, 14 and 7, which
  // gives "eng". Groups of 0 or above 26 fall outside a to z and are rejected below.
  for (int shift : {10, 5, 0}) text.push_back(static_cast<char>(0x60 | ((field >> shift) & 31)));
  for (char c : text) {
    if (c < 'a' || c > 'z') return "und";
  }
  return text;
}

// Turns the edit list into one shift in track ticks. Empty edits before the first real one delay
// the track, and that edit's media_time is subtracted; later edits have no effect. With 500 empty
// units at movie timescale 1000, a track timescale of 48000 and media_time 1024, the result is
// 24000 - 1024 = 22976. A list with no real edit gives 0.
std::int64_t edit_offset_of(const std::vector<EditEntry>& edits, std::uint32_t movie_timescale,
                            std::uint32_t track_timescale) {
  __int128 empty = 0;
  for (const EditEntry& e : edits) {
    if (e.media_time == -1) {
      empty += e.segment_duration;
      continue;
    }
    __int128 scaled = 0;
    // A zero movie timescale would divide by zero, so the delay then counts as 0. The 128-bit
    // arithmetic keeps the multiplication exact before the clamps bring the result into the 64-bit
    // range.
    if (movie_timescale != 0) scaled = empty * track_timescale / movie_timescale;
    constexpr __int128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr __int128 hi = std::numeric_limits<std::int64_t>::max();
    const __int128 offset = std::clamp<__int128>(std::clamp(scaled, lo, hi) - e.media_time, lo, hi);
    return static_cast<std::int64_t>(offset);
  }
  return 0;
}

// Works in passes so that the order of child boxes does not matter: trak children first, then
// mdia, then the sample table. file must already hold the movie timescale and the quicktime flag.
// A malformed child of trak or mdia fails the track, whereas one inside edts, tref or minf just
// ends that inner walk.
std::expected<Track, Error> parse_trak(Bytes trak_body, const Mp4File& file, std::uint64_t file_len,
                                       SampleBudget& budget) {
  Track track;
  std::optional<Bytes> mdia;
  boxes::BoxIter iter(trak_body);
  while (auto item = iter.next()) {
    if (!*item) return std::unexpected(std::move(item->error()));
    const boxes::BoxRef& child = **item;
    if (child.fourcc == FourCc("tkhd")) {
      DAVUD_MEDIA_CHECK(read_tkhd(child.body, track));
    } else if (child.fourcc == FourCc("edts")) {
      boxes::BoxIter edts(child.body);
      while (auto e = edts.next()) {
        if (!*e) break;
        if ((*e)->fourcc == FourCc("elst")) {
          DAVUD_MEDIA_CHECK(read_elst((*e)->body, track));
          break;
        }
      }
    } else if (child.fourcc == FourCc("tref")) {
      boxes::BoxIter tref(child.body);
      while (auto ref = tref.next()) {
        if (!*ref) break;
        TrackReference reference{(*ref)->fourcc, {}};
        const Bytes ids = (*ref)->body;
        // A reference box is a plain array of 32-bit track IDs, and its own type names the kind of
        // reference. Trailing bytes that do not fill an ID are ignored.
        for (std::size_t i = 0; i + 4 <= ids.size(); i += 4) {
          reference.track_ids.push_back(static_cast<std::uint32_t>(be_u(ids.subspan(i, 4))));
        }
        track.references.push_back(std::move(reference));
      }
    } else if (child.fourcc == FourCc("mdia")) {
      mdia = child.body;
    }
  }
  if (!mdia) return std::unexpected(error::invalid("trak without mdia"));

  std::optional<Bytes> minf;
  boxes::BoxIter media(*mdia);
  while (auto item = media.next()) {
    if (!*item) return std::unexpected(std::move(item->error()));
    const boxes::BoxRef& child = **item;
    if (child.fourcc == FourCc("mdhd")) {
      DAVUD_MEDIA_CHECK(read_mdhd(child.body, track));
    } else if (child.fourcc == FourCc("hdlr")) {
      DAVUD_MEDIA_CHECK(read_hdlr(child.body, track));
    } else if (child.fourcc == FourCc("minf")) {
      minf = child.body;
    }
  }
  // Placed after the mdia walk because the handler type comes from hdlr and the track timescale
  // from mdhd. The edit list was read earlier, from edts.
  track.kind = kind_of(track.handler_type);
  track.edit_offset = edit_offset_of(track.edit_list, file.timescale, track.timescale);

  // A track without minf or stbl is still returned, with no samples read from moov; fragments may
  // add some later.
  if (minf) {
    boxes::BoxIter info(*minf);
    while (auto item = info.next()) {
      if (!*item) break;
      if ((*item)->fourcc == FourCc("stbl")) {
        DAVUD_MEDIA_CHECK(parse_stbl((*item)->body, track, file.quicktime, file_len, budget));
        break;
      }
    }
  }
  return track;
}

namespace {

// Replaces the timecode start frame with the first four bytes of the first sample, read
// big-endian. The entry stays as it was if the track has no samples, the sample is too short or
// the read fails.
void probe_timecode(const source::ByteSource& src, Track& track) {
  if (track.sample_entries.empty() || track.samples.empty()) return;
  auto* tc = std::get_if<codec::Timecode>(&track.sample_entries.front().codec);
  if (!tc || track.samples.front().size < 4) return;
  std::uint8_t raw[4];
  if (src.read_at(track.samples.front().offset, raw)) {
    tc->start_frame = static_cast<std::uint32_t>(be_u(raw));
  }
}

// Finds the MPEG audio layer from a real frame header, as the sample entry alone does not settle
// it. entry_codecs is kept parallel to sample_entries, with nullopt for entries of other codecs.
void probe_mpeg_audio(const source::ByteSource& src, Track& track) {
  track.entry_codecs.assign(track.sample_entries.size(), std::nullopt);
  for (std::size_t k = 0; k < track.sample_entries.size(); ++k) {
    const codec::SampleEntry& entry = track.sample_entries[k];
    if (!std::holds_alternative<codec::MpegAudio>(entry.codec)) continue;
    std::optional<id::CodecId> layer;
    const auto sample = std::find_if(track.samples.begin(), track.samples.end(), [k](const Sample& s) {
      // Description indexes count from 1 while k counts from 0. Samples under four bytes are
      // passed over because a frame header takes four.
      return s.description_index == k + 1 && s.size > 3;
    });
    std::uint8_t raw[4];
    // Eleven set bits mark an MPEG audio frame. The two layer bits run backwards: a second byte of
    // 0xFB gives 1, Layer III, and 0xFD gives 2, Layer II.
    if (sample != track.samples.end() && src.read_at(sample->offset, raw) && raw[0] == 0xFF && raw[1] >= 0xE0) {
      switch ((raw[1] >> 1) & 3) {
        case 3: layer = id::CodecId::Mp1; break;
        case 2: layer = id::CodecId::Mp2; break;
        case 1: layer = id::CodecId::Mp3; break;
        default: break;
      }
    }
    if (!layer) layer = entry.fourcc == FourCc(".mp2") ? id::CodecId::Mp2 : id::CodecId::Mp3;
    track.entry_codecs[k] = layer;
  }
}

}  // namespace

std::expected<Mp4File, Error> open(const source::ByteSource& source) {
  const std::uint64_t len = source.len();
  if (len <= 7) return std::unexpected(Error(error::NoMoov{}));

  Mp4File file;
  std::optional<std::vector<std::uint8_t>> ftyp;
  std::optional<std::vector<std::uint8_t>> moov;
  // Fragments are remembered by position only: each body is read when it is
  // parsed, so at most one fragment is held in memory at a time.
  std::vector<BodyRange> moofs;
  std::uint64_t position = 0;
  while (true) {
    std::uint8_t head[32];
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(32, len - position));
    if (auto read = source.read_at(position, std::span(head, want)); !read) return std::unexpected(Error(read.error()));
    boxes::BoxHeader header;
    DAVUD_MEDIA_TRY(header, boxes::BoxHeader::parse(std::span<const std::uint8_t>(head, want)));
    // Works out where the box ends, clipped to the file. A box without a size runs to the end of
    // the file. The size is limited to the remaining bytes before it is added, so the sum cannot
    // overflow: at position 100 of a 1000-byte file, a declared 5000 ends at 1000.
    const std::uint64_t end = header.size ? std::min(len, position + std::min(*header.size, len - position)) : len;
    // Limiting the start to the end keeps the body length from wrapping when a clipped box is
    // shorter than its own header.
    const std::uint64_t body_start = std::min(end, position + header.header_len);
    const BodyRange range{position, body_start, end - body_start};
    // The first ftyp and the first moov count; later ones are stepped over without being read.
    if (header.fourcc == FourCc("ftyp") && !ftyp) {
      DAVUD_MEDIA_TRY(ftyp, read_body(source, range, ftyp_limit));
    }
    if (header.fourcc == FourCc("moov") && !moov) {
      DAVUD_MEDIA_TRY(moov, read_body(source, range, header_box_limit));
      file.moov_offset = position;
    }
    if (header.fourcc == FourCc("moof")) {
      if (range.length > header_box_limit) {
        return std::unexpected(Error(error::LimitExceeded{"header box"}));
      }
      moofs.push_back(range);
    }
    if (!header.size) break;
    position = end;
    // Fewer than eight bytes cannot hold a box header, so a short tail ends the scan without an
    // error.
    if (position + 8 > len) break;
  }
  if (!moov) return std::unexpected(Error(error::NoMoov{}));

  if (ftyp) {
    const std::vector<std::uint8_t>& body = *ftyp;
    if (body.size() < 4) return std::unexpected(Error(error::Truncated{"ftyp"}));
    file.major_brand = FourCc(std::array<std::uint8_t, 4>{body[0], body[1], body[2], body[3]});
    std::size_t at = 4;
    if (body.size() >= 8) {
      file.minor_version = static_cast<std::uint32_t>(be_u(Bytes(body).subspan(4, 4)));
      at = 8;
    }
    // Compatible brands fill the rest of the body in steps of four: a 20-byte body holds three, at
    // 8, 12 and 16.
    for (; at + 4 <= body.size(); at += 4) {
      file.compatible_brands.push_back(FourCc(std::array<std::uint8_t, 4>{body[at], body[at + 1], body[at + 2], body[at + 3]}));
    }
    file.quicktime = file.major_brand == FourCc("qt  ");
  } else {
    // QuickTime movies can predate the ftyp box, so its absence is taken as a sign of that format.
    file.quicktime = true;
  }

  const std::vector<std::uint8_t>& moov_body = *moov;
  file.fragment_count = moofs.size();

  std::unordered_map<std::uint32_t, Trex> trex_by_id;
  // These are views into the moov buffer, which has to stay alive and unchanged until the track
  // loop below is done. Deferring them lets mvhd come after a trak, since parse_trak needs the
  // movie timescale.
  std::vector<Bytes> traks;
  // One allowance covers both meta and udta, so the two draw on the same total.
  std::uint64_t allowance = metadata_allowance;
  boxes::BoxIter iter(moov_body);
  while (auto item = iter.next()) {
    if (!*item) return std::unexpected(std::move(item->error()));
    const boxes::BoxRef& child = **item;
    const FourCc type = child.fourcc;
    if (type == FourCc("cmov")) {
      return std::unexpected(Error(error::Unsupported{"compressed movie header (cmov)"}));
    } else if (type == FourCc("mvhd")) {
      DAVUD_MEDIA_CHECK(read_mvhd(child.body, file));
    } else if (type == FourCc("mvex")) {
      file.fragmented = true;
      std::expected<void, Error> failure;
      read_mvex(child.body, trex_by_id, failure);
      if (!failure) return std::unexpected(std::move(failure.error()));
    } else if (type == FourCc("trak")) {
      traks.push_back(child.body);
    } else if (type == FourCc("meta")) {
      parse_meta(child.body, file.metadata, allowance);
    } else if (type == FourCc("udta")) {
      parse_udta(child.body, file.metadata, allowance);
    }
  }

  SampleBudget budget = SampleBudget::make(len);
  for (const Bytes trak : traks) {
    Track track;
    DAVUD_MEDIA_TRY(track, parse_trak(trak, file, len, budget));
    file.tracks.push_back(std::move(track));
  }

  if (!moofs.empty()) {
    // Decode time at which each track's fragments continue, in the same order as file.tracks: the
    // end of the last moov sample, or 0 if there is none. A fragment that carries its own decode
    // time overrides it.
    std::vector<std::int64_t> next_decode_times;
    for (const Track& track : file.tracks) {
      std::int64_t next = 0;
      if (!track.samples.empty()) {
        const Sample& last = track.samples.back();
        if (__builtin_add_overflow(last.dts, static_cast<std::int64_t>(last.duration), &next)) {
          next = std::numeric_limits<std::int64_t>::max();
        }
      }
      next_decode_times.push_back(next);
    }
    std::unordered_map<std::uint32_t, std::size_t> index_by_id;
    // If two tracks share an ID, try_emplace keeps the first, and fragments for that ID go there.
    for (std::size_t i = 0; i < file.tracks.size(); ++i) index_by_id.try_emplace(file.tracks[i].track_id, i);
    for (const BodyRange& moof : moofs) {
      std::vector<std::uint8_t> body;
      DAVUD_MEDIA_TRY(body, read_body(source, moof, header_box_limit));
      DAVUD_MEDIA_CHECK(parse_moof(moof.box_offset, body, file.tracks, index_by_id, trex_by_id, next_decode_times,
                                   budget));
    }
  }

  for (Track& track : file.tracks) {
    if (file.fragmented && file.fragment_count > 0) {
      std::uint64_t total = 0;
      for (const Sample& s : track.samples) total += s.duration;
      // The headers of a fragmented file may cover just the moov samples. Taking the maximum lets
      // the durations grow to fit the fragments but not shrink below what the header declares.
      track.media_duration = std::max(track.media_duration, total);
      if (track.timescale != 0 && file.timescale != 0) {
        file.duration = std::max(file.duration,
                                 mul_div_low(track.media_duration, file.timescale, track.timescale));
      }
    }
    // The sample list must be final here, so this follows the fragment loop. The probes after it
    // can therefore also use samples that came from fragments.
    track.finish_indexes();
    probe_timecode(source, track);
    probe_mpeg_audio(source, track);
  }
  return file;
}

}  // namespace davud_media::isobmff::demux

/*
 * Appends the samples described by one moof to the tracks built from moov. parse_moof handles each
 * traf in turn: it resolves the defaults, the base offset and the start time, then read_trun
 * expands the runs into samples. FragmentState carries the defaults and the moving data offset
 * from run to run. next_decode_times outlives the call, so a later moof continues where this one
 * stopped.
 */
#include <algorithm>
#include <limits>

#include "../try.h"
#include "davud/media/isobmff/boxes.h"
#include "davud/media/isobmff/demux.h"

namespace davud_media::isobmff::demux {

using boxes::Reader;

namespace {

constexpr std::int64_t kMoofI64Max = std::numeric_limits<std::int64_t>::max();

// Overflow needs both operands to have the same sign, so the sign of b alone tells which limit was
// passed.
std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? kMoofI64Max : std::numeric_limits<std::int64_t>::min();
}

std::uint64_t add_sat_u(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// Settings of one traf. The defaults start from trex and may be replaced by tfhd; data_offset
// moves forward with each sample.
struct FragmentState {
  std::size_t track = 0;
  std::uint32_t description_index = 0;
  std::uint32_t default_duration = 0;
  std::uint32_t default_size = 0;
  std::uint32_t default_flags = 0;
  std::uint64_t base_offset = 0;
  std::uint64_t data_offset = 0;
};

std::expected<void, Error> read_trun(Bytes body, FragmentState& f, Track& track, std::int64_t& next_decode_time,
                                     SampleBudget& budget) {
  Reader r(body, "trun");
  boxes::FullHeader h;
  std::uint32_t n = 0;
  DAVUD_MEDIA_TRY(h, r.full_header());
  DAVUD_MEDIA_TRY(n, r.u32());
  const std::uint32_t flags = h.flags;
  // Counts the optional 32-bit fields stored per sample. Flags 0x300 give two, so 10 samples need
  // 80 bytes. The check below rejects a larger count before memory is reserved.
  const int fields = ((flags & 0x100) != 0) + ((flags & 0x200) != 0) + ((flags & 0x400) != 0) + ((flags & 0x800) != 0);
  if (fields > 0) {
    if (std::uint64_t{n} * 4 * static_cast<std::uint64_t>(fields) > body.size() - 8) {
      return std::unexpected(Error(error::Truncated{"trun"}));
    }
  } else {
    // With no per-sample fields, the body size sets no bound on the count, so the run is charged
    // to the byte budget instead. The minimum of 1 makes zero-sized samples cost something too.
    const std::uint64_t charge = std::uint64_t{n} * std::max<std::uint64_t>(f.default_size, 1);
    if (charge > budget.bytes_left) return std::unexpected(Error(error::LimitExceeded{"trun sample count"}));
    budget.bytes_left -= charge;
  }
  DAVUD_MEDIA_CHECK(budget.take(n));
  if (flags & 0x1) {
    std::int32_t offset = 0;
    DAVUD_MEDIA_TRY(offset, r.i32());
    // The offset is signed and relative to the base. Sign extension followed by unsigned addition
    // lets a negative offset move backwards. Without this flag the run starts where the previous
    // one ended.
    f.data_offset = f.base_offset + static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
  }
  std::optional<std::uint32_t> first_flags;
  if (flags & 0x4) DAVUD_MEDIA_TRY(first_flags, r.u32());
  // Room for the run, growing geometrically: an exact reservation per run
  // would copy the whole list once per fragment.
  if (track.samples.capacity() - track.samples.size() < n) {
    track.samples.reserve(std::max(track.samples.size() + n, 2 * track.samples.capacity()));
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t duration = f.default_duration;
    std::uint32_t size = f.default_size;
    std::uint32_t sample_flags = f.default_flags;
    std::int64_t composition = 0;
    if (flags & 0x100) DAVUD_MEDIA_TRY(duration, r.u32());
    if (flags & 0x200) DAVUD_MEDIA_TRY(size, r.u32());
    if (flags & 0x400) DAVUD_MEDIA_TRY(sample_flags, r.u32());
    if (flags & 0x800) {
      std::uint32_t raw = 0;
      DAVUD_MEDIA_TRY(raw, r.u32());
      // Version 0 offsets are unsigned and later versions signed: 0xFFFFFFFF is 4294967295 in the
      // first case and -1 in the second.
      composition = h.version == 0 ? static_cast<std::int64_t>(raw)
                                   : static_cast<std::int64_t>(static_cast<std::int32_t>(raw));
    }
    // The run's first-sample flags win over both the default and a per-sample value, so this must
    // follow the reads above.
    if (i == 0 && first_flags) sample_flags = *first_flags;
    const std::int64_t dts = next_decode_time;
    // Bit 0x10000 marks a sample that is not a sync sample, hence the inverted test.
    track.samples.push_back(Sample{f.data_offset, dts, add_sat(dts, composition), size, duration,
                                   f.description_index, (sample_flags & 0x10000) == 0});
    next_decode_time = add_sat(dts, static_cast<std::int64_t>(duration));
    f.data_offset = add_sat_u(f.data_offset, size);
  }
  return {};
}

}  // namespace

std::expected<void, Error> parse_moof(std::uint64_t moof_offset, Bytes moof_body, std::vector<Track>& tracks,
                                      const std::unordered_map<std::uint32_t, std::size_t>& track_index_by_id,
                                      const std::unordered_map<std::uint32_t, Trex>& trex_by_id,
                                      std::vector<std::int64_t>& next_decode_times, SampleBudget& budget) {
  // Base for a traf that names none: the moof start for the first, then the end of the data of the
  // traf before it.
  std::uint64_t implicit_base = moof_offset;
  boxes::BoxIter iter(moof_body);
  while (auto item = iter.next()) {
    if (!*item) return std::unexpected(std::move(item->error()));
    if ((*item)->fourcc != FourCc("traf")) continue;

    // The boxes are collected before use because the runs depend on tfhd and tfdt, wherever those
    // stand within the traf. The runs keep their order.
    std::optional<Bytes> tfhd;
    std::optional<Bytes> tfdt;
    std::vector<Bytes> truns;
    boxes::BoxIter children((*item)->body);
    while (auto child = children.next()) {
      if (!*child) return std::unexpected(std::move(child->error()));
      const FourCc type = (*child)->fourcc;
      if (type == FourCc("tfhd")) tfhd = (*child)->body;
      if (type == FourCc("tfdt")) tfdt = (*child)->body;
      if (type == FourCc("trun")) truns.push_back((*child)->body);
    }
    if (!tfhd) return std::unexpected(error::invalid("traf without tfhd"));

    Reader h(*tfhd, "tfhd");
    boxes::FullHeader header;
    std::uint32_t track_id = 0;
    DAVUD_MEDIA_TRY(header, h.full_header());
    DAVUD_MEDIA_TRY(track_id, h.u32());
    const auto found = track_index_by_id.find(track_id);
    if (found == track_index_by_id.end()) continue;

    FragmentState f;
    f.track = found->second;
    if (auto trex = trex_by_id.find(track_id); trex != trex_by_id.end()) {
      f.description_index = trex->second.default_description_index;
      f.default_duration = trex->second.default_duration;
      f.default_size = trex->second.default_size;
      f.default_flags = trex->second.default_flags;
    }
    std::optional<std::uint64_t> base;
    // The flags say which fields are present, and those are packed without gaps, so these reads
    // must stay in this order.
    if (header.flags & 0x1) DAVUD_MEDIA_TRY(base, h.u64());
    if (header.flags & 0x2) DAVUD_MEDIA_TRY(f.description_index, h.u32());
    if (header.flags & 0x8) DAVUD_MEDIA_TRY(f.default_duration, h.u32());
    if (header.flags & 0x10) DAVUD_MEDIA_TRY(f.default_size, h.u32());
    if (header.flags & 0x20) DAVUD_MEDIA_TRY(f.default_flags, h.u32());
    // An explicit base wins, then the flag that selects the moof start, then the running base.
    f.base_offset = base ? *base : (header.flags & 0x020000) ? moof_offset : implicit_base;

    if (tfdt) {
      Reader d(*tfdt, "tfdt");
      boxes::FullHeader dh;
      DAVUD_MEDIA_TRY(dh, d.full_header());
      if (dh.version == 1) {
        std::uint64_t time = 0;
        DAVUD_MEDIA_TRY(time, d.u64());
        // A tfdt replaces the running decode time. The 64-bit form is capped so that the cast
        // cannot turn negative.
        next_decode_times[f.track] = static_cast<std::int64_t>(
            std::min<std::uint64_t>(time, static_cast<std::uint64_t>(kMoofI64Max)));
      } else {
        std::uint32_t time = 0;
        DAVUD_MEDIA_TRY(time, d.u32());
        next_decode_times[f.track] = time;
      }
    }
    if (truns.empty()) {
      implicit_base = f.base_offset;
      continue;
    }
    f.data_offset = f.base_offset;
    for (const Bytes trun : truns) {
      DAVUD_MEDIA_CHECK(read_trun(trun, f, tracks[f.track], next_decode_times[f.track], budget));
    }
    // data_offset now stands just past the last sample of the final run, which is where the data
    // of the next traf begins by default.
    implicit_base = f.data_offset;
  }
  return {};
}

}  // namespace davud_media::isobmff::demux

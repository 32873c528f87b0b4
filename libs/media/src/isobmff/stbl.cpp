/*
 * Turns the child boxes of a sample table into a track's flat list of samples. parse_stbl first
 * lets read_child collect the children into one StblTables or straight into the track, then
 * expands the tables through per_sample or, for PCM of constant size, pcm_chunks. Both expansions
 * walk the chunk offsets in order, with ChunkMap giving the samples per chunk and RunCursor the
 * timing. The budget passed in is shared state: the expansions lower its bytes, and parse_stbl
 * takes the samples at the end.
 */
#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <new>

#include "../try.h"
#include "davud/media/isobmff/boxes.h"
#include "davud/media/isobmff/demux.h"

namespace davud_media::isobmff::demux {

using boxes::Reader;

namespace {

constexpr std::uint64_t piece_limit = 16'777'216;  // bytes of one PCM record
constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();

// Saturates instead of wrapping, so an oversized sum stays large and later comparisons with a
// limit still catch it.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
std::int64_t sat_add_i64(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  // Adding can only overflow upwards when b is positive and downwards when it is negative, so the
  // sign of b picks the bound.
  return b > 0 ? i64_max : std::numeric_limits<std::int64_t>::min();
}
// A decode time grows by a duration, saturating at the largest signed value.
std::int64_t advance(std::int64_t time, std::uint64_t duration) {
  // Tested before the cast, because a larger value would turn negative as a signed number.
  if (duration > static_cast<std::uint64_t>(i64_max)) return i64_max;
  return sat_add_i64(time, static_cast<std::int64_t>(duration));
}

// Walks a run-length table (count, value) one item at a time.
template <class V>
class RunCursor {
 public:
  // Holds a reference, so the table must outlive the cursor and stay unchanged while it is in use.
  explicit RunCursor(const std::vector<std::pair<std::uint32_t, V>>& runs) : runs_(runs) {}

  // The value covering the next item, consuming it; nothing once the runs are used up.
  std::optional<V> next() {
    // A loop, not a single step, because runs with a count of zero must be passed over: (2, 10),
    // (0, 99), (1, 20) yields 10, 10, 20 and then nothing.
    while (index_ < runs_.size() && used_ >= runs_[index_].first) {
      ++index_;
      used_ = 0;
    }
    if (index_ >= runs_.size()) return std::nullopt;
    ++used_;
    return runs_[index_].second;
  }

  // The sum of value × items over the next `items` items (saturating).
  std::uint64_t take_sum(std::uint64_t items) {
    // Works in spans, so the cost follows the number of runs and not of items. With runs (3, 10)
    // and (5, 20), four items give 3 × 10 + 1 × 20 = 50 and leave four items in the second run.
    std::uint64_t sum = 0;
    while (items > 0) {
      while (index_ < runs_.size() && used_ >= runs_[index_].first) {
        ++index_;
        used_ = 0;
      }
      // Items past the last run add nothing to the sum.
      if (index_ >= runs_.size()) break;
      const std::uint64_t here = std::min<std::uint64_t>(items, runs_[index_].first - used_);
      sum = sat_add(sum, sat_mul(here, static_cast<std::uint64_t>(runs_[index_].second)));
      used_ += here;
      items -= here;
    }
    return sum;
  }

 private:
  const std::vector<std::pair<std::uint32_t, V>>& runs_;
  std::size_t index_ = 0;
  std::uint64_t used_ = 0;
};

// For each chunk in order, the sample_to_chunk entry that applies to it.
class ChunkMap {
 public:
  // The entries must be non-empty and their first chunk numbers rising; parse_stbl checks both
  // before a map is built.
  explicit ChunkMap(const std::vector<std::array<std::uint32_t, 3>>& entries) : entries_(entries) {}

  // Chunk numbers count from 1 and must not fall from call to call, since the cursor only moves
  // forward. With entries starting at chunks 1 and 5, chunks 1 to 4 use the first entry and later
  // ones the second.
  const std::array<std::uint32_t, 3>& entry_for(std::uint64_t chunk_number) {
    while (cursor_ + 1 < entries_.size() && entries_[cursor_ + 1][0] <= chunk_number) ++cursor_;
    return entries_[cursor_];
  }

 private:
  const std::vector<std::array<std::uint32_t, 3>>& entries_;
  std::size_t cursor_ = 0;
};

// Handles one child box; a type that matches no branch is skipped as a success. The timing, chunk
// and size tables are replaced or overridden by a later box of the same type, while sample entries
// and group assignments pile up.
std::expected<void, Error> read_child(const boxes::BoxRef& child, StblTables& t, Track& track, bool quicktime,
                                      std::uint64_t file_len) {
  Reader r(child.body, "stbl child");
  const FourCc type = child.fourcc;
  const auto header = [&]() { return r.full_header(); };
  if (type == FourCc("stsd")) {
    DAVUD_MEDIA_CHECK(header());
    std::size_t count = 0;
    DAVUD_MEDIA_TRY(count, r.count(8));
    boxes::BoxIter iter(r.rest());
    std::size_t given = 0;
    // Stops at the declared count even if more boxes follow, and at the end of the boxes if there
    // are fewer, so a count that is too high is no error here.
    while (given < count) {
      auto item = iter.next();
      if (!item) break;
      if (!*item) return std::unexpected(std::move(item->error()));
      codec::SampleEntry entry;
      DAVUD_MEDIA_TRY(entry, codec::parse_sample_entry((*item)->fourcc, (*item)->body, track.handler_type, quicktime));
      track.sample_entries.push_back(std::move(entry));
      ++given;
    }
  } else if (type == FourCc("stts") || type == FourCc("ctts")) {
    DAVUD_MEDIA_CHECK(header());
    std::size_t count = 0;
    DAVUD_MEDIA_TRY(count, r.count(8));
    if (type == FourCc("stts")) {
      t.time_to_sample.clear();
      t.time_to_sample.reserve(count);
    } else {
      t.composition_offsets.clear();
      t.composition_offsets.reserve(count);
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t n = 0, v = 0;
      DAVUD_MEDIA_TRY(n, r.u32());
      DAVUD_MEDIA_TRY(v, r.u32());
      if (type == FourCc("stts")) {
        t.time_to_sample.emplace_back(n, v);
      } else {
        // Offsets are read as signed whatever the box version, so 0xFFFFFFFF becomes -1 and a
        // sample can be shown before its decode time.
        t.composition_offsets.emplace_back(n, static_cast<std::int32_t>(v));
      }
    }
  } else if (type == FourCc("stss")) {
    DAVUD_MEDIA_CHECK(header());
    std::size_t count = 0;
    DAVUD_MEDIA_TRY(count, r.count(4));
    std::vector<std::uint32_t> numbers;
    numbers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t n = 0;
      DAVUD_MEDIA_TRY(n, r.u32());
      numbers.push_back(n);
    }
    // per_sample walks these numbers with a cursor that only moves forward, so they have to be in
    // ascending order.
    std::sort(numbers.begin(), numbers.end());
    // Setting the optional matters even for an empty list: without the box each sample counts as
    // sync, with an empty one none does.
    t.sync_numbers = std::move(numbers);
  } else if (type == FourCc("stsc")) {
    DAVUD_MEDIA_CHECK(header());
    std::size_t count = 0;
    DAVUD_MEDIA_TRY(count, r.count(12));
    t.sample_to_chunk.clear();
    t.sample_to_chunk.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::array<std::uint32_t, 3> e{};
      for (auto& v : e) DAVUD_MEDIA_TRY(v, r.u32());
      t.sample_to_chunk.push_back(e);
    }
  } else if (type == FourCc("stsz")) {
    DAVUD_MEDIA_CHECK(header());
    std::uint32_t size = 0;
    DAVUD_MEDIA_TRY(size, r.u32());
    if (size != 0) {
      std::uint32_t count = 0;
      DAVUD_MEDIA_TRY(count, r.u32());
      t.constant_size = size;
      // No table backs this count, so it is capped by how many samples of that size fit in the
      // file: 1,000,000 samples of 100 bytes in a 5,000-byte file become 50.
      t.sample_count = std::min<std::uint64_t>(count, file_len / size);
      return {};
    }
    std::size_t count = 0;
    DAVUD_MEDIA_TRY(count, r.count(4));
    t.constant_size = 0;
    t.sample_sizes.clear();
    t.sample_sizes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t v = 0;
      DAVUD_MEDIA_TRY(v, r.u32());
      t.sample_sizes.push_back(v);
    }
    t.sample_count = count;
  } else if (type == FourCc("stz2")) {
    DAVUD_MEDIA_CHECK(header());
    DAVUD_MEDIA_CHECK(r.skip(3));
    std::uint8_t field = 0;
    std::uint32_t count = 0;
    DAVUD_MEDIA_TRY(field, r.u8());
    DAVUD_MEDIA_TRY(count, r.u32());
    if (field != 4 && field != 8 && field != 16) {
      return std::unexpected(error::invalid(fmt::format("stz2 field size {}", field)));
    }
    // Rounds up to whole bytes, so three 4-bit fields need (12 + 7) / 8 = 2. The product is formed
    // in 64 bits and cannot overflow, and the check below keeps each index into packed in range.
    const std::uint64_t need = (std::uint64_t{field} * count + 7) / 8;
    if (need > r.remaining()) return std::unexpected(Error(error::Truncated{"stz2"}));
    const Bytes packed = r.rest();
    t.sample_sizes.clear();
    t.sample_sizes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t v = 0;
      if (field == 4) {
        const std::uint8_t byte = packed[i / 2];
        // The high half of the byte comes first: 0x5A holds the sizes 5 and 10.
        v = (i % 2 == 0) ? byte >> 4 : byte & 15;
      } else if (field == 8) {
        v = packed[i];
      } else {
        v = (std::uint32_t{packed[2 * std::size_t{i}]} << 8) | packed[2 * std::size_t{i} + 1];
      }
      t.sample_sizes.push_back(v);
    }
    t.sample_count = count;
  } else if (type == FourCc("stco") || type == FourCc("co64")) {
    DAVUD_MEDIA_CHECK(header());
    const bool wide = type == FourCc("co64");
    std::size_t count = 0;
    // co64 stores 64-bit offsets and stco 32-bit ones; both end up in the same 64-bit table.
    DAVUD_MEDIA_TRY(count, r.count(wide ? 8 : 4));
    t.chunk_offsets.clear();
    t.chunk_offsets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t v = 0;
      if (wide) {
        DAVUD_MEDIA_TRY(v, r.u64());
      } else {
        DAVUD_MEDIA_TRY(v, r.u32());
      }
      t.chunk_offsets.push_back(v);
    }
  } else if (type == FourCc("sdtp")) {
    DAVUD_MEDIA_CHECK(header());
    // The box carries no count of its own, so the whole remaining body is the table, one byte per
    // element.
    const Bytes rest = r.rest();
    track.sample_dependencies.assign(rest.begin(), rest.end());
  } else if (type == FourCc("sbgp")) {
    boxes::FullHeader h;
    DAVUD_MEDIA_TRY(h, header());
    FourCc grouping;
    DAVUD_MEDIA_TRY(grouping, r.fourcc());
    // Version 1 has one more 32-bit field before the count, which is passed over unused.
    if (h.version == 1) DAVUD_MEDIA_CHECK(r.skip(4));
    std::size_t count = 0;
    DAVUD_MEDIA_TRY(count, r.count(8));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t n = 0, index = 0;
      DAVUD_MEDIA_TRY(n, r.u32());
      DAVUD_MEDIA_TRY(index, r.u32());
      entries.emplace_back(n, index);
    }
    // Appended, because a track can have several groupings; parse_stbl later joins each with its
    // descriptions.
    t.group_assignments.emplace_back(grouping, std::move(entries));
  } else if (type == FourCc("sgpd")) {
    boxes::FullHeader h;
    DAVUD_MEDIA_TRY(h, header());
    FourCc grouping;
    DAVUD_MEDIA_TRY(grouping, r.fourcc());
    std::uint32_t default_length = 0;
    if (h.version >= 1) DAVUD_MEDIA_TRY(default_length, r.u32());
    if (h.version >= 2) DAVUD_MEDIA_CHECK(r.skip(4));
    std::uint32_t count = 0;
    DAVUD_MEDIA_TRY(count, r.u32());
    std::vector<std::vector<std::uint8_t>> descriptions;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t length = default_length;
      // From version 1 on, a default length of zero means that each entry states its own length in
      // front of its bytes.
      if (h.version >= 1 && default_length == 0) DAVUD_MEDIA_TRY(length, r.u32());
      // With no length to go by, where the next entry starts is unknown, so the rest of the body
      // becomes one last description.
      if (length == 0) {
        const Bytes rest = r.rest();
        descriptions.emplace_back(rest.begin(), rest.end());
        break;
      }
      Bytes entry;
      DAVUD_MEDIA_TRY(entry, r.bytes(length));
      descriptions.emplace_back(entry.begin(), entry.end());
    }
    t.group_descriptions[grouping] = std::move(descriptions);
  }
  return {};
}

// Produces one record per sample. Samples lie back to back from each chunk's offset, while the
// index into sizes, times and sync numbers runs on across chunks. The walk ends when the sample
// count is reached or the chunks run out, whichever comes first.
std::expected<std::vector<Sample>, Error> per_sample(const StblTables& t, SampleBudget& budget) {
  std::uint64_t sample_count = t.sample_count;
  // Tracks that share the budget also share its bytes: with 1,000 left and a size of 100, at most
  // 10 samples are made.
  if (t.constant_size != 0) sample_count = std::min<std::uint64_t>(sample_count, budget.bytes_left / t.constant_size);
  if (sample_count > budget.samples_left) return std::unexpected(Error(error::LimitExceeded{"sample count"}));

  std::uint64_t capacity = 0;
  {
    // This first pass adds up the samples the chunks really hold, so a large declared count with
    // few chunks does not reserve memory for nothing. It has a map of its own because a cursor
    // cannot go back for the main loop.
    ChunkMap map(t.sample_to_chunk);
    for (std::size_t c = 0; c < t.chunk_offsets.size() && capacity < sample_count; ++c) {
      capacity = sat_add(capacity, map.entry_for(c + 1)[1]);
    }
  }
  std::vector<Sample> samples;
  try {
    // reserve throws when memory or the vector's maximum size is exceeded; the catch turns that
    // into an ordinary error.
    samples.reserve(static_cast<std::size_t>(std::min(capacity, sample_count)));
  } catch (const std::exception&) {
    return std::unexpected(Error(error::LimitExceeded{"sample count"}));
  }

  ChunkMap map(t.sample_to_chunk);
  RunCursor<std::uint32_t> durations(t.time_to_sample);
  RunCursor<std::int32_t> offsets(t.composition_offsets);
  std::size_t sync_cursor = 0;
  std::int64_t dts = 0;
  for (std::size_t c = 0; c < t.chunk_offsets.size() && samples.size() < sample_count; ++c) {
    const auto& entry = map.entry_for(c + 1);
    std::uint64_t offset = t.chunk_offsets[c];
    for (std::uint32_t k = 0; k < entry[1] && samples.size() < sample_count; ++k) {
      const std::size_t index = samples.size();
      std::uint32_t size = t.constant_size;
      if (size == 0) size = index < t.sample_sizes.size() ? t.sample_sizes[index] : 0;
      // Once the duration runs are used up the rest get 0, so those samples share one decode time.
      const std::uint32_t duration = durations.next().value_or(0);
      // A sample without a composition offset is presented at its decode time.
      const auto composition = offsets.next();
      const std::int64_t cts = composition ? sat_add_i64(dts, *composition) : dts;
      bool sync = true;
      if (t.sync_numbers) {
        // Sync numbers count from 1 and index from 0, so index 29 matches number 30. The cursor
        // rests on a match, and the next sample's loop moves it past that number and its
        // duplicates.
        const std::uint64_t number = index + 1;
        const auto& numbers = *t.sync_numbers;
        while (sync_cursor < numbers.size() && numbers[sync_cursor] < number) ++sync_cursor;
        sync = sync_cursor < numbers.size() && numbers[sync_cursor] == number;
      }
      samples.push_back(Sample{offset, dts, cts, size, duration, entry[2], sync});
      offset = sat_add(offset, size);
      dts = advance(dts, duration);
    }
  }
  // Charges the samples made, not those declared. It cannot drop below zero, since the count was
  // capped at bytes_left / constant_size.
  if (t.constant_size != 0) budget.bytes_left -= std::uint64_t{t.constant_size} * samples.size();
  return samples;
}

// Produces one record per chunk, since a record for each tiny PCM sample would swell the list: a
// chunk of 1,024 samples at 4 bytes becomes one record of 4,096 bytes. Chunks above piece_limit
// are cut into several records. The track must have a first sample entry with a PCM codec, which
// parse_stbl checks.
std::expected<std::vector<Sample>, Error> pcm_chunks(const StblTables& t, const Track& track,
                                                     SampleBudget& budget) {
  const codec::SampleEntry& first = track.sample_entries.front();
  std::uint64_t frames_per_packet = 1;
  std::uint64_t frame_bytes = t.constant_size;
  if (first.audio && first.audio->version == 1 && first.audio->samples_per_packet != 0 &&
      first.audio->bytes_per_frame != 0) {
    // Here frame_bytes covers a whole packet of samples: with 6 samples and 34 bytes per packet,
    // 6,144 samples take 1,024 × 34 = 34,816 bytes.
    frames_per_packet = first.audio->samples_per_packet;
    frame_bytes = first.audio->bytes_per_frame;
  } else if (t.constant_size == 1) {
    // A constant size of 1 is not taken as the real width; the codec's own frame size replaces it.
    frame_bytes = std::get<codec::PcmConfig>(first.codec).bytes_per_frame();
  }
  // A whole number of packets, so cuts fall between packets: at 6 bytes and one sample per packet
  // it is 16,777,216 / 6 = 2,796,202 samples. The inner max avoids dividing by zero and the outer
  // one keeps a piece from being empty, which would stall the loop.
  const std::uint64_t max_piece = std::max<std::uint64_t>(1, piece_limit / std::max<std::uint64_t>(frame_bytes, 1)) *
                                  frames_per_packet;
  // Each chunk can need a record, so this comes before the reserve and bounds it.
  if (t.chunk_offsets.size() > budget.samples_left) {
    return std::unexpected(Error(error::LimitExceeded{"chunk count"}));
  }
  const std::uint64_t samples_left = budget.samples_left;
  std::vector<Sample> samples;
  samples.reserve(t.chunk_offsets.size());

  ChunkMap map(t.sample_to_chunk);
  RunCursor<std::uint32_t> durations(t.time_to_sample);
  std::int64_t dts = 0;
  std::uint64_t used = 0;
  for (std::size_t c = 0; c < t.chunk_offsets.size() && used < t.sample_count; ++c) {
    const auto& entry = map.entry_for(c + 1);
    // The last chunk is clipped to what remains of the declared sample count.
    const std::uint64_t n = std::min<std::uint64_t>(entry[1], t.sample_count - used);
    if (n == 0) continue;
    std::uint64_t offset = t.chunk_offsets[c];
    std::uint64_t left = n;
    while (left > 0) {
      if (samples.size() >= samples_left) return std::unexpected(Error(error::LimitExceeded{"sample count"}));
      // Worked out anew for what is left, so the tail of a cut chunk goes out as one ordinary
      // record. At 4 bytes per sample, a chunk of 10,000,000 samples gives pieces of 4,194,304,
      // 4,194,304 and 1,611,392, and only the first two are charged to bytes_left.
      const std::uint64_t chunk_bytes = sat_mul(left / frames_per_packet, frame_bytes);
      const bool cutting = chunk_bytes > piece_limit;
      const std::uint64_t piece = cutting ? std::min(max_piece, left) : left;
      const std::uint64_t duration = durations.take_sum(piece);
      const std::uint64_t piece_bytes = sat_mul(piece / frames_per_packet, frame_bytes);
      if (cutting) {
        if (piece_bytes > budget.bytes_left) return std::unexpected(Error(error::LimitExceeded{"PCM chunk size"}));
        budget.bytes_left -= piece_bytes;
      }
      // Decode time serves as presentation time too, and each record is a sync point. Size and
      // duration are clipped to fit their 32-bit fields, while dts and offset advance by the
      // unclipped values.
      samples.push_back(Sample{offset, dts, dts, static_cast<std::uint32_t>(std::min(piece_bytes, u32_max)),
                               static_cast<std::uint32_t>(std::min(duration, u32_max)), entry[2], true});
      dts = advance(dts, duration);
      offset = sat_add(offset, piece_bytes);
      left -= piece;
    }
    used += n;
  }
  return samples;
}

}  // namespace

// The track's samples are assigned last, after the budget has accepted them. An error on the way
// can still leave sample entries or groups already stored in the track.
std::expected<void, Error> parse_stbl(Bytes stbl_body, Track& track, bool quicktime, std::uint64_t file_len,
                                      SampleBudget& budget) {
  StblTables t;
  boxes::BoxIter iter(stbl_body);
  // All children are read before any table is used, so their order in the box does not matter.
  while (auto item = iter.next()) {
    if (!*item) return std::unexpected(std::move(item->error()));
    DAVUD_MEDIA_CHECK(read_child(**item, t, track, quicktime, file_len));
  }

  std::vector<SampleGroup> groups;
  for (auto& [grouping, entries] : t.group_assignments) {
    SampleGroup group{grouping, std::move(entries), {}};
    // An assignment without descriptions is kept with an empty list. Descriptions are moved to the
    // first assignment of their grouping and erased, so a second one finds none.
    if (auto it = t.group_descriptions.find(grouping); it != t.group_descriptions.end()) {
      group.descriptions = std::move(it->second);
      t.group_descriptions.erase(it);
    }
    groups.push_back(std::move(group));
  }
  track.sample_groups = std::move(groups);

  // A table with nothing to expand is valid and leaves the track's samples as they were. This also
  // guarantees ChunkMap a first entry.
  if (t.sample_count == 0 || t.chunk_offsets.empty() || t.sample_to_chunk.empty()) return {};
  for (std::size_t i = 0; i < t.sample_to_chunk.size(); ++i) {
    // ChunkMap relies on rising numbers: 1, 5, 9 passes, while 1, 5, 5 is refused.
    const bool ok = i == 0 ? t.sample_to_chunk[0][0] >= 1 : t.sample_to_chunk[i][0] > t.sample_to_chunk[i - 1][0];
    if (!ok) return std::unexpected(error::invalid("stsc first_chunk values are not increasing from 1"));
  }

  const bool pcm = t.constant_size != 0 && !track.sample_entries.empty() &&
                   std::holds_alternative<codec::PcmConfig>(track.sample_entries.front().codec);
  std::vector<Sample> samples;
  if (pcm) {
    // Marks that each record of this track stands for a chunk or a piece of one, not for a single
    // sample.
    track.pcm_chunks = true;
    DAVUD_MEDIA_TRY(samples, pcm_chunks(t, track, budget));
  } else {
    DAVUD_MEDIA_TRY(samples, per_sample(t, budget));
  }
  DAVUD_MEDIA_CHECK(budget.take(samples.size()));
  track.samples = std::move(samples);
  return {};
}

}  // namespace davud_media::isobmff::demux

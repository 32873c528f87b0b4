#pragma once

// The MP4/MOV demuxer: a whole movie file as tracks with indexed samples,
// read defensively (every count checked against the bytes present, a
// per-file sample budget, a 4 MiB allowance for descriptive text).

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "davud/media/id.h"
#include "davud/media/isobmff/bytes.h"
#include "davud/media/isobmff/codec.h"
#include "davud/media/isobmff/error.h"
#include "davud/media/source.h"

namespace davud_media::isobmff::demux {

using bytes::FourCc;
using error::Error;
using Bytes = std::span<const std::uint8_t>;

// ---- records ----

struct Sample {
  std::uint64_t offset = 0;
  std::int64_t dts = 0;
  std::int64_t cts = 0;  // dts + composition offset, without the edit offset
  std::uint32_t size = 0;
  std::uint32_t duration = 0;
  std::uint32_t description_index = 0;  // 1-based into sample_entries
  bool sync = false;
  bool operator==(const Sample&) const = default;
};

struct EditEntry {
  std::uint64_t segment_duration = 0;  // movie timescale
  std::int64_t media_time = 0;         // media timescale; -1 marks an empty edit
  std::int32_t media_rate = 0;         // 16.16 as stored
  bool operator==(const EditEntry&) const = default;
};

struct TrackReference {
  FourCc kind;
  std::vector<std::uint32_t> track_ids;
  bool operator==(const TrackReference&) const = default;
};

struct SampleGroup {
  FourCc grouping_type;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // (sample_count, group_description_index)
  std::vector<std::vector<std::uint8_t>> descriptions;
};

struct Trex {
  std::uint32_t default_description_index = 0;
  std::uint32_t default_duration = 0;
  std::uint32_t default_size = 0;
  std::uint32_t default_flags = 0;
};

struct Metadata {
  std::vector<std::pair<std::string, std::string>> items;
};

enum class TrackKind { Video, Audio, Timecode, Text, Other };

class SampleBudget {
 public:
  std::uint64_t samples_left = 0;
  std::uint64_t bytes_left = 0;

  static SampleBudget make(std::uint64_t file_len);  // the budget's `new`
  std::expected<void, Error> take(std::uint64_t n);
};

struct Track {
  std::uint32_t track_id = 0;
  bool enabled = true;
  std::uint64_t header_duration = 0;
  std::int16_t alternate_group = 0;
  std::int16_t volume = 0;
  std::array<std::int32_t, 9> matrix{65536, 0, 0, 0, 65536, 0, 0, 0, 1073741824};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  FourCc handler_type;
  TrackKind kind = TrackKind::Other;
  std::string handler_name;
  std::uint32_t timescale = 0;
  std::uint64_t media_duration = 0;
  std::string language = "und";
  std::vector<EditEntry> edit_list;
  std::int64_t edit_offset = 0;
  std::vector<TrackReference> references;
  std::vector<codec::SampleEntry> sample_entries;
  std::vector<Sample> samples;
  std::vector<std::uint8_t> sample_dependencies;
  std::vector<SampleGroup> sample_groups;
  bool pcm_chunks = false;
  std::vector<std::uint32_t> sync_samples;
  std::vector<std::uint32_t> presentation_order;
  std::vector<std::optional<id::CodecId>> entry_codecs;

  // The last sync sample at or before `index` (decode order), 0 when none.
  std::uint32_t sync_sample_before(std::uint32_t index) const;
  void finish_indexes();
};

struct Mp4File {
  FourCc major_brand;
  std::uint32_t minor_version = 0;
  std::vector<FourCc> compatible_brands;
  bool quicktime = false;
  bool fragmented = false;
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;
  std::vector<Track> tracks;
  Metadata metadata;
  std::uint64_t moov_offset = 0;
  std::uint64_t fragment_count = 0;

  // The bytes of one sample (decode order) of one track.
  std::expected<std::vector<std::uint8_t>, Error> read_sample(const source::ByteSource& source,
                                                              std::size_t track_index,
                                                              std::size_t sample_index) const;
};

// ---- the demuxer ----

std::expected<Mp4File, Error> open(const source::ByteSource& source);

TrackKind kind_of(FourCc handler_type);
// The three-letter language of an "mdhd" language field.
std::string language_of(std::uint16_t field);
// The edit offset of a track: the first non-empty edit after the empty ones.
std::int64_t edit_offset_of(const std::vector<EditEntry>& edits, std::uint32_t movie_timescale,
                            std::uint32_t track_timescale);

std::expected<Track, Error> parse_trak(Bytes trak_body, const Mp4File& file, std::uint64_t file_len,
                                       SampleBudget& budget);

// ---- sample tables ----

struct StblTables {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> time_to_sample;       // (count, delta)
  std::vector<std::pair<std::uint32_t, std::int32_t>> composition_offsets;   // (count, offset)
  std::vector<std::array<std::uint32_t, 3>> sample_to_chunk;                 // (first_chunk, per_chunk, description)
  std::vector<std::uint64_t> chunk_offsets;
  std::uint64_t sample_count = 0;
  std::uint32_t constant_size = 0;
  std::vector<std::uint32_t> sample_sizes;
  std::optional<std::vector<std::uint32_t>> sync_numbers;
  std::vector<std::pair<FourCc, std::vector<std::pair<std::uint32_t, std::uint32_t>>>> group_assignments;
  std::unordered_map<FourCc, std::vector<std::vector<std::uint8_t>>> group_descriptions;
};

std::expected<void, Error> parse_stbl(Bytes stbl_body, Track& track, bool quicktime, std::uint64_t file_len,
                                      SampleBudget& budget);

// ---- movie fragments ----

std::expected<void, Error> parse_moof(std::uint64_t moof_offset, Bytes moof_body, std::vector<Track>& tracks,
                                      const std::unordered_map<std::uint32_t, std::size_t>& track_index_by_id,
                                      const std::unordered_map<std::uint32_t, Trex>& trex_by_id,
                                      std::vector<std::int64_t>& next_decode_times, SampleBudget& budget);

// ---- metadata ----

inline constexpr std::uint64_t metadata_allowance = 4'194'304;

void parse_udta(Bytes udta_body, Metadata& metadata, std::uint64_t& allowance);
void parse_meta(Bytes meta_body, Metadata& metadata, std::uint64_t& allowance);

}  // namespace davud_media::isobmff::demux

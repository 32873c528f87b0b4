/*
 * Holds the decoded form of one sample description: parse_sample_entry turns an entry's code and
 * body into a SampleEntry, whose variant carries one codec configuration and whose optionals carry
 * picture, sound and bit rate data. The records own their byte strings in vectors, so they can
 * outlive the spans they were read from. Parsers that return std::expected can say what went
 * wrong, while those that return std::optional can only report that there is no result. Default
 * values stand until something fills them in, so a zero may mean unset.
 */
#pragma once

// Sample entries of the "stsd" box and their codec configurations: video
// (avcC, hvcC, av1C, vpcC, apvC and the picture boxes) and audio (the ISO and
// QuickTime sound descriptions with esds, dOps, dfLa, ALAC, AC-3, PCM).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "davud/media/isobmff/boxes.h"
#include "davud/media/isobmff/bytes.h"
#include "davud/media/isobmff/error.h"

namespace davud_media::isobmff::codec {

using bytes::FourCc;
using error::Error;
using ByteString = std::vector<std::uint8_t>;
using Bytes = std::span<const std::uint8_t>;

// ---- video records ----

struct AvcConfig {
  std::uint8_t profile = 0;
  std::uint8_t compatibility = 0;
  std::uint8_t level = 0;
  // Bytes in the length before each NAL unit, the prefix_len of length_prefixed_nals, which takes
  // 1 to 4. This is the real width and not the minus-one form of the record, whose two bits end at
  // 3.
  std::uint8_t nal_length_size = 4;
  std::vector<ByteString> sps;
  std::vector<ByteString> pps;
  ByteString extra;  // everything after the last PPS, unread

  static std::expected<AvcConfig, Error> parse(Bytes bytes);
  ByteString to_bytes() const;
  bool operator==(const AvcConfig&) const = default;
};

struct HevcNalArray {
  // True promises that all units of nal_type are in this array and none come in the samples; when
  // false, a decoder must expect more of them in the stream.
  bool completeness = false;
  std::uint8_t nal_type = 0;
  std::vector<ByteString> units;
  bool operator==(const HevcNalArray&) const = default;
};

struct HevcConfig {
  std::uint8_t profile_space = 0;
  std::uint8_t tier = 0;
  std::uint8_t profile_idc = 0;
  std::uint32_t compatibility_flags = 0;
  std::uint64_t constraint_flags = 0;
  std::uint8_t level_idc = 0;
  std::uint16_t min_spatial_segmentation = 0;
  std::uint8_t parallelism_type = 0;
  std::uint8_t chroma_format = 0;
  // Real depths, so the default is 8; the record stores them less 8, and 10-bit video is a stored
  // 2.
  std::uint8_t bit_depth_luma = 8;
  std::uint8_t bit_depth_chroma = 8;
  std::uint16_t avg_frame_rate = 0;
  std::uint8_t constant_frame_rate = 0;
  std::uint8_t num_temporal_layers = 0;
  std::uint8_t temporal_id_nested = 0;
  std::uint8_t nal_length_size = 4;
  std::vector<HevcNalArray> arrays;

  static std::expected<HevcConfig, Error> parse(Bytes bytes);
  bool operator==(const HevcConfig&) const = default;
};

struct Av1Config {
  std::uint8_t seq_profile = 0;
  std::uint8_t seq_level_idx_0 = 0;
  std::uint8_t seq_tier_0 = 0;
  // Read together with twelve_bit: both 0 is 8-bit, high_bitdepth alone is 10-bit, both set is
  // 12-bit.
  std::uint8_t high_bitdepth = 0;
  std::uint8_t twelve_bit = 0;
  std::uint8_t monochrome = 0;
  std::uint8_t chroma_subsampling_x = 0;
  std::uint8_t chroma_subsampling_y = 0;
  std::uint8_t chroma_sample_position = 0;
  std::uint8_t initial_presentation_delay_present = 0;
  std::uint8_t initial_presentation_delay_minus_one = 0;
  ByteString config_obus;

  static std::expected<Av1Config, Error> parse(Bytes bytes);
  bool operator==(const Av1Config&) const = default;
};

struct VpcConfig {
  std::uint8_t profile = 0;
  std::uint8_t level = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t chroma_subsampling = 0;
  std::uint8_t full_range = 0;
  std::uint8_t colour_primaries = 0;
  std::uint8_t transfer_characteristics = 0;
  std::uint8_t matrix_coefficients = 0;
  ByteString codec_init_data;

  static std::expected<VpcConfig, Error> parse(Bytes bytes);
  bool operator==(const VpcConfig&) const = default;
};

struct ApvConfig {
  // The raw record is kept beside the fields, so two configs with equal fields but different
  // record bytes compare unequal.
  ByteString record;
  std::uint8_t profile_idc = 0;
  std::uint8_t level_idc = 0;
  std::uint8_t band_idc = 0;
  std::uint32_t frame_width = 0;
  std::uint32_t frame_height = 0;
  std::uint8_t chroma_format_idc = 0;
  std::uint8_t bit_depth_minus8 = 0;
  std::uint8_t capture_time_distance = 0;
  bool capture_time_distance_ignored = false;
  bool color_description_present = false;
  bool full_range = false;
  std::uint8_t color_primaries = 0;
  std::uint8_t transfer_characteristics = 0;
  std::uint8_t matrix_coefficients = 0;

  static std::expected<ApvConfig, Error> parse(Bytes bytes);
  static std::expected<ApvConfig, Error> from_record(ByteString record);
  bool operator==(const ApvConfig&) const = default;
};

// ---- audio records ----

struct PcmConfig {
  double sample_rate = 0;
  std::uint32_t channels = 0;
  std::uint16_t bits = 0;
  bool is_float = false;
  // The defaults describe signed big-endian integers; little-endian, unsigned and float formats
  // each need their flag changed.
  bool big_endian = true;
  bool is_signed = true;

  std::uint32_t bytes_per_frame() const;
  bool operator==(const PcmConfig&) const = default;
};

struct AacConfig {
  ByteString asc;  // AudioSpecificConfig
  std::uint8_t object_type = 0;
  std::uint32_t sample_rate = 0;
  // A code from the AudioSpecificConfig, not a count: 7 means eight channels, and 0 means the
  // layout is given elsewhere.
  std::uint8_t channel_config = 0;
  std::uint32_t max_bitrate = 0;
  std::uint32_t avg_bitrate = 0;
  std::uint32_t buffer_size = 0;

  // Has no way to return an error, unlike the parse functions, so a caller who must know whether
  // asc is readable has to ask parse_asc.
  static AacConfig from_asc(ByteString asc);
  bool operator==(const AacConfig&) const = default;
};

struct OpusConfig {
  std::uint8_t output_channel_count = 0;
  // Counted at 48 kHz whatever input_sample_rate says: 312 samples are 6.5 ms.
  std::uint16_t pre_skip = 0;
  std::uint32_t input_sample_rate = 0;
  // Signed decibels in 8.8 fixed point, so 256 is +1 dB and -128 is -0.5 dB.
  std::int16_t output_gain = 0;
  std::uint8_t channel_mapping_family = 0;
  ByteString channel_mapping;

  static std::expected<OpusConfig, Error> parse(Bytes bytes);
  bool operator==(const OpusConfig&) const = default;
};

struct FlacConfig {
  ByteString metadata;
  std::uint32_t sample_rate = 0;
  std::uint8_t channels = 0;
  std::uint8_t bits_per_sample = 0;
  // A 36-bit count in STREAMINFO, too wide for 32 bits; 0 means the length is unknown.
  std::uint64_t total_samples = 0;

  static std::expected<FlacConfig, Error> parse(Bytes bytes);
  bool operator==(const FlacConfig&) const = default;
};

// ---- the configuration variants ----

struct ProRes {
  FourCc code;
  bool operator==(const ProRes&) const = default;
};
struct MotionJpeg {
  FourCc code;
  bool operator==(const MotionJpeg&) const = default;
};
struct Dnx {
  FourCc code;
  bool operator==(const Dnx&) const = default;
};
// Has no fields: being the alternative held by the variant is all it says.
struct MpegAudio {
  bool operator==(const MpegAudio&) const = default;
};
struct Alac {
  ByteString cookie;
  bool operator==(const Alac&) const = default;
};
struct Ac3 {
  ByteString dac3;
  bool operator==(const Ac3&) const = default;
};
struct Eac3 {
  ByteString dec3;
  bool operator==(const Eac3&) const = default;
};
// The frame rate is time_scale over frame_duration, and number_of_frames is the rounded count per
// second: 30000 over 1001 gives 29.97 with 30 frames.
struct Timecode {
  std::uint32_t flags = 0;
  std::uint32_t time_scale = 0;
  std::uint32_t frame_duration = 0;
  std::uint8_t number_of_frames = 0;
  std::optional<std::string> name;
  std::optional<std::uint32_t> start_frame;  // filled by the demuxer from the first sample
  bool operator==(const Timecode&) const = default;
};
struct Unknown {
  FourCc fourcc;
  ByteString bytes;  // the whole entry body
  bool operator==(const Unknown&) const = default;
};

using CodecConfig = std::variant<AvcConfig, HevcConfig, Av1Config, VpcConfig, ProRes, MotionJpeg, Dnx, ApvConfig,
                                 AacConfig, MpegAudio, PcmConfig, Alac, OpusConfig, FlacConfig, Ac3, Eac3, Timecode,
                                 Unknown>;

// ---- picture boxes of video entries ----

struct Nclx {
  std::uint16_t primaries = 0;
  std::uint16_t transfer = 0;
  std::uint16_t matrix = 0;
  bool full_range = false;
  bool operator==(const Nclx&) const = default;
};
struct Nclc {
  std::uint16_t primaries = 0;
  std::uint16_t transfer = 0;
  std::uint16_t matrix = 0;
  bool operator==(const Nclc&) const = default;
};
struct ColorProfile {
  ByteString bytes;
  bool operator==(const ColorProfile&) const = default;
};
struct ColorInfo {
  // Kept beside value because it can tell more than the alternative does: both prof and rICC carry
  // an ICC profile.
  FourCc colour_type;
  std::variant<Nclx, Nclc, ColorProfile> value;
  bool operator==(const ColorInfo&) const = default;
};

struct PixelAspect {
  std::uint32_t h_spacing = 0;
  std::uint32_t v_spacing = 0;
  bool operator==(const PixelAspect&) const = default;
};
// Each measure is a fraction whose denominator starts at 0 and has to be checked before dividing.
struct CleanAperture {
  std::uint32_t width_n = 0, width_d = 0, height_n = 0, height_d = 0;
  std::uint32_t horiz_off_n = 0, horiz_off_d = 0, vert_off_n = 0, vert_off_d = 0;
  bool operator==(const CleanAperture&) const = default;
};
struct FieldInfo {
  std::uint8_t fields = 0;
  std::uint8_t detail = 0;
  bool operator==(const FieldInfo&) const = default;
};
struct MasteringDisplay {
  std::array<std::pair<std::uint16_t, std::uint16_t>, 3> primaries{};
  std::pair<std::uint16_t, std::uint16_t> white_point{};
  std::uint32_t max_luminance = 0;
  std::uint32_t min_luminance = 0;

  static std::optional<MasteringDisplay> parse(Bytes bytes);
  bool operator==(const MasteringDisplay&) const = default;
};
struct ContentLight {
  std::uint16_t max_content_light_level = 0;
  std::uint16_t max_pic_average_light_level = 0;
  bool operator==(const ContentLight&) const = default;
};
struct BitRate {
  std::uint32_t buffer_size = 0;
  std::uint32_t max_bitrate = 0;
  std::uint32_t avg_bitrate = 0;
  bool operator==(const BitRate&) const = default;
};

struct VisualInfo {
  FourCc vendor;
  std::uint32_t temporal_quality = 0;
  std::uint32_t spatial_quality = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t horiz_resolution = 0;
  std::uint32_t vert_resolution = 0;
  std::uint16_t frame_count = 0;
  std::string compressor_name;
  std::uint16_t depth = 0;
  // Here and below an empty optional means no value was given, which differs from a value whose
  // fields are all zero.
  std::optional<ColorInfo> color;
  std::optional<PixelAspect> pixel_aspect;
  std::optional<CleanAperture> clean_aperture;
  std::optional<FieldInfo> field_info;
  std::optional<std::uint32_t> gamma;
  std::optional<MasteringDisplay> mastering_display;
  std::optional<ContentLight> content_light;
  bool operator==(const VisualInfo&) const = default;
};

// The version decides which fields carry data: QuickTime version 1 adds the per-packet sizes,
// version 2 the const fields and format_flags, so a 0 there need not be a measurement.
struct AudioInfo {
  std::uint16_t version = 0;
  std::uint32_t channel_count = 0;
  std::uint16_t sample_size = 0;
  std::uint16_t compression_id = 0;
  double sample_rate = 0;
  std::uint32_t samples_per_packet = 0;
  std::uint32_t bytes_per_packet = 0;
  std::uint32_t bytes_per_frame = 0;
  std::uint32_t bytes_per_sample = 0;
  std::uint32_t const_bits_per_channel = 0;
  std::uint32_t format_flags = 0;
  std::uint32_t const_bytes_per_packet = 0;
  std::uint32_t const_frames_per_packet = 0;
  // Three states: unset when the byte order was not stated, which is not the same as false.
  std::optional<bool> little_endian;
  bool operator==(const AudioInfo&) const = default;
};

struct SampleEntry {
  FourCc fourcc;
  std::uint16_t data_reference_index = 0;
  std::optional<VisualInfo> video;
  std::optional<AudioInfo> audio;
  std::optional<BitRate> bitrate;
  // Unknown has to be named, since a default-built variant would hold its first alternative,
  // AvcConfig.
  CodecConfig codec = Unknown{};
};

// ---- operations ----

std::expected<SampleEntry, Error> parse_sample_entry(FourCc fourcc, Bytes body, FourCc handler_type, bool quicktime);
bool is_video_fourcc(FourCc fourcc);
bool is_audio_fourcc(FourCc fourcc);

std::expected<ColorInfo, Error> parse_colr(Bytes bytes);
std::expected<BitRate, Error> parse_btrt(Bytes bytes);

// The audio record has to be filled in first, since the code alone gives no sample rate or channel
// count.
std::expected<PcmConfig, Error> qt_pcm(FourCc fourcc, const AudioInfo& audio);
std::expected<CodecConfig, Error> parse_esds(Bytes bytes);

// MPEG-4 descriptor sizes come in groups of 7 bits with a continue flag on top: 0x81 0x02 is 1 *
// 128 + 2 = 130.
struct DescriptorHeader {
  std::uint8_t tag = 0;
  std::uint32_t size = 0;
};
std::expected<DescriptorHeader, Error> descriptor(boxes::Reader& reader);

struct AscInfo {
  std::uint32_t sample_rate = 0;
  std::uint8_t object_type = 0;
  std::uint8_t channel_config = 0;
  bool operator==(const AscInfo&) const = default;
};
std::optional<AscInfo> parse_asc(Bytes bytes);

}  // namespace davud_media::isobmff::codec

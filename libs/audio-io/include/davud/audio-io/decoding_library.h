#pragma once
// What decoding needs of the decoding library, as a small interface: probing a
// container from a byte position, its tracks and packets, per-track decoders,
// the stream scorers of the signature scan, and errors by kind. The program
// uses FFmpeg behind it (`ffmpeg_library`); tests put fakes in its place.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace davud_audio_io::decoder {

enum class LibErrorKind : std::uint8_t {
  Io,             // reading the bytes failed; `end_of_data` tells the unexpected-end kind
  Decode,         // a packet could not be decoded; `message` is the decoder's text
  Unsupported,    // a feature the library does not handle
  Limit,          // one of the library's own limits
  ResetRequired,  // the stream changed in a way that needs a new decoder
  Position,       // the byte stream could not be positioned
  Other,
};

struct LibError {
  LibErrorKind kind = LibErrorKind::Other;
  std::string message;         // the message of Decode, Unsupported and Limit errors
  std::string display;         // the error's full display text
  bool end_of_data = false;    // an Io error of the unexpected-end-of-file kind
  std::error_code io;          // the system error of Io and Position errors
};

// Which of the four checked container kinds a reader handles, if any.
enum class ContainerKind : std::uint8_t { Unchecked, Caf, Flac, Wav, Mp4, Aiff };

enum class CodecFamily : std::uint8_t {
  None,  // no codec
  PcmFloat32,
  PcmFloat64,
  ALaw,
  MuLaw,
  Adpcm,
  Vorbis,
  MpegLayer1,
  MpegLayer2,
  MpegLayer3,
  Aac,
  Flac,
  Alac,
  Other,  // every other codec, integer PCM included
};

// How a track describes its channels.
struct ChannelDescription {
  enum class Kind : std::uint8_t { None, Positions, Discrete, Ambisonic, Custom };
  Kind kind = Kind::None;
  std::uint64_t value = 0;  // the position bit set, the count, the order, or the label count

  // The number of channels it describes: set bits, the count, (order + 1)^2,
  // the label count, or 0 without a description.
  std::uint64_t count() const;
};

struct TrackInfo {
  std::uint32_t id = 0;
  bool is_audio = false;
  CodecFamily codec = CodecFamily::None;
  std::optional<std::uint32_t> sample_rate;
  ChannelDescription channels;
  std::optional<std::uint64_t> frames;
  std::optional<std::uint64_t> max_frames_per_packet;
  std::optional<std::uint32_t> bits_per_sample;
  std::vector<std::uint8_t> extra_data;  // for ALAC the codec's own configuration, frame length first
};

struct Packet {
  std::uint32_t track_id = 0;
  const void* native = nullptr;  // the library's own packet, valid until the next packet is read
};

// The planes and frames of one decoded block.
struct DecodedBlock {
  std::size_t planes = 0;
  std::uint64_t frames = 0;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Gives the decoder one packet.
  virtual std::expected<void, LibError> send(const Packet& packet) = 0;
  // The next block decoded from what was sent, or nothing when it needs more.
  virtual std::expected<std::optional<DecodedBlock>, LibError> receive() = 0;
  // Copies the block last received into `out` (planes x frames floats), interleaved.
  virtual void copy_interleaved(std::span<float> out) = 0;
  // Tells the decoder that no packet follows, so that `receive` gives what it held back.
  virtual std::expected<void, LibError> send_end() = 0;
};

class Reader {
 public:
  virtual ~Reader() = default;
  virtual std::string_view short_name() const = 0;
  virtual ContainerKind kind() const = 0;
  // The tracks in the reader's stable order.
  virtual std::span<const TrackInfo> tracks() const = 0;
  // The next packet; nothing at the end of the file.
  virtual std::expected<std::optional<Packet>, LibError> next_packet() = 0;
  virtual std::expected<std::unique_ptr<Decoder>, LibError> make_decoder(const TrackInfo& track) = 0;
};

enum class Scorer : std::uint8_t { Adts, MpegAudio };

// Scorers read at most this much from their candidate.
inline constexpr std::size_t SCORER_WINDOW = 16'384;
// Read buffer of the byte stream the library reads from.
inline constexpr std::size_t STREAM_BUFFER = 65'536;

class Library {
 public:
  virtual ~Library() = default;
  // Recognises the container in `bytes` read from `position`, with no format
  // hint, and opens a reader for it.
  virtual std::expected<std::unique_ptr<Reader>, LibError> probe(std::span<const std::uint8_t> bytes,
                                                                 std::uint64_t position) = 0;
  // The score (0 = not this kind) of the stream at `position`, read through a
  // window of at most SCORER_WINDOW bytes.
  virtual std::expected<std::uint32_t, LibError> score(Scorer scorer, std::span<const std::uint8_t> bytes,
                                                       std::uint64_t position) = 0;
};

// The FFmpeg library (libavformat and libavcodec).
std::unique_ptr<Library> ffmpeg_library();

}  // namespace davud_audio_io::decoder

/*
 * Decodes a whole file in memory to float samples, either as one buffer or block by block through
 * a hand-off. Plain PCM in WAV and AIFF is read directly, and everything else goes to the
 * FFmpeg-backed library. Before that library opens the file, the container is found by its
 * signature and its declared sizes are checked. The packet loop then feeds an accumulator, which
 * enforces the limits and either keeps the samples or passes them on.
 */
#include "davud/audio-io/decode.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <variant>

#include "davud/audio-io/aiff.h"
#include "davud/audio-io/container_check.h"
#include "davud/audio-io/flac_check.h"
#include "davud/audio-io/pcm.h"
#include "davud/audio-io/wav.h"
#include "log.h"

namespace davud_audio_io {
namespace {

// Gives false where the signature would run past the end, so callers may probe any position
// without a check of their own.
bool sig_at(std::span<const std::uint8_t> bytes, std::uint64_t at, std::string_view sig) {
  if (at > bytes.size() || sig.size() > bytes.size() - at) return false;
  return std::equal(sig.begin(), sig.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool riff_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return sig_at(bytes, at, "RIFF") || sig_at(bytes, at, "RF64") || sig_at(bytes, at, "BW64");
}

// Saturates at the largest value, so a sum that would wrap still compares as past the end of the
// file.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? ~std::uint64_t{0} : out;
}

void log_decoder(spdlog::level::level_enum level, std::string_view text) {
  log::write(level, "davud_audio_io::decoder", text);
}

AudioError past_limit(const OutputLimit& limit) {
  return AudioError::over_limit("decoded audio passes the limit of " + std::to_string(limit.samples) + " samples");
}

// The samples of a file our own WAV or AIFF reader parsed.
std::expected<Decoded, AudioError> decode_parsed(std::span<const std::uint8_t> bytes, const ParsedPcm& parsed,
                                                 const OutputLimit& limit) {
  const std::uint64_t length = bytes.size();
  const std::uint64_t from = std::min(parsed.data_offset, length);
  // The parsed offset and length are only claims and may pass the end of the file. Both ends are
  // clamped, and the saturating sum keeps `to` from wrapping below `from`.
  const std::uint64_t to = std::min(sat_add(parsed.data_offset, parsed.data_len), length);
  const auto samples = bytes.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  auto channels = pcm::deinterleave(samples, parsed.layout, parsed.info.channels, parsed.info.frames);
  if (!channels) return std::unexpected(channels.error());
  AudioInfo info = parsed.info;
  AudioBuffer buffer{std::move(*channels), info.sample_rate};
  // The count comes from the samples really read, not from the header.
  info.frames = buffer.frames();
  if (limit.passed_by(buffer.channels.size(), info.frames, info.sample_rate)) {
    return std::unexpected(past_limit(limit));
  }
  return Decoded{std::move(info), std::move(buffer)};
}

// Our own reader's outcome: PCM decoded here, other encodings through the library.
std::expected<Decoded, AudioError> decode_outcome(std::span<const std::uint8_t> bytes, const ParseResult& parsed,
                                                  FileFormat format, const OutputLimit& limit) {
  if (!parsed) return std::unexpected(parsed.error());
  if (const auto* pcm_file = std::get_if<ParsedPcm>(&*parsed)) return decode_parsed(bytes, *pcm_file, limit);
  auto decoded = decoder::decode(bytes, format, limit);
  // The library's info does not carry our parser's broadcast data, so it is copied over. A WAV
  // that is not plain PCM holds OtherEncoding here, which makes the get valid.
  if (decoded && format == FileFormat::Wav) decoded->first.bwf = std::get<OtherEncoding>(*parsed).bwf;
  return decoded;
}

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io {

// With a rate of 0 the samples are counted as they are. Otherwise they are counted as they would
// be after conversion to that rate: 2 channels of 44100 frames at 44100 Hz count as 96000 samples
// for a rate of 48000.
bool OutputLimit::passed_by(std::uint64_t channels, std::uint64_t frames, std::uint32_t file_rate) const {
  if (rate == 0) {
    std::uint64_t held = 0;
    // A product that does not fit 64 bits counts as past the limit.
    return __builtin_mul_overflow(channels, frames, &held) || held > samples;
  }
  // Double precision, as the rate conversion that follows counts it.
  const double converted = static_cast<double>(channels) * static_cast<double>(frames) * static_cast<double>(rate) /
                           static_cast<double>(file_rate == 0 ? 1 : file_rate);
  return converted > static_cast<double>(samples);
}

std::expected<Decoded, AudioError> decode(std::span<const std::uint8_t> bytes,
                                          std::optional<std::string_view> extension, const OutputLimit& limit) {
  // What the bytes show outranks the extension, which is asked only when no signature is known.
  std::optional<FileFormat> found = detect_by_magic(bytes, false);
  if (!found && extension) found = from_extension(*extension);
  const FileFormat format = found.value_or(FileFormat::Other);
  // The format may rest on the extension alone, so the bytes are tested again before our own
  // parser gets them. A file that is not really a WAV goes to the library with Wav as its hint.
  if (format == FileFormat::Wav && wav::is_wav(bytes)) {
    return decode_outcome(bytes, wav::parse(bytes), format, limit);
  }
  if (format == FileFormat::Aiff && aiff::is_aiff(bytes)) {
    return decode_outcome(bytes, aiff::parse(bytes), format, limit);
  }
  return decoder::decode(bytes, format, limit);
}

// Returns the info of what was handed on, or none when accept declined the file. The blocks are
// valid for the visitor only during the call.
std::expected<std::optional<AudioInfo>, AudioError> decode_blocks(std::span<const std::uint8_t> bytes,
                                                                  std::optional<std::string_view> extension,
                                                                  const BlockHandOff& hand_off) {
  std::optional<FileFormat> found = detect_by_magic(bytes, false);
  if (!found && extension) found = from_extension(*extension);
  const FileFormat format = found.value_or(FileFormat::Other);
  ParseResult parsed = std::unexpected(AudioError::unsupported(""));
  if (format == FileFormat::Wav && wav::is_wav(bytes)) {
    parsed = wav::parse(bytes);
  } else if (format == FileFormat::Aiff && aiff::is_aiff(bytes)) {
    parsed = aiff::parse(bytes);
  } else {
    // Returning here means that below this branch `parsed` is the outcome of one of our own
    // readers.
    return decoder::run_blocks(bytes, format, *decoder::ffmpeg_library(), hand_off);
  }
  if (!parsed) return std::unexpected(parsed.error());
  if (std::holds_alternative<ParsedPcm>(*parsed)) {
    // Plain PCM is read whole by our own reader, then handed on as one block.
    auto whole = decode_parsed(bytes, std::get<ParsedPcm>(*parsed), OutputLimit{});
    if (!whole) return std::unexpected(whole.error());
    // The gate is asked before any samples are visited, and a refusal is a normal result, not an
    // error.
    if (!hand_off.accept(whole->first)) return std::nullopt;
    const std::vector<std::span<const float>> views = whole->second.views();
    // A file without frames is accepted but never visited. The visitor's answer is not needed, as
    // no second block follows.
    if (whole->first.frames > 0) hand_off.visit(views);
    return whole->first;
  }
  // The gate is told the whole info, a broadcast WAV's time reference included.
  const auto bwf = format == FileFormat::Wav ? std::get<OtherEncoding>(*parsed).bwf : std::nullopt;
  // Wraps accept so that it sees the broadcast data the library does not report; visit is passed
  // on as it is. The lambda refers to locals of this call, which outlive run_blocks.
  const BlockHandOff told{[&](const AudioInfo& info) {
                            AudioInfo whole = info;
                            if (format == FileFormat::Wav) whole.bwf = bwf;
                            return hand_off.accept(whole);
                          },
                          hand_off.visit};
  auto handed = decoder::run_blocks(bytes, format, *decoder::ffmpeg_library(), told);
  // The library's loop returns its own info, not the copy shown to the gate, so the data is added
  // once more.
  if (handed && *handed && format == FileFormat::Wav) (*handed)->bwf = bwf;
  return handed;
}

}  // namespace davud_audio_io

namespace davud_audio_io::decoder {

using davud_audio_io::log_decoder;
using davud_audio_io::past_limit;
using davud_audio_io::riff_at;
using davud_audio_io::sat_add;
using davud_audio_io::sig_at;

// Turns a layout into a number of channels. Positions is a bit mask with one bit per speaker, so
// 0x3F gives 6. Ambisonic holds the order, and order 3 gives 4 * 4 = 16.
std::uint64_t ChannelDescription::count() const {
  switch (kind) {
    case Kind::None:
      return 0;
    case Kind::Positions:
      return static_cast<std::uint64_t>(std::popcount(value));
    case Kind::Discrete:
    case Kind::Custom:
      return value;
    case Kind::Ambisonic: {
      const std::uint64_t side = value + 1;
      // The square of a larger side would not fit 64 bits, so the count saturates and fails a
      // later channel limit.
      return side > 0xFFFF'FFFFu ? ~std::uint64_t{0} : side * side;
    }
  }
  return 0;
}

// Errors without a kind of their own here, I/O among them, are reported as malformed input.
AudioError map_err(const LibError& error) {
  switch (error.kind) {
    case LibErrorKind::Unsupported:
      return AudioError::unsupported(error.message);
    case LibErrorKind::Limit:
      return AudioError::too_large(error.message);
    default:
      return AudioError::malformed(error.display);
  }
}

// Splits frames onto the channel lists. Six samples in 2 planes are 3 frames. Planes beyond the
// known channels are dropped, and channels without a plane get nothing and stay shorter, which the
// accumulator evens out later.
void append_interleaved(std::vector<std::vector<float>>& channels, std::span<const float> interleaved,
                        std::size_t planes) {
  if (planes == 0) return;
  const std::size_t frames = interleaved.size() / planes;
  const std::size_t used = std::min(planes, channels.size());
  // Space is reserved in all lists before the first sample is added, so a failed allocation does
  // not leave a block half appended.
  for (std::size_t c = 0; c < used; ++c) {
    // Grow geometrically: reserving exactly what each block needs would copy
    // the whole channel again for every block.
    auto& list = channels[c];
    if (list.capacity() < list.size() + frames) list.reserve(std::max(list.size() + frames, 2 * list.capacity()));
  }
  for (std::size_t f = 0; f < frames; ++f) {
    const float* frame = interleaved.data() + f * planes;
    // NaN and infinities become silence, so the output holds finite samples only.
    for (std::size_t c = 0; c < used; ++c) channels[c].push_back(std::isfinite(frame[c]) ? frame[c] : 0.0f);
  }
}

namespace {

// The size check of a container kind at the offset of its signature.
std::expected<void, AudioError> check_container(std::span<const std::uint8_t> bytes, const Checked& found) {
  switch (found.kind) {
    case ContainerKind::Flac:
      return flac::check_metadata(bytes, found.offset);
    case ContainerKind::Caf:
      return caf::check(bytes, found.offset);
    case ContainerKind::Mp4:
      return mp4::check(bytes, found.offset);
    case ContainerKind::Wav:
      return wav::check_chunks(bytes, found.offset);
    case ContainerKind::Aiff:
      return aiff::check_chunks(bytes, found.offset);
    case ContainerKind::Unchecked:
      break;
  }
  // Kinds without a check of their own pass.
  return {};
}

struct Signature {
  std::string_view text;
  ContainerKind kind;
};

// The container signatures a hint looks for first, in test order.
std::span<const Signature> hint_signatures(FileFormat hint) {
  // The arrays must be static, because the returned span points into them after the function ends.
  static constexpr std::array<Signature, 3> wav{{{"RIFF", ContainerKind::Wav},
                                                 {"RF64", ContainerKind::Wav},
                                                 {"BW64", ContainerKind::Wav}}};
  static constexpr std::array<Signature, 1> flac{{{"fLaC", ContainerKind::Flac}}};
  static constexpr std::array<Signature, 1> mp4{{{"ftyp", ContainerKind::Mp4}}};
  static constexpr std::array<Signature, 1> caf{{{"caff", ContainerKind::Caf}}};
  static constexpr std::array<Signature, 4> other{{{"caff", ContainerKind::Caf},
                                                   {"ftyp", ContainerKind::Mp4},
                                                   {"fLaC", ContainerKind::Flac},
                                                   {"RIFF", ContainerKind::Wav}}};
  switch (hint) {
    case FileFormat::Wav:
      return wav;
    case FileFormat::Flac:
      return flac;
    case FileFormat::Aac:
    case FileFormat::Alac:
      return mp4;
    case FileFormat::Caf:
      return caf;
    case FileFormat::Other:
      return other;
    default:
      // Without signatures find_hinted finds nothing, and the general scan in precheck takes over.
      return {};
  }
}

std::uint64_t window_end(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  return std::min(sat_add(start, SIGNATURE_WINDOW), static_cast<std::uint64_t>(bytes.size()));
}

// The first container of the hint's list within the window after `start`.
std::optional<Checked> find_hinted(std::span<const std::uint8_t> bytes, std::uint64_t start, FileFormat hint) {
  const auto signatures = hint_signatures(hint);
  if (signatures.empty()) return std::nullopt;
  const std::uint64_t end = window_end(bytes, start);
  // The position decides first: the earliest match in the window wins, whatever its place in the
  // list. The bound keeps all four signature bytes inside the window.
  for (std::uint64_t at = start; at + 4 <= end; ++at) {
    for (const Signature& sig : signatures) {
      if (!sig_at(bytes, at, sig.text)) continue;
      // Other files start with RIFF too, so the form type 8 bytes on must be WAVE. If it is not,
      // the scan goes on.
      if (sig.kind == ContainerKind::Wav && !sig_at(bytes, at + 8, "WAVE")) continue;
      // An MP4 is checked from its box's size field, 4 bytes before "ftyp".
      const std::uint64_t offset = sig.kind == ContainerKind::Mp4 ? (at >= 4 ? at - 4 : 0) : at;
      return Checked{sig.kind, offset};
    }
  }
  return std::nullopt;
}

// The first track with audio parameters and a codec.
const TrackInfo* first_audio_track(std::span<const TrackInfo> tracks) {
  for (const TrackInfo& track : tracks) {
    if (track.is_audio && track.codec != CodecFamily::None) return &track;
  }
  return nullptr;
}

// Codecs that do not store plain integer samples must not be named by a bit count, which could
// describe only their coded form. For the rest the declared bits decide, with 0 when none are
// given.
SampleKind sample_kind_of(const TrackInfo& track) {
  switch (track.codec) {
    case CodecFamily::PcmFloat32:
      return SampleKind::Float32;
    case CodecFamily::PcmFloat64:
      return SampleKind::Float64;
    case CodecFamily::ALaw:
    case CodecFamily::MuLaw:
    case CodecFamily::Adpcm:
    case CodecFamily::Vorbis:
    case CodecFamily::MpegLayer1:
    case CodecFamily::MpegLayer2:
    case CodecFamily::MpegLayer3:
    case CodecFamily::Aac:
      return SampleKind::Other;
    default:
      return sample_kind_for_bits(track.bits_per_sample.value_or(0));
  }
}

FileFormat format_of(FileFormat hint, CodecFamily codec) {
  // The format found from signature or extension stands. The codec names the format only when the
  // hint is Other.
  if (hint != FileFormat::Other) return hint;
  switch (codec) {
    case CodecFamily::Vorbis:
      return FileFormat::Ogg;
    case CodecFamily::MpegLayer1:
    case CodecFamily::MpegLayer2:
    case CodecFamily::MpegLayer3:
      return FileFormat::Mp3;
    case CodecFamily::Aac:
      return FileFormat::Aac;
    case CodecFamily::Flac:
      return FileFormat::Flac;
    case CodecFamily::Alac:
      return FileFormat::Alac;
    default:
      return FileFormat::Other;
  }
}

// Looks in two places: the container's own maximum, and for ALAC the frame length in the first
// four bytes of the codec data, big-endian. The bytes 00 00 10 00 mean 4096 frames per packet.
bool declares_long_packets(const TrackInfo& track) {
  if (track.max_frames_per_packet && *track.max_frames_per_packet > MAX_FRAMES_PER_PACKET) return true;
  if (track.codec == CodecFamily::Alac && track.extra_data.size() >= 4) {
    const auto& e = track.extra_data;
    const std::uint64_t frame_length = (std::uint64_t{e[0]} << 24) | (std::uint64_t{e[1]} << 16) |
                                       (std::uint64_t{e[2]} << 8) | std::uint64_t{e[3]};
    return frame_length > MAX_FRAMES_PER_PACKET;
  }
  return false;
}

AudioError decoded_too_large() { return AudioError::too_large("decoded audio exceeds the 4 GiB limit"); }

// Stop is a normal early end of the decode. Failures travel in the expected's error instead.
enum class Flow : std::uint8_t { Continue, Stop };

// The decode loop's state: what was decoded so far and what it may still
// take. Without a hand-off it keeps every sample for `finish`; with one it
// hands each stretch that every channel has reached on at once and keeps
// only what some channel is still short of.
class Accumulator {
 public:
  // Keeps a reference to the info and a pointer to the hand-off, so both must outlive it. It also
  // writes the info: the first block with planes sets the channel count that run_with reads
  // afterwards.
  Accumulator(AudioInfo& info, const OutputLimit& limit, const BlockHandOff* hand_off = nullptr)
      : info_(info), limit_(limit), hand_off_(hand_off) {}

  // One decoded block: the first one with planes decides the channel count.
  std::expected<Flow, AudioError> add(Decoder& decoder, const DecodedBlock& block) {
    // A block without planes must not settle the channel count or call the gate.
    if (block.planes == 0) return Flow::Continue;
    // run_with still drains the decoder after its loop has stopped, so a block can arrive after a
    // refusal. It must not be taken.
    if (declined_ || stopped_) return Flow::Stop;
    if (!initialised_) {
      // Checked again on the decoded block, whose plane count may differ from what the track
      // declared.
      if (block.planes > MAX_CHANNELS) return std::unexpected(AudioError::unsupported("too many channels"));
      info_.channels = static_cast<std::uint16_t>(block.planes);
      channels_.assign(block.planes, {});
      initialised_ = true;
      // The gate is asked once, when the true channel count is known and before any samples are
      // copied. The frame count it sees is still the declared one.
      if (hand_off_ != nullptr && !hand_off_->accept(info_)) {
        declined_ = true;
        return Flow::Stop;
      }
    }
    // Counts all frames ever decoded and does not fall when samples are handed on, so the limit
    // below holds for the whole stream in both modes.
    decoded_ = sat_add(decoded_, block.frames);
    // The lists can never hold more than decoded x lists samples, so both bound memory.
    const std::uint64_t width = std::max<std::uint64_t>(block.planes, channels_.size());
    std::uint64_t held = 0;
    if (__builtin_mul_overflow(decoded_, width, &held) || held > DECODE_LIMIT) {
      return std::unexpected(decoded_too_large());
    }
    std::uint64_t n = 0;
    if (__builtin_mul_overflow(block.frames, static_cast<std::uint64_t>(block.planes), &n) || n > DECODE_LIMIT) {
      return std::unexpected(decoded_too_large());
    }
    try {
      // The scratch buffer only grows and is reused for later blocks, so just its first n samples
      // belong to this one. 1024 frames of 2 planes use 2048.
      if (scratch_.size() < n) scratch_.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      return std::unexpected(AudioError::too_large("cannot allocate decoded audio"));
    }
    const auto samples = std::span<float>(scratch_).first(static_cast<std::size_t>(n));
    decoder.copy_interleaved(samples);
    try {
      append_interleaved(channels_, samples, block.planes);
    } catch (const std::bad_alloc&) {
      return std::unexpected(AudioError::too_large("cannot allocate decoded audio"));
    }
    // The output is as long as its shortest channel, as finish() cuts it.
    std::size_t common = channels_.empty() ? 0 : channels_[0].size();
    for (const auto& list : channels_) common = std::min(common, list.size());
    // A limit left at its default is not tested. Otherwise the count is the frames already handed
    // on plus those that every channel holds now, and it is tested before the visitor sees the new
    // ones.
    if (limit_.samples != OutputLimit{}.samples &&
        limit_.passed_by(channels_.size(), handed_ + common, info_.sample_rate)) {
      return std::unexpected(past_limit(limit_));
    }
    return hand_on(common);
  }

  std::uint64_t decoded() const { return decoded_; }
  bool declined() const { return declined_; }

  Decoded finish() && {
    // Without a single block the result still has as many channels as the track declared, all of
    // them empty.
    if (!initialised_) channels_.assign(info_.channels, {});
    // Channels are of equal length: blocks with fewer planes left some shorter.
    std::size_t frames = channels_.empty() ? 0 : channels_[0].size();
    for (const auto& list : channels_) frames = std::min(frames, list.size());
    for (auto& list : channels_) list.resize(frames);
    AudioBuffer buffer{std::move(channels_), info_.sample_rate};
    // Replaces the declared frame count with the real one.
    info_.frames = buffer.frames();
    return Decoded{info_, std::move(buffer)};
  }

  // What was handed on, once the decode ends: a channel's samples past the
  // shortest one's are dropped, as finish() drops them.
  AudioInfo handed() && {
    info_.frames = handed_;
    return info_;
  }

 private:
  std::expected<Flow, AudioError> hand_on(std::size_t common) {
    // Nothing goes on while some channel is still empty, since a visitor must get equally long
    // spans.
    if (hand_off_ == nullptr || common == 0) return Flow::Continue;
    views_.resize(channels_.size());
    // Made anew for each call, because the lists may have moved in memory since the last one.
    for (std::size_t c = 0; c < channels_.size(); ++c) views_[c] = std::span<const float>(channels_[c]).first(common);
    const bool go_on = hand_off_->visit(views_);
    // The frames count as handed on even when the visitor asks for no more, as it has already seen
    // them.
    handed_ += common;
    // This must follow the visit, because the views point into the lists. With lists of 1024 and
    // 512 samples, 512 are handed on and the first list keeps 512 for the next round.
    for (auto& list : channels_) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(common));
    stopped_ = !go_on;
    return go_on ? Flow::Continue : Flow::Stop;
  }

  AudioInfo& info_;
  OutputLimit limit_;
  const BlockHandOff* hand_off_ = nullptr;
  std::vector<std::vector<float>> channels_;
  std::vector<std::span<const float>> views_;
  std::vector<float> scratch_;
  // In frames, over the whole stream, and zero as long as nothing was decoded, which is how the
  // error handling tells the two cases apart.
  std::uint64_t decoded_ = 0;
  std::uint64_t handed_ = 0;
  bool initialised_ = false;
  bool declined_ = false;
  bool stopped_ = false;  // the hand-off asked for no more
};

// A failed decode of one packet: corrupt packets are skipped (up to the
// tolerance before any audio), I/O errors end the loop, others are fatal.
std::expected<Flow, AudioError> corrupt_packet(const LibError& error, std::uint64_t decoded, std::uint32_t& corrupt) {
  if (error.kind == LibErrorKind::Io) return Flow::Stop;
  if (error.kind != LibErrorKind::Decode) return std::unexpected(map_err(error));
  // The caller's counter runs over the whole stream and is not reset by a good packet. It matters
  // only until the first frames are decoded. After that, corrupt packets are skipped without a
  // limit.
  ++corrupt;
  log_decoder(spdlog::level::debug, "skipping corrupt packet: " + error.message);
  if (decoded == 0 && corrupt > CORRUPT_PACKETS_TOLERATED) {
    return std::unexpected(AudioError::malformed("no decodable packets: " + error.message));
  }
  return Flow::Continue;
}

// A failed read of the next packet: fatal before any audio, the end of the
// decode after it.
std::expected<Flow, AudioError> demux_failure(const LibError& error, std::uint64_t decoded) {
  // With some audio in hand a broken rest of the file is logged, and what was decoded is kept.
  if (decoded == 0) return std::unexpected(map_err(error));
  log_decoder(spdlog::level::warn, "stopping decode after demux error: " + error.display);
  return Flow::Stop;
}

// Takes every block the decoder has ready.
std::expected<Flow, AudioError> drain_blocks(Decoder& decoder, Accumulator& out, std::uint32_t& corrupt) {
  for (;;) {
    auto block = decoder.receive();
    // A failed receive ends the draining for this packet. If the error is tolerated, the loop in
    // run_with goes on with the next one.
    if (!block) return corrupt_packet(block.error(), out.decoded(), corrupt);
    // No block means that the decoder needs another packet first.
    if (!*block) return Flow::Continue;
    auto added = out.add(decoder, **block);
    if (!added || *added == Flow::Stop) return added;
  }
}

}  // namespace

// Scans the window for the first thing that looks like a stream. A container with a size check is
// returned with its offset. None means that a stream of another kind came first or that nothing
// was found, so there are no sizes to check.
std::expected<std::optional<Checked>, AudioError> precheck(std::span<const std::uint8_t> bytes, std::uint64_t start,
                                                           Library& library) {
  const std::uint64_t length = bytes.size();
  const std::uint64_t end = window_end(bytes, start);
  std::uint32_t calls = 0;
  // A scorer's verdict: true when the stream is of its kind.
  auto scored = [&](Scorer scorer, std::uint64_t at) -> std::expected<bool, AudioError> {
    // Counts tries, not hits, because each one makes the library look at the data.
    ++calls;
    const auto score = library.score(scorer, bytes, at);
    if (score) return *score > 0;
    const LibError& e = score.error();
    if (e.kind == LibErrorKind::Position) return std::unexpected(AudioError::io_error(e.io));
    // Too little data for a verdict means only that the stream is not of this kind here, so the
    // scan goes on.
    if (e.kind == LibErrorKind::Io && e.end_of_data) return false;
    return std::unexpected(AudioError::malformed(e.display));
  };
  for (std::uint64_t at = start; at + 4 <= end; ++at) {
    if (sig_at(bytes, at, "fLaC")) return Checked{ContainerKind::Flac, at};
    if (sig_at(bytes, at, "caff")) return Checked{ContainerKind::Caf, at};
    if (sig_at(bytes, at, "OggS") || sig_at(bytes, at, "\x1A\x45\xDF\xA3")) return std::nullopt;
    if (sig_at(bytes, at, "FORM") && (sig_at(bytes, at + 8, "AIFC") || sig_at(bytes, at + 8, "AIFF"))) {
      return Checked{ContainerKind::Aiff, at};
    }
    if (riff_at(bytes, at) && sig_at(bytes, at + 8, "WAVE")) return Checked{ContainerKind::Wav, at};
    // Eleven set bits are the sync pattern of MPEG audio frames. They also turn up by chance in
    // other data, which is why the library's scorers confirm a find.
    if (bytes[at] == 0xFF && at + 1 < length && bytes[at + 1] >= 0xE0) {
      // Data full of false sync patterns would otherwise start a scorer at nearly every byte.
      if (calls >= MAX_SCORER_CALLS) return std::nullopt;
      const std::uint8_t b = bytes[at + 1];
      const bool adts = b == 0xF0 || b == 0xF1 || b == 0xF8 || b == 0xF9;
      // Version bits 01 and layer bits 00 are reserved and rule a frame out. For 0xFB they are 11
      // and 01, so it is tried. The four ADTS values have layer bits 00, so no position is scored
      // both ways.
      const bool mpeg = ((b >> 3) & 0x3) != 0x1 && ((b >> 1) & 0x3) != 0;
      if (adts) {
        const auto hit = scored(Scorer::Adts, at);
        if (!hit) return std::unexpected(hit.error());
        if (*hit) return std::nullopt;
      }
      if (mpeg && calls < MAX_SCORER_CALLS) {
        const auto hit = scored(Scorer::MpegAudio, at);
        if (!hit) return std::unexpected(hit.error());
        if (*hit) return std::nullopt;
      }
    }
    // The match is tested 4 bytes ahead, so `at` is already the start of the box with its size
    // field, which is where the MP4 check begins.
    if (at + 8 <= length && sig_at(bytes, at + 4, "ftyp")) return Checked{ContainerKind::Mp4, at};
  }
  return std::nullopt;
}

namespace {

// The checks and the decode loop; with a hand-off the samples go on to it
// block by block instead of into the result, and none means it declined.
std::expected<std::optional<Decoded>, AudioError> run_with(std::span<const std::uint8_t> bytes, FileFormat hint,
                                                           Library& library, const OutputLimit& limit,
                                                           const BlockHandOff* hand_off) {
  const std::uint64_t length = bytes.size();

  // 1. ID3v2 tags before the stream.
  std::uint64_t start = 0;
  // Several tags may follow one another. Ten bytes are the length of a tag's header, so a shorter
  // rest is not read as one. The saturating sum turns an oversized tag into a position past the
  // end.
  while (start < length && length - start >= 10 && sig_at(bytes, start, "ID3")) {
    start = sat_add(start, *id3v2_len(bytes.subspan(static_cast<std::size_t>(start))));
  }
  // An empty file has a start of 0 and is not blamed on a tag.
  if (start > 0 && start >= length) {
    return std::unexpected(AudioError::malformed("ID3v2 tag extends past the end of the file"));
  }

  // 2.-3. The container whose sizes the library would trust, checked first.
  std::optional<Checked> checked = find_hinted(bytes, start, hint);
  // The general scan runs only when the hint's own signatures were not found. What it finds may be
  // of another kind than the hint said.
  if (!checked) {
    auto found = precheck(bytes, start, library);
    if (!found) return std::unexpected(found.error());
    checked = *found;
  }
  if (checked) {
    if (auto ok = check_container(bytes, *checked); !ok) return std::unexpected(ok.error());
  }

  // 4. A FLAC stream of metadata only has nothing for the library to decode.
  if (checked && checked->kind == ContainerKind::Flac) {
    if (auto empty = flac::empty_stream_info(bytes, checked->offset)) {
      if (hand_off != nullptr) {
        AudioInfo none = *empty;
        none.frames = 0;
        return Decoded{none, AudioBuffer{}};
      }
      // One empty list per declared channel, so the result has the right shape without any frames.
      AudioBuffer buffer{std::vector<std::vector<float>>(empty->channels), empty->sample_rate};
      return Decoded{*empty, std::move(buffer)};
    }
  }

  // 5. Probe. The library reads from the checked container itself, so that
  // what it parses is exactly what our checks walked.
  const std::uint64_t probe_at = checked ? checked->offset : start;
  auto opened = library.probe(bytes, probe_at);
  if (!opened) return std::unexpected(map_err(opened.error()));
  Reader& reader = **opened;

  // 6. Container agreement.
  const ContainerKind chosen = reader.kind();
  // Where the library reports a kind that has a size check, it must be the very kind that was
  // walked. Otherwise it would be reading sizes that nobody compared with the file.
  if (chosen != ContainerKind::Unchecked) {
    const std::string name(reader.short_name());
    if (checked && chosen != checked->kind) {
      return std::unexpected(
          AudioError::malformed("the probed container (" + name + ") is not the one whose size checks ran"));
    }
    if (!checked) {
      return std::unexpected(AudioError::malformed("the probed container (" + name + ") was not size-checked"));
    }
  }

  // 7. Track choice.
  const TrackInfo* track = first_audio_track(reader.tracks());
  if (track == nullptr) return std::unexpected(AudioError::unsupported("no decodable audio track"));
  // Later steps count and convert by the rate, so a missing or zero one is refused here.
  if (!track->sample_rate || *track->sample_rate == 0) {
    return std::unexpected(AudioError::malformed("unknown sample rate"));
  }
  const std::uint64_t declared_channels = track->channels.count();
  // Tested before the cast to 16 bits below, which could turn a huge count into a small one.
  if (declared_channels > MAX_CHANNELS) return std::unexpected(AudioError::unsupported("too many channels"));

  // 8. What the track says about itself.
  AudioInfo info;
  // Only the declared number, or 0 when unknown. The results replace it with the count of real
  // frames.
  info.frames = track->frames.value_or(0);
  info.sample_rate = *track->sample_rate;
  info.channels = static_cast<std::uint16_t>(declared_channels);
  info.sample_kind = sample_kind_of(*track);
  info.format = format_of(hint, track->codec);

  // 9. Declared size against the decode limit, before any sample is decoded.
  const std::uint32_t track_id = track->id;
  track = nullptr;
  for (const TrackInfo& t : reader.tracks()) {
    if (t.id == track_id) {
      track = &t;
      break;
    }
  }
  if (track == nullptr || !track->is_audio) return std::unexpected(AudioError::malformed("track vanished"));
  if (track->frames) {
    std::uint64_t samples = 0;
    // An undeclared channel count of 0 is taken as 1, or the product would be 0 and let any frame
    // count through. An overflowing product saturates and so fails the limit.
    if (__builtin_mul_overflow(*track->frames, std::max<std::uint64_t>(declared_channels, 1), &samples)) {
      samples = ~std::uint64_t{0};
    }
    if (samples > DECODE_LIMIT) {
      return std::unexpected(AudioError::too_large(std::to_string(samples) + " samples exceeds the decode limit"));
    }
  }

  // 10. Packet length.
  if (declares_long_packets(*track)) {
    return std::unexpected(AudioError::malformed("the file declares packets far longer than any codec uses"));
  }

  // 11. The decoder.
  auto made = reader.make_decoder(*track);
  if (!made) return std::unexpected(map_err(made.error()));
  Decoder& decoder = **made;

  // 12. Decode loop.
  Accumulator out(info, limit, hand_off);
  std::uint32_t corrupt = 0;
  for (;;) {
    auto packet = reader.next_packet();
    if (!packet) {
      const LibError& e = packet.error();
      // Running out of data is the usual end of a stream, and a required reset ends it as well.
      // Neither is an error, even when nothing has been decoded yet.
      if ((e.kind == LibErrorKind::Io && e.end_of_data) || e.kind == LibErrorKind::ResetRequired) break;
      auto flow = demux_failure(e, out.decoded());
      if (!flow) return std::unexpected(flow.error());
      // demux_failure gives either an error or Stop, so the loop is over here in any case.
      break;
    }
    if (!*packet) break;
    // Packets of other tracks, such as video, are passed over.
    if ((*packet)->track_id != track_id) continue;
    std::expected<Flow, AudioError> flow = Flow::Continue;
    // A packet that cannot be sent has no blocks to drain. It goes through the same tolerance as
    // one that fails later.
    if (auto sent = decoder.send(**packet); !sent) {
      flow = corrupt_packet(sent.error(), out.decoded(), corrupt);
    } else {
      flow = drain_blocks(decoder, out, corrupt);
    }
    if (!flow) return std::unexpected(flow.error());
    if (*flow == Flow::Stop) break;
  }
  // Blocks the decoder still holds back; a failure here only ends the stream.
  if (decoder.send_end()) {
    for (;;) {
      auto block = decoder.receive();
      if (!block || !*block) break;
      auto added = out.add(decoder, **block);
      // Errors from the accumulator still count here, because the last blocks can pass a limit
      // too.
      if (!added) return std::unexpected(added.error());
      if (*added == Flow::Stop) break;
    }
  }

  // 13. The result.
  if (out.declined()) return std::nullopt;
  // Still 0 when the track declared no channels and no block with planes arrived.
  if (info.channels == 0) return std::unexpected(AudioError::malformed("stream contains no audio"));
  if (hand_off != nullptr) return Decoded{std::move(out).handed(), AudioBuffer{}};
  return std::move(out).finish();
}

}  // namespace

std::expected<Decoded, AudioError> run(std::span<const std::uint8_t> bytes, FileFormat hint, Library& library,
                                       const OutputLimit& limit) {
  auto decoded = run_with(bytes, hint, library, limit, nullptr);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  // Only a hand-off can decline, and there is none here, so the optional always holds a value.
  return std::move(**decoded);
}

std::expected<std::optional<AudioInfo>, AudioError> run_blocks(std::span<const std::uint8_t> bytes, FileFormat hint,
                                                               Library& library, const BlockHandOff& hand_off) {
  auto decoded = run_with(bytes, hint, library, OutputLimit{}, &hand_off);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (!*decoded) return std::nullopt;
  // The samples have already gone to the visitor. The buffer in this result is empty, and only the
  // info is returned.
  return std::move((*decoded)->first);
}

std::expected<Decoded, AudioError> decode(std::span<const std::uint8_t> bytes, FileFormat hint,
                                          const OutputLimit& limit) {
  // Held in a local so that the library stays valid for the whole run.
  const auto library = ffmpeg_library();
  return run(bytes, hint, *library, limit);
}

}  // namespace davud_audio_io::decoder

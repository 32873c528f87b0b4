// The decoding library interface over FFmpeg: a custom AVIOContext over the
// bytes in memory, probing with no file name or format hint, and the ADTS and
// MPEG audio demuxers' own probe functions as the stream scorers.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "davud/audio-io/avio_seek.h"
#include "davud/audio-io/decoding_library.h"
#include "davud/audio-io/ffmpeg_log.h"
#include "ffmpeg_runtime.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace davud_audio_io {
namespace {

using decoder::CodecFamily;
using decoder::LibError;
using decoder::LibErrorKind;
using ffmpeg_runtime::Api;

std::string av_text(const Api& av, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av.av_strerror(code, text, sizeof text);
  return text;
}

// Message and display start out equal. Callers that know more replace the message alone, so
// display keeps FFmpeg's own wording.
LibError lib_error(const Api& av, LibErrorKind kind, int code) {
  LibError e;
  e.kind = kind;
  e.message = av_text(av, code);
  e.display = e.message;
  if (kind == LibErrorKind::Io) {
    e.end_of_data = code == AVERROR_EOF;
    // AVERROR_EOF is not a negated errno, so EIO stands for it and end_of_data tells the two
    // apart. Other codes are turned back into a positive errno.
    e.io = std::error_code(code == AVERROR_EOF ? EIO : AVUNERROR(code), std::generic_category());
  }
  return e;
}

bool is_unsupported(int code) {
  return code == AVERROR_PATCHWELCOME || code == AVERROR(ENOSYS) || code == AVERROR_DECODER_NOT_FOUND ||
         code == AVERROR_DEMUXER_NOT_FOUND;
}

// Errors of probing and reading packets.
LibError demux_error(const Api& av, int code) {
  // next_packet() takes a plain end of file out before it gets here, so AVERROR_EOF in this place
  // means the data ran out while probing or opening.
  if (code == AVERROR_EOF || code == AVERROR(EIO)) return lib_error(av, LibErrorKind::Io, code);
  if (is_unsupported(code)) return lib_error(av, LibErrorKind::Unsupported, code);
  if (code == AVERROR(ENOMEM)) return lib_error(av, LibErrorKind::Limit, code);
  return lib_error(av, LibErrorKind::Other, code);
}

// Errors of decoding: everything the codec rejects counts as a corrupt packet.
LibError codec_error(const Api& av, int code) {
  // End of file has no case of its own as in demux_error: receive() and send_end() handle it
  // before they call this, and from send() it would count as Decode.
  if (code == AVERROR(EIO)) return lib_error(av, LibErrorKind::Io, code);
  if (is_unsupported(code)) return lib_error(av, LibErrorKind::Unsupported, code);
  if (code == AVERROR(ENOMEM)) return lib_error(av, LibErrorKind::Limit, code);
  return lib_error(av, LibErrorKind::Decode, code);
}

CodecFamily family_of(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_NONE:
      return CodecFamily::None;
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
      return CodecFamily::PcmFloat32;
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
      return CodecFamily::PcmFloat64;
    case AV_CODEC_ID_PCM_ALAW:
      return CodecFamily::ALaw;
    case AV_CODEC_ID_PCM_MULAW:
      return CodecFamily::MuLaw;
    case AV_CODEC_ID_VORBIS:
      return CodecFamily::Vorbis;
    case AV_CODEC_ID_MP1:
      return CodecFamily::MpegLayer1;
    case AV_CODEC_ID_MP2:
      return CodecFamily::MpegLayer2;
    case AV_CODEC_ID_MP3:
      return CodecFamily::MpegLayer3;
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM:
      return CodecFamily::Aac;
    case AV_CODEC_ID_FLAC:
      return CodecFamily::Flac;
    case AV_CODEC_ID_ALAC:
      return CodecFamily::Alac;
    default:
      break;
  }
  // FFmpeg numbers its ADPCM codecs in one block.
  if (id >= AV_CODEC_ID_ADPCM_IMA_QT && id < AV_CODEC_ID_AMR_NB) return CodecFamily::Adpcm;
  // Integer PCM ends here too, for example AV_CODEC_ID_PCM_S16LE; of the PCM codecs, the cases
  // above name the float and the companded ones.
  return CodecFamily::Other;
}

decoder::ChannelDescription channels_of(const AVChannelLayout& layout) {
  using Kind = decoder::ChannelDescription::Kind;
  // Clamped before the cast, as a negative count would turn into a huge unsigned one.
  const auto n = static_cast<std::uint64_t>(std::max(layout.nb_channels, 0));
  switch (layout.order) {
    case AV_CHANNEL_ORDER_NATIVE:
      return {Kind::Positions, layout.u.mask};
    case AV_CHANNEL_ORDER_AMBISONIC: {
      // Finds the largest order whose (order + 1)² channels fit in n. Four channels give order 1,
      // as 2² = 4 and 3² is too many. Six channels also stop at order 1, but 4 is not 6, so the
      // layout has extra channels and is described as Custom with 6.
      std::uint64_t order = 0;
      while ((order + 2) * (order + 2) <= n) ++order;
      if ((order + 1) * (order + 1) == n) return {Kind::Ambisonic, order};
      return {Kind::Custom, n};
    }
    case AV_CHANNEL_ORDER_CUSTOM:
      return {Kind::Custom, n};
    default:
      // Here the count is known but not the speaker positions; a count of zero gives the default
      // description.
      return n == 0 ? decoder::ChannelDescription{} : decoder::ChannelDescription{Kind::Discrete, n};
  }
}

// The bytes from a base offset on, as the library's file.
struct MemoryFile {
  // A view, not a copy: the caller's bytes must stay in place for as long as a reader uses them.
  std::span<const std::uint8_t> bytes;
  // Counted from the start of this view, not from the start of the caller's bytes.
  std::uint64_t pos = 0;
};

// Read callback of the I/O context. It may return less than was asked for: with 10 bytes left and
// a size of 4096 it returns 10, and the next call reports AVERROR_EOF. FFmpeg expects that code at
// the end rather than a zero.
int read_memory(void* opaque, std::uint8_t* buf, int size) {
  auto& file = *static_cast<MemoryFile*>(opaque);
  if (file.pos >= file.bytes.size()) return AVERROR_EOF;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(size, 0)),
                                                  file.bytes.size() - file.pos);
  std::memcpy(buf, file.bytes.data() + file.pos, static_cast<std::size_t>(n));
  file.pos += n;
  return static_cast<int>(n);
}

// Seek callback of the I/O context. FFmpeg also uses it to ask for the total size, so the position
// changes only for a `whence` that moves, and a negative target (an error code) leaves it as it
// was.
std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
  auto& file = *static_cast<MemoryFile*>(opaque);
  const std::int64_t target = avio::seek_target(static_cast<std::int64_t>(file.pos),
                                                static_cast<std::int64_t>(file.bytes.size()), offset, whence);
  if (avio::moves(whence) && target >= 0) file.pos = static_cast<std::uint64_t>(target);
  return target;
}

// Demuxers may try to open further resources (playlists, external media
// references); a file from outside must never make us read anything else.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Frees the buffer through io->buffer and not through the pointer open_io allocated, because
// FFmpeg may replace the buffer while it probes. avio_context_free leaves the buffer alone, so it
// has to be freed first, while the context can still be read.
struct IoFree {
  const Api* av = nullptr;
  void operator()(AVIOContext* io) const {
    if (io == nullptr) return;
    av->av_freep(&io->buffer);
    av->avio_context_free(&io);
  }
};
// The deleters carry the function table because FFmpeg is reached through it and not through
// linked symbols. The free functions want the address of a pointer, which they set to null; here
// that is the parameter, a local copy.
struct FormatFree {
  const Api* av = nullptr;
  void operator()(AVFormatContext* ctx) const { av->avformat_close_input(&ctx); }
};
struct CodecFree {
  const Api* av = nullptr;
  void operator()(AVCodecContext* ctx) const { av->avcodec_free_context(&ctx); }
};
struct FrameFree {
  const Api* av = nullptr;
  void operator()(AVFrame* frame) const { av->av_frame_free(&frame); }
};
struct PacketFree {
  const Api* av = nullptr;
  void operator()(AVPacket* packet) const { av->av_packet_free(&packet); }
};

// Gives a read-only context over `file`, or a null pointer when memory runs out. FFmpeg keeps the
// address of `file` for its callbacks, so the object must neither move nor go before the context
// does.
std::unique_ptr<AVIOContext, IoFree> open_io(const Api& av, MemoryFile& file) {
  std::unique_ptr<AVIOContext, IoFree> none(nullptr, IoFree{&av});
  auto* buffer = static_cast<unsigned char*>(av.av_malloc(decoder::STREAM_BUFFER));
  if (buffer == nullptr) return none;
  AVIOContext* io = av.avio_alloc_context(buffer, static_cast<int>(decoder::STREAM_BUFFER), 0, &file, read_memory,
                                          nullptr, seek_memory);
  // The context takes over the buffer only once it exists; until then the buffer is still ours to
  // free.
  if (io == nullptr) av.av_free(buffer);
  return std::unique_ptr<AVIOContext, IoFree>(io, IoFree{&av});
}

// Declared without a body, so a sample type with no specialisation below fails to link instead of
// being converted wrongly. Integer samples are scaled by their full range to about -1 to 1. They
// are read with memcpy since the byte pointer promises no alignment for the type.
template <typename T>
float sample_as_float(const std::uint8_t* at);
template <>
float sample_as_float<std::uint8_t>(const std::uint8_t* at) {
  // Eight-bit samples are unsigned with silence at 128: 0 becomes -1.0, 128 becomes 0.0 and 255
  // becomes 0.9921875.
  return static_cast<float>((static_cast<int>(*at) - 128) * (1.0 / 128.0));
}
template <>
float sample_as_float<std::int16_t>(const std::uint8_t* at) {
  std::int16_t v;
  std::memcpy(&v, at, sizeof v);
  // The divisor is the size of the negative range, so -32768 becomes exactly -1.0 and 16384
  // becomes 0.5.
  return static_cast<float>(v * (1.0 / 32768.0));
}
template <>
float sample_as_float<std::int32_t>(const std::uint8_t* at) {
  std::int32_t v;
  std::memcpy(&v, at, sizeof v);
  // The product is a double, rounded once on the cast to float; the largest value, 2147483647,
  // rounds up to 1.0.
  return static_cast<float>(v * (1.0 / 2147483648.0));
}
template <>
float sample_as_float<std::int64_t>(const std::uint8_t* at) {
  std::int64_t v;
  std::memcpy(&v, at, sizeof v);
  return static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0));
}
template <>
float sample_as_float<float>(const std::uint8_t* at) {
  float v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <>
float sample_as_float<double>(const std::uint8_t* at) {
  double v;
  std::memcpy(&v, at, sizeof v);
  // Float input is not clipped, so samples beyond 1.0 pass through.
  return static_cast<float>(v);
}

// Writes the frame interleaved, one channel at a time. `planes` is the channel count even for
// packed data, and `out` must hold `planes` times the frame's samples, which copy_interleaved
// checks first.
template <typename T>
void copy_frame(const AVFrame& frame, std::size_t planes, bool planar, std::span<float> out) {
  const auto frames = static_cast<std::size_t>(frame.nb_samples);
  for (std::size_t c = 0; c < planes; ++c) {
    // Planar audio has one array per channel, packed audio a single shared one. In packed 16-bit
    // stereo the step is 4 bytes and channel 1 starts at byte 2, so its sample in frame 3 is read
    // from byte 14 and written to out[7]. extended_data also covers layouts with more channels
    // than the fixed `data` array has room for.
    const std::uint8_t* base = planar ? frame.extended_data[c] : frame.extended_data[0];
    const std::size_t step = planar ? sizeof(T) : sizeof(T) * planes;
    const std::size_t first = planar ? 0 : sizeof(T) * c;
    for (std::size_t f = 0; f < frames; ++f) out[f * planes + c] = sample_as_float<T>(base + first + f * step);
  }
}

// Decodes the packets of one track. The expected order is send(), then receive() until it gives no
// block, with copy_interleaved() after each block; send_end() followed by more receive() calls
// brings out what the codec still holds. One frame is reused throughout, so a block's samples must
// be copied before the next receive().
class FfmpegDecoder final : public decoder::Decoder {
 public:
  FfmpegDecoder(const Api& av, std::unique_ptr<AVCodecContext, CodecFree> ctx,
                std::unique_ptr<AVFrame, FrameFree> frame)
      : av_(av), ctx_(std::move(ctx)), frame_(std::move(frame)) {}

  std::expected<void, LibError> send(const decoder::Packet& packet) override {
    // The codec refuses a packet with EAGAIN while it has output waiting, and that would be
    // reported here as a Decode error. Receive until no block is left before sending again.
    const int r = av_.avcodec_send_packet(ctx_.get(), static_cast<const AVPacket*>(packet.native));
    if (r < 0) return std::unexpected(codec_error(av_, r));
    return {};
  }

  std::expected<std::optional<decoder::DecodedBlock>, LibError> receive() override {
    av_.av_frame_unref(frame_.get());
    const int r = av_.avcodec_receive_frame(ctx_.get(), frame_.get());
    // EAGAIN means the codec wants another packet, AVERROR_EOF that it is fully drained. Both come
    // back as no block, so the caller has to remember whether it called send_end().
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
    if (r < 0) return std::unexpected(codec_error(av_, r));
    return decoder::DecodedBlock{static_cast<std::size_t>(std::max(frame_->ch_layout.nb_channels, 0)),
                                 static_cast<std::uint64_t>(std::max(frame_->nb_samples, 0))};
  }

  void copy_interleaved(std::span<float> out) override {
    const AVFrame& f = *frame_;
    const auto planes = static_cast<std::size_t>(std::max(f.ch_layout.nb_channels, 0));
    // When `out` is too small, nothing is written and it keeps its old contents.
    if (planes == 0 || out.size() < planes * static_cast<std::size_t>(std::max(f.nb_samples, 0))) return;
    const auto format = static_cast<AVSampleFormat>(f.format);
    const bool planar = av_.av_sample_fmt_is_planar(format) != 0;
    // The packed equivalent of a planar format is used for the choice, so one case serves both S16
    // and S16P; `planar` carries the difference on.
    switch (av_.av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_U8:
        return copy_frame<std::uint8_t>(f, planes, planar, out);
      case AV_SAMPLE_FMT_S16:
        return copy_frame<std::int16_t>(f, planes, planar, out);
      case AV_SAMPLE_FMT_S32:
        return copy_frame<std::int32_t>(f, planes, planar, out);
      case AV_SAMPLE_FMT_S64:
        return copy_frame<std::int64_t>(f, planes, planar, out);
      case AV_SAMPLE_FMT_FLT:
        return copy_frame<float>(f, planes, planar, out);
      case AV_SAMPLE_FMT_DBL:
        return copy_frame<double>(f, planes, planar, out);
      default:
        // A sample format without a converter yields silence over the whole of `out`.
        std::fill(out.begin(), out.end(), 0.0f);
    }
  }

  std::expected<void, LibError> send_end() override {
    // A null packet starts draining. AVERROR_EOF means draining had already begun, so a second
    // call counts as success.
    const int r = av_.avcodec_send_packet(ctx_.get(), nullptr);
    if (r < 0 && r != AVERROR_EOF) return std::unexpected(codec_error(av_, r));
    return {};
  }

 private:
  const Api& av_;
  std::unique_ptr<AVCodecContext, CodecFree> ctx_;
  std::unique_ptr<AVFrame, FrameFree> frame_;
};

// FFmpeg's extra data of an ALAC track is the whole "alac" atom; the codec's
// own configuration, frame length first, follows its 12-byte header.
std::vector<std::uint8_t> extra_data_of(const AVCodecParameters& par) {
  // FFmpeg may leave the pointer null or the size zero for codecs that need no extra data; both
  // give an empty vector.
  if (par.extradata == nullptr || par.extradata_size <= 0) return {};
  const std::uint8_t* data = par.extradata;
  auto size = static_cast<std::size_t>(par.extradata_size);
  // The tag is at bytes 4 to 7, after the atom's size. A 36-byte atom thus yields the 24 bytes of
  // configuration; data without the tag is passed on whole.
  if (par.codec_id == AV_CODEC_ID_ALAC && size >= 12 && std::memcmp(data + 4, "alac", 4) == 0) {
    data += 12;
    size -= 12;
  }
  return {data, data + size};
}

// Copies what FFmpeg knows about a stream into a description of our own. Rate, length, packet size
// and bit depth are set only from usable values and otherwise keep their defaults.
decoder::TrackInfo track_of(const Api& av, const AVStream& stream) {
  const AVCodecParameters& par = *stream.codecpar;
  decoder::TrackInfo t;
  // The stream's index serves as the id: next_packet() reports the same number, and make_decoder()
  // uses it to find the stream again.
  t.id = static_cast<std::uint32_t>(stream.index);
  t.is_audio = par.codec_type == AVMEDIA_TYPE_AUDIO;
  t.codec = family_of(par.codec_id);
  if (par.sample_rate > 0) t.sample_rate = static_cast<std::uint32_t>(par.sample_rate);
  t.channels = channels_of(par.ch_layout);
  if (stream.duration != AV_NOPTS_VALUE && stream.duration >= 0 && par.sample_rate > 0 && stream.time_base.num > 0 &&
      stream.time_base.den > 0) {
    // Converts from the stream's time base to sample frames: 2500 units of 1/1000 s at 48000 Hz
    // are 120000 frames. The checks before it keep out unknown lengths and zero denominators.
    t.frames = static_cast<std::uint64_t>(
        av.av_rescale_q(stream.duration, stream.time_base, AVRational{1, par.sample_rate}));
  }
  if (par.frame_size > 0) t.max_frames_per_packet = static_cast<std::uint64_t>(par.frame_size);
  // The raw count is the real precision of the samples and is preferred; the coded count describes
  // the stored form and is used when no raw one is given.
  if (par.bits_per_raw_sample > 0) {
    t.bits_per_sample = static_cast<std::uint32_t>(par.bits_per_raw_sample);
  } else if (par.bits_per_coded_sample > 0) {
    t.bits_per_sample = static_cast<std::uint32_t>(par.bits_per_coded_sample);
  }
  t.extra_data = extra_data_of(par);
  return t;
}

// The containers of audio files. FFmpeg reads far more (tracker modules and
// chip music that synthesise minutes of sound from a few bytes, playlists,
// pictures); a file from outside only ever reaches these readers.
bool is_audio_reader(const AVInputFormat& format) {
  // Names are compared whole. The MP4 entry is one demuxer whose name itself contains commas, so
  // it must not be split.
  static constexpr std::array<std::string_view, 9> readers = {
      "wav", "aiff", "caf", "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "ogg", "flac", "mp3", "aac"};
  return std::find(readers.begin(), readers.end(), std::string_view(format.name)) != readers.end();
}

decoder::ContainerKind kind_of(const AVInputFormat& format) {
  const std::string_view name = format.name;
  if (name == "caf") return decoder::ContainerKind::Caf;
  if (name == "flac") return decoder::ContainerKind::Flac;
  if (name == "wav") return decoder::ContainerKind::Wav;
  if (name == "aiff") return decoder::ContainerKind::Aiff;
  if (name.starts_with("mov,mp4")) return decoder::ContainerKind::Mp4;
  // Ogg, Matroska, MP3 and ADTS readers end here.
  return decoder::ContainerKind::Unchecked;
}

// Reads one container out of memory. open() builds the chain from bytes to I/O context to format
// context and lists the tracks; after that next_packet() supplies packets and make_decoder() the
// decoder for a chosen track.
class FfmpegReader final : public decoder::Reader {
 public:
  static std::expected<std::unique_ptr<decoder::Reader>, LibError> open(const Api& av,
                                                                        std::span<const std::uint8_t> bytes,
                                                                        std::uint64_t position) {
    // The constructor is private, so make_unique cannot be used.
    auto reader = std::unique_ptr<FfmpegReader>(new FfmpegReader(av));
    // Kept on the heap because the I/O context stores its address. `position` must not exceed the
    // size of `bytes`, which probe() checks before it calls this.
    reader->file_ = std::make_unique<MemoryFile>(MemoryFile{bytes.subspan(static_cast<std::size_t>(position)), 0});
    reader->io_ = open_io(av, *reader->file_);
    reader->packet_.reset(av.av_packet_alloc());
    AVFormatContext* ctx = av.avformat_alloc_context();
    // The format context is a bare pointer until ctx_ takes it, so each early return before
    // avformat_open_input frees it by hand; the free function accepts null.
    if (!reader->io_ || !reader->packet_ || ctx == nullptr) {
      av.avformat_free_context(ctx);
      return std::unexpected(demux_error(av, AVERROR(ENOMEM)));
    }
    // No file name and no format hint: the content alone decides.
    const AVInputFormat* format = nullptr;
    // Probing puts back the bytes it has read, so the demuxer opened below starts from the
    // beginning again.
    const int probed = av.av_probe_input_buffer2(reader->io_.get(), &format, "", nullptr, 0, 0);
    if (probed < 0) {
      av.avformat_free_context(ctx);
      return std::unexpected(demux_error(av, probed));
    }
    // Checked before the input is opened, so a demuxer off the list does not get to parse the
    // header.
    if (!is_audio_reader(*format)) {
      av.avformat_free_context(ctx);
      LibError e = lib_error(av, LibErrorKind::Unsupported, AVERROR_DEMUXER_NOT_FOUND);
      e.message = std::string("the ") + format->name + " format";
      return std::unexpected(e);
    }
    ctx->pb = reader->io_.get();
    // Marks the I/O context as ours: closing the format context then leaves it alone, and io_
    // frees it once.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ctx->io_open = refuse_open;
    // Readers that open nested inputs themselves (playlists of files) inherit
    // this list: no protocol, so no file or URL named in the bytes is opened.
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int opened = av.avformat_open_input(&ctx, "", format, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // opening succeeded.
    av.av_dict_free(&options);
    if (opened < 0) return std::unexpected(demux_error(av, opened));  // FFmpeg freed the context
    reader->ctx_.reset(ctx);
    // Raw streams (ADTS, MPEG audio) learn their rate and channels here.
    av.avformat_find_stream_info(ctx, nullptr);
    // The result of the stream analysis is not looked at: if it fails, the tracks are still listed
    // with whatever the header gave. The list is made once, in stream order, so a track's place in
    // it equals its id.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) reader->tracks_.push_back(track_of(av, *ctx->streams[i]));
    return reader;
  }

  std::string_view short_name() const override { return ctx_->iformat->name; }
  decoder::ContainerKind kind() const override { return kind_of(*ctx_->iformat); }
  std::span<const decoder::TrackInfo> tracks() const override { return tracks_; }

  // One packet is reused: the returned Packet points to it, and the next call drops its data. Send
  // it to the decoder before reading on.
  std::expected<std::optional<decoder::Packet>, LibError> next_packet() override {
    av_.av_packet_unref(packet_.get());
    const int r = av_.av_read_frame(ctx_.get(), packet_.get());
    if (r == AVERROR_EOF) return std::nullopt;
    if (r < 0) return std::unexpected(demux_error(av_, r));
    return decoder::Packet{static_cast<std::uint32_t>(packet_->stream_index), packet_.get()};
  }

  // `track` must come from this reader's tracks(), as its id indexes the streams directly. The
  // decoder gets its own copy of the codec parameters and does not refer back to the reader's
  // contexts.
  std::expected<std::unique_ptr<decoder::Decoder>, LibError> make_decoder(const decoder::TrackInfo& track) override {
    const AVStream* stream = ctx_->streams[track.id];
    const AVCodec* codec = av_.avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
      LibError e = lib_error(av_, LibErrorKind::Unsupported, AVERROR_DECODER_NOT_FOUND);
      e.message = std::string("no decoder for ") + av_.avcodec_get_name(stream->codecpar->codec_id);
      return std::unexpected(e);
    }
    std::unique_ptr<AVCodecContext, CodecFree> ctx(av_.avcodec_alloc_context3(codec), CodecFree{&av_});
    std::unique_ptr<AVFrame, FrameFree> frame(av_.av_frame_alloc(), FrameFree{&av_});
    if (!ctx || !frame) return std::unexpected(codec_error(av_, AVERROR(ENOMEM)));
    int r = av_.avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (r >= 0) {
      // Tells the decoder the unit of the packets' timestamps; the codec parameters do not include
      // it.
      ctx->pkt_timebase = stream->time_base;
      r = av_.avcodec_open2(ctx.get(), codec, nullptr);
    }
    // Goes through demux_error, so a codec that rejects the track's parameters gives Other, not
    // the Decode kind of a corrupt packet.
    if (r < 0) return std::unexpected(demux_error(av_, r));
    return std::make_unique<FfmpegDecoder>(av_, std::move(ctx), std::move(frame));
  }

 private:
  explicit FfmpegReader(const Api& av) : av_(av), io_(nullptr, IoFree{&av}), packet_(nullptr, PacketFree{&av}),
                                         ctx_(nullptr, FormatFree{&av}) {}

  const Api& av_;
  // Declared so that the format context goes before the I/O context it reads.
  std::unique_ptr<MemoryFile> file_;
  // Members are destroyed in reverse order, so this context also goes before file_, whose address
  // its callbacks use.
  std::unique_ptr<AVIOContext, IoFree> io_;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  std::unique_ptr<AVFormatContext, FormatFree> ctx_;
  std::vector<decoder::TrackInfo> tracks_;
};

// Where FFmpeg's libraries cannot be loaded, every file they would read
// fails with the reason.
LibError not_loaded(const std::string& why) {
  // Filled in by hand because lib_error needs av_strerror, which is unavailable without the
  // libraries.
  LibError e;
  e.kind = LibErrorKind::Unsupported;
  e.message = why;
  e.display = why;
  return e;
}

LibError position_error(const Api& av) {
  LibError e = lib_error(av, LibErrorKind::Position, AVERROR(EINVAL));
  // lib_error sets the system code for the Io kind alone, so it is added here.
  e.io = std::make_error_code(std::errc::invalid_argument);
  return e;
}

// Entry point to FFmpeg for whole files. Both methods fetch the function table on each call and
// turn a failed load into an ordinary error, so creating the object succeeds even without FFmpeg.
class FfmpegLibrary final : public decoder::Library {
 public:
  std::expected<std::unique_ptr<decoder::Reader>, LibError> probe(std::span<const std::uint8_t> bytes,
                                                                  std::uint64_t position) override {
    const auto av = ffmpeg_runtime::api();
    if (!av) return std::unexpected(not_loaded(av.error()));
    // A position equal to the size is let through and gives an empty file, which is then left to
    // the probing to judge.
    if (position > bytes.size()) return std::unexpected(position_error(**av));
    return FfmpegReader::open(**av, bytes, position);
  }

  // Rates how much the bytes from `position` look like an ADTS or MPEG audio stream, using the
  // demuxer's probe function without opening anything. A missing demuxer or probe function scores
  // 0, the same as no match.
  std::expected<std::uint32_t, LibError> score(decoder::Scorer scorer, std::span<const std::uint8_t> bytes,
                                               std::uint64_t position) override {
    const auto av = ffmpeg_runtime::api();
    if (!av) return std::unexpected(not_loaded(av.error()));
    if (position > bytes.size()) return std::unexpected(position_error(**av));
    const AVInputFormat* format = (*av)->av_find_input_format(scorer == decoder::Scorer::Adts ? "aac" : "mp3");
    if (format == nullptr || format->read_probe == nullptr) return 0;
    // At most SCORER_WINDOW bytes are looked at, fewer near the end of the data.
    const std::size_t n = std::min<std::size_t>(decoder::SCORER_WINDOW, bytes.size() - position);
    // Probe functions may read a little past the data: FFmpeg's zero padding.
    window_.assign(n + AVPROBE_PADDING_SIZE, 0);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, window_.begin());
    AVProbeData data{};
    data.filename = "";
    data.buf = window_.data();
    // The size leaves out the padding, so the zeros are not taken for part of the stream.
    data.buf_size = static_cast<int>(n);
    const int score = format->read_probe(&data);
    return static_cast<std::uint32_t>(std::max(score, 0));
  }

 private:
  // A member so that repeated scoring reuses its memory. Each score() call overwrites it, so calls
  // on one object must not run at the same time.
  std::vector<std::uint8_t> window_;
};

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::decoder {

// Log routing is set up before the library object exists, so it is in place by the first probe()
// or score().
std::unique_ptr<Library> ffmpeg_library() {
  ffmpeg_log::route_to_logger();
  return std::make_unique<FfmpegLibrary>();
}

}  // namespace davud_audio_io::decoder

#pragma once
// The peer of the decoder benchmarks: libavcodec in the bench's own process,
// fed the very packets our decoder is fed (no demuxing, no process start-up
// on either side) and handing every frame back to its pool once counted, as
// our decoder's pictures are handed back. Benches using it link libavcodec
// and libavutil.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/md5.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace davud_bench::libav {

// One sample in libavcodec's own reference-counted buffer, with the zero
// padding its bit readers may read into. Our decoder reads the same bytes.
class Packet {
 public:
  explicit Packet(std::span<const std::uint8_t> bytes, std::int64_t pts) : packet_(av_packet_alloc()) {
    if (!packet_ || av_new_packet(packet_, static_cast<int>(bytes.size())) < 0) throw std::bad_alloc();
    std::memcpy(packet_->data, bytes.data(), bytes.size());
    packet_->pts = pts;
    packet_->dts = pts;
  }
  ~Packet() { av_packet_free(&packet_); }
  Packet(Packet&& other) noexcept : packet_(std::exchange(other.packet_, nullptr)) {}
  Packet& operator=(Packet&&) = delete;
  Packet(const Packet&) = delete;

  std::span<const std::uint8_t> bytes() const { return {packet_->data, static_cast<std::size_t>(packet_->size)}; }
  const AVPacket* get() const { return packet_; }

 private:
  AVPacket* packet_;
};

class Decoder {
 public:
  // `threads` as libavcodec's thread_count (frame and slice threading, its
  // default kinds). `codec_tag` for decoders that read the profile from it.
  Decoder(AVCodecID id, int threads, unsigned codec_tag = 0) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) throw std::runtime_error("libavcodec has no such decoder");
    context_ = avcodec_alloc_context3(codec);
    context_->thread_count = threads;
    context_->codec_tag = codec_tag;
    if (avcodec_open2(context_, codec, nullptr) < 0) throw std::runtime_error("libavcodec would not open");
    frame_ = av_frame_alloc();
  }
  ~Decoder() {
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Sends one packet and hands `use` every frame it lets out; false when
  // libavcodec refuses the packet.
  template <class Use>
  bool decode(const Packet& packet, Use&& use) {
    if (avcodec_send_packet(context_, packet.get()) < 0) return false;
    receive(use);
    return true;
  }

  // The frames still held, at the end of the stream.
  template <class Use>
  void flush(Use&& use) {
    avcodec_send_packet(context_, nullptr);
    receive(use);
  }

 private:
  template <class Use>
  void receive(Use& use) {
    while (avcodec_receive_frame(context_, frame_) == 0) {
      use(*frame_);
      av_frame_unref(frame_);
    }
  }

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
};

// The MD5 of a picture's rows, plane after plane, as ffmpeg's framemd5 takes
// it: equal digests are equal pictures.
using Digest = std::array<std::uint8_t, 16>;

class PictureDigest {
 public:
  PictureDigest() : md5_(av_md5_alloc()) { av_md5_init(md5_); }
  ~PictureDigest() { av_free(md5_); }
  PictureDigest(const PictureDigest&) = delete;
  PictureDigest& operator=(const PictureDigest&) = delete;

  void rows(const std::uint8_t* plane, std::size_t stride, std::size_t width_bytes, std::size_t height) {
    for (std::size_t r = 0; r < height; ++r) av_md5_update(md5_, plane + r * stride, width_bytes);
  }
  Digest finish() {
    Digest d{};
    av_md5_final(md5_, d.data());
    av_md5_init(md5_);
    return d;
  }

 private:
  AVMD5* md5_;
};

// The digest of one of libavcodec's 8-bit 4:2:0 frames.
inline Digest digest_yuv420(const AVFrame& f) {
  PictureDigest md5;
  md5.rows(f.data[0], static_cast<std::size_t>(f.linesize[0]), static_cast<std::size_t>(f.width),
           static_cast<std::size_t>(f.height));
  for (int plane = 1; plane < 3; ++plane)
    md5.rows(f.data[plane], static_cast<std::size_t>(f.linesize[plane]), static_cast<std::size_t>((f.width + 1) / 2),
             static_cast<std::size_t>((f.height + 1) / 2));
  return md5.finish();
}

// Where two lists of pictures' digests first differ, or -1 where they are
// the same pictures; a missing picture differs.
inline long first_difference(const std::vector<Digest>& a, const std::vector<Digest>& b) {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace davud_bench::libav

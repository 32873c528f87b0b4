#pragma once

// The peer of the video lane's benchmarks: libavformat, libavcodec and
// swscale used directly, decoding one movie's pictures and scaling them to
// RGBA of a given size, as ffmpeg itself does.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace libav_peer {

class Decoder {
 public:
  // `threads` decoding threads (1 matches one decode thread of ours).
  Decoder(const std::string& path, int threads) {
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("open " + path);
    if (avformat_find_stream_info(format_, nullptr) < 0) throw std::runtime_error("stream info");
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) throw std::runtime_error("no video");
    const AVCodecParameters* params = format_->streams[stream_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(params->codec_id);
    codec_ = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(codec_, params);
    codec_->thread_count = threads;
    if (avcodec_open2(codec_, codec, nullptr) < 0) throw std::runtime_error("decoder");
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  ~Decoder() {
    sws_freeContext(scale_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  int width() const { return codec_->width; }
  int height() const { return codec_->height; }

  // The next picture in presentation order; false at the end.
  bool next() {
    for (;;) {
      const int got = avcodec_receive_frame(codec_, frame_);
      if (got == 0) return true;
      if (got == AVERROR_EOF) return false;
      if (draining_) return false;
      if (av_read_frame(format_, packet_) < 0) {
        avcodec_send_packet(codec_, nullptr);
        draining_ = true;
        continue;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
    }
  }

  // The key picture at or before `seconds`, which the lane's thumbnails
  // show (every picture of a ProRes movie is one): back to it and decoded.
  bool key_picture_at(double seconds) {
    const AVStream* stream = format_->streams[stream_];
    const auto target = static_cast<std::int64_t>(std::llround(seconds / av_q2d(stream->time_base)));
    if (av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec_);
    draining_ = false;
    return next();
  }

  // The current picture as RGBA of w × h, bilinear.
  const std::vector<std::uint8_t>& scaled(int w, int h) {
    scale_ = sws_getCachedContext(scale_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format), w,
                                  h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    rgba_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::uint8_t* dst[1] = {rgba_.data()};
    const int stride[1] = {w * 4};
    sws_scale(scale_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride);
    return rgba_;
  }

 private:
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scale_ = nullptr;
  std::vector<std::uint8_t> rgba_;
  int stream_ = -1;
  bool draining_ = false;
};

}  // namespace libav_peer

/*
 * Encodes float samples to constant-bitrate MP3 through LAME and queues the bytes until the caller
 * collects them. The first push fixes the channel count and sample rate and initialises LAME;
 * later pushes must repeat both. Each encoding call writes into one reused scratch buffer, from
 * which the produced bytes are copied to a queue that take_chunk empties in order. After the last
 * push, finish flushes what LAME still holds, and info_frame then supplies the tag frame with the
 * final totals.
 */
#include <lame/lame.h>

#include <algorithm>
#include <deque>
#include <string>

#include "davud/audio-io/mp3_encoder.h"

namespace davud_audio_io {
namespace {

// LAME takes at most this many frames per call here, so sizes stay in `int`.
constexpr std::size_t FRAMES_PER_CALL = 65'536;

std::string lame_error_text(int code) {
  switch (code) {
    case -1:
      return "LAME's output buffer was too small";
    case -2:
      return "LAME ran out of memory";
    case -3:
      return "LAME was not initialised";
    case -4:
      return "LAME's psychoacoustic model failed";
    default:
      return "LAME error " + std::to_string(code);
  }
}

// Owns the LAME handle and closes it once in the destructor, which is why copying is disabled.
class LameEncoder final : public mp3::Encoder {
 public:
  LameEncoder(lame_global_flags* flags, std::uint32_t bitrate) : flags_(flags), bitrate_(bitrate) {}
  ~LameEncoder() override { lame_close(flags_); }
  LameEncoder(const LameEncoder&) = delete;
  LameEncoder& operator=(const LameEncoder&) = delete;

  std::expected<void, std::string> push(std::span<const float> interleaved, std::size_t channels,
                                        std::uint32_t sample_rate) override {
    if (auto ready = start(channels, sample_rate); !ready) return ready;
    // start has already refused zero channels, so the division is sound. Samples beyond the last
    // whole frame are not encoded.
    const std::size_t frames = interleaved.size() / channels;
    for (std::size_t done = 0; done < frames;) {
      const std::size_t n = std::min(FRAMES_PER_CALL, frames - done);
      // A full call of 65536 frames needs 65536 + 16384 + 7200 = 89120 bytes, well within an int.
      out_.resize(n + n / 4 + 7200);  // LAME's own worst case
      const float* at = interleaved.data() + done * channels;
      const int size = static_cast<int>(out_.size());
      // The mono call expects separate left and right planes, so the same pointer is given for
      // both. The interleaved call reads two samples per frame.
      const int r = channels == 1
                        ? lame_encode_buffer_ieee_float(flags_, at, at, static_cast<int>(n), out_.data(), size)
                        : lame_encode_buffer_interleaved_ieee_float(flags_, at, static_cast<int>(n), out_.data(), size);
      if (r < 0) return std::unexpected(lame_error_text(r));
      keep(r);
      done += n;
    }
    return {};
  }

  std::expected<void, std::string> finish() override {
    // Without a successful start LAME has no parameters set, so there is nothing to flush.
    if (!started_) return std::unexpected(std::string("LAME was given no samples"));
    out_.resize(7200);
    const int r = lame_encode_flush(flags_, out_.data(), static_cast<int>(out_.size()));
    if (r < 0) return std::unexpected(lame_error_text(r));
    keep(r);
    return {};
  }

  std::optional<std::vector<std::uint8_t>> take_chunk() override {
    if (chunks_.empty()) return std::nullopt;
    auto chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return chunk;
  }

  std::optional<std::vector<std::uint8_t>> info_frame() override {
    if (!started_) return std::nullopt;
    std::vector<std::uint8_t> frame(2880);
    // When the buffer is too small LAME writes nothing and returns the size it needs, hence the
    // second call after growing. A result of 0 means there is no tag frame.
    std::size_t n = lame_get_lametag_frame(flags_, frame.data(), frame.size());
    if (n > frame.size()) {
      frame.resize(n);
      n = lame_get_lametag_frame(flags_, frame.data(), frame.size());
    }
    if (n == 0 || n > frame.size()) return std::nullopt;
    frame.resize(n);
    return frame;
  }

 private:
  // LAME learns the channel count and rate with the first samples.
  std::expected<void, std::string> start(std::size_t channels, std::uint32_t sample_rate) {
    if (channels != 1 && channels != 2) return std::unexpected(std::string("LAME takes one or two channels"));
    if (started_) {
      if (channels != channels_ || sample_rate != sample_rate_) {
        return std::unexpected(std::string("the channel count or sample rate changed within the stream"));
      }
      return {};
    }
    lame_set_num_channels(flags_, static_cast<int>(channels));
    lame_set_in_samplerate(flags_, static_cast<int>(sample_rate));
    // Matching the output rate to the input rate stops LAME from choosing another one and
    // resampling.
    lame_set_out_samplerate(flags_, static_cast<int>(sample_rate));
    lame_set_brate(flags_, static_cast<int>(bitrate_));
    lame_set_VBR(flags_, vbr_off);
    lame_set_mode(flags_, channels == 1 ? MONO : JOINT_STEREO);
    // Makes LAME reserve a first frame for the tag; info_frame returns the contents that belong
    // there.
    lame_set_bWriteVbrTag(flags_, 1);
    lame_set_write_id3tag_automatic(flags_, 0);
    if (lame_init_params(flags_) < 0) return std::unexpected(std::string("LAME refused its settings"));
    // Set only once LAME has accepted its settings, so a failed start does not let finish or
    // info_frame use the handle.
    started_ = true;
    channels_ = channels;
    sample_rate_ = sample_rate;
    return {};
  }

  void keep(int bytes) {
    // LAME buffers input and often returns 0 bytes; no empty chunk is queued then.
    if (bytes > 0) chunks_.emplace_back(out_.begin(), out_.begin() + bytes);
  }

  lame_global_flags* flags_;
  std::uint32_t bitrate_;
  std::vector<std::uint8_t> out_;
  std::deque<std::vector<std::uint8_t>> chunks_;
  std::size_t channels_ = 0;
  std::uint32_t sample_rate_ = 0;
  bool started_ = false;
};

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::mp3 {

// Returns null when LAME cannot create a handle; otherwise the encoder takes the handle over.
std::unique_ptr<Encoder> make_lame_encoder(std::uint32_t bitrate_kbps) {
  lame_global_flags* flags = lame_init();
  if (flags == nullptr) return nullptr;
  return std::make_unique<LameEncoder>(flags, bitrate_kbps);
}

}  // namespace davud_audio_io::mp3

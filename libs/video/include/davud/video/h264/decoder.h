#pragma once

// The H.264 decoder: configured from an avcC record (or fed Annex B samples),
// it takes one access unit per call and returns pictures in output order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "davud/video/h264/error.h"
#include "davud/video/h264/picture.h"
#include "davud/video/simd_path.h"

namespace davud_video::h264::decoder {

class Decoder {
 public:
  // Threads: the processors the calling thread may run on, at most 16.
  Decoder();
  // With n of 2 or more, pictures decode in parallel on n threads of the decoder's own.
  // Every path gives the same pictures; one the processor lacks runs as the baseline.
  static Decoder with_threads(std::size_t n, SimdPath path = best_simd_path());

  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder();

  // Takes the NAL length size and the parameter sets of an avcC record.
  std::expected<void, Error> configure_avcc(std::span<const std::uint8_t> record);
  // Decodes one access unit; `id` comes back on the picture decoded from it.
  // A failing sample leaves the decoder usable for later ones.
  std::expected<std::vector<Picture>, Error> decode(std::span<const std::uint8_t> data, std::uint64_t id);
  // Every picture still waiting, in output order; the decoder is empty afterwards.
  std::vector<Picture> flush();
  // Hands back a picture its caller is done with: its planes hold the next
  // picture made, so that steady decoding makes no new planes. The last four
  // handed back are kept (one call on several threads can hand out a few
  // pictures at once); the last one handed back is used first.
  void give_back(Picture&& picture);
  // With lending on, pictures are lent rather than copied out of the
  // decoder's frames (Picture::lent): a picture is handed out once its frame
  // is complete, and its frame is not reused while the picture lives. Off
  // at first; pictures already handed out stay as they are.
  void set_lending(bool lend);

  std::size_t threads() const;

 private:
  struct State;
  explicit Decoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace davud_video::h264::decoder

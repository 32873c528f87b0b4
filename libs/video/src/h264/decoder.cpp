// Stand-in H.264 decoder: it checks and keeps the avcC record but decodes no
// pictures. The real decoder replaces this file behind the same interface.

#include "davud/video/h264/decoder.h"

#include <algorithm>
#include <thread>

namespace davud_video::h264::decoder {

struct Decoder::State {
  std::size_t threads = 1;
  unsigned length_size = 0;
};

Decoder::Decoder() : Decoder(with_threads(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16))) {}

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

Decoder Decoder::with_threads(std::size_t n) {
  auto state = std::make_unique<State>();
  state->threads = std::max<std::size_t>(n, 1);
  return Decoder(std::move(state));
}

Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

std::size_t Decoder::threads() const { return state_->threads; }

std::expected<void, Error> Decoder::configure_avcc(std::span<const std::uint8_t> record) {
  if (record.size() < 7) return std::unexpected(Error::invalid("avcC too short"));
  if (record[0] != 1) return std::unexpected(Error::unsupported("avcC version " + std::to_string(record[0])));
  state_->length_size = (record[4] & 3u) + 1;
  return {};
}

std::expected<std::vector<Picture>, Error> Decoder::decode(std::span<const std::uint8_t>, std::uint64_t) {
  return std::unexpected(Error::unsupported("H.264 decoding is not built in"));
}

std::vector<Picture> Decoder::flush() { return {}; }

}  // namespace davud_video::h264::decoder

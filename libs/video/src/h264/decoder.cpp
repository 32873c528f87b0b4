// The public H.264 decoder: a thin owner of the decoding engine.

#include "davud/video/h264/decoder.h"

#include <algorithm>

#include "davud/video/h264/engine.hpp"
#include "davud/video/usable_cores.h"

namespace davud_video::h264::decoder {

struct Decoder::State {
  // The stored count is at least 1, while the engine receives n unchanged.
  State(std::size_t n, SimdPath path) : threads(std::max<std::size_t>(n, 1)), engine(n, path) {}
  std::size_t threads;
  Engine engine;
};

// The core count is held between 1 and 16: 0 gives 1 thread, 64 gives 16.
Decoder::Decoder() : Decoder(with_threads(std::clamp<std::size_t>(usable_cores(), 1, 16))) {}

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

Decoder Decoder::with_threads(std::size_t n, SimdPath path) { return Decoder(std::make_unique<State>(n, path)); }

// The moves and the destructor are defaulted here, after State is complete, because unique_ptr
// needs the full type to delete it. A moved-from Decoder has a null state_, which the methods
// below dereference unchecked, so it may only be assigned to or destroyed.
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

std::size_t Decoder::threads() const { return state_->threads; }

std::expected<void, Error> Decoder::configure_avcc(std::span<const std::uint8_t> record) {
  return state_->engine.configure_avcc(record);
}

std::expected<std::vector<Picture>, Error> Decoder::decode(std::span<const std::uint8_t> data, std::uint64_t id) {
  return state_->engine.decode(data, id);
}

std::vector<Picture> Decoder::flush() { return state_->engine.flush(); }

void Decoder::give_back(Picture&& picture) { state_->engine.give_back(std::move(picture)); }

void Decoder::set_lending(bool lend) { state_->engine.set_lending(lend); }

}  // namespace davud_video::h264::decoder

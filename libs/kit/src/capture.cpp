/*
 * Hands one screenshot from a callback to the slot that waits for it. make creates both ends over
 * one shared state: the slot holds it strongly, the callback weakly. complete checks the image and
 * moves the state from Pending to Ready, and take moves it on to Taken and gives the result out
 * once. Closing or destroying the slot drops an untaken result and turns a later callback into a
 * no-op.
 */
#include "davud/kit/capture.h"

#include <utility>

#include <fmt/format.h>

namespace davud_kit::capture {

std::string CaptureError::text() const {
  switch (kind) {
    case Kind::Overflow:
      return fmt::format("screenshot dimensions {}\xC3\x97{} overflow the checked pixel or byte count", width, height);
    case Kind::BadSize: return fmt::format("screenshot has {} pixels for its {}\xC3\x97{} dimensions", pixels, width, height);
    case Kind::TooLarge: return fmt::format("screenshot uses {} bytes, over the {}-byte per-image limit", bytes, limit);
  }
  return {};
}

Result check(Image image, std::uint64_t limit) {
  const std::uint64_t w = image.width;
  const std::uint64_t h = image.height;
  const std::uint64_t count = image.pixel_count();
  auto error = [&](CaptureError::Kind kind) {
    CaptureError e;
    e.kind = kind;
    e.width = w;
    e.height = h;
    e.pixels = count;
    return e;
  };
  // Zero sides are refused first, since an empty image would otherwise pass the count test below
  // with 0 pixels.
  if (w == 0 || h == 0) return error(CaptureError::Kind::BadSize);
  std::uint64_t area = 0;
  // An area below 2^62 keeps the later area * 4 within 64 bits.
  if (__builtin_mul_overflow(w, h, &area) || area >= (std::uint64_t{1} << 62)) {
    return error(CaptureError::Kind::Overflow);
  }
  if (count != area) return error(CaptureError::Kind::BadSize);
  // Four bytes per pixel: 1920 by 1080 is 2073600 pixels or 8294400 bytes. An image of exactly the
  // limit passes.
  if (area * 4 > limit) {
    CaptureError e = error(CaptureError::Kind::TooLarge);
    e.bytes = area * 4;
    e.limit = limit;
    return e;
  }
  return image;
}

std::pair<CaptureSlot, Callback> CaptureSlot::make(std::function<void()> repaint, std::uint32_t viewport,
                                                   std::uint64_t limit) {
  auto shared = std::make_shared<Shared>();
  shared->repaint = std::move(repaint);
  shared->viewport = viewport;
  shared->limit = limit;
  std::weak_ptr<Shared> weak = shared;
  Callback callback = [weak](Image image) { complete(weak, std::move(image)); };
  return {CaptureSlot(std::move(shared)), std::move(callback)};
}

CaptureSlot& CaptureSlot::operator=(CaptureSlot&& other) noexcept {
  if (this != &other) {
    close();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

CaptureSlot::~CaptureSlot() { close(); }

void CaptureSlot::close() {
  if (!shared_) return;
  {
    // The lock must end before shared_.reset(), which may destroy the mutex. Marking the state
    // Closed matters when complete already holds its own reference: it then finds the state no
    // longer Pending and drops its result.
    std::lock_guard lock(shared_->mutex);
    shared_->state.kind = SlotState::Kind::Closed;
    shared_->state.result.reset();  // a result nobody took is released here
  }
  shared_.reset();
}

std::optional<Result> CaptureSlot::take() {
  if (!shared_) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  if (shared_->state.kind != SlotState::Kind::Ready) return std::nullopt;
  shared_->state.kind = SlotState::Kind::Taken;
  return std::exchange(shared_->state.result, std::nullopt);
}

void complete(const std::weak_ptr<Shared>& weak, Image image) {
  std::shared_ptr<Shared> shared = weak.lock();
  if (!shared) return;
  // Checked before locking, so take and close do not wait for it.
  Result result = check(std::move(image), shared->limit);
  {
    std::lock_guard lock(shared->mutex);
    if (shared->state.kind != SlotState::Kind::Pending) return;
    shared->state = {SlotState::Kind::Ready, std::move(result)};
  }
  // Called after the lock is released, so that repaint may call take without deadlocking on the
  // mutex.
  if (shared->repaint) shared->repaint();
}

}  // namespace davud_kit::capture

#pragma once
// The meeting point of one asynchronous viewport screenshot and the code that
// asked for it: the renderer's callback checks the image and parks it, the
// requester polls once per frame and takes the result out.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace davud_kit::capture {

struct Image {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::shared_ptr<const std::vector<std::uint32_t>> pixels;  // RGBA, 4 bytes each
  std::size_t pixel_count() const { return pixels ? pixels->size() : 0; }
};

struct CaptureError {
  enum class Kind : std::uint8_t { Overflow, BadSize, TooLarge };
  Kind kind = Kind::BadSize;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t pixels = 0;
  std::uint64_t bytes = 0;
  std::uint64_t limit = 0;
  std::string text() const;
  friend bool operator==(const CaptureError&, const CaptureError&) = default;
};

using Result = std::variant<Image, CaptureError>;

struct SlotState {
  enum class Kind : std::uint8_t { Pending, Ready, Taken, Closed };
  Kind kind = Kind::Pending;
  std::optional<Result> result;
};

struct Shared {
  std::function<void()> repaint;  // asks the toolkit to repaint the viewport
  std::uint32_t viewport = 0;
  std::mutex mutex;
  SlotState state;
  std::uint64_t limit = 0;
};

using Callback = std::function<void(Image)>;

class CaptureSlot {
public:
  // The slot and the callback to hand to the toolkit's screenshot command.
  static std::pair<CaptureSlot, Callback> make(std::function<void()> repaint, std::uint32_t viewport,
                                               std::uint64_t limit);

  CaptureSlot(CaptureSlot&&) noexcept = default;
  CaptureSlot& operator=(CaptureSlot&&) noexcept;
  CaptureSlot(const CaptureSlot&) = delete;
  CaptureSlot& operator=(const CaptureSlot&) = delete;
  ~CaptureSlot();

  // The result once delivered; nothing while pending or after it was taken.
  std::optional<Result> take();

private:
  explicit CaptureSlot(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void close();
  std::shared_ptr<Shared> shared_;
};

// Checks the image and parks it (or why it is unusable) in a pending slot;
// a slot already dropped gets nothing and no repaint is asked for.
void complete(const std::weak_ptr<Shared>& weak, Image image);

// The check alone.
Result check(Image image, std::uint64_t limit);

}  // namespace davud_kit::capture

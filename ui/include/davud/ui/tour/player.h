#pragma once
// The thread that plays one tour clip: it decodes frame after frame and
// hands each, premultiplied, through a one-place channel to the UI thread,
// which keeps only the newest. Dropping the Player closes the channel; the
// thread notices at its next send and ends. The UI never waits for it.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "davud/ui/tour/apng.h"

namespace davud_ui::tour {

// A frame ready for a texture: premultiplied RGBA of the whole canvas.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// One place; the sender waits while it is taken.
class PictureChannel {
 public:
  // False when the receiving end is gone.
  bool send(Picture picture);
  std::optional<Picture> try_take();
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::optional<Picture> waiting_;
  bool closed_ = false;
};

// The animation thread's body: plays `bytes` into `channel` until it is
// closed; `redraw` is asked after each frame; `sleep` waits a frame's delay.
void play(std::span<const std::uint8_t> bytes, PictureChannel& channel, const std::function<void()>& redraw,
          const std::function<void(std::uint32_t ms)>& sleep);

class Player {
 public:
  // Starts the thread for the clip at `clip` (the bytes must outlive the Player).
  Player(std::uint32_t clip, std::span<const std::uint8_t> bytes, std::function<void()> redraw);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  std::uint32_t clip() const { return clip_; }
  // The newest frame the thread delivered since the last call.
  std::optional<Picture> newest();

 private:
  std::uint32_t clip_;
  std::shared_ptr<PictureChannel> channel_;
};

}  // namespace davud_ui::tour

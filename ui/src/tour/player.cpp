/*
 * Decodes a clip on a detached worker thread and hands its pictures over through a PictureChannel
 * that holds one at a time. play() blocks in send() until the reader has taken the previous
 * picture, then sleeps for the frame's delay. Player and worker share ownership of the channel,
 * and closing it is how the Player ends the worker.
 */
#include "davud/ui/tour/player.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace davud_ui::tour {

bool PictureChannel::send(Picture picture) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return closed_ || !waiting_; });
  if (closed_) return false;
  waiting_ = std::move(picture);
  return true;
}

std::optional<Picture> PictureChannel::try_take() {
  std::optional<Picture> out;
  {
    const std::lock_guard lock(mutex_);
    out.swap(waiting_);
  }
  // Wakes a sender waiting for room, after the lock is released so that it can go straight on.
  room_.notify_all();
  return out;
}

void PictureChannel::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

namespace {

Picture picture_of(const Image& image) { return Picture{image.width, image.height, premultiplied(image)}; }

}  // namespace

void play(std::span<const std::uint8_t> bytes, PictureChannel& channel, const std::function<void()>& redraw,
          const std::function<void(std::uint32_t ms)>& sleep) {
  auto animation = Animation::open(bytes);
  if (!animation) return;
  if (!animation->animated()) {
    if (auto still = animation->next()) (void)channel.send(picture_of(still->canvas));
    if (redraw) redraw();
    return;
  }
  // Without this flag a clip whose first frame cannot be decoded would be reopened forever.
  bool any_good = false;
  for (;;) {
    auto frame = animation->next();
    if (!frame) {
      if (!any_good) return;
      // Start the clip over after a damaged frame.
      animation = Animation::open(bytes);
      if (!animation) return;
      continue;
    }
    any_good = true;
    if (!channel.send(picture_of(frame->canvas))) return;
    if (redraw) redraw();
    sleep(frame->delay_ms);
  }
}

// The worker holds only a view of the bytes, so they must outlive the thread, which can outlast
// the Player.
Player::Player(std::uint32_t clip, std::span<const std::uint8_t> bytes, std::function<void()> redraw)
    : clip_(clip), channel_(std::make_shared<PictureChannel>()) {
  try {
    std::thread([bytes, channel = channel_, redraw = std::move(redraw)] {
      play(bytes, *channel, redraw, [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    }).detach();
  } catch (const std::system_error&) {
    channel_->close();  // no animation: the picture frame stays dark
  }
}

// Does not wait for the thread: it leaves at its next send(), after any sleep it is in.
Player::~Player() { channel_->close(); }

std::optional<Picture> Player::newest() { return channel_->try_take(); }

}  // namespace davud_ui::tour

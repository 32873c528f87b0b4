/*
 * Plays a movie by decoding pictures on a detached thread into a small cache, from which the owner
 * takes the one nearest the wished time. Wishes, cached pictures, the target index and errors all
 * sit in one Shared block under the link's mutex. The thread holds that mutex except while it
 * opens, decodes, scales or repaints, and it looks at the wish afresh after each of these. The
 * link is owned jointly, so the thread can finish after its Player is gone.
 */
#include "davud/ui/video_track/player.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "davud/media/source.h"
#include "davud/video/proxy.h"

namespace davud_ui::video_track::player {

// Picks the latest cached picture at or before the target and drops what playback has passed. With
// target 10 and pictures 7, 9 and 11 it returns 9, erases 7 and keeps 9 and, within kKeptAhead,
// 11. The caller must hold the link's mutex.
std::optional<Cached> take_from(Shared& shared, const MovieKey& key) {
  if (!shared.target || shared.target->first != key) return std::nullopt;
  const std::uint64_t wanted = shared.target->second;
  const Cached* best = nullptr;
  for (const Cached& c : shared.cache) {
    if (c.key != key || c.index > wanted) continue;
    if (best == nullptr || c.index >= best->index) best = &c;
  }
  std::optional<Cached> taken;
  // Copied before the erase below, since best points into the cache.
  if (best != nullptr) taken = *best;
  const std::uint64_t from = taken ? taken->index : wanted;
  // Stops at the largest index instead of wrapping, which would erase the pictures ahead.
  const std::uint64_t until = wanted > UINT64_MAX - kKeptAhead ? UINT64_MAX : wanted + kKeptAhead;
  std::erase_if(shared.cache, [&](const Cached& c) { return c.key != key || c.index < from || c.index > until; });
  return taken;
}

std::pair<std::uint32_t, std::uint32_t> box_of(std::uint32_t width, std::uint32_t height) {
  // Keeps the box usable when the picture area is tiny or still zero.
  return {std::max<std::uint32_t>(width, 16), std::max<std::uint32_t>(height, 9)};
}

Image cache_image(const davud_video::movie::Frame& frame, std::uint32_t box_width, std::uint32_t box_height) {
  const auto [w, h] = box_of(box_width, box_height);
  // Pictures are only ever scaled down; one that is smaller than the box stays as it is.
  if (frame.width > w || frame.height > h) return image_of(davud_video::movie::Frame::fit(frame, w, h));
  return image_of(frame);
}

Image cache_image(std::shared_ptr<const davud_video::movie::Frame> frame, std::uint32_t box_width,
                  std::uint32_t box_height) {
  if (!frame) return Image{};
  const auto [w, h] = box_of(box_width, box_height);
  if (frame->width > w || frame->height > h) return image_of(davud_video::movie::Frame::fit(*frame, w, h));
  return image_of(davud_video::movie::Frame::take(std::move(frame)));
}

namespace {

// What the thread keeps for itself.
struct Open {
  std::optional<std::pair<MovieKey, davud_video::movie::Movie>> movie;
  std::optional<std::pair<std::filesystem::path, davud_video::proxy::Proxy>> light;
};

std::uint64_t index_for(const davud_video::movie::Movie& movie, double time) {
  // Negative times ask for the start, and a time for which the movie has no index falls back to
  // picture 0.
  return movie.frame_index_at(std::max(time, 0.0)).value_or(0);
}

bool cached(const Shared& shared, const MovieKey& key, std::uint64_t index) {
  return std::any_of(shared.cache.begin(), shared.cache.end(),
                     [&](const Cached& c) { return c.key == key && c.index == index; });
}

std::expected<davud_video::movie::Movie, std::string> open_movie(const std::string& path) {
  auto file = davud_media::source::FileSource::open(path);
  if (!file) return std::unexpected(file.error().to_string());
  auto movie = davud_video::movie::Movie::open_source(std::make_shared<davud_media::source::FileSource>(std::move(*file)));
  if (!movie) return std::unexpected(movie.error().to_string());
  return std::move(*movie);
}

// Shared, as the movie hands it out: a picture it does not keep is then
// taken into the cache without a copy.
std::expected<std::shared_ptr<const davud_video::movie::Frame>, std::string> decode(Open& open, const Want& want,
                                                                                  std::uint64_t index) {
  if (!want.light) {
    open.light.reset();
  } else if (!open.light || open.light->first != *want.light) {
    // The old proxy goes first, so a failed open leaves none behind; the movie itself is then
    // decoded, and the next decode tries the proxy again.
    open.light.reset();
    if (auto proxy = davud_video::proxy::Proxy::open(*want.light)) open.light.emplace(*want.light, std::move(*proxy));
  }
  if (open.light) {
    // A picture the proxy cannot give is not an error yet: control falls through to the movie.
    if (auto frame = open.light->second.frame(index)) return std::make_shared<davud_video::movie::Frame>(std::move(*frame));
  }
  // Converted straight to the picture area: a 2160p picture is never made
  // whole in RGBA only to be scaled down.
  const auto [w, h] = box_of(want.box_width, want.box_height);
  auto frame = open.movie->second.frame_fitted(index, w, h);
  if (!frame) return std::unexpected(frame.error().to_string());
  return std::move(*frame);
}

}  // namespace

void run(std::shared_ptr<Link> link, Repaint repaint) {
  Open open;
  std::unique_lock lock(link->mutex);
  for (;;) {
    Shared& shared = link->shared;
    if (shared.stop) return;
    if (!shared.want) {
      // The wait is bounded, so a notification that arrives while the thread is busy costs little
      // delay. An early wake is harmless because the loop checks everything again.
      link->wake.wait_for(lock, std::chrono::milliseconds(15));
      continue;
    }
    // A copy, because the owner may replace the wish while the lock is released below.
    const Want want = *shared.want;
    if (!open.movie || open.movie->first != want.key) {
      lock.unlock();
      auto movie = open_movie(want.path);
      lock.lock();
      if (movie) {
        open.movie.emplace(want.key, std::move(*movie));
      } else {
        shared.error = {want.key, movie.error()};
        // Dropping the wish keeps a broken movie from being opened over and over. A wish for
        // another movie that arrived during the open is left alone.
        if (shared.want && shared.want->key == want.key) shared.want.reset();
        open.movie.reset();
        lock.unlock();
        if (repaint) repaint();
        lock.lock();
      }
      continue;
    }
    const std::uint64_t wanted = index_for(open.movie->second, want.time);
    // Set before any decoding, so take can already serve pictures that are in the cache.
    shared.target = {want.key, wanted};
    // While playing, the first gap from the wanted picture up to kReadAhead further is filled, one
    // picture per round; when paused only the wanted one counts.
    const std::uint64_t last = want.playing ? wanted + kReadAhead : wanted;
    std::optional<std::uint64_t> missing;
    for (std::uint64_t i = wanted; i <= last; ++i) {
      // Reading ahead ends at the last picture, but the wanted index is tried even when it lies
      // past the count.
      if (i >= open.movie->second.info().frame_count && i != wanted) break;
      if (!cached(shared, want.key, i)) {
        missing = i;
        break;
      }
    }
    if (!missing) {
      link->wake.wait_for(lock, std::chrono::milliseconds(15));
      continue;
    }
    lock.unlock();
    std::expected<std::shared_ptr<const davud_video::movie::Frame>, std::string> frame = std::unexpected(std::string());
    try {
      frame = decode(open, want, *missing);
    } catch (const std::exception& e) {
      frame = std::unexpected(std::string("could not decode the picture: ") + e.what());
      // After an exception the movie is opened anew in the next round instead of being used
      // further.
      open.movie.reset();
    }
    std::shared_ptr<const Image> image;
    if (frame) image = std::make_shared<const Image>(cache_image(std::move(*frame), want.box_width, want.box_height));
    lock.lock();
    if (!frame) {
      shared.error = {want.key, frame.error()};
      // When paused, a failing picture would be tried again at once and without end, so its wish
      // is dropped, unless the owner has changed it meanwhile.
      if (!want.playing && shared.want == want) shared.want.reset();
    } else {
      shared.cache.push_back({want.key, *missing, std::move(image)});
      while (shared.cache.size() > kMostCached) shared.cache.pop_front();
      shared.error.reset();
    }
    // The repaint call runs without the lock, so it may call back into the Player without a
    // deadlock.
    lock.unlock();
    if (repaint) repaint();
    lock.lock();
  }
}

std::optional<Player> Player::start(Repaint repaint) {
  Player p;
  p.link_ = std::make_shared<Link>();
  try {
    std::thread thread(run, p.link_, std::move(repaint));
    pthread_setname_np(thread.native_handle(), "video-play");
    thread.detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return p;
}

Player::~Player() {
  // A moved-from Player has no link and must not stop the thread.
  if (!link_) return;
  {
    std::lock_guard lock(link_->mutex);
    link_->shared.stop = true;
  }
  link_->wake.notify_all();
}

void Player::wish(const Want& want) {
  bool changed = false;
  {
    std::lock_guard lock(link_->mutex);
    if (link_->shared.want != want) {
      link_->shared.want = want;
      changed = true;
    }
  }
  // An unchanged wish does not wake the thread, so repeating it on each drawn frame is cheap.
  if (changed) link_->wake.notify_one();
}

std::optional<Cached> Player::take(const MovieKey& key) {
  std::optional<Cached> taken;
  {
    std::lock_guard lock(link_->mutex);
    // Until the thread has set a target for this movie, nothing is taken and the cache is left as
    // it is.
    if (!link_->shared.target || link_->shared.target->first != key) return std::nullopt;
    taken = take_from(link_->shared, key);
  }
  link_->wake.notify_one();
  return taken;
}

std::optional<std::string> Player::error_of(const MovieKey& key) {
  std::lock_guard lock(link_->mutex);
  if (link_->shared.error && link_->shared.error->first == key) return link_->shared.error->second;
  return std::nullopt;
}

}  // namespace davud_ui::video_track::player

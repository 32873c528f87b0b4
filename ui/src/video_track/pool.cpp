/*
 * Keeps what the video track draws: movie infos, thumbnails, the current picture and the light
 * copies. Requests return at once with what is there; the backend's results are collected in poll,
 * while play_frame fetches pictures from the player directly. Both paths end in show_picture,
 * which holds one current picture for the whole pool. Failures are kept as entries too, so that
 * drawing again does not start the same work again.
 */
#include "davud/ui/video_track/pool.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "davud/engine/file_access.h"
#include "davud/video/proxy.h"

namespace davud_ui::video_track {

namespace {

// Joins several lambdas into one visitor, with the call operator chosen by the type of the result.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

VideoPool::VideoPool(Repaint repaint, Starters starters)
    : repaint_(std::move(repaint)), starters_(std::move(starters)) {}

VideoPool::~VideoPool() {
  // The threads are stopped, not waited for; textures go before their bin.
  backend_.reset();
  thumbs_.clear();
  current_.reset();
  player_.reset();
  // Destroying the entries sets their cancel flags, which asks running writers to stop.
  light_copies_.clear();
}

bool VideoPool::ensure_backend() {
  // A failed start is remembered and not tried again for the life of the pool.
  if (!backend_ && !backend_failed_) {
    // The threads hold their own copy of the repaint call.
    backend_ = starters_.backend(repaint_);
    backend_failed_ = !backend_;
  }
  return backend_.has_value();
}

std::optional<Texture> VideoPool::thumb(double now, const MovieKey& key, const std::string& path, double seconds,
                                        std::uint32_t height) {
  const ThumbKey tk{key, whole_millis(seconds), height};
  if (auto it = thumbs_.find(tk); it != thumbs_.end()) {
    if (const auto* ready = std::get_if<slot::Ready>(&it->second)) return ready->texture;
    // Pending and failed thumbnails both give nothing, and neither is submitted again while its
    // slot exists.
    return std::nullopt;
  }
  if (thumbs_.size() >= kMostThumbs) {
    // Frees finished and failed slots together. Pending ones stay, since dropping them would
    // submit jobs that are already under way a second time.
    std::erase_if(thumbs_, [](const auto& entry) { return !std::holds_alternative<slot::Pending>(entry.second); });
  }
  thumbs_.emplace(tk, slot::Pending{now});
  if (ensure_backend()) backend_->submit(backend::ThumbJob{path, key, seconds, height, tk});
  return std::nullopt;
}

void VideoPool::request_frame(const MovieKey& key, const std::string& path, double seconds, double frame_rate) {
  const std::int64_t quarter = quarter_frame(seconds, frame_rate);
  // The same movie in the same quarter step as the last request is dropped, so a resting position
  // does not fill the queue. This holds after a failed decode as well.
  if (last_request_ && last_request_->first == key && last_request_->second == quarter) return;
  last_request_ = {key, quarter};
  if (ensure_backend()) backend_->submit(backend::FrameJob{path, key, seconds});
}

void VideoPool::show_picture(const MovieKey& key, std::uint64_t index, const Image& image) {
  if (current_) {
    // Replaced inside the same cell, so whoever holds the texture sees the new picture.
    current_->texture->replace(image);
    current_->key = key;
    current_->index = index;
  } else {
    current_ = CurrentPicture{key, index, std::make_shared<TextureCell>("video-frame", image, bin_)};
  }
  error_.reset();
}

void VideoPool::poll(double now) {
  // Comes before the backend check because the player's pictures use the bin too, even when no
  // backend was started.
  bin_->sweep();
  if (!backend_) return;
  std::vector<backend::Done> results = backend_->poll();
  const std::set<ThumbKey> queued = backend_->queued_thumbs();
  for (backend::Done& done : results) {
    std::visit(Overload{
                   [&](backend::InfoDone& d) { infos_.insert_or_assign(d.key, std::move(d.outcome)); },
                   [&](backend::ThumbDone& d) {
                     if (!d.picture) {
                       thumbs_.insert_or_assign(d.key, slot::Failed{});
                       return;
                     }
                     auto texture = std::make_shared<TextureCell>("video-thumb-" + text_of(d.key),
                                                                  image_of(**d.picture), bin_);
                     thumbs_.insert_or_assign(d.key, slot::Ready{std::move(texture)});
                   },
                   [&](backend::FrameDone& d) {
                     if (!d.picture) {
                       // The last good picture stays in place beside the error.
                       error_ = {d.key, d.picture.error()};
                       return;
                     }
                     show_picture(d.key, (*d.picture)->index, image_of(**d.picture));
                   }},
               done);
  }
  // Forgets thumbnails that have waited longer than kPendingSeconds and are no longer queued, so
  // the next thumb call asks again. A late result still finds its place, because it is stored
  // whether or not a slot exists.
  std::erase_if(thumbs_, [&](const auto& entry) {
    const auto* pending = std::get_if<slot::Pending>(&entry.second);
    return pending != nullptr && now - pending->since > kPendingSeconds && !queued.contains(entry.first);
  });
}

void VideoPool::play_frame(const MovieKey& key, const std::string& path, double seconds, bool playing,
                           std::uint32_t box_width, std::uint32_t box_height) {
  if (!player_) {
    player_ = starters_.player(repaint_);
    if (!player_) {
      request_frame(key, path, seconds, 30.0);
      return;
    }
  }
  std::optional<std::filesystem::path> light;
  // Until the copy is complete the player works from the movie itself.
  if (const LightCopy* copy = light_copy_of(key); copy != nullptr && copy->now() == CopyState::Ready) light = copy->path;
  player_->wish(player::Want{path, light, key, seconds, box_width, box_height, playing});
  std::optional<player::Cached> taken = player_->take(key);
  // The picture already on show is not uploaded again; control then goes on to the error check.
  if (taken && current_ && current_->key == key && current_->index == taken->index) taken.reset();
  if (taken && taken->image) {
    show_picture(key, taken->index, *taken->image);
    return;
  }
  if (auto error = player_->error_of(key)) error_ = {key, *error};
}

std::optional<float> VideoPool::light_copy(const MovieKey& key, const std::string& path,
                                           const std::optional<std::filesystem::path>& folder, bool enabled) {
  if (!enabled) {
    // Erasing the entry cancels its writer, and switching on again starts from the beginning.
    light_copies_.erase(key);
    return std::nullopt;
  }
  auto it = light_copies_.find(key);
  if (it == light_copies_.end()) {
    const auto* known = info(key);
    // Nothing is stored while the info is missing, so a later call decides once it has arrived.
    if (known == nullptr || !known->has_value() || !needs_light_copy(**known, folder.has_value())) return std::nullopt;
    auto dest = light_copy_path(path, *folder);
    if (!dest) return std::nullopt;
    LightCopy copy;
    copy.path = *dest;
    copy.total = expected_pictures(**known);
    // A copy left by an earlier run is used at once if it opens.
    const bool complete = davud_video::proxy::Proxy::open(*dest).has_value();
    // Must be set before the thread starts; set later, it could overwrite the writer's own Ready
    // or Failed.
    copy.state->store(static_cast<std::uint8_t>(complete ? CopyState::Ready : CopyState::Working));
    if (!complete) {
      try {
        // The copy is written under the authority of the caller: a program
        // under control keeps it within the granted folders.
        std::thread thread(write_light_copy, copy.path, path, copy.progress, copy.state, copy.cancel,
                           davud_engine::file_access::current());
        pthread_setname_np(thread.native_handle(), "video-light-copy");
        thread.detach();
      } catch (const std::system_error&) {
        // The failed entry is stored below, so the thread is not attempted on every call.
        copy.state->store(static_cast<std::uint8_t>(CopyState::Failed));
      }
    }
    // Moving the entry does not disturb the writer, which has its own path and shares the atomics
    // by pointer.
    it = light_copies_.emplace(key, std::move(copy)).first;
  }
  // Ready and Failed both give no fraction; light_copy_of tells them apart.
  if (it->second.now() == CopyState::Working) return it->second.fraction();
  return std::nullopt;
}

const LightCopy* VideoPool::light_copy_of(const MovieKey& key) const {
  auto it = light_copies_.find(key);
  // The pointer leads into the map and ends with its entry, for instance when the copy is switched
  // off.
  return it == light_copies_.end() ? nullptr : &it->second;
}

const std::expected<MovieInfo, std::string>* VideoPool::info(const MovieKey& key) const {
  auto it = infos_.find(key);
  return it == infos_.end() ? nullptr : &it->second;
}

const Texture* VideoPool::current(const MovieKey& key) const {
  if (current_ && current_->key == key) return &current_->texture;
  return nullptr;
}

std::optional<std::uint64_t> VideoPool::current_index(const MovieKey& key) const {
  if (current_ && current_->key == key) return current_->index;
  return std::nullopt;
}

std::optional<std::string> VideoPool::current_error(const MovieKey& key) const {
  if (error_ && error_->first == key) return error_->second;
  return std::nullopt;
}

}  // namespace davud_ui::video_track

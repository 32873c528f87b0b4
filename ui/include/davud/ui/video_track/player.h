#pragma once
// The "video-play" thread: keeps the movie under the playhead open, decodes
// the wanted picture (and, while playing, the pictures just ahead of it),
// scaled down to the picture area, into a small cache the UI takes from.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "davud/ui/video_track/backend.h"
#include "davud/ui/video_track/texture.h"

namespace davud_ui::video_track::player {

inline constexpr std::size_t kMostCached = 30;
inline constexpr std::uint64_t kReadAhead = 9;
inline constexpr std::uint64_t kKeptAhead = 20;

// What the UI wants shown.
struct Want {
  std::string path;
  std::optional<std::filesystem::path> light;  // the finished light copy
  MovieKey key;
  double time = 0.0;
  std::uint32_t box_width = 0;
  std::uint32_t box_height = 0;
  bool playing = false;

  friend bool operator==(const Want&, const Want&) = default;
};

struct Cached {
  MovieKey key;
  std::uint64_t index = 0;
  std::shared_ptr<const Image> image;
};

struct Shared {
  std::optional<Want> want;
  std::optional<std::pair<MovieKey, std::uint64_t>> target;
  std::deque<Cached> cache;  // oldest at the front
  std::optional<std::pair<MovieKey, std::string>> error;
  bool stop = false;
};

// Picks the picture to show for `key` and prunes the cache (lock held by the
// caller): the cached picture of the movie with the highest index not past
// the target, the later one on a tie. Keeps only this movie's pictures from
// the taken index to the target plus 20. None without a target for the key
// or without such a picture.
std::optional<Cached> take_from(Shared& shared, const MovieKey& key);

// The box the thread scales pictures into: at least 16 × 9.
std::pair<std::uint32_t, std::uint32_t> box_of(std::uint32_t width, std::uint32_t height);
// A decoded picture made ready for the cache: fitted into the box when larger.
Image cache_image(const davud_video::movie::Frame& frame, std::uint32_t box_width, std::uint32_t box_height);
// The same for a shared picture: one that fits the box is taken without a
// copy of its pixels when `frame` is its only holder.
Image cache_image(std::shared_ptr<const davud_video::movie::Frame> frame, std::uint32_t box_width,
                  std::uint32_t box_height);

struct Link {
  std::mutex mutex;
  std::condition_variable wake;
  Shared shared;
};

// The thread body.
void run(std::shared_ptr<Link> link, Repaint repaint);

// The UI's handle; dropping it stops the thread, which is never joined.
class Player {
 public:
  static std::optional<Player> start(Repaint repaint);
  Player(Player&&) noexcept = default;
  Player& operator=(Player&&) noexcept = default;
  ~Player();

  // Stores the want when it changed, and wakes the thread then.
  void wish(const Want& want);
  std::optional<Cached> take(const MovieKey& key);
  std::optional<std::string> error_of(const MovieKey& key);

  const std::shared_ptr<Link>& link() const { return link_; }

 private:
  Player() = default;
  std::shared_ptr<Link> link_;
};

}  // namespace davud_ui::video_track::player

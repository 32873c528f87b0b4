#pragma once
// The UI side of everything the program shows of movies: thumbnail and
// picture textures, what opening each movie gave, and the handles of the
// decode and playback threads, which it starts on first use. Used on the UI
// thread only; it never decodes there and never waits for the threads.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "davud/ui/video_track/backend.h"
#include "davud/ui/video_track/keys.h"
#include "davud/ui/video_track/light_copy.h"
#include "davud/ui/video_track/player.h"
#include "davud/ui/video_track/texture.h"

namespace davud_ui::video_track {

inline constexpr std::size_t kMostThumbs = 600;
inline constexpr double kPendingSeconds = 2.0;

namespace slot {
struct Ready {
  Texture texture;
};
struct Pending {
  double since = 0.0;  // GUI clock of the request
};
struct Failed {};
}  // namespace slot
using Slot = std::variant<slot::Ready, slot::Pending, slot::Failed>;

struct CurrentPicture {
  MovieKey key;
  std::uint64_t index = 0;
  Texture texture;
};

// How the pool starts its threads; tests put idle or failing starters here.
struct Starters {
  std::function<std::optional<backend::Backend>(Repaint)> backend = backend::Backend::start;
  std::function<std::optional<player::Player>(Repaint)> player = player::Player::start;
};

class VideoPool {
 public:
  explicit VideoPool(Repaint repaint = {}, Starters starters = {});
  VideoPool(const VideoPool&) = delete;
  VideoPool& operator=(const VideoPool&) = delete;
  ~VideoPool();

  // The threads call this when they have something new; thread-safe.
  void set_repaint(Repaint repaint) { repaint_ = std::move(repaint); }

  // The thumbnail of the picture at `seconds`, when ready; otherwise asks
  // for it once and answers nothing. `now` is the GUI clock.
  std::optional<Texture> thumb(double now, const MovieKey& key, const std::string& path, double seconds,
                               std::uint32_t height);
  // Asks for the single picture at `seconds` (the same quarter frame twice in
  // a row asks once); it arrives through poll into current or current_error.
  void request_frame(const MovieKey& key, const std::string& path, double seconds, double frame_rate);
  // Applies what the decode thread finished and expires stale requests.
  void poll(double now);
  // Hands the playhead's movie and time to the playback thread and takes the
  // best picture it has into the "video-frame" texture.
  void play_frame(const MovieKey& key, const std::string& path, double seconds, bool playing,
                  std::uint32_t box_width, std::uint32_t box_height);

  // Makes a light copy of the movie when the option is on and the movie needs
  // one, in `folder` (none while the session has no file); the fraction done
  // while it is being written, else nothing.
  std::optional<float> light_copy(const MovieKey& key, const std::string& path,
                                  const std::optional<std::filesystem::path>& folder, bool enabled);

  const std::expected<MovieInfo, std::string>* info(const MovieKey& key) const;
  const Texture* current(const MovieKey& key) const;
  // The index of the picture the "video-frame" texture holds, when of that movie.
  std::optional<std::uint64_t> current_index(const MovieKey& key) const;
  std::optional<std::string> current_error(const MovieKey& key) const;

  // Read by tests and the diagnostics.
  const std::map<ThumbKey, Slot>& thumbs() const { return thumbs_; }
  backend::Backend* decode_backend() { return backend_ ? &*backend_ : nullptr; }
  player::Player* playback() { return player_ ? &*player_ : nullptr; }
  bool backend_failed() const { return backend_failed_; }
  const LightCopy* light_copy_of(const MovieKey& key) const;

 private:
  bool ensure_backend();
  void show_picture(const MovieKey& key, std::uint64_t index, const Image& image);

  Repaint repaint_;
  Starters starters_;
  std::shared_ptr<TextureBin> bin_ = std::make_shared<TextureBin>();
  std::optional<backend::Backend> backend_;
  std::map<MovieKey, std::expected<MovieInfo, std::string>> infos_;
  std::map<ThumbKey, Slot> thumbs_;
  std::optional<CurrentPicture> current_;
  std::optional<std::pair<MovieKey, std::string>> error_;
  std::optional<player::Player> player_;
  std::map<MovieKey, LightCopy> light_copies_;
  std::optional<std::pair<MovieKey, std::int64_t>> last_request_;
  bool backend_failed_ = false;
};

}  // namespace davud_ui::video_track

#pragma once
// The "video-decode" thread: thumbnails and single pictures of movies,
// decoded off the UI thread. The UI puts jobs into a shared queue and takes
// results out of a channel on a later frame; it never waits for decoding.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "davud/ui/video_track/keys.h"
#include "davud/video/movie.h"

namespace davud_ui::video_track {

// Asks the GUI for another frame; callable from any thread.
using Repaint = std::function<void()>;
using Picture = std::shared_ptr<const davud_video::movie::Frame>;
using MovieInfo = davud_video::movie::MovieInfo;

}  // namespace davud_ui::video_track

namespace davud_ui::video_track::backend {

inline constexpr std::size_t kMostThumbJobs = 96;
inline constexpr std::size_t kMostOpenMovies = 8;

struct FrameJob {
  std::string path;
  MovieKey key;
  double time = 0.0;
};
struct ThumbJob {
  std::string path;
  MovieKey key;
  double time = 0.0;
  std::uint32_t height = 0;
  ThumbKey thumb;
};
using Job = std::variant<FrameJob, ThumbJob>;

struct InfoDone {
  MovieKey key;
  std::expected<MovieInfo, std::string> outcome;
};
struct FrameDone {
  MovieKey key;
  double time = 0.0;
  std::expected<Picture, std::string> picture;
};
struct ThumbDone {
  ThumbKey key;
  std::expected<Picture, std::string> picture;
};
using Done = std::variant<InfoDone, FrameDone, ThumbDone>;

// Waiting jobs: the newest picture request and up to 96 thumbnail jobs.
struct Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<ThumbJob> thumbs;  // oldest at the front
  std::optional<FrameJob> frame;
  bool stop = false;
};

// Results on their way to the UI: unbounded, never waited on by the sender.
struct Channel {
  std::mutex mutex;
  std::deque<Done> results;
  bool receiver_gone = false;
};

// Puts a job in: a picture job replaces the waiting one; thumbnail jobs
// beyond 96 push out the oldest. Wakes one waiter.
void submit_to(Queue& queue, Job job);
// The next job to run, without waiting: the picture job first, then the
// newest thumbnail; none once stopped or when nothing waits.
std::optional<Job> next_job(Queue& queue);
// Adds a result; false when the UI side is gone.
bool send(Channel& channel, Done done);

// The movies the decode thread keeps open, at most 8.
class Worker {
 public:
  // The open movie of the key, opening it on first use and reporting the
  // outcome into `results`; none after a failure, which is remembered.
  davud_video::movie::Movie* open(const MovieKey& key, const std::string& path, std::vector<Done>& results);
  // One job's results: the opening report when there was one, then its own.
  std::vector<Done> run(const Job& job);
  std::size_t open_count() const { return movies_.size(); }

 private:
  std::map<MovieKey, std::variant<davud_video::movie::Movie, std::string>> movies_;
};

// The thread body: takes jobs until stopped, sends their results, asks for
// a repaint after each.
void run(std::shared_ptr<Queue> queue, std::shared_ptr<Channel> channel, Repaint repaint);

// The UI's handle of the decode thread. Dropping it stops the thread, which
// ends without running what still waits; it is never joined.
class Backend {
 public:
  // Starts "video-decode"; none when the thread cannot be started.
  static std::optional<Backend> start(Repaint repaint);
  // A handle without a thread, for driving the queue and channel by hand.
  static Backend idle();

  Backend(Backend&&) noexcept = default;
  Backend& operator=(Backend&&) noexcept = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  ~Backend();

  void submit(Job job);
  // Every result waiting, in arrival order, without waiting.
  std::vector<Done> poll();
  // The thumbnail keys of the jobs still waiting.
  std::set<ThumbKey> queued_thumbs();

  const std::shared_ptr<Queue>& queue() const { return queue_; }
  const std::shared_ptr<Channel>& channel() const { return channel_; }

 private:
  Backend() = default;
  std::shared_ptr<Queue> queue_;
  std::shared_ptr<Channel> channel_;
};

}  // namespace davud_ui::video_track::backend

/*
 * Decodes movie frames and thumbnails on a detached thread. Backend::submit places jobs in a
 * Queue; run takes them out with next_job, lets its Worker decode them and sends the results to a
 * Channel, which Backend::poll empties. Queue and Channel have a mutex each and are owned jointly
 * by Backend and thread, so a Backend can be destroyed in the middle of a decode: its destructor
 * raises flags and does not wait.
 */
#include "davud/ui/video_track/backend.h"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>

#include "davud/media/source.h"

namespace davud_ui::video_track::backend {

namespace {

constexpr const char* kOffline = "movie offline";

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

void submit_to(Queue& queue, Job job) {
  {
    std::lock_guard lock(queue.mutex);
    if (auto* frame = std::get_if<FrameJob>(&job)) {
      // A new frame request replaces the one still waiting, so at most one is pending. Thumbnails
      // pile up to kMostThumbJobs, after which the oldest are dropped.
      queue.frame = std::move(*frame);
    } else {
      queue.thumbs.push_back(std::move(std::get<ThumbJob>(job)));
      while (queue.thumbs.size() > kMostThumbJobs) queue.thumbs.pop_front();
    }
  }
  queue.wake.notify_one();
}

// The caller must hold queue.mutex. A frame goes before thumbnails, and the newest thumbnail
// before older ones. Both stop and an empty queue give nullopt; run calls this only when there is
// something to see, so there it means stop.
std::optional<Job> next_job(Queue& queue) {
  if (queue.stop) return std::nullopt;
  if (queue.frame) {
    Job job = std::move(*queue.frame);
    queue.frame.reset();
    return job;
  }
  if (!queue.thumbs.empty()) {
    Job job = std::move(queue.thumbs.back());
    queue.thumbs.pop_back();
    return job;
  }
  return std::nullopt;
}

bool send(Channel& channel, Done done) {
  std::lock_guard lock(channel.mutex);
  // False tells run that nobody will collect results any more, and the thread ends.
  if (channel.receiver_gone) return false;
  channel.results.push_back(std::move(done));
  return true;
}

davud_video::movie::Movie* Worker::open(const MovieKey& key, const std::string& path, std::vector<Done>& results) {
  // Failures are remembered like open movies and answer null here, so a broken file is not opened
  // again for each job. InfoDone goes out only when an opening was really tried.
  if (auto it = movies_.find(key); it != movies_.end()) return std::get_if<davud_video::movie::Movie>(&it->second);
  std::variant<davud_video::movie::Movie, std::string> outcome = std::string();
  if (auto file = davud_media::source::FileSource::open(path); !file) {
    outcome = path + ": " + file.error().to_string();
  } else if (auto movie = davud_video::movie::Movie::open_source(
                 std::make_shared<davud_media::source::FileSource>(std::move(*file)));
             !movie) {
    outcome = movie.error().to_string();
  } else {
    outcome = std::move(*movie);
  }
  if (auto* movie = std::get_if<davud_video::movie::Movie>(&outcome)) {
    results.push_back(InfoDone{key, movie->info()});
  } else {
    results.push_back(InfoDone{key, std::unexpected(std::get<std::string>(outcome))});
  }
  // Clearing destroys every open movie, so a pointer returned earlier is good only until the next
  // call. It happens before the insertion, which keeps the new movie.
  if (movies_.size() >= kMostOpenMovies) movies_.clear();
  auto [it, inserted] = movies_.insert_or_assign(key, std::move(outcome));
  return std::get_if<davud_video::movie::Movie>(&it->second);
}

std::vector<Done> Worker::run(const Job& job) {
  std::vector<Done> results;
  std::visit(Overload{
                 [&](const FrameJob& j) {
                   // Starts out as a failure, which stands if the movie cannot be opened; the
                   // detailed reason went into the InfoDone ahead of it.
                   FrameDone done{j.key, j.time, std::unexpected(std::string(kOffline))};
                   if (auto* movie = open(j.key, j.path, results)) {
                     auto picture = movie->frame_at(j.time);
                     if (picture) done.picture = *picture;
                     else done.picture = std::unexpected(picture.error().to_string());
                   }
                   results.push_back(std::move(done));
                 },
                 [&](const ThumbJob& j) {
                   ThumbDone done{j.thumb, std::unexpected(std::string(kOffline))};
                   if (auto* movie = open(j.key, j.path, results)) {
                     auto picture = movie->thumbnail_at(j.time, j.height);
                     if (picture) done.picture = *picture;
                     else done.picture = std::unexpected(picture.error().to_string());
                   }
                   results.push_back(std::move(done));
                 }},
             job);
  return results;
}

void run(std::shared_ptr<Queue> queue, std::shared_ptr<Channel> channel, Repaint repaint) {
  Worker worker;
  for (;;) {
    std::optional<Job> job;
    {
      std::unique_lock lock(queue->mutex);
      // The condition is checked before sleeping too, so a job submitted while the thread was
      // decoding is not missed.
      queue->wake.wait(lock, [&] { return queue->stop || queue->frame || !queue->thumbs.empty(); });
      job = next_job(*queue);
      if (!job) return;  // stopped
    }
    // Decoding runs without the queue's lock, so submit need not wait for it.
    std::vector<Done> results;
    try {
      results = worker.run(*job);
    } catch (const std::exception&) {
      // A decoder that failed this way may be in any state: start afresh.
      worker = Worker();
      results.clear();
    }
    for (Done& done : results) {
      if (!send(*channel, std::move(done))) return;
    }
    if (repaint) repaint();
  }
}

// Has a queue and a channel but no thread: jobs just wait and poll finds nothing.
Backend Backend::idle() {
  Backend b;
  b.queue_ = std::make_shared<Queue>();
  b.channel_ = std::make_shared<Channel>();
  return b;
}

std::optional<Backend> Backend::start(Repaint repaint) {
  Backend b = idle();
  try {
    std::thread thread(run, b.queue_, b.channel_, std::move(repaint));
    // Must come before detach, after which the handle no longer refers to the thread.
    pthread_setname_np(thread.native_handle(), "video-decode");
    thread.detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return b;
}

Backend::~Backend() {
  // The pointers are null in a Backend that was moved from.
  if (queue_) {
    {
      std::lock_guard lock(queue_->mutex);
      // Set under the lock, so it cannot fall between the thread's check and its going to sleep.
      queue_->stop = true;
    }
    queue_->wake.notify_all();
  }
  if (channel_) {
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_gone = true;
    channel_->results.clear();
  }
}

void Backend::submit(Job job) { submit_to(*queue_, std::move(job)); }

std::vector<Done> Backend::poll() {
  std::deque<Done> taken;
  {
    std::lock_guard lock(channel_->mutex);
    // Swapping keeps the lock short; the copy into a vector happens after it.
    taken.swap(channel_->results);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

std::set<ThumbKey> Backend::queued_thumbs() {
  std::set<ThumbKey> keys;
  std::lock_guard lock(queue_->mutex);
  for (const ThumbJob& job : queue_->thumbs) keys.insert(job.thumb);
  return keys;
}

}  // namespace davud_ui::video_track::backend

/*
 * Checks movie decoding in three layers: the job queue alone, the worker that turns one job into
 * its answers, and the thread that joins the two. A job asks for a picture or a thumbnail; its
 * answers are a list that begins with an InfoDone when the movie had to be opened and ends with
 * the picture or an error text. The queue and worker tests run on the test's own thread and can
 * expect exact lists, while the thread test has to poll. Decoded pictures are compared with
 * ffmpeg's within a tolerance.
 */
#include "davud/ui/video_track/backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "movie_fixture.h"

namespace davud_ui::video_track::backend {

namespace backend_test {

// Different numbers give different keys, for example 3 gives {3, 93}.
MovieKey key_of(std::uint64_t n) { return MovieKey{n, n * 31}; }

// The number goes into the thumbnail's millis while movie and time stay the same, so a test can
// tell from millis which job it got back.
ThumbJob thumb_job(std::uint64_t n, const std::string& path = "/nowhere.mp4") {
  return ThumbJob{path, key_of(1), 0.0, 32, ThumbKey{key_of(1), static_cast<std::int64_t>(n), 32}};
}

// A result of another kind makes std::get throw, which fails the test instead of reading the wrong
// type.
template <class T>
const T& as(const Done& d) {
  return std::get<T>(d);
}

// Waits for the condition, polling; false after the time is up.
template <class F>
bool eventually(F&& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  // The condition is tested before the clock, so it gets at least one try even with a limit of
  // zero.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace backend_test

using namespace backend_test;

TEST(DecodeQueueTest, KeepsTheNewest96ThumbnailsAndServesNewestFirstAfterThePicture) {
  Queue queue;
  // Four more than fit: jobs 1 to 4 are dropped and 5 to 100 remain.
  for (std::uint64_t n = 1; n <= 100; ++n) submit_to(queue, thumb_job(n));
  ASSERT_EQ(queue.thumbs.size(), 96U);
  submit_to(queue, FrameJob{"/a.mp4", key_of(1), 1.0});
  submit_to(queue, FrameJob{"/a.mp4", key_of(1), 2.0});  // replaces the first
  // The picture was submitted last, behind 96 thumbnails, and still comes out first.
  auto first = next_job(queue);
  ASSERT_TRUE(first && std::holds_alternative<FrameJob>(*first));
  EXPECT_EQ(std::get<FrameJob>(*first).time, 2.0);
  // From 100 down to 5 makes 96 jobs, the full content of the queue.
  for (std::int64_t n = 100; n >= 5; --n) {
    auto job = next_job(queue);
    ASSERT_TRUE(job && std::holds_alternative<ThumbJob>(*job));
    EXPECT_EQ(std::get<ThumbJob>(*job).thumb.millis, n);
  }
  EXPECT_FALSE(next_job(queue));
}

TEST(DecodeQueueTest, StoppedQueueGivesNoJobEvenWithJobsWaiting) {
  Queue queue;
  submit_to(queue, thumb_job(1));
  submit_to(queue, FrameJob{"/a.mp4", key_of(1), 1.0});
  // Stopping wins over waiting jobs, including a picture job.
  queue.stop = true;
  EXPECT_FALSE(next_job(queue));
}

TEST(DecodeWorkerTest, MissingFileReportsOnceThenStaysOffline) {
  Worker worker;
  const std::string path = video_movie_fixture::tmp("missing.mp4");
  // Opening fails, so there are two answers: the reason in the info, and "movie offline" for the
  // thumbnail itself.
  auto first = worker.run(thumb_job(1, path));
  ASSERT_EQ(first.size(), 2U);
  const auto& info = as<InfoDone>(first[0]);
  ASSERT_FALSE(info.outcome);
  EXPECT_EQ(info.outcome.error(), path + ": No such file or directory");
  EXPECT_EQ(as<ThumbDone>(first[1]).picture.error(), "movie offline");
  // The failure is remembered under the movie's key, even for another kind of job, so the reason
  // is not reported a second time.
  auto second = worker.run(FrameJob{path, key_of(1), 0.5});
  ASSERT_EQ(second.size(), 1U);
  EXPECT_EQ(as<FrameDone>(second[0]).picture.error(), "movie offline");
}

TEST(DecodeWorkerTest, NotAMovieGivesTheReadersTextNeverACrash) {
  const std::string path = video_movie_fixture::tmp("broken.mp4");
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the worker opens it.
  std::ofstream(path) << "this is no movie at all, only text pretending to be one";
  Worker worker;
  auto results = worker.run(FrameJob{path, key_of(2), 0.0});
  ASSERT_EQ(results.size(), 2U);
  ASSERT_FALSE(as<InfoDone>(results[0]).outcome);
  // Just the beginning is fixed; what follows is the reader's own wording.
  EXPECT_TRUE(as<InfoDone>(results[0]).outcome.error().starts_with("not a readable movie: "))
      << as<InfoDone>(results[0]).outcome.error();
  EXPECT_EQ(as<FrameDone>(results[1]).picture.error(), "movie offline");
}

TEST(DecodeWorkerTest, PicturesEqualFfmpegsAtTheirTimesAndOutsideTimesHaveNone) {
  const std::string path = video_movie_fixture::movie();
  Worker worker;
  struct Row {
    double time;
    int index;  // -1: no picture
  };
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // The pictures are 0.04 seconds apart: 0.039 still shows picture 0, 0.04 shows picture 1, and
  // 1.99 / 0.04 = 49.75 gives 49. The end at 2.0 is already outside. Negative zero counts as zero,
  // while NaN and infinity have no picture.
  const Row rows[] = {{-0.0, 0}, {0.0, 0}, {0.039, 0}, {0.04, 1}, {1.0, 25}, {1.99, 49},
                      {2.0, -1}, {-0.01, -1}, {kNan, -1}, {std::numeric_limits<double>::infinity(), -1}};
  bool first = true;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.time);
    auto results = worker.run(FrameJob{path, key_of(3), r.time});
    // The first job opens the movie and brings its info along; later ones find it open and give
    // one answer.
    ASSERT_EQ(results.size(), first ? 2U : 1U);
    if (first) {
      ASSERT_TRUE(as<InfoDone>(results[0]).outcome);
      EXPECT_EQ(as<InfoDone>(results[0]).outcome->width, 320U);
    }
    first = false;
    const auto& done = as<FrameDone>(results.back());
    if (r.index < 0) {
      ASSERT_FALSE(done.picture);
      EXPECT_EQ(done.picture.error(), "no picture at that time");
      continue;
    }
    ASSERT_TRUE(done.picture) << done.picture.error();
    EXPECT_EQ((*done.picture)->index, static_cast<std::uint64_t>(r.index));
    const auto expected = video_movie_fixture::ffmpeg_picture(path, r.index, 320, 240);
    EXPECT_LT(video_movie_fixture::mean_difference((*done.picture)->rgba, expected), 3.0);
  }
}

TEST(DecodeWorkerTest, ThumbnailIsScaledToItsHeightAndLooksLikeFfmpegsScaledPicture) {
  const std::string path = video_movie_fixture::movie();
  Worker worker;
  auto results = worker.run(ThumbJob{path, key_of(4), 1.0, 60, ThumbKey{key_of(4), 1000, 60}});
  const auto& done = as<ThumbDone>(results.back());
  ASSERT_TRUE(done.picture) << done.picture.error();
  EXPECT_EQ((*done.picture)->height, 60U);
  // The width follows from the shape of the movie: 320 * 60 / 240 = 80.
  EXPECT_EQ((*done.picture)->width, 80U);
  const auto expected = video_movie_fixture::ffmpeg_picture(path, 25, 80, 60);
  // The limit is wider than for full pictures because the two sides may scale down differently.
  EXPECT_LT(video_movie_fixture::mean_difference((*done.picture)->rgba, expected), 12.0);
}

TEST(DecodeWorkerTest, NinthMovieClosesTheOthers) {
  const std::string path = video_movie_fixture::movie();
  Worker worker;
  // One file under eight keys counts as eight open movies, because the key and not the path tells
  // them apart.
  for (std::uint64_t n = 1; n <= 8; ++n) worker.run(FrameJob{path, key_of(100 + n), 0.0});
  EXPECT_EQ(worker.open_count(), 8U);
  worker.run(FrameJob{path, key_of(109), 0.0});
  // The ninth does not push out a single movie: all eight are closed and it alone stays open.
  EXPECT_EQ(worker.open_count(), 1U);
  auto again = worker.run(FrameJob{path, key_of(101), 0.0});
  // The closed movie is opened again on demand, which shows in the info that comes before the
  // picture.
  ASSERT_EQ(again.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<InfoDone>(again[0]));
}

TEST(DecodeThreadTest, AnswersThroughTheChannelAsksForRepaintAndEndsWhenDropped) {
  const std::string path = video_movie_fixture::movie();
  // Serves twice: it counts the repaint calls, and since the callback holds a copy, its lifetime
  // shows when the callback is gone.
  auto token = std::make_shared<std::atomic<int>>(0);
  std::weak_ptr<std::atomic<int>> watch = token;
  {
    auto backend = Backend::start([token] { token->fetch_add(1); });
    ASSERT_TRUE(backend);
    backend->submit(FrameJob{path, key_of(5), 1.0});
    std::vector<Done> got;
    // The two answers may arrive in separate polls, so they are collected until both are there.
    ASSERT_TRUE(eventually([&] {
      for (Done& d : backend->poll()) got.push_back(std::move(d));
      return got.size() >= 2;
    }));
    EXPECT_TRUE(std::holds_alternative<InfoDone>(got[0]));
    ASSERT_TRUE(as<FrameDone>(got[1]).picture);
    EXPECT_EQ((*as<FrameDone>(got[1]).picture)->index, 25U);
    // At least one, because the number of repaint calls for two answers is left open.
    EXPECT_GE(token->load(), 1);
    // Leaves work waiting when the block ends, so the backend is dropped with a filled queue.
    for (std::uint64_t n = 0; n < 50; ++n) backend->submit(thumb_job(n, path));
  }
  // The test's own reference has to go first, or the weak pointer could not expire.
  token.reset();
  // The thread held the only other reference to the repaint call: it is gone once the thread ended.
  EXPECT_TRUE(eventually([&] { return watch.expired(); }));
}

}  // namespace davud_ui::video_track::backend

/*
 * Drives VideoPool without any decoding, through starters that hand it an idle backend and no
 * player. A request from the pool lands in the backend's queue, where a test can count, inspect or
 * remove it. The test then plays the decode thread and sends an answer into the channel, which the
 * pool takes in at its next poll. Time is the number passed to thumb and poll, so expiry needs no
 * waiting.
 */
#include "davud/ui/video_track/pool.h"

#include <gtest/gtest.h>

namespace davud_ui::video_track {

namespace pool_test {

const MovieKey kA{1, 11};
const MovieKey kB{2, 22};

// A pool whose decode thread is an idle queue the test drives by hand.
struct Fixture {
  int backend_starts = 0;
  // This and the channel stay null until the pool calls the starter below, so a test must make a
  // request before it uses thumbs_waiting or answer.
  std::shared_ptr<backend::Queue> queue;
  std::shared_ptr<backend::Channel> channel;
  // The starter writes to the members above through this. They are declared first so that they
  // exist before the pool and outlive it, and a Fixture must stay where it was made. The second
  // starter gives no player, so playback falls back to the decode queue.
  VideoPool pool{{}, Starters{[this](Repaint) -> std::optional<backend::Backend> {
                                ++backend_starts;
                                auto b = backend::Backend::idle();
                                queue = b.queue();
                                channel = b.channel();
                                return b;
                              },
                              [](Repaint) -> std::optional<player::Player> { return std::nullopt; }}};

  // Takes the queue's mutex itself, so the caller must not be holding it.
  std::size_t thumbs_waiting() {
    std::lock_guard lock(queue->mutex);
    return queue->thumbs.size();
  }
  void answer(backend::Done done) { backend::send(*channel, std::move(done)); }
};

Picture picture(std::uint32_t w, std::uint32_t h, std::uint8_t value, std::uint64_t index = 0, bool well_formed = true) {
  auto f = std::make_shared<davud_video::movie::Frame>();
  f->width = w;
  f->height = h;
  f->index = index;
  // A picture that is not well formed is one byte short: 4 × 2 then has 31 bytes instead of 32.
  f->rgba.assign(std::size_t{w} * h * 4 - (well_formed ? 0 : 1), value);
  return f;
}

}  // namespace pool_test

using namespace pool_test;

TEST(VideoPoolTest, ThumbnailRequestsAreKeyedByWholeMillisecondsAndAskedOnce) {
  Fixture f;
  // 1.0004 s and 1.0 s both round to 1000 ms and share one request, while 1.0005 s rounds up to
  // 1001 ms and makes a second.
  EXPECT_FALSE(f.pool.thumb(0.0, kA, "/a.mp4", 1.0004, 32));
  EXPECT_FALSE(f.pool.thumb(0.0, kA, "/a.mp4", 1.0, 32));
  EXPECT_EQ(f.thumbs_waiting(), 1U);
  EXPECT_FALSE(f.pool.thumb(0.0, kA, "/a.mp4", 1.0005, 32));
  EXPECT_EQ(f.thumbs_waiting(), 2U);
  EXPECT_TRUE(f.pool.thumbs().contains(ThumbKey{kA, 1001, 32}));
  EXPECT_TRUE(std::holds_alternative<slot::Pending>(f.pool.thumbs().at(ThumbKey{kA, 1000, 32})));
}

TEST(VideoPoolTest, ReadyThumbnailBecomesATextureAndBadPicturesShowBlack) {
  Fixture f;
  (void)f.pool.thumb(0.0, kA, "/a.mp4", 1.0, 32);
  (void)f.pool.thumb(0.0, kA, "/a.mp4", 2.0, 32);
  (void)f.pool.thumb(0.0, kA, "/a.mp4", 3.0, 32);
  f.answer(backend::ThumbDone{{kA, 1000, 32}, picture(4, 2, 77)});
  f.answer(backend::ThumbDone{{kA, 2000, 32}, picture(4, 2, 77, 0, false)});
  f.answer(backend::ThumbDone{{kA, 3000, 32}, std::unexpected(std::string("no picture at that time"))});
  // Answers wait in the channel until this call, so the slots change here and not when the answers
  // are sent.
  f.pool.poll(0.1);
  auto good = f.pool.thumb(0.1, kA, "/a.mp4", 1.0, 32);
  ASSERT_TRUE(good);
  EXPECT_EQ((*good)->width(), 4U);
  // 4 × 2 pixels of 4 bytes make 32 bytes, each still 77.
  EXPECT_EQ((*good)->pixels(), std::vector<std::uint8_t>(32, 77));
  EXPECT_EQ((*good)->name(), "video-thumb-" + text_of(ThumbKey{kA, 1000, 32}));
  auto bad = f.pool.thumb(0.1, kA, "/a.mp4", 2.0, 32);
  ASSERT_TRUE(bad);
  // A short buffer ends up as a single opaque black pixel, so the caller still gets a texture to
  // draw.
  EXPECT_EQ((*bad)->pixels(), (std::vector<std::uint8_t>{0, 0, 0, 255}));
  // A failed thumbnail stays failed: nothing shown, nothing asked again.
  EXPECT_FALSE(f.pool.thumb(0.1, kA, "/a.mp4", 3.0, 32));
  EXPECT_TRUE(std::holds_alternative<slot::Failed>(f.pool.thumbs().at(ThumbKey{kA, 3000, 32})));
}

TEST(VideoPoolTest, StalePendingRequestsExpireOnlyOnceTheyLeftTheQueue) {
  Fixture f;
  (void)f.pool.thumb(0.0, kA, "/a.mp4", 1.0, 32);
  // The request is 2.5 s old, over the limit of 2 s, but the thread has not picked it up yet, so
  // asking again would just queue it twice.
  f.pool.poll(2.5);
  EXPECT_EQ(f.pool.thumbs().size(), 1U);  // still queued
  {
    std::lock_guard lock(f.queue->mutex);
    f.queue->thumbs.clear();  // taken by the thread, which then failed without a result
  }
  // The time steps back from 2.5 to 1.5 on purpose of the age check: age is the difference between
  // the poll's argument and the time of asking, not a running clock.
  f.pool.poll(1.5);
  EXPECT_EQ(f.pool.thumbs().size(), 1U);  // not yet 2 s old
  f.pool.poll(2.5);
  EXPECT_TRUE(f.pool.thumbs().empty());
  (void)f.pool.thumb(2.5, kA, "/a.mp4", 1.0, 32);
  EXPECT_EQ(f.thumbs_waiting(), 1U);  // asked anew
}

TEST(VideoPoolTest, FullCacheDropsEverythingButPendingRequests) {
  Fixture f;
  for (int n = 0; n < 600; ++n) (void)f.pool.thumb(0.0, kA, "/a.mp4", n, 32);
  // Answers 590 of the 600 requests and leaves the first ten, 0 to 9, pending.
  for (int n = 10; n < 600; ++n) f.answer(backend::ThumbDone{{kA, n * 1000, 32}, picture(2, 2, 1)});
  f.pool.poll(0.0);
  ASSERT_EQ(f.pool.thumbs().size(), 600U);
  (void)f.pool.thumb(0.0, kB, "/b.mp4", 0.0, 32);
  // The request for kB finds the cache full: the 590 finished thumbnails go, the ten pending ones
  // stay, and the new one makes 11.
  EXPECT_EQ(f.pool.thumbs().size(), 11U);
}

TEST(VideoPoolTest, SingleQuarterFrameIsAskedOnceInARow) {
  Fixture f;
  struct Row {
    double seconds;
    bool asks;
  };
  // At 30 pictures a second a quarter of a frame is about 8.3 ms. So 1.005 counts as the same
  // request as 1.000, while 1.009 is a new one.
  for (const Row& r : {Row{1.000, true}, Row{1.005, false}, Row{1.009, true}, Row{1.009, false}}) {
    f.pool.request_frame(kA, "/a.mp4", r.seconds, 30.0);
    std::lock_guard lock(f.queue->mutex);
    EXPECT_EQ(f.queue->frame.has_value(), r.asks) << r.seconds;
    // Emptied so that the next row sees its own request alone. The pool must remember what it last
    // asked for, since the repeated 1.009 finds an empty queue and is still not asked.
    f.queue->frame.reset();
  }
}

TEST(VideoPoolTest, PictureOfAnotherMovieReplacesTheFrameTextureInPlace) {
  Fixture f;
  f.pool.request_frame(kA, "/a.mp4", 0.0, 25.0);
  f.answer(backend::FrameDone{kA, 0.0, picture(4, 4, 10, 3)});
  f.pool.poll(0.0);
  const Texture* a = f.pool.current(kA);
  ASSERT_NE(a, nullptr);
  // The address of the cell is kept to show later that the picture of kB is written into the same
  // texture, not into a new one.
  const TextureCell* cell = a->get();
  EXPECT_EQ(cell->name(), "video-frame");
  f.answer(backend::FrameDone{kB, 0.0, std::unexpected(std::string("no picture at that time"))});
  f.pool.poll(0.0);
  // The failure is kept under kB alone, so kA, whose picture is still held, reports no error.
  EXPECT_EQ(f.pool.current_error(kB), "no picture at that time");
  EXPECT_FALSE(f.pool.current_error(kA));
  f.answer(backend::FrameDone{kB, 0.0, picture(4, 4, 20, 7)});
  // A failed info is stored apart from the frame error: info reports x below, while current_error
  // stays empty.
  f.answer(backend::InfoDone{kB, std::unexpected(std::string("x"))});
  f.pool.poll(0.0);
  EXPECT_EQ(f.pool.current(kA), nullptr);
  ASSERT_NE(f.pool.current(kB), nullptr);
  EXPECT_EQ(f.pool.current(kB)->get(), cell);
  EXPECT_EQ(cell->pixels(), std::vector<std::uint8_t>(64, 20));
  EXPECT_FALSE(f.pool.current_error(kB));  // a good picture clears the error
  ASSERT_NE(f.pool.info(kB), nullptr);
  EXPECT_EQ(f.pool.info(kB)->error(), "x");
  EXPECT_EQ(f.pool.info(kA), nullptr);
}

TEST(VideoPoolTest, WithoutPlaybackThreadPicturesComeFromTheDecodeThread) {
  Fixture f;
  f.pool.play_frame(kA, "/a.mp4", 1.0, true, 640, 360);
  std::lock_guard lock(f.queue->mutex);
  ASSERT_TRUE(f.queue->frame);
  // The time asked for reaches the decode queue unchanged.
  EXPECT_EQ(f.queue->frame->time, 1.0);
}

TEST(VideoPoolTest, DecodeThreadThatCannotStartIsNeverTriedAgain) {
  int starts = 0;
  VideoPool pool{{}, Starters{[&](Repaint) -> std::optional<backend::Backend> {
                               ++starts;
                               return std::nullopt;
                             },
                             [](Repaint) -> std::optional<player::Player> { return std::nullopt; }}};
  // Three calls in a row need the decode thread, and the poll must cope without one. The first
  // failure is remembered, so the starter runs once.
  EXPECT_FALSE(pool.thumb(0.0, kA, "/a.mp4", 1.0, 32));
  pool.request_frame(kA, "/a.mp4", 1.0, 30.0);
  pool.play_frame(kA, "/a.mp4", 2.0, false, 640, 360);
  pool.poll(0.0);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(pool.backend_failed());
}

}  // namespace davud_ui::video_track

// A 2160p movie played through the pool the way the video window and the
// lane use it, once a UI frame: the UI's frames go on while the playback and
// decode threads work, pictures arrive in transport order, and the
// thumbnails come too. How fast is measured in bench/video-lane.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "davud/ui/video_track/pool.h"
#include "movie_fixture.h"

namespace davud_ui::video_track {

namespace frame_budget_test {

constexpr double kRate = 25.0;
constexpr std::uint64_t kPictures = 50;  // two seconds

// One UI frame's pacing: the display's refresh, which the toolkit waits for.
void next_frame() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

struct Seen {
  std::uint64_t frames = 0;
  std::vector<std::uint64_t> shown;  // picture indexes, in the order shown
  std::uint64_t thumbs_ready = 0;
};

}  // namespace frame_budget_test

using namespace frame_budget_test;

// A UI that waited for each wanted picture would show a new one nearly every
// frame; one that never waits finishes many frames while a 4K picture is
// being decoded and shows each the newest picture ready, never one past the
// transport.
TEST(VideoFrameBudgetTest, PlayingA2160pMovieNeverHoldsUpTheUiFrames) {
  const std::string path = video_movie_fixture::made_movie("uhd.mp4", "3840x2160", "libx264", 2);
  std::atomic<std::uint64_t> repaints{0};
  VideoPool pool{[&] { repaints.fetch_add(1); }};
  const MovieKey key{31, 331};
  const std::vector<double> thumb_times{0.0, 0.5, 1.0, 1.5};
  Seen seen;
  auto frame = [&](double seconds, bool playing) {
    const double now = static_cast<double>(seen.frames) / 60.0;  // the GUI clock
    pool.poll(now);
    for (double t : thumb_times) {
      if (pool.thumb(now, key, path, t, 64)) ++seen.thumbs_ready;
    }
    pool.play_frame(key, path, seconds, playing, 960, 540);
    if (const auto index = pool.current_index(key); index && (seen.shown.empty() || seen.shown.back() != *index)) {
      EXPECT_LE(*index, static_cast<std::uint64_t>(seconds * kRate + 0.5)) << "a picture past the transport";
      seen.shown.push_back(*index);
    }
    ++seen.frames;
  };

  // Stopped at the start: frames go on until the first picture is ready. A
  // UI that waited for it would have it in its first frame.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!pool.current_index(key) && std::chrono::steady_clock::now() < until) {
    frame(0.0, false);
    next_frame();
  }
  ASSERT_EQ(pool.current_index(key), 0U);
  RecordProperty("frames_until_the_first_picture", static_cast<int>(seen.frames));
  EXPECT_GT(seen.frames, 1U) << "the first frame waited for its picture";
  const std::uint64_t frames_before = seen.frames;
  const std::size_t shown_before = seen.shown.size();

  // Then the transport plays the two seconds in real time, as the program's does.
  const double last = static_cast<double>(kPictures - 1) / kRate;
  const auto start = std::chrono::steady_clock::now();
  for (double t = 0.0; t < last;
       t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) {
    frame(t, true);
    next_frame();
  }
  const std::uint64_t played_frames = seen.frames - frames_before;
  const std::size_t shown_while_playing = seen.shown.size() - shown_before;
  RecordProperty("frames_while_playing", static_cast<int>(played_frames));
  RecordProperty("pictures_shown_while_playing", static_cast<int>(shown_while_playing));
  EXPECT_LT(2 * shown_while_playing, played_frames) << "the UI frames waited for the pictures";
  for (std::size_t i = 1; i < seen.shown.size(); ++i) {
    EXPECT_LT(seen.shown[i - 1], seen.shown[i]) << "pictures went backwards while playing";
  }

  // Stopped at the last picture: it arrives, scaled into the picture area,
  // and so do the thumbnails, 64 pixels high.
  auto all_thumbs = [&] {
    std::uint64_t ready = 0;
    for (const auto& [thumb_key, slot] : pool.thumbs()) {
      if (thumb_key.movie == key && std::holds_alternative<slot::Ready>(slot)) ++ready;
    }
    return ready == thumb_times.size();
  };
  while ((pool.current_index(key) != kPictures - 1 || !all_thumbs()) && std::chrono::steady_clock::now() < until) {
    frame(last, false);
    next_frame();
  }
  ASSERT_EQ(pool.current_index(key), kPictures - 1) << "the picture under a stopped transport";
  ASSERT_TRUE(all_thumbs());
  const Texture* picture = pool.current(key);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ((*picture)->width(), 960U);
  EXPECT_EQ((*picture)->height(), 540U);
  for (const auto& [thumb_key, slot] : pool.thumbs()) {
    if (const auto* ready = std::get_if<slot::Ready>(&slot)) {
      EXPECT_EQ(ready->texture->height(), 64U);
    }
  }
  EXPECT_GT(repaints.load(), 0U) << "the threads ask for a frame when they have something new";
  EXPECT_FALSE(pool.current_error(key));
}

}  // namespace davud_ui::video_track

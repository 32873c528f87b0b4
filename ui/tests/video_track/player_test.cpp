/*
 * Checks the picture cache and the playback thread that fills it. The cache tests build a Shared
 * by hand and call take_from and cache_image directly, so they need no thread and no movie. The
 * thread tests start a real Player, send it a Want and poll until the answer shows up through
 * take, error_of or the cache itself. That cache is shared with the playback thread, so a test
 * that looks into it locks the link's mutex first.
 */
#include "davud/ui/video_track/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "movie_fixture.h"

namespace davud_ui::video_track::player {

namespace player_test {

const MovieKey kA{1, 11};
const MovieKey kB{2, 22};

// The entries keep the order given, duplicates included, and each holds an empty Image, since
// taking and pruning are judged here by movie and index alone.
Shared with_cache(const MovieKey& key, std::vector<std::uint64_t> indexes, std::uint64_t wanted) {
  Shared s;
  s.target = {key, wanted};
  for (std::uint64_t i : indexes) s.cache.push_back({key, i, std::make_shared<const Image>()});
  return s;
}

std::vector<std::uint64_t> indexes_of(const Shared& s) {
  std::vector<std::uint64_t> out;
  for (const Cached& c : s.cache) out.push_back(c.index);
  return out;
}

// Asks done every 2 ms for up to 30 s. The condition may run many times, so what it changes, such
// as storing the result of take, must bear repeating.
template <class F>
bool eventually(F&& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace player_test

using namespace player_test;

TEST(PlaybackCacheTest, TakesTheBestPictureAndPrunesToTheWindow) {
  struct Row {
    std::vector<std::uint64_t> cached;
    std::uint64_t wanted;
    std::optional<std::uint64_t> taken;
    std::vector<std::uint64_t> left;
  };
  // With 95 to 105 cached and 100 wanted, 100 is taken and 95 to 99 go. With 98 and 103, the
  // latest picture not after 100 is 98, which is taken although it is late. The taken picture
  // stays in the cache, so a later take can find it again.
  const Row rows[] = {
      {{95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105}, 100, 100, {100, 101, 102, 103, 104, 105}},
      {{98, 103}, 100, 98, {98, 103}},
      {{101, 130}, 100, std::nullopt, {101}},  // nothing at or before; past 120 goes
      {{}, 0, std::nullopt, {}},
      {{5, 5}, 7, 5, {5, 5}},
  };
  for (const Row& r : rows) {
    Shared s = with_cache(kA, r.cached, r.wanted);
    const auto taken = take_from(s, kA);
    ASSERT_EQ(taken.has_value(), r.taken.has_value()) << r.wanted;
    if (taken) {
      EXPECT_EQ(taken->index, *r.taken);
    }
    EXPECT_EQ(indexes_of(s), r.left) << r.wanted;
  }
}

TEST(PlaybackCacheTest, OtherMoviesPicturesGoAndAnotherTargetTakesNothing) {
  Shared s = with_cache(kA, {3, 4}, 4);
  s.cache.push_back({kB, 4, std::make_shared<const Image>()});
  EXPECT_EQ(take_from(s, kA)->index, 4U);
  // Left is picture 4 of kA: picture 3 is older than the one taken, and the other 4 belongs to kB.
  EXPECT_EQ(s.cache.size(), 1U);
  Shared other = with_cache(kA, {3}, 3);
  // The target still names kA, so a take for kB gives nothing and must not prune either.
  EXPECT_FALSE(take_from(other, kB));
  EXPECT_EQ(other.cache.size(), 1U);  // untouched
}

TEST(PlaybackCacheTest, PicturesAreScaledIntoTheBoxNeverEnlarged) {
  struct Row {
    std::uint32_t w, h, box_w, box_h, out_w, out_h;
  };
  // The smaller of the two side ratios decides: 1920 × 1080 in 960 × 1080 is halved to 960 × 540.
  // A box of 0 × 0 still gives a 16 × 9 picture, not an empty one.
  for (const Row& r : {Row{1920, 1080, 0, 0, 16, 9}, Row{1280, 720, 1920, 1080, 1280, 720},
                       Row{1920, 1080, 960, 1080, 960, 540}, Row{640, 480, 320, 320, 320, 240}}) {
    davud_video::movie::Frame frame;
    frame.width = r.w;
    frame.height = r.h;
    frame.rgba.assign(std::size_t{r.w} * r.h * 4, 200);
    const Image image = cache_image(frame, r.box_w, r.box_h);
    EXPECT_EQ(image.width, r.out_w) << r.w << "x" << r.h << " in " << r.box_w << "x" << r.box_h;
    EXPECT_EQ(image.height, r.out_h);
  }
}

TEST(PlaybackCacheTest, ASharedPictureIsTakenWithoutACopyOnlyWhenNothingElseHoldsIt) {
  struct Row {
    bool also_held;        // the movie's frame cache keeps it too
    std::uint32_t box_w;   // 32 × 18 pictures
    bool same_pixels;      // the image holds the frame's own buffer
    std::uint32_t out_w;
  };
  for (const Row& r : {Row{false, 960, true, 32}, Row{true, 960, false, 32}, Row{false, 16, false, 16}}) {
    auto made = std::make_shared<davud_video::movie::Frame>();
    made->width = 32;
    made->height = 18;
    // The bytes wrap at 256, so i = 37 gives 259, stored as 3. The varied pattern lets the later
    // comparison notice pixels that moved.
    for (std::size_t i = 0; i < std::size_t{32} * 18 * 4; ++i) made->rgba.push_back(static_cast<std::uint8_t>(i * 7));
    // Pixels and buffer address are noted before the hand-over, because a frame with a single
    // holder may have its buffer moved out.
    const std::vector<std::uint8_t> pixels = made->rgba;
    const std::uint8_t* buffer = made->rgba.data();
    // Moved, not copied: a second pointer left in made would count as another holder and force a
    // copy in every row.
    std::shared_ptr<const davud_video::movie::Frame> shared = std::move(made);
    std::shared_ptr<const davud_video::movie::Frame> kept = r.also_held ? shared : nullptr;
    const Image image = cache_image(std::move(shared), r.box_w, 540);
    EXPECT_EQ(image.rgba.data() == buffer, r.same_pixels) << r.also_held << " " << r.box_w;
    EXPECT_EQ(image.width, r.out_w);
    if (r.out_w == 32) {
      EXPECT_EQ(image.rgba, pixels);
    }
    if (kept) {
      EXPECT_EQ(kept->rgba, pixels);  // the other holder's picture is left whole
    }
  }
  // A null frame gives the default Image instead of being dereferenced.
  EXPECT_EQ(cache_image(std::shared_ptr<const davud_video::movie::Frame>(), 960, 540), Image{});
}

TEST(PlaybackThreadTest, DeliversThePictureAtTheTimeReadsAheadWhilePlayingAndEnds) {
  const std::string path = video_movie_fixture::movie();
  const MovieKey key{9, 99};
  auto player = Player::start({});
  ASSERT_TRUE(player);
  std::weak_ptr<Link> link = player->link();
  // At 25 pictures a second, 1.0 s is picture 25. The box equals the movie's own 320 × 240, so the
  // result can be compared byte for byte with ffmpeg's picture of that size.
  player->wish(Want{path, std::nullopt, key, 1.0, 320, 240, false});
  std::optional<Cached> taken;
  ASSERT_TRUE(eventually([&] {
    taken = player->take(key);
    return taken && taken->image;
  }));
  EXPECT_EQ(taken->index, 25U);
  const auto expected = video_movie_fixture::ffmpeg_picture(path, 25, 320, 240);
  // Two decoders may round differently on the way from YUV to RGB, so a mean difference below 3 of
  // 255 levels counts as equal.
  EXPECT_LT(video_movie_fixture::mean_difference(taken->image->rgba, expected), 3.0);

  player->wish(Want{path, std::nullopt, key, 1.2, 160, 120, true});
  // 1.2 s is picture 30, and playing must read ahead until the ten pictures 30 to 39 are there
  // together. The test takes nothing meanwhile, so it prunes nothing itself.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(player->link()->mutex);
    const auto& cache = player->link()->shared.cache;
    return std::count_if(cache.begin(), cache.end(), [](const Cached& c) { return c.index >= 30 && c.index <= 39; }) == 10;
  }));
  {
    std::lock_guard lock(player->link()->mutex);
    for (const Cached& c : player->link()->shared.cache) {
      // Picture 25 from the first want may still be cached at 320 wide; just the pictures read for
      // the second want must have the new width.
      if (c.index >= 30) {
        EXPECT_EQ(c.image->width, 160U);
      }
    }
  }
  // The weak pointer does not keep the link alive, so it expires once the last strong holder, the
  // thread included, has let go.
  player.reset();
  EXPECT_TRUE(eventually([&] { return link.expired(); }));
}

TEST(PlaybackThreadTest, PlayingIntoTheLastPictureReadsNothingPastTheEnd) {
  const std::string path = video_movie_fixture::movie();
  const MovieKey key{4, 44};
  auto player = Player::start({});
  ASSERT_TRUE(player);
  // 1.95 s × 25 is 48.75, which falls in picture 48. Just one more picture, 49, is left to read
  // ahead in this movie of 50.
  player->wish(Want{path, std::nullopt, key, 1.95, 160, 120, true});
  std::optional<Cached> taken;
  ASSERT_TRUE(eventually([&] {
    taken = player->take(key);
    return taken && taken->image;
  }));
  EXPECT_EQ(taken->index, 48U);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(player->link()->mutex);
    const auto& cache = player->link()->shared.cache;
    return std::any_of(cache.begin(), cache.end(), [](const Cached& c) { return c.index == 49; });
  }));
  // Pictures 50 and on do not exist: asking for them would only keep failing.
  // An absence has no state to wait for; the thread passes its loop many times here.
  for (int look = 0; look < 50; ++look) {
    ASSERT_FALSE(player->error_of(key)) << *player->error_of(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(PlaybackThreadTest, MovieThatCannotOpenReportsTheSystemsText) {
  const MovieKey key{3, 33};
  auto player = Player::start({});
  ASSERT_TRUE(player);
  player->wish(Want{video_movie_fixture::tmp("nothing-here.mp4"), std::nullopt, key, 0.0, 320, 240, false});
  std::optional<std::string> error;
  // The assignment inside the condition keeps the text that ended the wait for the check below.
  ASSERT_TRUE(eventually([&] { return (error = player->error_of(key)).has_value(); }));
  EXPECT_EQ(*error, "No such file or directory");
  // Errors are kept by movie, so the failure of one key does not show under another.
  EXPECT_FALSE(player->error_of(kA));
}

}  // namespace davud_ui::video_track::player

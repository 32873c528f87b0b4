// The tour's animated PNG reader: frames that apngasm put together come out
// equal to the frames apngdis takes apart again, and damaged files are
// refused without harm.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <memory>
#include <fstream>
#include <thread>

#include "davud/ui/tour/apng.h"

namespace apng_test {

namespace fs = std::filesystem;
namespace tour = davud_ui::tour;

// A file that cannot be opened gives an empty vector, not an error here; the reader then refuses
// the empty input.
std::vector<std::uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ASSERT needs a void function and returns only from this one, so the calling test carries on
// after a failed command.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Frames drawn by PIL, moving shapes on a transparent or a filled ground.
constexpr const char* kFrames = R"PY(
import sys
from PIL import Image, ImageDraw
folder, count, ground = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for i in range(count):
    im = Image.new("RGBA", (96, 54), (0, 0, 0, 0) if ground == "clear" else (240, 240, 235, 255))
    d = ImageDraw.Draw(im)
    d.rectangle([4 + i * 9, 5, 22 + i * 9, 30], fill=(200, 40, 30, 255))
    d.ellipse([50, 2 + i * 4, 74, 24 + i * 4], fill=(20, 90, 220, 255))
    if i % 2:
        d.line([0, 50, 95, 40], fill=(10, 160, 60, 255), width=3)
    im.save("%s/f%02d.png" % (folder, i))
)PY";

TEST(TourApngTest, FramesEqualApngdis) {
  // A missing tool fails the test and does not skip it, so a pass means that the comparison really
  // ran.
  for (const char* tool : {"apngasm", "apngdis"})
    ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0) << tool << " judges this test";
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0) << "python3-pil draws the frames";
  for (const std::string ground : {"clear", "filled"}) {
    // The directory name holds a space, which is why the path is put in single quotes for the
    // shell below.
    const fs::path dir = fs::path(DAVUD_TEST_TMP) / ("apng " + ground);
    fs::remove_all(dir);
    fs::create_directories(dir / "apart");
    std::ofstream(dir / "frames.py") << kFrames;
    const std::string d = "'" + dir.string() + "'";
    run("/usr/bin/python3 " + d + "/frames.py " + d + " 6 " + ground);
    // The closing 1 10 is the frame delay as a fraction of a second, 1/10, which the reader must
    // report as 100 ms.
    run("cd " + d + " && apngasm clip.png f00.png f01.png f02.png f03.png f04.png f05.png 1 10 >/dev/null");
    // apngdis works on a copy in its own folder, so its output stays apart from the drawn frames
    // and the clip.
    run("cp " + d + "/clip.png " + d + "/apart/ && cd " + d + "/apart && apngdis clip.png >/dev/null");

    auto animation = tour::Animation::open(bytes_of(dir / "clip.png"));
    ASSERT_TRUE(animation.has_value()) << animation.error();
    ASSERT_TRUE(animation->animated());
    ASSERT_EQ(animation->frame_count(), 6U);
    // The second round checks that next() wraps from frame 6 to frame 1 and that nothing left on
    // the canvas by the last frame shows in the first.
    for (int loop = 0; loop < 2; ++loop) {
      // Counts from 1 because the names apngdis gives its files do; the drawn frames further down
      // count from 0.
      for (int i = 1; i <= 6; ++i) {
        auto frame = animation->next();
        ASSERT_TRUE(frame.has_value()) << frame.error();
        EXPECT_EQ(frame->delay_ms, 100U);
        const auto theirs = tour::decode_png(bytes_of(dir / "apart" / ("apngframe" + std::to_string(i) + ".png")));
        ASSERT_TRUE(theirs.has_value()) << theirs.error();
        EXPECT_TRUE(frame->canvas == *theirs) << ground << " frame " << i << " loop " << loop;
      }
    }
    // The frames apngasm was given, as drawn.
    auto again = tour::Animation::open(bytes_of(dir / "clip.png"));
    // Comparing with the source drawings makes this check independent of apngdis. The "f0" prefix
    // fits the two-digit names only while the index stays below 10.
    for (int i = 0; i < 6; ++i) {
      const auto drawn = tour::decode_png(bytes_of(dir / ("f0" + std::to_string(i) + ".png")));
      ASSERT_TRUE(drawn.has_value());
      EXPECT_TRUE(again->next()->canvas == *drawn) << ground << " " << i;
    }
  }
}

TEST(TourApngTest, StillPicturesDelaysAndDamage) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "apng still";
  fs::create_directories(dir);
  run("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (3, 2), (10, 20, 30)).save('" + (dir / "s.png").string() + "')\"");
  auto still = tour::Animation::open(bytes_of(dir / "s.png"));
  ASSERT_TRUE(still.has_value()) << still.error();
  EXPECT_FALSE(still->animated());
  const auto frame = still->next();
  ASSERT_TRUE(frame.has_value());
  // Six RGB pixels without alpha come out as RGBA with alpha 255, and a still picture hands over
  // its one frame through next() like an animation.
  EXPECT_EQ(frame->canvas.rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255,
                                                           10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));

  // Numerator, denominator and the expected milliseconds, held between 20 and 500: 1/100 s is 10
  // ms and becomes 20, 33/1000 s stays 33, and 3/4 s is 750 ms and becomes 500. A zero denominator
  // gives the upper limit.
  const std::tuple<std::uint16_t, std::uint16_t, std::uint32_t> delays[] = {
      {1, 10, 100}, {1, 100, 20}, {1, 1000, 20}, {33, 1000, 33}, {1, 0, 500}, {0, 10, 20}, {3, 4, 500}};
  for (const auto& [num, den, ms] : delays) EXPECT_EQ(tour::delay_ms(num, den), ms) << num << "/" << den;

  // Each colour is scaled by alpha / 255, so 200 * 128 / 255 = 100.4 becomes 100; alpha itself is
  // unchanged.
  EXPECT_EQ(tour::premultiplied(tour::Image{1, 1, {200, 100, 50, 128}}), (std::vector<std::uint8_t>{100, 50, 25, 128}));

  const auto good = bytes_of(dir / "s.png");
  // The PNG signature and the IHDR chunk take 33 bytes, so a cut at 30 falls inside the header's
  // checksum, after complete size and colour fields.
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 30);
  std::vector<std::uint8_t> not_png = good;
  // Byte 1 is the P of the PNG signature; the rest of the file stays intact, so the signature
  // alone must cause the refusal.
  not_png[1] = 'X';
  for (const auto& bad : {truncated, not_png, std::vector<std::uint8_t>{}}) EXPECT_FALSE(tour::Animation::open(bad).has_value());
}

}  // namespace apng_test



#include "davud/ui/tour/player.h"

namespace apng_test {

// The animation thread runs at most one frame ahead, loops, and ends when
// its channel closes.
TEST(TourApngTest, PlayerHandsOverFramesAndEnds) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "apng player";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "frames.py") << kFrames;
  const std::string d = "'" + dir.string() + "'";
  run("/usr/bin/python3 " + d + "/frames.py " + d + " 3 filled");
  run("cd " + d + " && apngasm clip.png f00.png f01.png f02.png 1 10 >/dev/null");
  const auto bytes = bytes_of(dir / "clip.png");

  tour::PictureChannel channel;
  std::atomic<int> sleeps{0};
  // The thread borrows the bytes, the channel and the counter by reference, so it must be joined
  // before they go. The callback stands in for the real wait and only counts, which lets the clip
  // run at full speed.
  std::thread thread([&] {
    tour::play(bytes, channel, {}, [&](std::uint32_t ms) {
      EXPECT_EQ(ms, 100U);
      ++sleeps;
    });
  });
  std::vector<tour::Picture> seen;
  // Seven pictures are two full rounds of the three frames and one more, so indices 0 and 3, and 1
  // and 4, show the same frame. try_take may come back empty, hence the polling.
  while (seen.size() < 7) {
    if (auto p = channel.try_take()) seen.push_back(std::move(*p));
    std::this_thread::yield();
  }
  // The clip loops without end, so closing must come before the join, which would otherwise wait
  // forever.
  channel.close();
  thread.join();  // ends at its next send
  EXPECT_EQ(seen[0].width, 96U);
  EXPECT_EQ(seen[0].rgba, seen[3].rgba);  // looped
  EXPECT_EQ(seen[1].rgba, seen[4].rgba);
  EXPECT_NE(seen[0].rgba, seen[1].rgba);
  // Seven pictures were taken and the thread may be one ahead, so more than eight waits would mean
  // that it ran on without a reader.
  EXPECT_LE(sleeps, 8);

  // A clip that cannot be read ends its thread at once; the Player's frame stays empty.
  const std::vector<std::uint8_t> junk{1, 2, 3};
  tour::PictureChannel nothing;
  // Runs on the test's own thread: if the unreadable clip did not end the call, the test would
  // hang here.
  tour::play(junk, nothing, {}, [](std::uint32_t) {});
  EXPECT_FALSE(nothing.try_take().has_value());

  // The thread may outlive the Player by one frame: what it holds is its own.
  auto redraws = std::make_shared<std::atomic<int>>(0);
  // Static storage keeps the bytes alive after the test returns, for a thread that is still
  // finishing its frame.
  static const auto clip = bytes;
  {
    // The callback holds its own share of the counter, so a late redraw still has something valid
    // to count on after this scope and the test have ended.
    tour::Player player(2, clip, [redraws] { ++*redraws; });
    EXPECT_EQ(player.clip(), 2U);
    std::optional<tour::Picture> first;
    // Waits at most about 2.5 s, 500 tries of 5 ms, so a player that delivers nothing fails the
    // assertion below and does not hang the test.
    for (int i = 0; i < 500 && !first; ++i) {
      first = player.newest();
      if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->rgba, seen[0].rgba);
  }
  EXPECT_GE(*redraws, 1);
}

}  // namespace apng_test

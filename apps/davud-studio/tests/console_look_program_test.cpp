// The painted Kestra console in the real program: a tone at -18 dBFS plays
// on the silent clock and the strip's VU needle stands on the 0 mark, found
// by the face's amber and the scale's geometry; the EQ knob's picture is
// turned by a pointer drag through the control server as one undo step.

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "program_fixture.h"
#include "program_picture.h"

namespace console_look_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::load;
using program_test::Picture;
using program_test::ui;

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
};

// The backlit amber of a VU face, also under the glass's shade at its top:
// red high, green middling, blue low.
bool amber(std::array<int, 3> c) { return c[0] > 150 && c[1] > 90 && c[1] < 245 && c[2] < 170 && c[0] > c[2] + 60; }

// The first VU face from the left: the run of columns holding amber that
// starts at the leftmost one (the next strip's faces lie past a gap).
std::optional<Box> first_face(const Picture& p) {
  auto column_has = [&](int x, int& top, int& bottom) {
    top = -1;
    for (int y = 0; y < p.height; ++y) {
      if (!amber(p.at(x, y))) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    return top >= 0;
  };
  std::optional<Box> box;
  for (int x = 0; x < p.width; ++x) {
    int top = 0, bottom = 0;
    const bool has = column_has(x, top, bottom);
    if (!box && has) box = Box{x, top, x, bottom};
    if (box && !has) break;
    if (box && has) {
      box->x1 = x;
      box->y0 = std::min(box->y0, top);
      box->y1 = std::max(box->y1, bottom);
    }
  }
  return box;
}

// How many points along the needle's line at scale position `p` are dark,
// out of those sampled, with the face's geometry: the scale circle's top
// 0.3 H below the face's top, its ends 0.4 W either side of the middle.
std::pair<int, int> dark_along(const Picture& pic, const Box& face, float p) {
  const float w = static_cast<float>(face.x1 - face.x0 + 1);
  const float h = static_cast<float>(face.y1 - face.y0 + 1);
  const float s = std::min(0.26F * h, 0.192F * w);
  const float rho = (s * s + 0.16F * w * w) / (2.0F * s);
  const float px = static_cast<float>(face.x0) + w / 2.0F;
  const float py = static_cast<float>(face.y0) + 0.3F * h + rho;
  const float theta = std::asin(std::min(1.0F, std::max(0.05F, 0.4F * w / rho)));
  const float a = 2.0F * theta * p - theta;
  int dark = 0;
  int seen = 0;
  for (float d = rho - 0.55F * h; d < rho - 0.2F * h; d += 1.0F) {
    const int x = static_cast<int>(std::lround(px + d * std::sin(a)));
    const int y = static_cast<int>(std::lround(py - d * std::cos(a)));
    if (x < face.x0 || x > face.x1 || y < face.y0 || y > face.y1) continue;
    ++seen;
    // The needle is a line a pixel or two wide: a dark pixel beside the point counts.
    bool near = false;
    for (int dx = -1; dx <= 1 && !near; ++dx) {
      const auto c = pic.at(std::clamp(x + dx, 0, pic.width - 1), y);
      near = c[0] + c[1] + c[2] < 300;
    }
    if (near) ++dark;
  }
  return {dark, seen};
}

// The middle of the bluish pixels (the low EQ knob's cap) below the face.
std::optional<std::pair<int, int>> low_knob(const Picture& p, const Box& face) {
  long sx = 0, sy = 0, n = 0;
  for (int y = face.y1 + 8; y < std::min(p.height, face.y1 + 140); ++y) {
    for (int x = std::max(0, face.x0 - 6); x < face.x0 + (face.x1 - face.x0) / 2; ++x) {
      const auto c = p.at(x, y);
      if (c[2] > c[0] + 40 && c[2] > c[1] + 15) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  }
  if (n < 10) return std::nullopt;
  return std::pair{static_cast<int>(sx / n), static_cast<int>(sy / n)};
}

class ConsoleLookProgram : public program_test::LiveProgram {
 protected:
  Picture shot(const std::string& name) {
    const fs::path path = dir_ / "home" / (name + ".png");
    ask({ui("ui.move", {{"x", 1500}, {"y", 990}}), ui("ui.screenshot", {{"path", path.string()}})});
    return load(path);
  }
};

TEST_F(ConsoleLookProgram, VuNeedleStandsOnZeroForMinus18DbfsAndAKnobDragIsOneStep) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  fs::create_directories(tone.parent_path());
  // A sine whose peak is -18 dBFS: its RMS times the square root of two reads 0 VU.
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() +
                         "' synth 30 sine 1000 vol 0.1258925").c_str()),
            0);
  start(/*empty_settings=*/true, /*audio=*/true);
  ask({call("session.new", {{"name", "Desk"}}), call("file.import_audio", {{"path", tone.string()}}),
       ui("ui.set", {{"window", "Mix"}})});

  const Picture rest = shot("rest");
  ASSERT_GT(rest.width, 0);
  const auto face = first_face(rest);
  ASSERT_TRUE(face) << "a VU face on the first strip, in " << dir_;
  EXPECT_GT(face->x1 - face->x0, 60);
  const auto [rest_dark, rest_seen] = dark_along(rest, *face, 0.0F);
  ASSERT_GT(rest_seen, 6);
  EXPECT_GT(rest_dark * 2, rest_seen) << "at rest the needle lies at the left end";

  ask({call("transport.play", {{"from", 0}})});
  // A second and a half: the needle's 75 ms lag has long settled.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    const json status = result(call("transport.status"));
    if (status.value("position", 0) > 72000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const Picture playing = shot("playing");
  ask({call("transport.stop")});
  const auto [zero_dark, zero_seen] = dark_along(playing, *face, 0.70794576F);
  EXPECT_GT(zero_dark * 2, zero_seen) << "the needle on the 0 mark, in " << dir_;
  const auto [left_dark, left_seen] = dark_along(playing, *face, 0.0F);
  EXPECT_LT(left_dark * 4, left_seen) << "and no longer at the left end";
  const auto [loud_dark, loud_seen] = dark_along(playing, *face, 1.0F);
  EXPECT_LT(loud_dark * 4, loud_seen) << "nor at the right end";

  // The low EQ knob turned up by a drag: one "Console Channel" step.
  const auto knob = low_knob(rest, *face);
  ASSERT_TRUE(knob) << "the blue LO knob under the meter";
  ask({ui("ui.drag", {{"x", knob->first}, {"y", knob->second}, {"to_x", knob->first}, {"to_y", knob->second - 35},
                      {"steps", 10}})});
  const json undo = result(call("engine.history")).value("undo", json::array());
  ASSERT_FALSE(undo.empty());
  EXPECT_EQ(undo.back(), "Console Channel");
  EXPECT_EQ(std::count(undo.begin(), undo.end(), json("Console Channel")), 1);
  // The saved document holds the turned knob.
  const fs::path copy = dir_ / "home" / "desk.dvd";
  ask({call("session.save_copy", {{"path", copy.string()}})});
  const json saved = json::parse(program_test::read_file(copy));
  const json& tone_track = saved["tracks"][0];
  ASSERT_EQ(tone_track.value("name", ""), "tone");
  EXPECT_GT(tone_track["mixer"]["channel"]["low_db"].get<float>(), 2.0F) << tone_track["mixer"].dump();
}

}  // namespace console_look_program_test

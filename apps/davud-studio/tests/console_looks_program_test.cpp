// The Zenk6 and Coriel looks in the real program: the master's console
// model is switched by its command, a stereo tone at -18 dBFS plays on the
// silent clock, and the master's meters are read from the screen by their
// geometry (the Zenk6 output needle on the +4 mark, the Coriel LED rows up
// to their -18 LED); a drag on the output knob is one undo step. Then the
// console in each look (Kestra too), at rest, in both themes, against
// pictures checked in beside this test.
//
// To take new pictures after a deliberate change of the drawing, run the
// test once with DAVUD_REGOLD=1 in its environment, look at the files in
// apps/davud-studio/tests/golden/ and commit them.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

#include "davud/studio/png.h"
#include "program_fixture.h"
#include "program_picture.h"

namespace console_looks_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::load;
using program_test::Picture;
using program_test::ui;
using program_test::ui_command;

constexpr int kFuzz = 24;                 // of 255, per channel
constexpr double kChangedShare = 0.004;  // of the compared pixels

bool near(std::array<int, 3> c, std::array<int, 3> want, int by) {
  return std::abs(c[0] - want[0]) <= by && std::abs(c[1] - want[1]) <= by && std::abs(c[2] - want[2]) <= by;
}

// A pixel of a section frame's 1-point line over the panel: the line may
// fall on one pixel or share two, so anything from a third of the way from
// the panel's grey to the frame's, neutral like both.
struct FrameLook {
  std::array<int, 3> frame, panel;
};
bool on_frame(std::array<int, 3> c, const FrameLook& look) {
  const int low = look.panel[0] + (look.frame[0] - look.panel[0]) / 3;
  return c[0] >= low && c[0] <= look.frame[0] + 6 && std::abs(c[1] - c[0]) <= 6 && std::abs(c[2] - c[0]) <= 12;
}

// The master strip's framed sections, found by their frame colour: the rows
// where a frame's top or bottom edge runs across the strip, and the strip's
// inner left and right edges.
struct Frames {
  std::vector<int> rows;
  int left = 0, right = 0;
};
std::optional<Frames> frames(const Picture& p, const FrameLook& frame) {
  Frames found;
  // Whole-width edges: a run of the frame colour over 150 columns; the
  // last one's columns bound where the sides are looked for.
  int first = 0, last = 0;
  for (int y = 0; y < p.height; ++y) {
    int run = 0;
    int best = 0;
    int best_end = 0;
    for (int x = 0; x < p.width; ++x) {
      run = on_frame(p.at(x, y), frame) ? run + 1 : 0;
      if (run > best) {
        best = run;
        best_end = x;
      }
    }
    // A strip's sections are at most 300 wide: a longer run is the header
    // bar's edge across the window, not a section.
    if (best < 150 || best > 400) continue;
    if (found.rows.empty() || found.rows.back() != y - 1) found.rows.push_back(y);
    first = best_end - best + 1;
    last = best_end;
  }
  if (found.rows.size() < 4) return std::nullopt;
  // The last section's sides, 20 rows above its bottom.
  const int y = found.rows.back() - 20;
  found.left = -1;
  // A master strip's inner width is 286 points: its sides lie within 300
  // columns of the bottom edge's start (the Coriel OUTPUT beside FILTERS).
  (void)last;
  for (int x = std::max(0, first - 12); x <= std::min(p.width - 1, first + 300); ++x) {
    if (!on_frame(p.at(x, y), frame)) continue;
    if (found.left < 0) found.left = x;
    found.right = x;
  }
  if (found.left < 0 || found.right - found.left < 150) return std::nullopt;
  return found;
}

// The scale position the Zenk6 needle of a meter face points at: the angle
// along which most pixels are dark, from the face's geometry (its rectangle
// 86 points high and `left`..`right` wide, its lowest cream row found).
std::optional<float> needle_position(const Picture& p, int left, int right, int below) {
  const float gx = (static_cast<float>(left) + static_cast<float>(right) + 1.0F) / 2.0F;
  int cream_bottom = -1;
  for (int y = below; y > std::max(0, below - 200); --y) {
    const auto c = p.at(static_cast<int>(gx) + 20, y);
    if (c[0] > 150 && c[0] > c[2] + 50 && c[1] > 90) {
      cream_bottom = y;
      break;
    }
  }
  if (cream_bottom < 0) return std::nullopt;
  const float H = 80.0F;
  const float u = H / 97.0F;
  const float W = static_cast<float>(right - left + 1) - 6.0F;
  const float face_bottom = static_cast<float>(cream_bottom) + 1.0F + 14.0F * u;
  const float py = face_bottom + 0.32F * H;
  const float r0 = 0.92F * H;
  const float theta_max = std::min(std::asin(std::clamp((0.5F * W - 8.0F * u) / (r0 + 13.5F * u), 0.3F, 1.0F)), 0.86F);
  float best_p = 0.0F;
  int best = -1;
  for (float q = -0.02F; q <= 1.02F; q += 0.005F) {
    const float a = theta_max * (2.0F * q - 1.0F);
    int dark = 0;
    for (float d = 0.8F * H; d < 0.9F * H; d += 1.0F) {
      const int x = static_cast<int>(std::lround(gx + d * std::sin(a)));
      const int y = static_cast<int>(std::lround(py - d * std::cos(a)));
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
      const auto c = p.at(x, y);
      if (c[0] + c[1] + c[2] < 300) ++dark;
    }
    if (dark > best) {
      best = dark;
      best_p = q;
    }
  }
  if (best < 4) return std::nullopt;
  return best_p;
}

class ConsoleLooksProgram : public program_test::LiveProgram {
 protected:
  Picture shot(const std::string& name) {
    const fs::path path = dir_ / "home" / (name + ".png");
    ask({ui("ui.move", {{"x", 1590}, {"y", 990}}), ui("ui.move", {{"x", 1591}, {"y", 990}}),
         ui("ui.screenshot", {{"path", path.string()}})});
    return load(path);
  }
  std::uint64_t master() {
    const json session = result(ui("session.inspect"));
    for (const auto& t : session.value("tracks", json::array())) {
      if (t.value("kind", "") == "master") return t["id"].get<std::uint64_t>();
    }
    ADD_FAILURE() << "no master in " << session.dump();
    return 0;
  }
  // A session with a stereo tone whose peak is -18 dBFS, the console shown,
  // the master on the console model `desk`.
  std::uint64_t open_console(int desk) {
    EXPECT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    const fs::path tone = dir_ / "home" / "tone.wav";
    fs::create_directories(tone.parent_path());
    EXPECT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 24 '" + tone.string() +
                           "' synth 30 sine 1000 vol 0.1258925").c_str()),
              0);
    start(/*empty_settings=*/true, /*audio=*/true);
    ask({call("session.new", {{"name", "Desk"}}), call("file.import_audio", {{"path", tone.string()}}),
         ui("ui.set", {{"window", "Mix"}})});
    const auto id = master();
    ask({call("mix.channel", {{"tracks", {id}}, {"param", "desk"}, {"value", desk}})});
    return id;
  }
  void play_a_while() {
    ask({call("transport.play", {{"from", 0}})});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (result(call("transport.status")).value("position", 0) > 96000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // A drag of the knob at (x, y) upwards: one "Console Channel" step.
  void knob_drag_is_one_step(int x, int y) {
    const std::size_t before = result(call("engine.history")).value("undo", json::array()).size();
    ask({ui("ui.drag", {{"x", x}, {"y", y}, {"to_x", x}, {"to_y", y - 35}, {"steps", 10}})});
    const json undo = result(call("engine.history")).value("undo", json::array());
    ASSERT_EQ(undo.size(), before + 1);
    EXPECT_EQ(undo.back(), "Console Channel");
  }
  // A value of the master's console channel in the saved document, by its
  // place there ("/zenk6/output_db").
  float saved_param(std::uint64_t id, const std::string& pointer) {
    const fs::path copy = dir_ / "home" / "desk.dvd";
    ask({call("session.save_copy", {{"path", copy.string()}})});
    const json saved = json::parse(program_test::read_file(copy));
    for (const auto& t : saved["tracks"]) {
      if (t.value("id", std::uint64_t{0}) != id) continue;
      const json& channel = t["mixer"]["channel"];
      const json::json_pointer at(pointer);
      if (channel.contains(at) && channel[at].is_number()) return channel[at].get<float>();
      ADD_FAILURE() << pointer << " not in " << channel.dump();
    }
    return -999.0F;
  }
};

TEST_F(ConsoleLooksProgram, Zenk6OutputNeedleStandsOnPlus4ForMinus18DbfsAndAKnobDragIsOneStep) {
  const auto id = open_console(1);
  const Picture rest = shot("zenk6_rest");
  ASSERT_GT(rest.width, 0);
  const auto found = frames(rest, {{92, 92, 90}, {25, 25, 25}});
  ASSERT_TRUE(found) << "the Zenk6 sections, in " << dir_;
  ASSERT_GE(found->rows.size(), 6U) << "EQUALIZER, DYNAMICS and OUTPUT";
  const int X = found->left;
  const int w = found->right - found->left + 1;
  const int meter_w = (w - 6) / 2;
  const int eq_top = found->rows.front();
  // The gain-reduction needle rests at its right end, the output needle at its left.
  const auto gr_rest = needle_position(rest, X, X + meter_w - 1, eq_top - 1);
  const auto out_rest = needle_position(rest, X + meter_w + 6, X + w - 1, eq_top - 1);
  ASSERT_TRUE(gr_rest && out_rest) << "two needle meters above the sections, in " << dir_;
  EXPECT_NEAR(*gr_rest, 1.0F, 0.04F);
  EXPECT_NEAR(*out_rest, 0.0F, 0.04F);

  play_a_while();
  const Picture playing = shot("zenk6_playing");
  ask({call("transport.stop")});
  // -18 dBFS is +4 dBu: ((4 + 30) / 55) ^ 1.3 of the scale.
  const auto out_playing = needle_position(playing, X + meter_w + 6, X + w - 1, eq_top - 1);
  ASSERT_TRUE(out_playing);
  EXPECT_NEAR(*out_playing, std::pow(34.0F / 55.0F, 1.3F), 0.04F) << "in " << dir_;
  const auto gr_playing = needle_position(playing, X, X + meter_w - 1, eq_top - 1);
  ASSERT_TRUE(gr_playing);
  EXPECT_NEAR(*gr_playing, 1.0F, 0.04F) << "no reduction with the dynamics out";

  // The OUTPUT section's level knob: at 5/6 of the section's width, 49 below its top (84 above its bottom).
  const int out_top = found->rows.back() - 83;
  knob_drag_is_one_step(X + 5 * w / 6, out_top + 49);
  EXPECT_GT(saved_param(id, "/zenk6/output_db"), 2.0F);
}

TEST_F(ConsoleLooksProgram, CorielLedRowsReachTheirMinus18LedAndAKnobDragIsOneStep) {
  const auto id = open_console(2);
  const Picture rest = shot("coriel_rest");
  const auto found = frames(rest, {{112, 115, 120}, {43, 45, 49}});
  ASSERT_TRUE(found) << "the Coriel sections, in " << dir_;
  const int X = found->left;
  const int w = found->right - found->left + 1;
  const int eq_top = found->rows.front();
  // The LED meters: 70 high, the section's lead and the meters' gap above the equaliser.
  auto lit_leds = [&](const Picture& p, int row) {
    // The meter's top: up from the equaliser to the first row of its dark face.
    int bottom = eq_top - 1;
    while (bottom > 0 && p.at(X + 4, bottom)[0] > 30) --bottom;
    const float top = static_cast<float>(bottom) - 69.0F;
    const float h = (70.0F - 16.0F) / 3.0F;
    const float y = top + 8.0F + (static_cast<float>(row) + 0.5F) * h;
    const float pitch = (static_cast<float>(w) - 38.0F) / 11.0F;
    int lit = 0;
    for (int i = 0; i < 11; ++i) {
      const auto c = p.at(static_cast<int>(std::lround(X + 28.0F + (i + 0.5F) * pitch)), static_cast<int>(std::lround(y)));
      if (std::max({c[0], c[1], c[2]}) > 150) ++lit;
    }
    return lit;
  };
  EXPECT_EQ(lit_leds(rest, 1), 0) << "silence lights nothing, in " << dir_;
  play_a_while();
  const Picture playing = shot("coriel_playing");
  ask({call("transport.stop")});
  for (int row : {1, 2}) {
    const int lit = lit_leds(playing, row);
    // -36, -30, -24 and the -18 LED on its edge.
    EXPECT_GE(lit, 3) << "row " << row << " in " << dir_;
    EXPECT_LE(lit, 4) << "row " << row << " in " << dir_;
  }
  EXPECT_EQ(lit_leds(playing, 0), 0) << "no reduction with the compressor out";

  // The OUTPUT knob: 0.34 of the output section's width, 38 below its top.
  const int split = X + static_cast<int>((static_cast<float>(w) - 6.0F) * 0.6F);
  const int out_left = split + 6;
  const int out_top = found->rows.back() - 69;  // FILTERS and OUTPUT are 70 high
  knob_drag_is_one_step(out_left + static_cast<int>(0.34F * static_cast<float>(X + w - out_left)), out_top + 38);
  EXPECT_GT(saved_param(id, "/coriel/output_db"), 2.0F);
}

// The console of each look at rest, against its picture in each theme.
TEST_F(ConsoleLooksProgram, EachLookInBothThemesMatchesItsPicture) {
  const auto id = open_console(0);
  const bool regold = std::getenv("DAVUD_REGOLD") != nullptr;
  const fs::path golden_dir = fs::path(DAVUD_STUDIO_TESTS_DIR) / "golden";
  struct Look {
    int desk;
    const char* name;
  };
  for (const auto& look : {Look{0, "kestra"}, Look{1, "zenk6"}, Look{2, "coriel"}}) {
    ask({call("mix.channel", {{"tracks", {id}}, {"param", "desk"}, {"value", look.desk}})});
    for (const char* theme : {"dark", "light"}) {
      SCOPED_TRACE(std::string(look.name) + " " + theme);
      ask({ui_command("ui.theme", {{"mode", theme}})});
      // Frames until the needles settle: two shots alike.
      Picture part;
      for (int attempt = 0; attempt < 20; ++attempt) {
        const Picture whole = shot(std::string(look.name) + "_" + theme);
        ASSERT_GT(whole.width, 0);
        // The console's left part: the tone's strip and the master beside it, over the whole height.
        const int width = std::min(whole.width, 700);
        Picture next{width, whole.height, {}};
        next.rgba.reserve(static_cast<std::size_t>(width) * whole.height * 4);
        for (int y = 0; y < whole.height; ++y) {
          for (int x = 0; x < width; ++x) {
            const auto c = whole.at(x, y);
            next.rgba.insert(next.rgba.end(), {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                               static_cast<unsigned char>(c[2]), 255});
          }
        }
        const bool settled = next.rgba == part.rgba;
        part = std::move(next);
        if (settled) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      const fs::path golden = golden_dir / (std::string("console_") + look.name + "_" + theme + ".png");
      if (regold) {
        fs::create_directories(golden_dir);
        ASSERT_TRUE(davud_studio::png::write_rgba(golden, part.width, part.height, part.rgba,
                                                  static_cast<std::size_t>(part.width) * 4));
        continue;
      }
      const Picture expected = load(golden);
      ASSERT_GT(expected.width, 0) << golden << " is missing: run once with DAVUD_REGOLD=1";
      ASSERT_EQ(expected.width, part.width);
      ASSERT_EQ(expected.height, part.height);
      std::size_t differ = 0;
      for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) {
          const auto a = expected.at(x, y);
          const auto i = (static_cast<std::size_t>(y) * part.width + x) * 4;
          const std::array<int, 3> b{part.rgba[i], part.rgba[i + 1], part.rgba[i + 2]};
          if (!near(a, b, kFuzz)) ++differ;
        }
      }
      const auto allowed = static_cast<std::size_t>(kChangedShare * part.width * part.height);
      if (differ > allowed) {
        const fs::path seen = dir_ / (std::string("seen_") + look.name + "_" + theme + ".png");
        davud_studio::png::write_rgba(seen, part.width, part.height, part.rgba, static_cast<std::size_t>(part.width) * 4);
        ADD_FAILURE() << differ << " pixels differ (allowed " << allowed << "); this run's picture: " << seen;
      }
    }
  }
}

}  // namespace console_looks_program_test

// Move in Time: an amount in each unit becomes a shift in samples (musical
// units through the tempo and meter maps at the selection's start), the
// summary says what will happen, and "Move" waits for a clip and a shift.
// Through the dialog host: Enter does nothing while the shift is 0, a click
// on "Move" moves the selected clip once; with nothing to move neither Enter
// nor a click does anything.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/move_in_time.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/sound_app.h"

namespace move_in_time_test {

namespace dl = davud_ui::dialogs;
namespace hosts = davud_ui::frame;
using davud_model::session::Session;
using dl::MoveUnit;
using Json = nlohmann::ordered_json;

// 48 kHz at `bpm` in numerator/denominator, the selection starting at `from`;
// with `change`, the tempo becomes 60 BPM from that tick on.
Session timed(double bpm, std::uint32_t numerator, std::uint32_t denominator, std::int64_t from = 0,
              std::optional<std::int64_t> change = std::nullopt) {
  Session session = Session::create("move", 48'000);
  session.tempo = *davud_time::tempo::TempoMap::create(bpm, numerator, denominator);
  if (change) {
    // EXPECT and not ASSERT, since a failed ASSERT returns without a value and this function
    // returns a Session.
    EXPECT_TRUE(session.tempo.set_tempo(*change, 60.0));
  }
  // An empty selection is enough, as the shift is measured from its start.
  session.edit.selection = {from, from};
  return session;
}

// At 48 kHz and 120 BPM a quarter note is 24000 samples, so an eighth is 12000 and a bar of 6/8 is
// six of them, 72000. 2.6 samples become 3, so the fraction is rounded and not cut off. 1e300
// seconds has to be held at the int64 maximum, since converting a double that is out of range is
// undefined.
TEST(MoveShift, EachUnitBecomesSamples) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Session session;
    double amount;
    MoveUnit unit;
    std::int64_t shift;
  };
  const std::vector<Case> cases{
      {"500 ms", timed(120, 4, 4), 500, MoveUnit::Ms, 24'000},
      {"1.5 s", timed(120, 4, 4), 1.5, MoveUnit::Seconds, 72'000},
      {"samples round to the nearest", timed(120, 4, 4), 2.6, MoveUnit::Samples, 3},
      {"one beat at 120", timed(120, 4, 4), 1, MoveUnit::Beats, 24'000},
      {"one bar in 4/4", timed(120, 4, 4), 1, MoveUnit::Bars, 96'000},
      {"one bar in 3/4", timed(120, 3, 4), 1, MoveUnit::Bars, 72'000},
      {"one bar in 6/8: six eighths", timed(120, 6, 8), 1, MoveUnit::Bars, 72'000},
      {"a beat in 6/8 is an eighth", timed(120, 6, 8), 1, MoveUnit::Beats, 12'000},
      // From beat 2 a second beat at 120 and one at 60 after the change at tick 1,920.
      {"beats span a tempo change", timed(120, 4, 4, 24'000, 1'920), 2, MoveUnit::Beats, 24'000 + 48'000},
      {"2 samples read as 2 bars", timed(120, 4, 4), 2, MoveUnit::Bars, 192'000},
      {"a negative amount counts as 0", timed(120, 4, 4), -3, MoveUnit::Seconds, 0},
      {"not a number counts as 0", timed(120, 4, 4), kNaN, MoveUnit::Ms, 0},
      {"a huge amount saturates", timed(120, 4, 4), 1e300, MoveUnit::Seconds, std::numeric_limits<std::int64_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(dl::move_shift(c.session, c.amount, c.unit), c.shift) << c.what;
}

// The shift carries no sign here; the direction goes in "later". With no clip the sentence is the
// same whatever the shift. A shift of 0 still gets its sentence but no command, so the two are
// checked apart. At 48000 samples a second, 72000 read as 1.500 s.
TEST(MoveShift, TheSummaryAndTheCommand) {
  struct Case {
    std::size_t clips;
    std::int64_t shift;
    bool later;
    const char* summary;
    std::optional<Json> params;
  };
  const std::vector<Case> cases{
      {0, 24'000, true, "No clip is selected.", std::nullopt},
      {1, 24'000, true, "1 clip goes 0.500 s later.", Json{{"by", 24'000}, {"later", true}}},
      {1, 72'000, true, "1 clip goes 1.500 s later.", Json{{"by", 72'000}, {"later", true}}},
      {3, 24'000, false, "3 clips go 0.500 s earlier.", Json{{"by", 24'000}, {"later", false}}},
      {2, 0, true, "2 clips go 0.000 s later.", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dl::move_summary(c.clips, c.shift, 48'000, c.later), c.summary);
    const auto command = dl::move_command(c.clips, c.shift, c.later);
    ASSERT_EQ(command.has_value(), c.params.has_value()) << c.summary;
    if (!command) continue;
    EXPECT_EQ(command->id, "edit.shift");
    EXPECT_EQ(command->params, *c.params);
  }
}

// Drives the dialog through ImGui frames: frame() queues input and draws the dialog layer, key()
// and click_move() spread one action over several frames, and clip_start() and steps() read from
// the engine what came of it.
class MoveInTimeDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    frames.io().DisplaySize = ImVec2(1200, 800);
    frames.io().DeltaTime = 1.0F / 60.0F;
    ASSERT_TRUE(app.run("track.new", Json{{"kind", "midi"}, {"name", "Keys"}}).has_value());
    const auto track = app.engine.session().tracks.front().id;
    ASSERT_TRUE(app.run("midi.new_clip", Json{{"track", track.value}, {"start", 48'000}, {"length", 24'000}}));
    clip = app.engine.session().tracks.front().clips().front().id;
  }
  void frame(const std::function<void(ImGuiIO&)>& queue = {}) {
    frames.frame(
        [&] {
          if (queue) queue(frames.io());
        },
        {}, [&] { dl::show(app.core, hosts::dialogs_host(app)); });
  }
  // Press and release go into frames of their own, so the dialog is drawn once with the key down
  // and once after.
  void key(ImGuiKey key) {
    frame([&](ImGuiIO& io) { io.AddKeyEvent(key, true); });
    frame([&](ImGuiIO& io) { io.AddKeyEvent(key, false); });
  }
  // A click on the row's action button, at the dialog window's bottom right.
  void click_move() {
    std::optional<davud_kit::imgui::WindowSummary> window;
    for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(frames.context())) {
      // ImGui makes the window's id from the part of the name that starts at "###", so the match
      // holds whatever title stands before it. If several active windows match, the last one is
      // taken.
      if (std::string_view(w.name).find("###dialog_") != std::string_view::npos && w.active) window = w;
    }
    ASSERT_TRUE(window.has_value());
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    // 44 left and 14 up from the inner corner: for a window at (400, 200), sized 400 by 200 with a
    // padding of 8, that is (748, 378). The point has to fall inside the button, so a change to
    // the row's layout or the button's size can make the click miss.
    const ImVec2 at(window->pos.x + window->size.x - padding.x - 44.0F, window->pos.y + window->size.y - padding.y - 14.0F);
    // Moving, pressing and releasing take one frame each: an ImGui button by default fires on the
    // release, and only if the press began on it.
    frame([&](ImGuiIO& io) { io.AddMousePosEvent(at.x, at.y); });
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  }
  std::int64_t clip_start() const { return app.engine.session().find_clip(clip)->clip->start; }
  std::size_t steps() const { return app.engine.undo_history().size(); }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_model::ClipId clip;
};

TEST_F(MoveInTimeDialog, MoveWaitsForAShiftThenMovesTheSelectedClipOnce) {
  ASSERT_TRUE(app.run("edit.select", Json{{"clips", {clip.value}}}));
  const auto before = steps();
  ASSERT_TRUE(app.dialogs->open_for_command(app.core, "edit.shift"));
  auto& form = std::get<dl::MoveInTime>(*app.dialogs->pending);
  form.amount = 0.0;
  frame();
  key(ImGuiKey_Enter);
  EXPECT_EQ(app.dialogs->open_name(), "move_in_time") << "a shift of 0 cannot be confirmed";
  // 250 ms is 12000 samples at 48 kHz, and false means earlier, so the clip goes from 48000 to
  // 36000.
  std::get<dl::MoveInTime>(*app.dialogs->pending) = dl::MoveInTime{250.0, MoveUnit::Ms, false};
  // One frame draws the form with its new amount before the click is aimed at it.
  frame();
  click_move();
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_EQ(clip_start(), 48'000 - 12'000) << app.status;
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(MoveInTimeDialog, WithNoClipSelectedEnterDoesNothing) {
  ASSERT_TRUE(app.run("edit.select_none", Json::object()));
  const auto before = steps();
  ASSERT_TRUE(app.dialogs->open_for_command(app.core, "edit.shift"));
  frame();
  key(ImGuiKey_Enter);
  EXPECT_EQ(app.dialogs->open_name(), "move_in_time");
  click_move();
  EXPECT_EQ(app.dialogs->open_name(), "move_in_time") << "the disabled Move takes no click";
  // The dialog is still open after both tries, so Escape has something to close; it leaves no undo
  // step behind.
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_EQ(clip_start(), 48'000);
  EXPECT_EQ(steps(), before);
}

}  // namespace move_in_time_test

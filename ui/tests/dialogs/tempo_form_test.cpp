// The one-number forms: the BPM change's command for each kind of tempo,
// the number prompt's, and the BPM field kept within 5 to 1000 in the
// dialog window.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/ui/dialogs/forms.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/host.h"
#include "dialog_frames.h"

namespace tempo_form_test {

namespace dl = davud_ui::dialogs;
using Json = nlohmann::ordered_json;

// Checks the commands of the one-number forms and the limits of the BPM field. The first test
// calls the command builder directly; the others put a form into `pending`, draw frames and read
// the form, the session or the announced controls. The field corrects its value while it is drawn,
// so a frame must pass before the limit shows.
TEST(TempoChange, BpmAndPositionAsSent) {
  struct Case {
    std::int64_t at;
    double bpm;
    Json params;
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0, 120.0, Json{{"bpm", 120.0}, {"at", 0}}},
      {96000, 87.5, Json{{"bpm", 87.5}, {"at", 96000}}},
      {-48000, 5.0, Json{{"bpm", 5.0}, {"at", -48000}}},
      {std::numeric_limits<std::int64_t>::max(), 1000.0,
       Json{{"bpm", 1000.0}, {"at", std::numeric_limits<std::int64_t>::max()}}},
      {10, std::nan(""), Json{{"bpm", nullptr}, {"at", 10}}},
      {10, inf, Json{{"bpm", nullptr}, {"at", 10}}},
  };
  for (const auto& c : cases) {
    const dl::Command command = dl::tempo_change_action(c.at, c.bpm);
    EXPECT_EQ(command.id, "event.tempo");
    EXPECT_EQ(command.params, c.params) << c.bpm;
  }
}

class OneNumberDialog : public dialog_frames::DialogFrames {};

TEST_F(OneNumberDialog, TheBpmStaysWithinItsRangeAndOkSetsIt) {
  // Starts above the range: 4000 comes down to 1000, and the 1 set later goes up to 5.
  app.dialogs->pending = dl::TempoChange{48000, 4000.0};
  frame();
  frame();
  EXPECT_DOUBLE_EQ(std::get<dl::TempoChange>(*app.dialogs->pending).bpm, 1000.0);
  std::get<dl::TempoChange>(*app.dialogs->pending).bpm = 1.0;
  frame();
  EXPECT_DOUBLE_EQ(std::get<dl::TempoChange>(*app.dialogs->pending).bpm, 5.0);
  // 90 lies within the range, so it reaches the tempo list unchanged, in one undo step.
  std::get<dl::TempoChange>(*app.dialogs->pending).bpm = 90.0;
  const auto before = steps();
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << app.status;
  EXPECT_EQ(steps(), before + 1) << app.status;
  const auto& tempos = app.engine.session().tempo.tempos;
  ASSERT_FALSE(tempos.empty());
  EXPECT_DOUBLE_EQ(tempos.back().bpm, 90.0);
}

TEST_F(OneNumberDialog, TheNumberFieldIsNamedByItsUnit) {
  app.dialogs->pending = dl::NumberPrompt{"edit.nudge_by", "Nudge", "ms", "ms", 12.5};
  frame();
  frame();
  EXPECT_TRUE(centre_of("Value in ms").has_value());
  EXPECT_EQ(dl::number_command(std::get<dl::NumberPrompt>(*app.dialogs->pending)).params, (Json{{"ms", 12.5}}));
}

}  // namespace tempo_form_test

#include "davud/ui/edit_window/retime_marks.h"

#include <gtest/gtest.h>

namespace retime_marks_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::Clip;
using davud_ui::edit_window::layout::Rect;
namespace clips = davud_ui::edit_window::clips;

// An audio clip of source 1 at 20,000 whose map has points at 10,000, 20,000 and 30,000 into the clip.
Clip retimed(SourceId plays) {
  Clip clip = Clip::audio(ClipId{5}, "r", SourceId{1}, 0, 20'000, 96'000);
  auto map = davud_model::retime::Retime::plain(SourceId{1}, 96'000);
  map.audio = plays;
  for (const std::int64_t at : {10'000, 20'000, 30'000}) EXPECT_TRUE(map.add(at, at, false));
  clip.retime = map;
  return clip;
}

TEST(RetimeMarks, EachPointOfAPlayedMapIsMarkedWhereItLiesInView) {
  auto session = davud_model::session::Session::create("marks", 48'000);
  session.edit.zoom.samples_per_px = 100.0;
  session.edit.zoom.scroll = 0;
  clips::ClipPaint context;
  context.session = &session;
  context.timeline = {0.0F, 0.0F, 1000.0F, 300.0F};
  struct Row {
    const char* name;
    SourceId plays;
    Rect visible;
    std::vector<float> marks;
  };
  const std::vector<Row> rows{
      {"all three in view", SourceId{1}, {200.0F, 10.0F, 1000.0F, 80.0F}, {300.0F, 400.0F, 500.0F}},
      {"the view cut at x 450", SourceId{1}, {200.0F, 10.0F, 450.0F, 80.0F}, {300.0F, 400.0F}},
      {"a map the clip does not play has no marks", SourceId{2}, {200.0F, 10.0F, 1000.0F, 80.0F}, {}},
      {"no visible content, no marks", SourceId{1}, {200.0F, 10.0F, 200.0F, 80.0F}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(davud_ui::edit_window::retime::point_marks(context, retimed(row.plays), row.visible), row.marks);
  }
  Clip plain = Clip::audio(ClipId{6}, "p", SourceId{1}, 0, 0, 96'000);
  EXPECT_TRUE(davud_ui::edit_window::retime::point_marks(context, plain, {0.0F, 0.0F, 1000.0F, 80.0F}).empty());
}

}  // namespace retime_marks_test

/*
 * Checks the fixed facts about each panel, such as title, icon name and size limits, and then that
 * dd::Content answers the toolkit's questions about icons and labels in agreement with them. One
 * table drives both, and a single Content object serves all its rows.
 */
#include "davud/ui/docking/content.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "davud/ui/frame/hosts.h"
#include "davud/ui/sound_app.h"

namespace ui_docking_content_test {

namespace dd = davud_ui::docking;
using dd::Panel;
using dd::PanelLimits;

TEST(PanelFacts, TitlesIconsAndLimits) {
  struct Row {
    Panel panel;
    const char* title;
    std::optional<std::string> icon;
    PanelLimits limits;
  };
  const std::vector<Row> rows{
      {Panel::canvas, "Timeline", std::nullopt, {300, 240, 1'000'000, 1'000'000}},
      {Panel::tracks, "Tracks", "tracks", {140, 120, 520, 1'000'000}},
      {Panel::clips, "Clips", "wave", {180, 120, 720, 1'000'000}},
      {Panel::midi, "NoteGrid", "note", {420, 260, 1'000'000, 1'000'000}},
      {Panel::memory, "Markers", std::nullopt, {260, 160, 1'000'000, 1'000'000}},
      {Panel::history, "Undo History", std::nullopt, {200, 160, 720, 1'000'000}},
  };
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  dd::Content content(dd::document_fill(false), true, davud_ui::frame::program_views(app));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    EXPECT_EQ(dd::title(row.panel), row.title);
    EXPECT_EQ(dd::panel_limits(row.panel), row.limits);
    EXPECT_TRUE(dd::panel_limits(row.panel).valid());
    const auto icon = dd::icon_name(row.panel);
    // The name is copied into an owned string so that both sides are optionals of one type; an
    // absent icon then compares equal to nullopt.
    EXPECT_EQ(icon ? std::optional<std::string>(std::string(*icon)) : std::nullopt, row.icon);
    // Without a draw list nothing is painted, but the answer is the same.
    davud_kit::ui::Painter painter;
    // The return value tells whether the panel has an icon, so it must agree with icon_name: true
    // for tracks, clips and midi, false for the other three.
    EXPECT_EQ(content.paint_icon(painter, {0, 0, 16, 16}, row.panel, {255, 255, 255, 255}), row.icon.has_value());
    // The toolkit's own labels pass through unchanged.
    EXPECT_EQ(content.label(row.panel, "given"), "given");
    EXPECT_EQ(content.action_label("Close Panel"), "Close Panel");
  }
}

TEST(PanelFacts, TheDocumentViewFollowsTheTheme) {
  // The flag selects the light theme: false gives a near-black fill, true a light grey.
  EXPECT_EQ(dd::document_fill(false), (dd::Color{14, 15, 18, 255}));
  EXPECT_EQ(dd::document_fill(true), (dd::Color{184, 186, 190, 255}));
}

}  // namespace ui_docking_content_test

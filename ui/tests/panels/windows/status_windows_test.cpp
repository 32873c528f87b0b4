// Project Audio Health's texts, the Performance window's processor count,
// and the health report kept while the window stays open.

#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/studio_windows/disks.h"
#include "davud/ui/panels/windows/status_windows.h"
#include "davud/ui/panels/windows/tool_windows.h"
#include "../panel_frames.h"

namespace status_windows_test {

namespace wn = davud_ui::panels::windows;
using Json = nlohmann::ordered_json;

TEST(AudioHealthTexts, SummaryEndLineAndIssueTitles) {
  EXPECT_EQ(wn::health_summary(Json{{"audio_clips", 0}, {"issue_count", 0}}), "0 audio clips checked · 0 issues");
  // A report that is not an object gives "null" for both numbers instead of failing.
  EXPECT_EQ(wn::health_summary(Json::array()), "null audio clips checked · null issues");
  struct EndCase {
    Json report;
    std::string line;
  };
  // The time is shown with two decimals, so 12.345 reads 12.35. An end of 0 is a known time; a
  // null value and a missing key both read as unknown.
  const std::vector<EndCase> ends = {
      {Json{{"active_audio_end_seconds", 12.345}}, "Active audio ends at 12.35 seconds"},
      {Json{{"active_audio_end_seconds", 0}}, "Active audio ends at 0.00 seconds"},
      {Json{{"active_audio_end_seconds", nullptr}}, "Active audio end time is unknown (invalid project sample rate)"},
      {Json::object(), "Active audio end time is unknown (invalid project sample rate)"},
  };
  for (const EndCase& c : ends) EXPECT_EQ(wn::health_end_line(c.report), c.line) << c.report.dump();
  struct IssueCase {
    Json issue;
    std::string title;
  };
  // A name that is not a string, such as 5 or null, becomes empty while the separators stay. A
  // missing "active" is taken as false, so the last case still gets the version mark.
  const std::vector<IssueCase> issues = {
      {Json{{"track", "Vox"}, {"clipset", "Main"}, {"clip", "Take 1"}, {"active", true}}, "Vox / Main / Take 1"},
      {Json{{"track", "Vox"}, {"clipset", "Alt"}, {"clip", "Take 2"}, {"active", false}},
       "Vox / Alt / Take 2 (another version)"},
      {Json{{"track", 5}, {"clipset", "Alt"}, {"clip", nullptr}}, " / Alt /  (another version)"},
  };
  for (const IssueCase& c : issues) EXPECT_EQ(wn::health_issue_title(c.issue), c.title);
  // The mark of a clip in another version is said in the interface's language, the names kept.
  const Json other{{"track", "Vox"}, {"clipset", "Alt"}, {"clip", "Take 2"}, {"active", false}};
  namespace i18n = davud_ui::i18n;
  // The language is one value for the whole process, so it must be put back to 0 at the end or
  // later tests would read translated texts.
  i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::De));
  EXPECT_EQ(wn::health_issue_title(other), "Vox / Alt / Take 2 (andere Version)");
  i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::Ru));
  EXPECT_EQ(wn::health_issue_title(other), "Vox / Alt / Take 2 (другая версия)");
  i18n::CURRENT.store(0);
}

TEST(PerformanceCounts, FilledInsertSlotsOnly) {
  davud_model::session::Session s;
  auto t = davud_model::track::Track::create(davud_model::TrackId{1}, "A", davud_model::track::TrackKind::Audio, {},
                                             {1, 1, 1});
  EXPECT_EQ(wn::plugin_instances(s), 0U);
  // Slots 0, 2 and 4 leave gaps: the count of 3 comes from the filled slots, not from the highest
  // one used, which would give 5.
  for (std::size_t slot : {0U, 2U, 4U}) t.mixer.inserts.at(slot) = davud_model::mixer::Insert{};
  s.tracks.push_back(t);
  EXPECT_EQ(wn::plugin_instances(s), 3U);
}

// Draws the whole set of tool windows, so a test opens or closes one by its flag in the
// application state and then runs a frame.
class ToolWindowSet : public panel_frames::PanelFrames {
 protected:
  ToolWindowSet()
      : PanelFrames(
            [](davud_ui::SoundApp& app) { wn::show(davud_ui::frame::tool_windows_host(app), *app.gui_context); },
            ImVec2(900, 700)) {}
};

TEST_F(ToolWindowSet, HealthReportIsKeptWhileOpenAndDroppedOnClose) {
  EXPECT_FALSE(app_.ui_requests.audio_health.has_value());
  // The report lives in the UI requests, outside the window. One frame with the flag set makes it,
  // and one frame with the flag cleared drops it, so a later opening finds no old report to show.
  app_.state.show_audio_health = true;
  frames(1);
  ASSERT_TRUE(app_.ui_requests.audio_health.has_value());
  EXPECT_EQ(app_.ui_requests.audio_health->at("audio_clips"), 0);
  // Kept as it is while open: a marker shows it is not checked again.
  (*app_.ui_requests.audio_health)["kept"] = true;
  frames(2);
  EXPECT_TRUE(app_.ui_requests.audio_health->contains("kept"));
  app_.state.show_audio_health = false;
  frames(1);
  EXPECT_FALSE(app_.ui_requests.audio_health.has_value());
}

TEST_F(ToolWindowSet, EveryWindowDrawsWithoutFault) {
  // A row's flag is a pointer to a member of the state, hence the `.*`. The same table sets the
  // flags and checks them afterwards, so a window added to it is covered here too.
  for (const auto& row : wn::tool_window_rows()) app_.state.*row.flag = true;
  app_.state.show_disk_usage = true;
  frames(3);
  // A flag that is still set shows that drawing did not close the window by itself.
  for (const auto& row : wn::tool_window_rows()) EXPECT_TRUE(app_.state.*row.flag) << row.title;
  // The Disk Space window started a reading while it was open.
  ASSERT_NE(app_.disk_watch, nullptr);
  // `started` is read under the watch's own lock, as the reading may still be under way.
  const std::lock_guard held(app_.disk_watch->lock);
  EXPECT_TRUE(app_.disk_watch->started.has_value());
}

}  // namespace status_windows_test

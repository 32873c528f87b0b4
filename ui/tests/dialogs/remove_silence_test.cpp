// Remove Silence: the lines the form shows, the commands it builds, the
// preview scan on its own thread (settings to stretches of sound on a small
// synthetic track, a change of settings while it runs, an end that cancels
// it), and through the dialog host: Enter strips the silence in one undo
// step and the lanes stop showing the preview when the dialog closes;
// "Rename…" leads to the naming step and back, "Cancel" closes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/remove_silence.h"
#include "davud/ui/edit_window/lane_paint.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/sound_app.h"

namespace remove_silence_test {

namespace dl = davud_ui::dialogs;
namespace rs = davud_ui::dialogs::remove_silence;
namespace hosts = davud_ui::frame;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

// Tests Remove Silence from its plain functions up to the open dialog. `patterned` builds a
// session whose loud and silent stretches have known lengths, so expected ranges can be worked out
// by hand at 48 frames to the millisecond. The preview tests go through `settled`, which calls
// `update` until the scan on the other thread is in; the dialog tests reach the same preview by
// drawing frames with `until_found`. The fixture keeps one app and one ImGui context for a test,
// and the tests that look at the lanes wait for the scan before they press a key or click.
constexpr std::int64_t kRate = 48'000;

// One mono track: `pattern` gives (level, frames) stretches of a steady
// level, played by one clip from 0 over the whole of it; the track is
// selected with a selection over the clip.
Session patterned(const std::vector<std::pair<float, std::int64_t>>& pattern) {
  Session session = Session::create("silence", kRate);
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = kRate;
  buffer.channels.emplace_back();
  for (const auto& [level, frames] : pattern) buffer.channels[0].insert(buffer.channels[0].end(), frames, level);
  // The length is read here because the buffer is moved into the pool further down and can't be
  // asked afterwards. The clip, the source and the selection all use this one value, so they cover
  // the same frames.
  const auto frames = static_cast<std::int64_t>(buffer.channels[0].size());
  auto track = davud_model::track::Track::create(TrackId{1}, "Voice", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::mono(), {90, 140, 220});
  track.clipsets[0].clips.push_back(davud_model::clip::Clip::audio(ClipId{10}, "take", SourceId{1}, 0, 0, frames));
  session.tracks.push_back(std::move(track));
  davud_model::source::Source source;
  source.id = SourceId{1};
  source.name = "take";
  source.path = "take.wav";
  source.channels = 1;
  source.frames = static_cast<std::uint64_t>(frames);
  source.sample_rate = kRate;
  session.sources.push_back(source);
  // The clip, the entry in `sources` and the pool refer to the audio by the same id, so a change
  // to SourceId 1 has to be made in all three places.
  session.pool.insert(SourceId{1}, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  // The track, source and clip above were given the ids 1 and 10 by hand. Starting at 100 keeps
  // ids handed out later, such as those of the clips a strip makes, clear of them.
  session.next_id = 100;
  session.edit.selected_tracks = {TrackId{1}};
  session.edit.selection = {0, frames};
  return session;
}

// Sound 0.1 s, silence 0.1 s, sound 0.1 s, silence 0.1 s.
Session two_sounds() { return patterned({{0.5F, 4'800}, {0.0F, 4'800}, {0.5F, 4'800}, {0.0F, 4'800}}); }

davud_engine::Engine engine_over(Session session) {
  davud_engine::Engine engine;
  engine.replace_session(std::move(session));
  return engine;
}

// Updates the preview until its scan is in (the machine may be slow: up to a minute).
rs::FoundRanges settled(rs::Preview& preview, const davud_engine::Engine& engine, const dl::SilenceSettings& settings) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  rs::FoundRanges found = preview.update(engine, settings);
  // `update` has to be called again to pick up a result, so waiting alone would not do. Both
  // conditions matter: while a rescan runs, `found` may still hold the ranges of the earlier
  // settings, and before the first scan is in it holds nothing. When the minute is up the last
  // answer is returned as it is, and the caller's assertion decides.
  while ((preview.scanning() || !found) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    found = preview.update(engine, settings);
  }
  return found;
}

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;
Ranges ranges_of(const rs::Found& found, TrackId track) {
  Ranges out;
  // A track that is missing from `found` and a track with no ranges both come out as an empty
  // list.
  for (const auto& [id, ranges] : found) {
    if (id != track) continue;
    for (const auto& range : ranges) out.emplace_back(range.start, range.end);
  }
  return out;
}

TEST(RemoveSilenceLines, TheStatusAndNamingLines) {
  struct Case {
    std::optional<rs::Summary> summary;
    const char* line;
  };
  const std::vector<Case> cases{
      {std::nullopt, "Listening to the selection\xE2\x80\xA6"},
      {rs::Summary{0, 0}, "Nothing but silence in the selection."},
      {rs::Summary{1, 1}, "1 stretch of sound on 1 track."},
      {rs::Summary{3, 2}, "3 stretches of sound on 2 tracks."},
  };
  for (const Case& c : cases) EXPECT_EQ(rs::status_line(c.summary), c.line);

  // Track 1 has two ranges, track 2 none and track 3 one, which makes 3 stretches on 2 tracks.
  const rs::Found found{{TrackId{1}, {{0, 10}, {20, 30}}}, {TrackId{2}, {}}, {TrackId{3}, {{5, 6}}}};
  EXPECT_EQ(rs::summarise(found), (rs::Summary{3, 2})) << "a track with no range is not counted";

  EXPECT_EQ(rs::naming_line({"  ", "", 1, 0}), "") << "a blank name shows no naming line";
  EXPECT_EQ(rs::first_name_line({"", "", 1, 0}), "Without a name, the clips keep their names.");
  // The fields are name, suffix, first number and the zeros put before it: number 1 with 2 zeros
  // gives 001, and below 7 with 2 zeros gives 007. The suffix follows the number.
  EXPECT_EQ(rs::naming_line({"Vocal", "", 1, 2}), "New clips are named Vocal001, Vocal002 and so on.");
  EXPECT_EQ(rs::first_name_line({"Take", "-vox", 7, 2}), "First clip: Take007-vox");
}

// The same lines in German and Russian, their numbers and names put in.
TEST(RemoveSilenceLines, TheLinesAreTranslated) {
  namespace i18n = davud_ui::i18n;
  struct Case {
    i18n::Lang lang;
    std::string status_one, status_some, status_many, naming, first;
  };
  // Three counts are needed because the wording changes with both numbers: one stretch on one
  // track, several on one track, and several on several.
  const Case cases[] = {
      {i18n::Lang::De, "1 Abschnitt mit Klang auf 1 Spur.", "4 Abschnitte mit Klang auf 1 Spur.",
       "3 Abschnitte mit Klang auf 2 Spuren.", "Neue Clips heißen Vocal001, Vocal002 und so weiter.",
       "Erster Clip: Take007-vox"},
      {i18n::Lang::Ru, "1 фрагмент звука на 1 дорожке.", "Фрагментов звука: 4, на 1 дорожке.",
       "Фрагментов звука: 3, дорожек: 2.", "Новые клипы называются Vocal001, Vocal002 и так далее.",
       "Первый клип: Take007-vox"},
  };
  for (const Case& c : cases) {
    // The language is global to the process, so the old one is kept and stored back at the end of
    // the pass. Tests that compare with the English lines would otherwise fail after this one. The
    // EXPECT checks in between don't leave the loop, so the store is reached even when one fails.
    const auto old = i18n::CURRENT.exchange(static_cast<std::uint8_t>(c.lang));
    EXPECT_EQ(rs::status_line(rs::Summary{1, 1}), c.status_one);
    EXPECT_EQ(rs::status_line(rs::Summary{4, 1}), c.status_some);
    EXPECT_EQ(rs::status_line(rs::Summary{3, 2}), c.status_many);
    EXPECT_EQ(rs::naming_line({"Vocal", "", 1, 2}), c.naming);
    EXPECT_EQ(rs::first_name_line({"Take", "-vox", 7, 2}), c.first);
    // These three lines are compared with the English text alone: any other wording passes, so
    // this shows that a translation is in use, not which one.
    EXPECT_NE(rs::status_line(std::nullopt), "Listening to the selection\xE2\x80\xA6");
    EXPECT_NE(rs::status_line(rs::Summary{0, 0}), "Nothing but silence in the selection.");
    EXPECT_NE(rs::first_name_line({"", "", 1, 0}), "Without a name, the clips keep their names.");
    i18n::CURRENT.store(old);
  }
}

TEST(RemoveSilenceCommands, SettingsAndNamesBecomeParameters) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    const char* mode;
    dl::SilenceSettings settings;
    dl::StripNames names;
    Json params;
  };
  // The name decides whether the numbering is sent. In the second case the name is a single space,
  // so its suffix x, number 4 and zeros 1 are left out; in the third, Vocal brings all four fields
  // along, even the empty suffix. JSON can't write NaN, so the last case expects null for that
  // setting while the other three keep their values.
  const std::vector<Case> cases{
      {"defaults, no name", "strip", {}, {"", "", 1, 0},
       Json{{"threshold_db", -48.0}, {"min_length_ms", 50.0}, {"pad_before_ms", 5.0}, {"pad_after_ms", 20.0},
            {"mode", "strip"}}},
      {"the ends of the ranges are sent as they are", "extract", {-96.0, 0.0, 0.0, 2000.0}, {" ", "x", 4, 1},
       Json{{"threshold_db", -96.0}, {"min_length_ms", 0.0}, {"pad_before_ms", 0.0}, {"pad_after_ms", 2000.0},
            {"mode", "extract"}}},
      {"a name brings the numbering", "separate", {-30.0, 100.0, 5.0, 20.0}, {"Vocal", "", 1, 2},
       Json{{"threshold_db", -30.0}, {"min_length_ms", 100.0}, {"pad_before_ms", 5.0}, {"pad_after_ms", 20.0},
            {"mode", "separate"}, {"name", "Vocal"}, {"number", 1}, {"zeros", 2}, {"suffix", ""}}},
      {"a value that is not finite is null", "strip", {kNaN, 50.0, 5.0, 20.0}, {"", "", 1, 0},
       Json{{"threshold_db", nullptr}, {"min_length_ms", 50.0}, {"pad_before_ms", 5.0}, {"pad_after_ms", 20.0},
            {"mode", "strip"}}},
  };
  for (const Case& c : cases) {
    const dl::Command command = rs::remove_silence_action(c.mode, c.settings, c.names);
    EXPECT_EQ(command.id, "edit.remove_silence") << c.what;
    // An ordered_json object compares its keys in order, so a command that wrote the same
    // parameters in another order would fail here.
    EXPECT_EQ(command.params, c.params) << c.what;
  }
  // The ids are out of order on purpose: the command must list them as given, 4 before 2, not
  // sorted. With a blank name the clips are the only parameter.
  const std::vector<ClipId> clips{ClipId{4}, ClipId{2}};
  EXPECT_EQ(rs::auto_rename_action(clips, {"", "", 1, 0}).params, (Json{{"clips", {4, 2}}}));
  EXPECT_EQ(rs::auto_rename_action(clips, {"Hit", "b", 3, 0}),
            (dl::Command{"clip.auto_rename",
                         Json{{"clips", {4, 2}}, {"name", "Hit"}, {"number", 3}, {"zeros", 0}, {"suffix", "b"}}}));
}

TEST(RemoveSilencePreview, SettingsDecideTheStretchesOfSound) {
  struct Case {
    const char* what;
    dl::SilenceSettings settings;
    Ranges ranges;
  };
  // At 48 frames to the millisecond, 5 ms before is 240 frames and 20 ms after is 960, so 9'600 to
  // 14'400 becomes 9'360 to 15'360, and the first range can't start before 0. The gap is 100 ms
  // long, so a shortest silence of 200 ms leaves it in, yet the equally short silence at the end
  // is still left out. A level of 0.5 is about -6 dB, which lies below the -3 dB threshold of the
  // last case.
  const std::vector<Case> cases{
      {"no room kept", {-48.0, 50.0, 0.0, 0.0}, {{0, 4'800}, {9'600, 14'400}}},
      {"room before and after", {-48.0, 50.0, 5.0, 20.0}, {{0, 5'760}, {9'360, 15'360}}},
      {"a gap shorter than the shortest silence stays", {-48.0, 200.0, 0.0, 0.0}, {{0, 14'400}}},
      {"the lowest threshold and no shortest silence", {-96.0, 0.0, 0.0, 0.0}, {{0, 4'800}, {9'600, 14'400}}},
      {"a threshold above the level: all silence", {-3.0, 50.0, 0.0, 0.0}, {}},
  };
  const davud_engine::Engine engine = engine_over(two_sounds());
  for (const Case& c : cases) {
    // A new preview for each case, so that ranges kept from the case before can't be taken for
    // this one's.
    rs::Preview preview;
    const auto found = settled(preview, engine, c.settings);
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(ranges_of(*found, TrackId{1}), c.ranges) << c.what;
    // The last case finds no ranges but must still have a summary: zero stretches is a finished
    // answer, and an empty optional means there is none yet.
    ASSERT_TRUE(preview.found()) << c.what;
    EXPECT_EQ(preview.found()->ranges, c.ranges.size()) << c.what;
  }
}

TEST(RemoveSilencePreview, ANewSettingRescansWhileTheOldStretchesStayShown) {
  // Half a minute of sound and gaps, so that the second scan is still running when asked.
  std::vector<std::pair<float, std::int64_t>> pattern;
  for (int i = 0; i < 150; ++i) {
    pattern.emplace_back(0.5F, 4'800);
    pattern.emplace_back(0.0F, 4'800);
  }
  const davud_engine::Engine engine = engine_over(patterned(pattern));
  rs::Preview preview;
  const dl::SilenceSettings first{-48.0, 50.0, 0.0, 0.0};
  const auto old = settled(preview, engine, first);
  ASSERT_TRUE(old);
  EXPECT_EQ(ranges_of(*old, TrackId{1}).size(), 150U);

  // Every gap is 100 ms, so a shortest silence of 200 ms joins the 150 stretches into one. It ends
  // where the last sound does: 150 x 9'600 - 4'800 = 1'435'200 frames, without the closing
  // silence.
  const dl::SilenceSettings merged{-48.0, 200.0, 0.0, 0.0};
  const auto during = preview.update(engine, merged);
  EXPECT_TRUE(preview.scanning());
  EXPECT_EQ(during, old) << "the old stretches are drawn until the new ones are in";
  EXPECT_FALSE(preview.found()) << "the status line listens while the scan runs";
  // Changed back and forth while it runs: the scan that ends is for the last settings.
  (void)preview.update(engine, first);
  const auto last = settled(preview, engine, merged);
  ASSERT_TRUE(last);
  EXPECT_EQ(ranges_of(*last, TrackId{1}), (Ranges{{0, 150 * 9'600 - 4'800}}));

  // Stopping joins the thread at once and forgets the result.
  (void)preview.update(engine, first);
  preview.stop();
  EXPECT_FALSE(preview.scanning());
  EXPECT_FALSE(preview.found());
}

TEST(RemoveSilencePreview, AScanTheEngineRefusesShowsNothingFound) {
  Session session = two_sounds();
  session.edit.selected_tracks.clear();  // no track to scan
  const davud_engine::Engine engine = engine_over(std::move(session));
  rs::Preview preview;
  // One call is enough here. The refusal gives an empty set of ranges at once instead of no
  // answer, and that difference keeps the status line from saying that it is still listening.
  const auto found = preview.update(engine, {});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  EXPECT_FALSE(preview.scanning());
  EXPECT_EQ(rs::status_line(preview.found()), "Nothing but silence in the selection.");
}

// ---- through the dialog host ----

class RemoveSilenceDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // There is no real window to give ImGui a size and a time step, so both are set by hand before
    // the first frame.
    frames.io().DisplaySize = ImVec2(1200, 800);
    frames.io().DeltaTime = 1.0F / 60.0F;
    app.engine.replace_session(two_sounds());
  }
  void frame(const std::function<void(ImGuiIO&)>& queue = {}) {
    // ImGui takes in queued events when a frame begins, so input is handed over in the first
    // callback, apart from the drawing in the last.
    frames.frame(
        [&] {
          if (queue) queue(frames.io());
        },
        {}, [&] { dl::show(app.core, hosts::dialogs_host(app)); });
  }
  void key(ImGuiKey key) {
    // Press and release get a frame each, so the dialog sees the key go down in one frame and the
    // key is up again before the next step of a test.
    frame([&](ImGuiIO& io) { io.AddKeyEvent(key, true); });
    frame([&](ImGuiIO& io) { io.AddKeyEvent(key, false); });
  }
  // Frames until the preview's scan is in.
  void until_found() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // At least one frame is drawn before the test, since `silence_preview` can still be null until
    // then; it is checked first for the same reason. If the minute runs out the loop just ends,
    // and the expectations after the call report it.
    do {
      frame();
    } while ((!app.dialogs->silence_preview || !app.dialogs->silence_preview->found()) &&
             std::chrono::steady_clock::now() < until);
  }
  // A click `from_left` points into the dialog's bottom row ("Rename…", then "Cancel").
  void click_bottom_row(float from_left) {
    std::optional<davud_kit::imgui::WindowSummary> window;
    for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(frames.context())) {
      // The part of an ImGui name from ### on is its identity and doesn't change with the title,
      // so this finds the dialog whatever its title says. Windows that aren't active are passed
      // over.
      if (std::string_view(w.name).find("###dialog_") != std::string_view::npos && w.active) window = w;
    }
    ASSERT_TRUE(window.has_value());
    const ImGuiStyle& style = ImGui::GetStyle();
    // `from_left` counts from the inner edge of the window's padding, not from its border. Going
    // up from the bottom by the padding and 8 more points lands inside the last row of buttons.
    const ImVec2 at(window->pos.x + style.WindowPadding.x + from_left,
                    window->pos.y + window->size.y - style.WindowPadding.y - 8.0F);
    // An ImGui button has to be hovered before it takes a press, and by default it acts on the
    // release, so the move, the press and the release each get their own frame.
    frame([&](ImGuiIO& io) { io.AddMousePosEvent(at.x, at.y); });
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    frame([&](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  }
  // Where "Cancel" starts: right of "Rename…" and the row's spacing.
  float cancel_from_left() {
    float x = 0.0F;
    frame([&](ImGuiIO&) {});
    frames.frame({}, {}, [&] {
      // Text can be measured only while a frame is running, because that needs the current font,
      // so it is done inside the drawing callback. The sum is the label, the button's padding on
      // both sides and 8 points of spacing, and it must follow the first button's label and style.
      x = ImGui::CalcTextSize("Rename\xE2\x80\xA6").x + 2.0F * ImGui::GetStyle().FramePadding.x + 8.0F;
      dl::show(app.core, hosts::dialogs_host(app));
    });
    // Six points further on, so that the click lands inside the button and not on its edge.
    return x + 6.0F;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> clips() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& clip : app.engine.session().tracks.front().clips()) out.emplace_back(clip.start, clip.end());
    return out;
  }

  // Declared before `app`, so the ImGui context exists first and is destroyed last, after the app
  // that is drawn with it.
  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

TEST_F(RemoveSilenceDialog, EnterStripsTheSilenceInOneStepAndThePreviewGoes) {
  // The form takes its settings from here when it opens, so they have to be set first. With no
  // room before or after, the ranges are the bare stretches of sound.
  app.dialogs->silence = {-48.0, 50.0, 0.0, 0.0};
  const auto before = app.engine.undo_history().size();
  ASSERT_TRUE(app.dialogs->open_for_command(app.core, "edit.remove_silence"));
  until_found();
  EXPECT_EQ(app.dialogs->open_name(), "remove_silence");
  const auto shown = davud_ui::edit_window::lanes::remove_silence_shown(davud_ui::frame::edit_window_host(app));
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->size(), 1U);
  EXPECT_EQ(shown->front().track, TrackId{1});
  EXPECT_EQ(shown->front().ranges, (Ranges{{0, 4'800}, {9'600, 14'400}})) << "the lanes show what is kept";

  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending);
  // The clips left after the strip have the very ranges the lanes had shown, so the preview and
  // the command agree on one set of settings.
  EXPECT_EQ(clips(), (Ranges{{0, 4'800}, {9'600, 14'400}})) << app.status;
  EXPECT_EQ(app.engine.undo_history().size(), before + 1);
  frame();
  EXPECT_FALSE(davud_ui::edit_window::lanes::remove_silence_shown(davud_ui::frame::edit_window_host(app))) << "closing takes the preview off the lanes";
  EXPECT_FALSE(app.dialogs->silence_preview->scanning());
}

TEST_F(RemoveSilenceDialog, EscapeKeepsTheSettingsForTheNextOpening) {
  ASSERT_TRUE(app.dialogs->open_for_command(app.core, "edit.remove_silence"));
  // Changed in the open form and not in the stored settings; the default is 50. Finding 300 in the
  // second form shows that leaving with Escape, without any command, carries the form's values
  // over.
  std::get<dl::RemoveSilence>(*app.dialogs->pending).settings.min_length_ms = 300.0;
  frame();
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_EQ(clips().size(), 1U) << "nothing was cut";
  ASSERT_TRUE(app.dialogs->open_for_command(app.core, "edit.remove_silence"));
  EXPECT_EQ(std::get<dl::RemoveSilence>(*app.dialogs->pending).settings.min_length_ms, 300.0);
}

TEST_F(RemoveSilenceDialog, RenameLeadsToTheNamingStepAndBackAndCancelCloses) {
  ASSERT_TRUE(app.dialogs->open_for_command(app.core, "edit.remove_silence"));
  until_found();
  // Six points in from the left is inside the first button of the row, the one that leads to the
  // naming step.
  click_bottom_row(6.0F);
  EXPECT_EQ(app.dialogs->open_name(), "remove_silence_rename");
  EXPECT_TRUE(davud_ui::edit_window::lanes::remove_silence_shown(davud_ui::frame::edit_window_host(app))) << "the preview stays while names are typed";
  // Escape means two things: here it goes one step back and `pending` holds the form again, while
  // on the form itself it closes the dialog.
  key(ImGuiKey_Escape);
  EXPECT_EQ(app.dialogs->open_name(), "remove_silence") << "leaving the naming step goes back to the form";
  const float cancel = cancel_from_left();
  click_bottom_row(cancel);
  EXPECT_FALSE(app.dialogs->pending) << "Cancel closes without a command";
  EXPECT_EQ(clips().size(), 1U);
  frame();
  EXPECT_FALSE(davud_ui::edit_window::lanes::remove_silence_shown(davud_ui::frame::edit_window_host(app)));
}

}  // namespace remove_silence_test

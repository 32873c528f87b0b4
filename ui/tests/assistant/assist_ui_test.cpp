// The assistant window: its sentences, its slow-action rule, its card, its
// history, how a finished job is brought in (and refused over edits made
// meanwhile), and the window driven through the toolkit's event queue.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "davud/json/value_codec.h"
#include "davud/ui/assistant/assist_ui.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "../panels/panel_frames.h"

namespace assist_ui_test {

namespace au = davud_ui::assist_ui;
namespace as = davud_engine::cmd::assist;
using Json = nlohmann::ordered_json;

// The command's id picks the sentence and the value only fills it, so "track.new" says "Done."
// even with a reply in its value. A value of the wrong shape must still give a sentence: a reply
// that is a number falls back to "Done.", tracks that are no array count as 0, and a missing
// figure is written as null. A master target that is not in the list is said by its raw id, and a
// missing one as "streaming".
TEST(AssistSummaries, EachCommandHasItsSentence) {
  struct Case {
    std::string id;
    Json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"assist.ask", Json{{"reply", "Muted Bass."}}, "Muted Bass."},
      {"assist.ask", Json{{"reply", 3}}, "Done."},
      {"assist.ask", Json::array(), "Done."},
      {"assist.mix", Json{{"tracks", Json::array({1, 2, 3})}}, "Smart Mix balanced 3 tracks by role."},
      {"assist.mix", Json{{"tracks", 3}}, "Smart Mix balanced 0 tracks by role."},
      {"assist.tempo", Json{{"bpm", 120.5}},
       "120.5 BPM: the project is set to it, the audio lies on the grid and the click track plays in time."},
      {"assist.master", Json{{"target", "club"}, {"lufs", -8.1}, {"true_peak_db", -1.0}},
       "Master ready for Club: -8.1 LUFS, -1.0 dBTP."},
      {"assist.master", Json{{"target", "cd"}, {"lufs", -9.0}, {"true_peak_db", -1.0}},
       "Master ready for CD / Loud: -9.0 LUFS, -1.0 dBTP."},
      {"assist.master", Json{{"target", "vinyl"}, {"lufs", -12.0}, {"true_peak_db", -1.0}},
       "Master ready for vinyl: -12.0 LUFS, -1.0 dBTP."},
      {"assist.master", Json{{"lufs", -14.0}}, "Master ready for streaming: -14.0 LUFS, null dBTP."},
      {"assist.analyze", Json{{"mix", {{"lufs", -18.2}, {"true_peak_db", -3.4}}}}, "Mix -18.2 LUFS, -3.4 dBTP."},
      {"assist.analyze", Json::object(), "Mix null LUFS, null dBTP."},
      {"assist.routing", Json{{"buses", Json::array({"Drums", "Vocals"})}, {"groups", 2}, {"sends", 5}},
       "Routed: 2 buses with their faders, 2 groups, 5 sends to the reverb."},
      {"assist.session", Json{{"moved", 4}, {"coloured", 6}, {"renamed", 1}},
       "Project in order: 4 tracks moved, 6 coloured, 1 names tidied."},
      {"assist.gain_stage", Json{{"tracks", Json::array({1})}, {"target_lufs", -20.0}},
       "1 tracks gain-staged to -20.0 LUFS."},
      {"assist.audio_to_midi", Json{{"notes", 12}}, "12 notes written on a new instrument track under the clip."},
      {"track.new", Json{{"reply", "x"}}, "Done."},
  };
  for (const Case& c : cases) EXPECT_EQ(au::summary(c.id, c.value), c.text) << c.id << " " << c.value.dump();
}

// What a job leaves on the card and in the status is said in the language
// shown, its figures put in the translated sentence.
TEST(AssistSummaries, SaidInTheLanguageShown) {
  namespace i18n = davud_ui::i18n;
  struct Case {
    i18n::Lang lang;
    std::string id;
    Json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {i18n::Lang::De, "assist.mix", Json{{"tracks", Json::array({1})}},
       "Smart Mix hat 1 Spuren nach ihrer Rolle ausbalanciert."},
      {i18n::Lang::Ru, "assist.mix", Json{{"tracks", Json::array({1})}},
       "Smart Mix \u0441\u0431\u0430\u043b\u0430\u043d\u0441\u0438\u0440\u043e\u0432\u0430\u043b "
       "\u0434\u043e\u0440\u043e\u0436\u043a\u0438 \u043f\u043e \u0440\u043e\u043b\u044f\u043c: 1."},
      {i18n::Lang::De, "assist.analyze", Json{{"mix", {{"lufs", -18.2}, {"true_peak_db", -3.4}}}},
       "Mix -18.2 LUFS, -3.4 dBTP."},
      {i18n::Lang::De, "assist.session", Json{{"moved", 4}, {"coloured", 6}, {"renamed", 1}},
       "Projekt geordnet: 4 Spuren verschoben, 6 eingef\u00e4rbt, 1 Namen aufger\u00e4umt."},
      {i18n::Lang::De, "track.new", Json::object(), "Fertig."},
      {i18n::Lang::Ru, "track.new", Json::object(), "\u0413\u043e\u0442\u043e\u0432\u043e."},
  };
  for (const Case& c : cases) {
    // The language is one global setting that summary(), card_for() and job_label() read at the
    // moment of the call. It is therefore set before each of them and put back to 0, English, at
    // the end, since other tests in the same process compare English text.
    i18n::CURRENT.store(static_cast<std::uint8_t>(c.lang));
    EXPECT_EQ(au::summary(c.id, c.value), c.text) << c.id << " " << c.value.dump();
  }
  i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::De));
  au::AssistState state;
  // The flash is a text with the time it was raised. The card is asked for half a second later,
  // well within the time it is shown.
  state.flash = std::pair{std::string("x"), 10.0};
  const auto card = au::card_for(state, 10.5);
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->title, "Fertig");
  EXPECT_EQ(au::job_label("assist.analyze", Json::object()), "Mix analysieren");
  i18n::CURRENT.store(0);
}

// Two things make an action slow: its id is one of the four, and its parameters hold neither
// "track" nor "tracks". Parameters that are null or an array have no such keys, so they count as
// naming no track; the 1 in the array given to "assist.mix" is not read as one.
TEST(AssistSlowActions, OnlyTheFourRendersWithoutNamedTracks) {
  struct Case {
    std::string id;
    Json params;
    bool slow;
  };
  const std::vector<Case> cases = {
      {"assist.analyze", Json::object(), true},
      {"assist.gain_stage", nullptr, true},
      {"assist.mix", Json::array({1}), true},
      {"assist.master", Json{{"target", "club"}}, true},
      {"assist.mix", Json{{"tracks", Json::array({1})}}, false},
      {"assist.analyze", Json{{"track", 3}}, false},
      {"assist.routing", Json::object(), false},
      {"assist.ask", Json{{"text", "analyze"}}, false},
      {"track.new", Json::object(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(au::is_slow(c.id, c.params), c.slow) << c.id << " " << c.params.dump();
}

TEST(AssistTargets, LabelsIdsAndTheComboFace) {
  // The eight targets have the indexes 0 to 7. An index past the end, here 8 and 99, gives the
  // first target instead of reading outside the list.
  ASSERT_EQ(au::master_targets().size(), 8U);
  EXPECT_EQ(au::master_target(5).id, "club");
  EXPECT_EQ(au::master_target(5).label, "Club  \u00b7  -8 LUFS");
  // The combo's face leaves out the middle dot and keeps three spaces in place of the whole
  // separator. A label without the separator comes back unchanged.
  EXPECT_EQ(au::combo_label(au::master_target(5).label), "Club   -8 LUFS");
  EXPECT_EQ(au::master_target(7).id, "broadcast");
  EXPECT_EQ(au::master_target(8).id, "spotify");
  EXPECT_EQ(au::master_target(99).id, "spotify");
  EXPECT_EQ(au::combo_label("Apple Music  \u00b7  -16 LUFS"), "Apple Music   -16 LUFS");
  EXPECT_EQ(au::combo_label("no separator"), "no separator");
}

// Each target reads in the language shown, on the combo and in the job's
// label, where a name with no row read in English.
TEST(AssistTargets, SaidInEveryLanguage) {
  namespace i18n = davud_ui::i18n;
  // Starts at 1 because index 0 is English, the language the labels themselves are written in.
  for (std::size_t lang = 1; lang < i18n::lang_codes.size(); ++lang) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(lang));
    for (const auto& target : au::master_targets()) {
      SCOPED_TRACE(std::string(i18n::lang_codes[lang]) + " " + std::string(target.id));
      EXPECT_FALSE(i18n::tr_or_none(target.label).empty());
      EXPECT_FALSE(i18n::tr_or_none(target.label.substr(0, target.label.find("  \u00b7  "))).empty());
    }
  }
  struct Case {
    i18n::Lang lang;
    std::size_t index;
    std::string face;
    std::string job;
  };
  const std::vector<Case> cases = {
      {i18n::Lang::Ru, 5, "\u041a\u043b\u0443\u0431   -8 LUFS", "Smart Master: \u041a\u043b\u0443\u0431"},
      {i18n::Lang::De, 7, "Rundfunk   -23 LUFS", "Smart Master: Rundfunk"},
      {i18n::Lang::De, 4, "CD / Laut   -9 LUFS", "Smart Master: CD / Laut"},
      {i18n::Lang::Ru, 0, "Spotify   -14 LUFS", "Smart Master: Spotify"},
  };
  for (const Case& c : cases) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(c.lang));
    EXPECT_EQ(au::target_face(c.index), c.face);
    // The job is given the target's id, and the label has to find the translated name from it.
    EXPECT_EQ(au::job_label("assist.master", Json{{"target", au::master_target(c.index).id}}), c.job);
  }
  i18n::CURRENT.store(0);
  EXPECT_EQ(au::target_face(5), "Club   -8 LUFS");
}

TEST(AssistProgressCard, FractionsAndWhatTheCardShows) {
  struct FractionCase {
    std::uint32_t done, total;
    float fraction;
  };
  // A total of 0 gives 0 instead of a division by zero, also when steps are already counted. More
  // steps done than announced, 9 of 4, stop at a full bar.
  const std::vector<FractionCase> fractions = {{0, 0, 0.0F}, {5, 0, 0.0F}, {0, 4, 0.0F},
                                               {1, 4, 0.25F}, {4, 4, 1.0F}, {9, 4, 1.0F}};
  for (const auto& c : fractions) EXPECT_FLOAT_EQ(au::fraction_of(c.done, c.total), c.fraction) << c.done << "/" << c.total;

  au::AssistState state;
  EXPECT_FALSE(au::card_for(state, 10.0).has_value());
  state.flash = std::pair{std::string("Mix -14.0 LUFS, -1.0 dBTP."), 10.0};
  // The flash was raised at 10.0 and is shown for 3.5 seconds with the end included: at 13.5 there
  // is still a card, at 13.6 there is none.
  auto card = au::card_for(state, 13.5);
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->title, "Done");
  EXPECT_EQ(card->detail, "Mix -14.0 LUFS, -1.0 dBTP.");
  EXPECT_FLOAT_EQ(card->fraction, 1.0F);
  EXPECT_FALSE(card->busy);
  EXPECT_FALSE(au::card_for(state, 13.6).has_value());

  // A running job goes before the flash.
  auto progress = std::make_shared<as::Progress>();
  // The snapshot, the last member given, can be null here because the job is only shown and never
  // finished.
  state.running = au::Running{"Analyze Mix", "assist.analyze", progress, std::make_shared<au::ResultSlot>(), nullptr};
  // At 11.0 the flash of 10.0 would still be shown, so only the order of the two can bring the job
  // onto the card.
  card = au::card_for(state, 11.0);
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->title, "Analyze Mix");
  EXPECT_EQ(card->detail, "Starting\u2026");
  EXPECT_FLOAT_EQ(card->fraction, 0.0F);
  EXPECT_TRUE(card->busy);
  // The state shares this progress object, so what is reported here reaches the next card without
  // storing the state again. One step of four gives 0.25, and the name stays on the card after
  // advance() until another step starts.
  progress->begin(4);
  progress->start("Bass");
  progress->advance();
  card = au::card_for(state, 11.0);
  EXPECT_EQ(card->detail, "Measuring Bass");
  EXPECT_FLOAT_EQ(card->fraction, 0.25F);
}

// Draws nothing but the assistant window in each frame, on a real app. Tests act on it through the
// app's state, its queue or input events, and the effect can be read once a frame has been drawn.
class AssistWindow : public panel_frames::PanelFrames {
 protected:
  AssistWindow()
      : PanelFrames([](davud_ui::SoundApp& app) { au::window(app.core, app.repaint_within, *app.gui_context); },
                    ImVec2(700, 900)) {}

  // Returns a copy of what the window keeps in the toolkit's context. Changing the copy does not
  // reach the window, and a copy taken before a frame does not show what that frame did, so tests
  // call this again after drawing.
  au::AssistState state() { return au::load(*app_.gui_context); }

  // Frames until the running job has ended (the machine may be busy).
  void until_idle() {
    // The bound keeps a stuck job from hanging the test: 2000 rounds with a 5 ms pause allow at
    // least ten seconds. Frames have to be drawn while waiting, because the window takes in the
    // job's result as it draws.
    for (int i = 0; i < 2000 && state().running; ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(state().running.has_value()) << "the job never ended";
  }

  // A changes object that sets the volume of the track at `index`.
  Json volume_change(std::size_t index, float db) {
    const auto& track = app_.engine.session().tracks[index];
    return Json{{"tracks", Json::array({Json{{"id", track.id.value},
                                              {"inserts", davud_json::to_value(track.mixer.inserts)},
                                              {"trim_db", track.mixer.trim_db},
                                              {"volume_db", db}}})}};
  }

  // Finds a control by its accessible name in the last drawn frame, so at least one frame has to
  // come first. The first match wins. With no match the test fails and goes on with a point
  // outside the window, where a click hits nothing.
  ImVec2 centre_of(std::string_view name) {
    for (const auto& node : app_.gui_context->access().nodes()) {
      if (node.label == name) return ImVec2(node.rect.center_x(), node.rect.center_y());
    }
    ADD_FAILURE() << "nothing named " << name;
    return ImVec2(-1, -1);
  }
};

// Match Tempo's switch reads as a tick box of the page: its box stands out
// from the window's ground as the page's keys do, and its caption is in the
// page's type (the keys' size 11), not in the toolkit's larger one that made
// it a stray caption with hardly a box.
TEST_F(AssistWindow, TheMatchTempoSwitchIsATickBoxOfThePage) {
  davud_ui::theme::apply(*ImGui::GetCurrentContext(), false);
  app_.state.show_assist = true;
  frames(3);
  const std::string_view label = "Move every track with it, so the whole session stays in sync";
  // Stays empty when no control has the label, which the test reports as a switch that was not
  // drawn. If several had it, the last would be taken.
  std::optional<davud_kit::layout::Rect> box;
  for (const auto& node : app_.gui_context->access().nodes()) {
    if (node.label == label) box = node.rect;
  }
  ASSERT_TRUE(box.has_value()) << "the switch is drawn";
  ImGuiWindow* window = child("DAVUD Assist");
  ASSERT_NE(window, nullptr);
  const ImDrawList& list = *window->DrawList;
  ASSERT_FALSE(list.VtxBuffer.empty());
  // The window's ground is the first thing it paints.
  const ImU32 ground = list.VtxBuffer[0].col;
  // Weighs the channels by how bright the eye sees them, green most and blue least. The weights
  // add up to 1, so the result runs from 0 for black to 255 for white.
  const auto brightness = [](ImU32 c) {
    const auto channel = [&](int shift) { return static_cast<float>((c >> shift) & 0xFF); };
    return 0.299F * channel(IM_COL32_R_SHIFT) + 0.587F * channel(IM_COL32_G_SHIFT) +
           0.114F * channel(IM_COL32_B_SHIFT);
  };
  // What the eye gets of a colour laid over the ground (faded, as here, while
  // no audio is picked and the block is disabled).
  const auto luma = [&](ImU32 c) {
    const float a = static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0F;
    return a * brightness(c) + (1.0F - a) * brightness(ground);
  };
  // The box's fill and edge have their corners at the rectangle's top left;
  // the strongest contrast found there is what the eye gets of the box.
  float contrast = 0.0F;
  // Goes through the draw lists of the whole frame, so the box is found whichever window's list it
  // was painted into.
  const ImDrawData& drawn = *ImGui::GetDrawData();
  for (const ImDrawList* painted : drawn.CmdLists) {
    for (const ImDrawVert& v : painted->VtxBuffer) {
      // The 1.5 pixel margin takes in corners that rounding or edge smoothing puts slightly beside
      // the rectangle.
      if (std::abs(v.pos.x - box->left) < 1.5F && std::abs(v.pos.y - box->top) < 1.5F) {
        contrast = std::max(contrast, std::abs(luma(v.col) - luma(ground)));
      }
    }
  }
  // Brightness runs to 255, so 20 is a little under 8 percent of the range. If nothing was painted
  // at the corner, the contrast is still 0 and the check fails too.
  EXPECT_GE(contrast, 20.0F) << "the box hardly shows on the window's ground";
  // A tick box is as high as its type plus the frame padding above and below, so its height gives
  // away the type size used.
  EXPECT_FLOAT_EQ(box->bottom - box->top, 11.0F + 2.0F * ImGui::GetStyle().FramePadding.y)
      << "the caption is in the page's type";
}

TEST_F(AssistWindow, HistoryKeepsTheThirtyNewest) {
  au::AssistState s;
  // One entry more than the history holds, to see which end gives way: the newest goes to the
  // front and L1, the oldest, drops out. Each call also sets the message to the plain text and the
  // app's status to the same text after "DAVUD: ".
  for (int i = 1; i <= 31; ++i) au::record(app_.core, s, "L" + std::to_string(i), "T" + std::to_string(i));
  ASSERT_EQ(s.history.size(), 30U);
  EXPECT_EQ(s.history.front().first, "L31");
  EXPECT_EQ(s.history.back().first, "L2");
  EXPECT_EQ(s.message, "T31");
  EXPECT_EQ(app_.status, "DAVUD: T31");
}

TEST_F(AssistWindow, FinishedJobsAreCancelledFailedRefusedOrOneStep) {
  ok("track.new", {{"name", "Bass"}, {"kind", "audio"}});
  ok("track.new", {{"name", "Keys"}, {"kind", "audio"}});
  au::AssistState s;
  // The state the job started from. finish() holds the session against it to tell which tracks
  // were edited meanwhile, so it has to be taken before the volume edit further down.
  const auto start = app_.engine.snapshot();
  const au::Running mix{"Smart Mix", "assist.mix", std::make_shared<as::Progress>(),
                        std::make_shared<au::ResultSlot>(), start};
  // A job that gives a string instead of a result has ended without one. The string kCancelled is
  // turned into a sentence with the job's label, while another error is said word for word.
  EXPECT_EQ(au::finish(app_.core, s, mix, std::string(as::kCancelled)), "Smart Mix cancelled; nothing was changed.");
  EXPECT_EQ(au::finish(app_.core, s, mix, std::string("no tracks to mix")), "no tracks to mix");

  // Bass was moved while the job ran: its whole strip would be written back.
  const Json changes = volume_change(0, -6.0F);
  ok("mix.volume", {{"tracks", Json::array({app_.engine.session().tracks[0].id.value})}, {"db", -3.0}});
  const std::size_t before = steps();
  const std::string refused = au::finish(app_.core, s, mix, as::JobResult{Json{{"tracks", Json::array({1})}}, changes});
  EXPECT_EQ(refused, "Nothing was applied: Bass changed while Smart Mix ran; run it again.");
  EXPECT_EQ(steps(), before);
  EXPECT_FLOAT_EQ(app_.engine.session().tracks[0].mixer.volume_db, -3.0F);

  // Keys was not touched: the change comes in as one step.
  const au::Running fresh{"Smart Mix", "assist.mix", std::make_shared<as::Progress>(),
                          std::make_shared<au::ResultSlot>(), app_.engine.snapshot()};
  const std::string said =
      au::finish(app_.core, s, fresh, as::JobResult{Json{{"tracks", Json::array({1})}}, volume_change(1, -4.0F)});
  EXPECT_EQ(said, "Smart Mix balanced 1 tracks by role.");
  ASSERT_EQ(steps(), before + 1);
  EXPECT_EQ(app_.engine.undo_history().back(), "DAVUD Assist");
  EXPECT_FLOAT_EQ(app_.engine.session().tracks[1].mixer.volume_db, -4.0F);

  // Changes that name no track: the apply error is what is said.
  EXPECT_NE(au::finish(app_.core, s, fresh, as::JobResult{Json::object(), Json::object()}).find("nothing to apply"),
            std::string::npos);

  // Another program that asked for the action (a second Smart Master of a
  // mix it already mastered) is answered as the plain command answers: the
  // report, no step, not the apply's refusal of parameters it never sent.
  const Json mastered{{"target", "Spotify"}, {"lufs", -15.0}, {"true_peak_db", -4.4}};
  // The last member, a callback for the answer, is what marks the job as asked for by another
  // program. It does nothing here, since the test reads the answer from what conclude() returns.
  const au::Running asked{"Smart Master: Spotify", "assist.master", std::make_shared<as::Progress>(),
                          std::make_shared<au::ResultSlot>(), app_.engine.snapshot(),
                          [](std::expected<Json, std::string>) {}};
  const std::size_t steps_before = steps();
  // The empty list of tracks means the job found nothing to change. For an asked job this is a
  // success that carries the report, so the undo list keeps its length.
  const auto answered = au::conclude(app_.core, s, asked, as::JobResult{mastered, Json{{"tracks", Json::array()}}});
  ASSERT_TRUE(answered.has_value()) << answered.error();
  EXPECT_EQ(*answered, mastered);
  EXPECT_EQ(steps(), steps_before);

  // A finished analysis is kept and opens the window.
  app_.state.show_assist = false;
  const au::Running analyze{"Analyze Mix", "assist.analyze", std::make_shared<as::Progress>(),
                            std::make_shared<au::ResultSlot>(), start};
  const Json report{{"mix", {{"lufs", -20.5}, {"true_peak_db", -6.0}}}};
  // This job holds the oldest snapshot, and Bass and Keys have both changed since. It is accepted
  // all the same, because an analysis brings no changes that could overwrite an edit.
  EXPECT_EQ(au::finish(app_.core, s, analyze, as::JobResult{report, std::nullopt}), "Mix -20.5 LUFS, -6.0 dBTP.");
  EXPECT_EQ(s.last_analysis, report);
  EXPECT_TRUE(app_.state.show_assist);
}

TEST_F(AssistWindow, QueuedSlowActionRunsOnItsThreadAndASecondIsRefused) {
  ok("track.new", {{"name", "Vox"}, {"kind", "audio"}});
  // Both are queued before the one frame, which empties the queue in order: the analysis starts on
  // its thread, and the mix then meets a job that is already running.
  app_.state.assist_queue.emplace_back("Analyze Mix", "assist.analyze", Json::object());
  app_.state.assist_queue.emplace_back("Smart Mix", "assist.mix", Json::object());
  frame();
  EXPECT_TRUE(app_.state.assist_queue.empty());
  const auto s = state();
  // Either the analysis still runs and the mix was refused, or it already ended.
  if (s.running) {
    EXPECT_EQ(s.running->label, "Analyze Mix");
    EXPECT_EQ(app_.status, "DAVUD: Analyze Mix is still running.");
  }
  until_idle();
  ASSERT_FALSE(state().history.empty());
  EXPECT_EQ(state().history.front().first, "Analyze Mix");
  // No frame is drawn between the two calls, so both copies show the same state.
  EXPECT_EQ(state().flash->first, state().message);
}

TEST_F(AssistWindow, QuickQueuedActionFlashesItsAnswer) {
  ok("track.new", {{"name", "Bass"}, {"kind", "audio"}});
  app_.state.assist_queue.emplace_back("Smart Session", "assist.session", Json::object());
  // One frame is enough, because a quick action is carried out while the queue is emptied and
  // starts no thread. Its answer is in the history and on the card as soon as the frame ends.
  frame();
  const auto s = state();
  EXPECT_FALSE(s.running.has_value());
  ASSERT_EQ(s.history.size(), 1U);
  EXPECT_EQ(s.history.front().first, "Smart Session");
  ASSERT_TRUE(s.flash.has_value());
  EXPECT_EQ(s.flash->first, s.message);
}

TEST_F(AssistWindow, TypedRequestRunsOnEnterAndBlanksDoNothing) {
  ok("track.new", {{"name", "Bass"}, {"kind", "audio"}});
  app_.state.show_assist = true;
  frames(2);
  const ImVec2 field = centre_of("Ask DAVUD in the Assist window");
  click(field);
  // Blanks count as no request. Enter adds nothing to the history and leaves the text in the
  // field, while a request that ran clears it.
  type("   ");
  key(ImGuiKey_Enter);
  frame();
  EXPECT_TRUE(state().history.empty());
  EXPECT_EQ(state().ask, "   ");

  // The three blanks are still in the field, so everything is selected first and the next typing
  // replaces them. Without this the recorded request would begin with blanks.
  click(field);
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_A, true);
  });
  // The keys are let go in a frame of their own, so that the press is seen first. Ctrl has to be
  // up before typing, because the toolkit's text field ignores characters while it is held.
  frame([](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_A, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
  });
  type("mute the bass");
  key(ImGuiKey_Enter);
  frames(2);
  const auto s = state();
  ASSERT_EQ(s.history.size(), 1U);
  EXPECT_EQ(s.history.front().first, "mute the bass");
  EXPECT_EQ(s.ask, "");
  // The history only shows that a request was recorded; the mute shows that the sentence was
  // understood and carried out on the session.
  EXPECT_TRUE(app_.engine.session().tracks[0].mixer.mute);
  EXPECT_EQ(app_.status, "DAVUD: " + s.message);
}

TEST_F(AssistWindow, AudioToolsWaitForAnAudioSelection) {
  ok("track.new", {{"name", "Bass"}, {"kind", "audio"}});
  app_.state.show_assist = true;
  frames(2);
  EXPECT_FALSE(au::audio_picked(app_.core));
  // Takes the control from the last drawn frame, whether it is enabled or not. A missing button
  // and a disabled one are therefore told apart: the first fails the null check, and only the
  // second is what the test wants.
  const auto* convert = [&]() -> const davud_kit::ui::AccessNode* {
    for (const auto& node : app_.gui_context->access().nodes()) {
      if (node.label == "Convert") return &node;
    }
    return nullptr;
  }();
  ASSERT_NE(convert, nullptr);
  EXPECT_FALSE(convert->enabled);
}

}  // namespace assist_ui_test

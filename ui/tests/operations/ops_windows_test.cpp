// The operation windows without a window: the commands their forms build,
// the outcome line's cut on a character boundary, the Live MIDI Properties
// form following the stored properties, and the pass that draws only the
// open windows, each running its command through the application.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <string>

#include "../imgui_null_frame.h"
#include "davud/kit/testing/imgui_state.h"
#include "davud/model/session.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/operations/ops_windows.h"
#include "davud/ui/operations/render_fx.h"
#include "davud/ui/sound_app.h"

namespace ops_windows_test {

using davud_model::TrackId;
using nlohmann::ordered_json;
namespace ops = davud_ui::dialogs::ops_windows;
using ops::Command;
using ops::OpsState;

// Fields that are not finite are expected as null in the built parameters. NaN itself could not
// serve as the expected value, because it is unequal even to itself.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The builders turn form values into a command id and JSON parameters without running anything. An
// unknown choice still gives a valid command: an unrecognised MIDI operation becomes
// restore_performance and an unrecognised tempo shape becomes tempo_linear. For beat analysis the
// flag separates analyzing, which sends both boxes as false whatever the form holds, from
// applying, which sends them as they are.
TEST(OpsCommands, FormsBuildTheirCommands) {
  OpsState base;
  // Each case changes its own copy of the base state, so no case sees another's values.
  auto with = [&](auto change) {
    OpsState state = base;
    change(state);
    return state;
  };
  struct Case {
    std::string name;
    Command got;
    Command want;
  };
  // For the time operations the second argument is a position: insert sends it as start, meter as
  // at and move song start as to, while cut drops it. Scale and stretch are inverse factors: from
  // 100 to 120 they give 120/100 and 100/120. Both guard the tempo they start from: NaN counts as
  // 1, so scale gives 120/1, and 0.5 is raised to 1, so stretch to 2 gives 0.5 and not 0.25. The
  // linear shape has no such guard and passes null on.
  const Case cases[] = {
      {"quantize defaults", ops::midi_ops_command(base),
       {"event.quantize", {{"grid", "1/16"}, {"strength", 100.0}, {"swing", 0.0}}}},
      {"transpose", ops::midi_ops_command(with([](OpsState& s) { s.midi_op = "transpose"; })),
       {"event.transpose", {{"semitones", 12}}}},
      {"velocity", ops::midi_ops_command(with([](OpsState& s) { s.midi_op = "change velocity"; })),
       {"event.change_velocity", {{"add", 10}}}},
      {"flatten", ops::midi_ops_command(with([](OpsState& s) { s.midi_op = "flatten performance"; })),
       {"event.flatten_performance", ordered_json::object()}},
      {"restore", ops::midi_ops_command(with([](OpsState& s) { s.midi_op = "restore performance"; })),
       {"event.restore_performance", ordered_json::object()}},
      {"unknown op restores", ops::midi_ops_command(with([](OpsState& s) { s.midi_op = "??"; })),
       {"event.restore_performance", ordered_json::object()}},
      {"swing not finite", ops::midi_ops_command(with([](OpsState& s) { s.swing = kNan; })),
       {"event.quantize", {{"grid", "1/16"}, {"strength", 100.0}, {"swing", nullptr}}}},
      {"insert", ops::time_ops_command(base, 96'000),
       {"event.insert_time", {{"start", 96'000}, {"length", {{"seconds", 4.0}}}}}},
      {"meter", ops::time_ops_command(with([](OpsState& s) {
         s.time_op = "change meter";
         s.meter_numerator = 7;
         s.meter_denominator = 8;
       }), 0),
       {"event.meter", {{"numerator", 7}, {"denominator", 8}, {"at", 0}}}},
      {"cut", ops::time_ops_command(with([](OpsState& s) { s.time_op = "cut"; }), 500),
       {"event.cut_time", ordered_json::object()}},
      {"song start", ops::time_ops_command(with([](OpsState& s) { s.time_op = "move song start"; }), 500),
       {"event.move_song_start", {{"to", 500}}}},
      {"linear", ops::tempo_ops_apply("linear", 100.0, 120.0),
       {"event.tempo_linear", {{"start_bpm", 100.0}, {"end_bpm", 120.0}}}},
      {"other shape is linear", ops::tempo_ops_apply("wobbly", 100.0, 120.0),
       {"event.tempo_linear", {{"start_bpm", 100.0}, {"end_bpm", 120.0}}}},
      {"scale", ops::tempo_ops_apply("scale", 100.0, 120.0), {"event.tempo_scale", {{"factor", 120.0 / 100.0}}}},
      {"stretch", ops::tempo_ops_apply("stretch", 100.0, 120.0), {"event.tempo_stretch", {{"factor", 100.0 / 120.0}}}},
      {"constant", ops::tempo_ops_apply("constant", 90.0, 300.0), {"event.tempo_constant", {{"bpm", 90.0}}}},
      {"parabolic", ops::tempo_ops_apply("parabolic", 60.0, 90.0),
       {"event.tempo_parabolic", {{"start_bpm", 60.0}, {"end_bpm", 90.0}}}},
      {"s-curve", ops::tempo_ops_apply("s-curve", 60.0, 90.0),
       {"event.tempo_s_curve", {{"start_bpm", 60.0}, {"end_bpm", 90.0}}}},
      {"not finite tempo", ops::tempo_ops_apply("linear", kNan, 120.0),
       {"event.tempo_linear", {{"start_bpm", nullptr}, {"end_bpm", 120.0}}}},
      {"factor guards", ops::tempo_ops_apply("scale", kNan, 120.0), {"event.tempo_scale", {{"factor", 120.0}}}},
      {"factor guards small", ops::tempo_ops_apply("stretch", 0.5, 2.0), {"event.tempo_stretch", {{"factor", 0.5}}}},
      {"analyze", ops::beat_command(base, false),
       {"event.beat_analysis", {{"sensitivity", 0.5}, {"separate", false}, {"set_tempo", false}}}},
      {"analyze ignores boxes", ops::beat_command(with([](OpsState& s) { s.set_tempo = true; }), false),
       {"event.beat_analysis", {{"sensitivity", 0.5}, {"separate", false}, {"set_tempo", false}}}},
      {"apply", ops::beat_command(base, true),
       {"event.beat_analysis", {{"sensitivity", 0.5}, {"separate", true}, {"set_tempo", false}}}},
      {"set bpm", ops::set_bpm_command(with([](OpsState& s) { s.bars = 4; })), {"event.identify_beat", {{"bars", 4}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.id, c.want.id) << c.name;
    // The built JSON is added to the message, so a failure shows what the form sent.
    EXPECT_EQ(c.got.params, c.want.params) << c.name << ": " << c.got.params.dump();
  }
}

// Unlike short_text in routing, this limit counts bytes, and the ellipsis comes on top of it: 161
// letters keep 160 and gain the mark. When the two-byte letter starts at byte 160 it would be
// split, so it is dropped and 159 letters remain. When it ends exactly at byte 160 it stays.
TEST(OpsResult, LongTextsAreCutOnACharacterBoundary) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    std::string text;
    std::size_t limit;
    std::string shown;
  };
  const Case cases[] = {
      {std::string(160, 'a'), 160, std::string(160, 'a')},
      {std::string(161, 'a'), 160, std::string(160, 'a') + ellipsis},
      // The cut would split "é": it goes before it.
      {std::string(159, 'a') + e_acute + "b", 160, std::string(159, 'a') + ellipsis},
      {std::string(158, 'a') + e_acute + "b", 160, std::string(158, 'a') + e_acute + ellipsis},
      {std::string(300, 'x'), 300, std::string(300, 'x')},
      {std::string(301, 'x'), 300, std::string(300, 'x') + ellipsis},
      {"", 160, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ops::cut_text(c.text, c.limit), c.shown) << c.text.size();

  // An error is shown as its bare message, a success as compact JSON.
  EXPECT_EQ(ops::result_text(std::unexpected(std::string("no selection"))), "no selection");
  EXPECT_EQ(ops::result_text(ordered_json{{"moved", 3}}), "{\"moved\":3}");
  // A JSON text of exactly 160 bytes is whole; 161 is cut.
  const std::string fill(160 - 8, 'z');
  // The 8 subtracted from the fill stands for the bytes around it: six for the opening brace, the
  // key, the colon and the quote, two for the closing quote and brace.
  EXPECT_EQ(ops::result_text(ordered_json{{"k", fill}}).size(), 160U);
  // One more letter makes 161 bytes, so the closing brace is the byte that goes and the ellipsis
  // follows the quote.
  EXPECT_EQ(ops::result_text(ordered_json{{"k", fill + "z"}}), "{\"k\":\"" + fill + "z\"" + ellipsis);
}

// The form loads the stored values of the first selected track: with A and B selected it shows A's
// velocity, not B's. Values are fitted to the fields on the way in, so 200.7 becomes 127 and a
// delay of -12.9 loses its fraction and becomes -12.
TEST(OpsRtp, FormFollowsTheStoredPropertiesUnlessDragging) {
  auto session = davud_model::session::Session::create("Song", 48'000);
  const TrackId a = session.add_track(davud_model::track::TrackKind::Midi, davud_model::mixer::ChannelFormat::mono(), std::string("A"));
  const TrackId b = session.add_track(davud_model::track::TrackKind::Midi, davud_model::mixer::ChannelFormat::mono(), std::string("B"));
  // This has to spell the key as the form reads it. A key that differs would look like a property
  // that was never stored, and the default would appear instead.
  auto key = [](TrackId id, const char* name) { return "rtp." + std::to_string(id.value) + "." + name; };
  session.edit.values[key(a, "velocity")] = 200.7;  // clamped to 127
  session.edit.values[key(a, "duration")] = 150.0;
  session.edit.values[key(a, "delay")] = -12.9;
  session.edit.values[key(b, "velocity")] = -5.0;
  session.edit.values[key(b, "transpose")] = kNan;  // not finite: the default

  // The last argument is returned in both cases here: B's transpose is stored but not finite, and
  // B has no stored duration at all.
  EXPECT_EQ(ops::rtp_form_values(session, b, "transpose", 0.0), 0.0);
  EXPECT_EQ(ops::rtp_form_values(session, b, "duration", 100.0), 100.0);

  OpsState state;
  const std::vector<TrackId> both{a, b};
  ops::rtp_sync(state, session, both, false);
  EXPECT_EQ(state.rtp_velocity, 127);
  EXPECT_EQ(state.rtp_duration, 150.0);
  EXPECT_EQ(state.rtp_delay, -12);
  // The state keeps the selection it was filled from together with the values.
  EXPECT_EQ(state.rtp_tracks, both);

  // The user drags; a changed stored value waits for the drag's end.
  state.rtp_velocity = 40;
  session.edit.values[key(a, "velocity")] = 41.0;
  ops::rtp_sync(state, session, both, true);
  EXPECT_EQ(state.rtp_velocity, 40);
  ops::rtp_sync(state, session, both, false);
  EXPECT_EQ(state.rtp_velocity, 41);
  // Another selection reloads at once, even while dragging.
  const std::vector<TrackId> second{b};
  ops::rtp_sync(state, session, second, true);
  // Negative velocities are kept, so the range does not begin at 0.
  EXPECT_EQ(state.rtp_velocity, -5);
  EXPECT_EQ(state.rtp_transpose, 0);
  // No track: the neutral values.
  ops::rtp_sync(state, session, {}, false);
  EXPECT_EQ(state.rtp_velocity, 0);
  EXPECT_EQ(state.rtp_duration, 100.0);

  // With no field flagged there is nothing to send, and the result is empty rather than an empty
  // JSON object.
  EXPECT_FALSE(ops::rtp_params({}, state));
  state.rtp_velocity = 9;
  state.rtp_duration = kNan;
  // Only flagged fields travel: velocity goes alone although the form also holds a duration. A
  // flagged field that is not finite is still sent, as null, and the delay of 0 comes from the
  // sync with no track above.
  EXPECT_EQ(*ops::rtp_params({.velocity = true}, state), (ordered_json{{"velocity", 9}}));
  EXPECT_EQ(*ops::rtp_params({.duration = true, .delay = true}, state), (ordered_json{{"duration", nullptr}, {"delay", 0}}));
}

// Run without a value, the window command flips the flag; with one, it sets it. That is why the
// second run with true leaves the window open and the third closes it. The answer carries the
// resulting state each time.
TEST(OpsWindows, WindowCommandsToggleAndThePassDrawsOnlyOpenWindows) {
  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Draws one frame through the pass and returns the names of the windows shown in it that contain
  // "Edits".
  const auto drawn = [&] {
    std::vector<std::string> titles;
    frames.frame(nullptr, nullptr, [&] {
      ImGui::Begin("##main");
      ImGui::End();
      ops::show(app.core, *app.ops, davud_ui::docking::kit_context(app.core));
    });
    for (ImGuiWindow* window : frames.context().Windows) {
      // ImGui keeps windows in its list after they stop being submitted, so Active is what tells
      // the ones drawn in this frame. Without it the closed window would still be found at the end
      // of the test.
      if (window->Active && std::string(window->Name).find("Edits") != std::string::npos) titles.push_back(window->Name);
    }
    return titles;
  };
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(app.run("window.midi_ops", ordered_json::object()).value(), (ordered_json{{"value", true}}));
  EXPECT_TRUE(app.state.show_midi_ops);
  EXPECT_EQ(app.run("window.midi_ops", {{"value", true}}).value(), (ordered_json{{"value", true}}));
  const auto open = drawn();
  ASSERT_EQ(open.size(), 1U);
  // The title is searched for within the name, because an ImGui window name can also carry an id
  // part that is not displayed.
  EXPECT_NE(open.front().find("MIDI Edits"), std::string::npos);
  EXPECT_EQ(app.run("window.midi_ops", ordered_json::object()).value(), (ordered_json{{"value", false}}));
  EXPECT_TRUE(drawn().empty());
}

// Clicks the last item that `draw` leaves, in the frames after the one that found it.
void click_last_item(davud_ui::testing::NullFrames& frames, const std::function<void()>& draw) {
  // The click takes four frames: one to measure the item, then one each for moving the pointer,
  // pressing and releasing. Every frame places the window at the same spot and size, so the centre
  // measured in the first still hits the item in the others.
  ImVec2 centre;
  frames.frame(nullptr, nullptr, [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("form");
    draw();
    // ImGui's item rectangle belongs to the item submitted last, so it is read right after draw
    // and before End.
    centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2.0F,
                    (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2.0F);
    ImGui::End();
  });
  const auto form = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("form");
    draw();
    ImGui::End();
  };
  // The pointer arrives one frame before the press, so the item is already under it when the
  // button goes down.
  frames.frame([&] { frames.io().AddMousePosEvent(centre.x, centre.y); }, nullptr, form);
  frames.frame([&] { frames.io().AddMouseButtonEvent(0, true); }, nullptr, form);
  frames.frame([&] { frames.io().AddMouseButtonEvent(0, false); }, nullptr, form);
}

// On a fresh engine both commands are refused. The status must then name the command, while the
// undo history and the revision stay as they were, so a failed apply leaves no step to undo.
TEST(OpsWindows, ApplyRunsOneCommandAndAFailureLeavesOnlyItsError) {
  struct Case {
    std::string name;
    std::function<void(davud_ui::SoundApp&)> draw;
    std::string command;  // the id the refusal names
  };
  const Case cases[] = {
      {"MIDI Edits", [](davud_ui::SoundApp& app) { ops::midi_ops(app.core, *app.ops); }, "event.quantize"},
      {"Timeline Edits",
       [](davud_ui::SoundApp& app) {
         // Set on every draw, so the form shows the cut operation in the measuring frame and in
         // the frames that click.
         app.ops->time_op = "cut";
         ops::time_ops(app.core, *app.ops);
       },
       "event.cut_time"},
  };
  for (const Case& c : cases) {
    davud_ui::testing::NullFrames frames;
    davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
    // Taken before the click, as the state to compare with afterwards.
    const auto before = app.engine.undo_history();
    const auto revision = app.engine.revision();
    click_last_item(frames, [&] { c.draw(app); });
    EXPECT_NE(app.status.find(c.command), std::string::npos) << c.name << ": " << app.status;
    EXPECT_EQ(app.engine.undo_history(), before) << c.name;
    EXPECT_EQ(app.engine.revision(), revision) << c.name;
  }
}

TEST(OpsWindows, BeatAnalysisKeepsItsOutcome) {
  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  app.ops->bars = 4;
  // "Set BPM" is the last item while no outcome is shown.
  click_last_item(frames, [&] {
    // Once an outcome arrives the form is no longer drawn, so the remaining frames of the click
    // have nothing more to trigger.
    if (app.ops->beat_result.empty()) ops::beat_analysis(app.core, *app.ops);
  });
  EXPECT_NE(app.ops->beat_result.find("event.identify_beat"), std::string::npos) << app.ops->beat_result;
  // The form keeps the same text as the status line, here the refusal that names the command.
  EXPECT_EQ(app.ops->beat_result, app.status);
}

// The dumped text is compared, so the order of the keys counts: change, fades, selection is
// alphabetical. The long number for normalize is the float nearest to -0.1 widened to a double, so
// a plain -0.1 in the expected text would not match. A process without settings still sends an
// empty params object.
TEST(RenderFx, SettingsStartAtTheirDefaultsAndTravelInKeyOrder) {
  namespace fx = davud_ui::dialogs::render_fx;
  struct Case {
    std::string process;
    std::string params;  // the JSON text sent when nothing was touched
  };
  const Case cases[] = {
      {"normalize", R"({"process":"normalize","params":{"target_db":-0.10000000149011612}})"},
      {"speed_ramp", R"({"process":"speed_ramp","params":{"change":0.0,"fades":1.0,"selection":0.0}})"},
      {"pitch_shift", R"({"process":"pitch_shift","params":{"semitones":0.0}})"},
      {"time_stretch", R"({"process":"time_stretch","params":{"ratio":1.0}})"},
      {"reverse", R"({"process":"reverse","params":{}})"},
  };
  for (const Case& c : cases) {
    // Each case starts from empty settings, so only the defaults of its own process reach the
    // text.
    fx::Settings settings;
    fx::fill_defaults(c.process, settings);
    EXPECT_EQ(fx::render_params(c.process, settings).dump(), c.params) << c.process;
  }
  // A built-in processor brings its own parameters, each at its default.
  const auto rows = fx::rows_of("chorus");
  fx::Settings gain;
  fx::fill_defaults("chorus", gain);
  ASSERT_FALSE(rows.empty());
  // One setting for each row and no others, each stored under its row's key.
  EXPECT_EQ(gain.size(), rows.size());
  EXPECT_EQ(gain.at(rows.front().key), rows.front().fallback);
  // JSON has no infinity, so a setting that is not finite is sent as null.
  fx::Settings odd{{"semitones", std::numeric_limits<float>::infinity()}};
  EXPECT_EQ(fx::render_params("pitch_shift", odd)["params"]["semitones"], nullptr);
  EXPECT_EQ(fx::title_of("varispeed"), "Process \xC2\xB7 varispeed");
  // Underscores turn into spaces for display, and a name nobody registered needs no special
  // handling here.
  EXPECT_EQ(fx::display_name("signal_generator_x"), "signal generator x");
}

}  // namespace ops_windows_test

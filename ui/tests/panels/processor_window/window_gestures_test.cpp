// Processor window parts driven like a user drives them: the pointer through
// the toolkit's event queue on a windowless context, against a real engine.
// Each drag is one named undo step.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "davud/dsp/registry.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/param_columns.h"
#include "davud/ui/panels/processor_window/window_frame.h"
#include "davud/ui/panels/sampler_window.h"
#include "davud/ui/sound_app.h"

namespace window_gestures_test {

using davud_kit::ui::Role;
namespace plugins = davud_ui::panels::plugins;

// A test stores what to draw in body_, runs a frame so that the parts exist, looks one up with
// find() and sends the pointer there. Input is queued before the frame that reacts to it, and
// results are read from the engine or from the parts drawn last.
class Windows : public ::testing::Test {
 protected:
  Windows() : app_{davud_engine::Engine{}, nullptr, {}} {
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // By default the toolkit may spread queued events over several frames. With that off, what is
    // queued for a frame takes effect in it, so tests can count frames exactly.
    io.ConfigInputTrickleEventQueue = false;
    ImGui_ImplNull_Init();
    // The kit's context is built on the toolkit context made above, so it can only be created now.
    app_.gui_context = std::make_shared<davud_kit::ui::Context>(ctx_);
  }
  // The kit's context goes first because it was built on ctx_. The backend follows while ctx_ is
  // still current, and ctx_ itself is destroyed last.
  ~Windows() override {
    ImGui::SetCurrentContext(ctx_);
    app_.gui_context.reset();
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_);
  }

  // The id is found by name after the command has run, so two tracks of one test must not share a
  // name. If the command is refused, the test fails and a default id comes back.
  davud_model::TrackId add(std::string_view name, std::string_view kind) {
    const auto made = app_.run("track.new", {{"name", name}, {"kind", kind}, {"format", "stereo"}});
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    for (const auto& t : app_.engine.session().tracks) {
      if (t.name == name) return t.id;
    }
    return {};
  }
  // Looks the track up anew at each call, so a body that calls it in its frame draws the values
  // left by the latest edit. The id has to exist, as the result is dereferenced.
  const davud_model::track::Track& track(davud_model::TrackId id) { return *app_.engine.session().track(id); }
  std::vector<std::string> history() { return app_.engine.undo_history(); }

  // One frame drawing `body` inside a plain full-size window.
  void frame(const std::function<void(ImGuiIO&)>& input = {}) {
    // The frame runs on the fixture's own context, whichever was current before.
    ImGui::SetCurrentContext(ctx_);
    ImGui_ImplNull_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Set before the extra input runs, so a test can put a longer step in its place and let
    // seconds pass in one frame.
    io.DeltaTime = 1.0F / 60.0F;
    // The position is queued ahead of the extra input, so a button event in the same frame happens
    // at the new place. Until the first move() there is no pointer at all.
    if (pointer_) io.AddMousePosEvent(pointer_->x, pointer_->y);
    if (input) input(io);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // Fills the display, so parts placed at fixed points in a test are not clipped by a smaller
    // window.
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("processor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (body_) body_();
    ImGui::End();
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  }
  // Only stores the position; the toolkit learns of it in the next frame.
  void move(float x, float y) { pointer_ = ImVec2(x, y); }
  // Draws a whole frame for the one event, so a press and a release fall into separate frames as
  // they would with a real mouse.
  void button(bool down, int which = 0) {
    frame([down, which](ImGuiIO& io) { io.AddMouseButtonEvent(which, down); });
  }
  // Hovers for one frame, presses, moves in equal steps with a frame each, then releases. A drag
  // by 60 in 5 steps moves 12 points per frame and ends exactly on target. The button stays down
  // throughout, which is what makes it one gesture.
  void drag(ImVec2 from, ImVec2 by, int steps) {
    move(from.x, from.y);
    frame();
    button(true);
    for (int i = 1; i <= steps; ++i) {
      move(from.x + by.x * static_cast<float>(i) / static_cast<float>(steps),
           from.y + by.y * static_cast<float>(i) / static_cast<float>(steps));
      frame();
    }
    button(false);
    // The extra frame redraws the parts with the values after the release, so a following find()
    // returns their new places.
    frame();
  }
  // Matches label and role exactly and returns the first hit, so two parts with the same label and
  // role cannot be told apart. A part that is not drawn gives nothing, which the tests use to show
  // its absence.
  std::optional<davud_kit::ui::Rect> find(std::string_view label, Role role) {
    for (const auto& node : app_.gui_context->access().nodes()) {
      if (node.label == label && node.role == role) return node.rect;
    }
    return std::nullopt;
  }
  static ImVec2 centre(const davud_kit::ui::Rect& r) { return ImVec2(r.center_x(), r.center_y()); }

  davud_ui::SoundApp app_;
  ImGuiContext* previous_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  std::optional<ImVec2> pointer_;
  // The bodies hold the test's locals by reference, so no frame may run once those are gone.
  std::function<void()> body_;
};

TEST_F(Windows, EqHandleDragMovesFrequencyAndGainAsOneStep) {
  const auto vox = add("Vox", "audio");
  ASSERT_TRUE(app_.run("mix.insert", {{"track", vox.value}, {"slot", 0}, {"plugin", "eq_7band"}}).has_value());
  const auto* info = davud_dsp::plugin_info("eq_7band");
  const davud_ui::widgets::Rect area{20.0F, 20.0F, 620.0F, 220.0F};
  body_ = [&] {
    // The slot is made inside the body, so it points at the insert as it is in this frame and not
    // as it was before the last edit.
    const plugins::PluginSlotRef slot{&*track(vox).mixer.inserts[0], vox, 0, false};
    plugins::draw_view(davud_ui::frame::processor_host(app_), *app_.gui_context, slot, *info, 0, area,
                       {62, 116, 180, 255});
  };
  // Nothing can be found before one frame has been drawn.
  frame();
  const auto handle = find("Band 3 handle", Role::Slider);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(find("Band 5 handle", Role::Slider));
  EXPECT_FALSE(find("Band 6 handle", Role::Slider));  // the filters have no handle
  // Copied as a plain number, so the drag cannot change what is compared later.
  const float freq_before = track(vox).mixer.inserts[0]->params.at("mid_freq");
  const auto before = history().size();
  // Right raises the frequency and up, a negative y, raises the gain. One diagonal drag therefore
  // writes two parameters.
  drag(centre(*handle), ImVec2(60.0F, -40.0F), 5);
  const auto& params = track(vox).mixer.inserts[0]->params;
  EXPECT_GT(params.at("mid_freq"), freq_before);
  EXPECT_GT(params.at("mid_gain"), 5.0F);
  // Five moving frames changed two parameters, and yet only one step was added to the history.
  ASSERT_EQ(history().size(), before + 1);
  EXPECT_EQ(history().back(), "Set Plugin Parameter");
  // Handles stay where the values put them: the same band follows on the next frame.
  const auto moved = find("Band 3 handle", Role::Slider);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->center_x(), handle->center_x() + 60.0F, 2.0F);
}

TEST_F(Windows, KnobDragInAColumnIsOneStepAndAnUnmovedDragWritesNothing) {
  const auto bass = add("Bass", "audio");
  ASSERT_TRUE(app_.run("mix.insert", {{"track", bass.value}, {"slot", 0}, {"plugin", "compressor"}}).has_value());
  const auto* info = davud_dsp::plugin_info("compressor");
  // Grouped once outside the body, which draws from the result every frame.
  const auto columns = plugins::param_columns(info->params);
  body_ = [&] {
    const plugins::PluginSlotRef slot{&*track(bass).mixer.inserts[0], bass, 0, false};
    ImGui::SetCursorScreenPos(ImVec2(10.0F, 10.0F));
    // The group keeps the columns together, and SameLine puts each next to the one before with a
    // gap of 6 points.
    ImGui::BeginGroup();
    for (const auto& c : columns) {
      plugins::param_column(davud_ui::frame::processor_host(app_), *app_.gui_context, slot, c.title, c.params);
      ImGui::SameLine(0.0F, 6.0F);
    }
    ImGui::EndGroup();
  };
  frame();
  const auto& threshold = *info->param("threshold");
  // The knob is found by the parameter's display name, not by its id.
  const auto knob = find(threshold.name, Role::Slider);
  ASSERT_TRUE(knob);
  const float was = track(bass).mixer.inserts[0]->params.at("threshold");
  const auto before = history().size();
  // A press and release without movement still runs through the same gesture. It must not leave an
  // empty undo step behind.
  drag(centre(*knob), ImVec2(0.0F, 0.0F), 3);
  EXPECT_EQ(history().size(), before);
  // Upwards raises the value, as with the equaliser's gain.
  drag(centre(*knob), ImVec2(0.0F, -50.0F), 5);
  EXPECT_GT(track(bass).mixer.inserts[0]->params.at("threshold"), was);
  ASSERT_EQ(history().size(), before + 1);
  EXPECT_EQ(history().back(), "Set Plugin Parameter");
}

TEST_F(Windows, SamplerMarkerDragIsOneStepAndAPressAwayFromMarkersChangesNothing) {
  const auto keys = add("Keys", "instrument");
  ASSERT_TRUE(app_.run("mix.instrument", {{"track", keys.value}, {"plugin", "sampler"}}).has_value());
  {
    // The source is written straight into the session, so the test needs no audio file. The
    // instrument gets its sample id last, once both the source and its audio are there.
    auto& session = app_.engine.session_mut();
    davud_model::source::Source s;
    s.id = davud_model::SourceId{41};
    s.name = "hit.wav";
    s.channels = 2;
    session.sources.push_back(s);
    // 4800 frames at 48000 Hz last 0.10 s, the length the information line must show below.
    auto buffer = davud_audio_io::AudioBuffer::make(48000, 2, 4800);
    // A square wave that changes sign every 50 samples gives the strip something to draw. Only the
    // first channel is filled.
    for (std::size_t i = 0; i < 4800; ++i) buffer.channels[0][i] = (i % 100 < 50) ? 0.5F : -0.5F;
    session.pool.insert(s.id, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    session.tracks.mut(*session.track_index(keys)).instrument->sample = s.id;
  }
  body_ = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10.0F, 10.0F));
    ImGui::PushItemWidth(400.0F);
    davud_ui::panels::sampler_window::sample_strip(app_.core, app_.services.open_file, *app_.gui_context, keys,
                                                   *track(keys).instrument);
  };
  frame();
  ASSERT_TRUE(find("hit.wav · 0.10 s · stereo · 48.0 kHz", Role::Label));
  const auto start = find("S marker", Role::Slider);
  ASSERT_TRUE(start);
  EXPECT_FALSE(find("L marker", Role::Slider));  // the loop is off
  const auto box = find("Sample", Role::Other);
  ASSERT_TRUE(box);
  const auto before = history().size();
  // The start marker is at the left edge, half a box away from this press and far out of reach.
  // The drag then belongs to no marker and writes nothing.
  drag(ImVec2(box->center_x(), box->center_y()), ImVec2(30.0F, 0.0F), 3);
  EXPECT_EQ(history().size(), before);
  // Takes the marker at its own x and the box's middle height. A quarter of the width is 25
  // percent, and the check below allows one percent either way.
  drag(ImVec2(start->center_x(), box->center_y()), ImVec2(box->width() / 4.0F, 0.0F), 4);
  EXPECT_NEAR(track(keys).instrument->params.at("start"), 25.0F, 1.0F);
  ASSERT_EQ(history().size(), before + 1);
  EXPECT_EQ(history().back(), "Set Instrument Parameter");
}


TEST_F(Windows, HeaderPowerBypassesCloseReportsAndInstrumentsHaveNeither) {
  const auto bass = add("Bass", "audio");
  const auto keys = add("Keys", "instrument");
  ASSERT_TRUE(app_.run("mix.insert", {{"track", bass.value}, {"slot", 0}, {"plugin", "compressor"}}).has_value());
  ASSERT_TRUE(app_.run("mix.instrument", {{"track", keys.value}, {"plugin", "sampler"}}).has_value());
  const auto* comp = davud_dsp::plugin_info("compressor");
  const auto* sampler = davud_dsp::plugin_info("sampler");
  // Assigned anew in each frame from the header's result, so it tells about the latest frame only.
  bool closed = false;
  bool instrument = false;
  body_ = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10.0F, 10.0F));
    ImGui::PushItemWidth(700.0F);
    // One body serves both headers. Setting the flag switches the next frame from the compressor
    // on the audio track to the sampler on the instrument track.
    if (!instrument) {
      const plugins::PluginSlotRef slot{&*track(bass).mixer.inserts[0], bass, 0, false};
      closed = plugins::faceplate_header(davud_ui::frame::processor_host(app_), *app_.gui_context, slot, *comp,
                                         "Bass · insert 1", {62, 116, 180, 255});
    } else {
      // An instrument has its own slot number and the last field set to true, where an insert
      // passes its index and false.
      const plugins::PluginSlotRef slot{&*track(keys).instrument, keys, davud_ui::panels::kInstrumentSlot, true};
      closed = plugins::faceplate_header(davud_ui::frame::processor_host(app_), *app_.gui_context, slot, *sampler,
                                         "Keys · instrument", {62, 116, 180, 255});
    }
  };
  frame();
  const auto power = find("Bypass", Role::CheckBox);
  ASSERT_TRUE(power);
  // The compressor of an audio track offers a key input.
  EXPECT_TRUE(find("Key Input", Role::ComboBox));
  EXPECT_TRUE(find("Previous Preset", Role::Button));
  EXPECT_FALSE(find("Open Plugin Editor", Role::Button));  // built in: no editor button
  const auto before = history().size();
  // A click here takes three frames: one to hover, one with the press and one with the release.
  move(power->center_x(), power->center_y());
  frame();
  button(true);
  button(false);
  EXPECT_TRUE(track(bass).mixer.inserts[0]->bypass);
  // Bypassing is an edit like others and can be undone in one step.
  EXPECT_EQ(history().size(), before + 1);
  const auto close = find("Close", Role::Button);
  ASSERT_TRUE(close);
  move(close->center_x(), close->center_y());
  frame();
  // Hovering alone reports nothing. The button has to be pressed and released over it.
  EXPECT_FALSE(closed);
  button(true);
  button(false);
  EXPECT_TRUE(closed);  // only in the frame of the click
  frame();
  EXPECT_FALSE(closed);

  instrument = true;
  // Needed before the checks, as find() would still see the insert's header otherwise.
  frame();
  EXPECT_FALSE(find("Bypass", Role::CheckBox));
  EXPECT_FALSE(find("Apply", Role::Button));
  EXPECT_FALSE(find("Key Input", Role::ComboBox));
}

TEST_F(Windows, HostedPluginWithoutAnEditorGetsTheGenericWindowAfterItsWait) {
  const auto vox = add("Vox", "audio");
  // Edits go by index, so the track is searched by position here. The insert is put straight into
  // the session because no real plugin stands behind this id.
  for (std::size_t i = 0; i < app_.engine.session().tracks.size(); ++i) {
    if (app_.engine.session().tracks[i].id == vox) {
      app_.engine.session_mut().tracks.mut(i).mixer.inserts[0] = davud_model::mixer::Insert::create("clap:test.synth");
    }
  }
  app_.state.plugin_windows.push_back({vox.value, 0});
  body_ = [&] { plugins::processor_windows(davud_ui::frame::processor_host(app_), *app_.gui_context); };
  // The title carries the plugin's id where built-in plugins show their name.
  const auto shown = [&] { return find("Vox · insert 1 · clap:test.synth", Role::Window).has_value(); };
  // No audio side here, so no editor will ever come: the window waits by the frame clock.
  const auto after = [&](float seconds) { frame([seconds](ImGuiIO& io) { io.DeltaTime = seconds; }); };
  // A first ordinary frame starts the wait with a sixtieth of a second. Two more of one second
  // make about 2.02 s, still too short; another 0.6 s makes about 2.62 s, and the window is there.
  frame();
  EXPECT_FALSE(shown());
  EXPECT_TRUE(app_.repaint_wanted);  // the wait needs frames to pass
  after(1.0F);
  after(1.0F);
  EXPECT_FALSE(shown());
  after(0.6F);
  EXPECT_TRUE(shown());
  // Waiting neither drops the entry nor adds a second one.
  EXPECT_EQ(app_.state.plugin_windows.size(), 1U);
  EXPECT_TRUE(find("Open Plugin Editor", Role::Button));
}

TEST_F(Windows, ASmallWindowIsDrawnWithoutItsHeaderAndItsCloseForgetsIt) {
  const auto bass = add("Bass", "audio");
  ASSERT_TRUE(app_.run("mix.insert", {{"track", bass.value}, {"slot", 0}, {"plugin", "eq_7band"}}).has_value());
  ASSERT_TRUE(app_.run("mix.insert", {{"track", bass.value}, {"slot", 1}, {"plugin", "compressor"}}).has_value());
  // Both windows are open, and the first is also listed as small. A small window needs an entry in
  // each list.
  app_.state.plugin_windows = {{bass.value, 0}, {bass.value, 1}};
  app_.state.small_windows = {{bass.value, 0}};
  body_ = [&] { plugins::processor_windows(davud_ui::frame::processor_host(app_), *app_.gui_context); };
  // Two frames, so that newly opened windows have settled before their parts are looked up.
  frame();
  frame();
  const std::string small_title = "Bass · insert 1 · " + std::string(davud_dsp::plugin_info("eq_7band")->name);
  ASSERT_TRUE(find(small_title, Role::Window));
  // Only the full window carries the header's power key.
  std::size_t powers = 0;
  for (const auto& node : app_.gui_context->access().nodes()) {
    if (node.role == Role::CheckBox && node.label == "Bypass") ++powers;
  }
  // Two windows are open but only one power key is found, so the small one has no header.
  EXPECT_EQ(powers, 1U);
  // Alone on screen, the small window's own close corner lies inside it and closes it.
  app_.state.plugin_windows = {{bass.value, 0}};
  frame();
  const auto small = find(small_title, Role::Window);
  // Only one window is left in the list by now. With both open there could be two close buttons,
  // and find() would return whichever came first.
  const auto close = find("Close", Role::Button);
  ASSERT_TRUE(small && close);
  EXPECT_TRUE(close->left >= small->left && close->right <= small->right && close->top >= small->top &&
              close->bottom <= small->bottom);
  move(close->center_x(), close->center_y());
  frame();
  button(true);
  button(false);
  // The lists are checked one frame after the release, once the window code has run again.
  frame();
  EXPECT_TRUE(app_.state.plugin_windows.empty());
  // The small mark goes together with the window. Left behind, it would make the window small
  // again when next opened.
  EXPECT_TRUE(app_.state.small_windows.empty());
}

TEST_F(Windows, ApplyWithoutAudioUnderTheSelectionIsDrawnButIgnoresClicks) {
  const auto bass = add("Bass", "audio");
  ASSERT_TRUE(app_.run("mix.insert", {{"track", bass.value}, {"slot", 0}, {"plugin", "compressor"}}).has_value());
  // The offer makes the header draw Apply. The track has no audio, so there is nothing it could be
  // applied to.
  app_.state.apply_offers.push_back({bass.value, 0});
  const auto* comp = davud_dsp::plugin_info("compressor");
  body_ = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10.0F, 10.0F));
    const plugins::PluginSlotRef slot{&*track(bass).mixer.inserts[0], bass, 0, false};
    (void)plugins::faceplate_header(davud_ui::frame::processor_host(app_), *app_.gui_context, slot, *comp,
                                    "Bass · insert 1", {62, 116, 180, 255});
  };
  frame();
  const auto apply = find("Apply", Role::Button);
  ASSERT_TRUE(apply);
  const auto before = history().size();
  move(apply->center_x(), apply->center_y());
  frame();
  button(true);
  button(false);
  EXPECT_EQ(history().size(), before);
  // The insert is still in its slot, and the unchanged history shows that the click made no edit.
  EXPECT_TRUE(track(bass).mixer.inserts[0].has_value());
}

// What ffprobe reads from a file: "<duration> <channels>".
std::optional<std::pair<double, int>> probe(const std::filesystem::path& file) {
  // The options ask for bare key=value lines without section marks, which is the form the loop
  // below reads.
  const std::string command = "ffprobe -v error -show_entries stream=channels:format=duration -of "
                              "default=noprint_wrappers=1:nokey=0 '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  char line[256];
  std::optional<double> duration;
  std::optional<int> channels;
  // The two lines may come in either order. Both keys are 9 characters long with their equals
  // sign, so the number starts at position 9, and the line break after it is ignored by the
  // conversion.
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    if (text.starts_with("channels=")) channels = std::stoi(text.substr(9));
    if (text.starts_with("duration=")) duration = std::stod(text.substr(9));
  }
  // The exit status is not looked at. If ffprobe is not installed or cannot read the file, no
  // values arrive and the result is empty.
  pclose(pipe);
  if (!duration || !channels) return std::nullopt;
  return std::pair{*duration, *channels};
}

TEST_F(Windows, InfoLineOfSoxMadeFilesAgreesWithFfprobe) {
  const auto dir = std::filesystem::temp_directory_path() / ("davud_sampler_info_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto keys = add("Keys", "instrument");
  // The word expected for each channel count: one and two have names, others are given as a
  // number.
  const std::pair<int, const char*> files[] = {{1, "mono"}, {2, "stereo"}, {6, "6 ch"}};
  for (const auto& [channels, text] : files) {
    const auto file = dir / ("tone" + std::to_string(channels) + ".wav");
    const std::string make = "sox -n -r 44100 -c " + std::to_string(channels) + " '" + file.string() +
                             "' synth 1.37 sine 440 2>/dev/null";
    // Stops the test here if sox is missing, with the command in the message, before a missing
    // file can cause a less clear failure.
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const auto probed = probe(file);
    ASSERT_TRUE(probed) << file;
    // All three files are loaded into the same track, so each load also replaces the sample before
    // it.
    const auto loaded = app_.run("mix.sampler_load", {{"track", keys.value}, {"path", file.string()}});
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const auto line = davud_ui::panels::sampler_window::info_line(app_.engine.session(), *track(keys).instrument);
    char duration[32];
    // Formatted with two decimals like the information line, so 1.37 s compares as text in spite
    // of ffprobe's extra digits.
    std::snprintf(duration, sizeof duration, "%.2f", probed->first);
    EXPECT_EQ(probed->second, channels);
    // The sampler holds the file at the session's rate, under the file's name without its extension.
    const auto rate = app_.engine.session().sample_rate;
    char khz[32];
    std::snprintf(khz, sizeof khz, "%.1f", rate.hz / 1000.0);
    EXPECT_EQ(line, file.stem().string() + " · " + duration + " s · " + text + " · " + khz + " kHz") << line;
  }
  // Reached only when no ASSERT above has ended the test early.
  std::filesystem::remove_all(dir);
}

}  // namespace window_gestures_test

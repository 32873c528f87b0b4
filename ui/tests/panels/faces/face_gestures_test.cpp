// Faces driven the way a user drives them: the pointer and keys through the
// toolkit's event queue on a windowless context, against a real engine.
// Every gesture is one named undo step; a control left alone writes nothing.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "davud/dsp/registry.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/outside_menu/outside_menu.h"
#include "davud/ui/panels/faces/sections.h"
#include "davud/ui/panels/faces/window_content.h"
#include "davud/ui/panels/floating.h"
#include "davud/ui/sound_app.h"

namespace face_gestures_test {

using davud_kit::ui::Role;
namespace faces = davud_ui::panels::faces;
namespace plugins = davud_ui::panels::plugins;

// Owns a toolkit context with the null backend and an app with a real engine. A test calls with()
// first, then sets the body to draw, then steps time one frame() at a time. Nodes looked up with
// find() come from the frame drawn last, so at least one frame must run before a control can be
// found.
class Faces : public ::testing::Test {
 protected:
  Faces() : app_{davud_engine::Engine{}, nullptr, {}} {
    // Remembered so that the destructor can put back whichever context was current before.
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // No settings file is read or written, so one run cannot influence another.
    io.IniFilename = nullptr;
    // By default the toolkit may spread queued events over several frames. With that off, a
    // pointer move and a button press queued together both arrive in the same frame, which the
    // helpers below count on.
    io.ConfigInputTrickleEventQueue = false;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplNull_Init();
    // Wraps the context created above, so that one has to exist and be current first.
    app_.gui_context = std::make_shared<davud_kit::ui::Context>(ctx_);
  }
  ~Faces() override {
    ImGui::SetCurrentContext(ctx_);
    // The wrapper goes first, while the context it refers to is alive. The backend is shut down
    // next, as it needs a current context, and only then is the context destroyed.
    app_.gui_context.reset();
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_);
  }

  // A track holding `plugin` in insert slot 0 (or as its instrument).
  davud_model::TrackId with(std::string_view plugin, bool instrument = false) {
    // Commands go through the app as in normal use, so creating the track and filling the slot
    // also add to the undo history. Tests therefore compare the history with a size taken later,
    // never with zero.
    const auto made =
        app_.run("track.new", {{"name", "T"}, {"kind", instrument ? "instrument" : "audio"}, {"format", "stereo"}});
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    // Relies on a new track being appended at the end of the session.
    const auto id = app_.engine.session().tracks.back().id;
    const auto put = instrument ? app_.run("mix.instrument", {{"track", id.value}, {"plugin", plugin}})
                                : app_.run("mix.insert", {{"track", id.value}, {"slot", 0}, {"plugin", plugin}});
    EXPECT_TRUE(put.has_value()) << (put ? "" : put.error());
    track_ = id;
    instrument_ = instrument;
    info_ = davud_dsp::plugin_info(plugin);
    return id;
  }
  // Looks the insert up in the session afresh on each call instead of keeping a pointer, so a
  // frame drawn after an edit sees the edited parameters. The dereferences are unchecked: with()
  // must have succeeded.
  plugins::PluginSlotRef slot() {
    const auto& t = *app_.engine.session().track(track_);
    if (instrument_) return {&*t.instrument, track_, davud_ui::panels::kInstrumentSlot, true};
    return {&*t.mixer.inserts[0], track_, 0, false};
  }
  // A parameter missing from the insert's map stands at its described default, so an untouched
  // control reads correctly as well.
  float value(std::string_view id) {
    const auto& params = slot().insert->params;
    const auto found = params.find(std::string(id));
    return found != params.end() ? found->second : info_->param(id)->default_value;
  }
  std::vector<std::string> history() { return app_.engine.undo_history(); }
  // Draws the processor's own face at (10, 10).
  void show_face() {
    // Stored, not run: the drawing happens inside each later frame(), which calls slot() again
    // every time.
    body_ = [this] {
      ImGui::SetCursorScreenPos(ImVec2(10.0F, 10.0F));
      faces::show(davud_ui::frame::processor_host(app_), *app_.gui_context, slot(), *info_, *faces::face(info_->id));
    };
  }

  // One full pass of the toolkit. Events must be queued before NewFrame, which consumes them; the
  // pointer goes in ahead of the extra input, so a press lands at the new position.
  void frame(const std::function<void(ImGuiIO&)>& input = {}) {
    ImGui::SetCurrentContext(ctx_);
    ImGui_ImplNull_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1400.0F, 900.0F);
    // Takes the pending time step and resets it to a sixtieth of a second, so a longer step
    // applies to a single frame.
    io.DeltaTime = std::exchange(next_delta_, 1.0F / 60.0F);
    if (pointer_) io.AddMousePosEvent(pointer_->x, pointer_->y);
    if (input) input(io);
    ImGui::NewFrame();
    // The host window covers the whole display from its corner, so the screen positions used by
    // the body and the pointer are the same coordinates.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("face", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (body_) body_();
    ImGui::End();
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  }
  // Only records the position; the toolkit learns of it in the next frame().
  void move(ImVec2 to) { pointer_ = to; }
  // Press and release each get a frame of their own, so the control sees both edges.
  void button(bool down) {
    frame([down](ImGuiIO& io) { io.AddMouseButtonEvent(0, down); });
  }
  // The first frame lets the control become hovered before the press. The release is handled in
  // the last frame, so a caller that reads redrawn nodes needs one more.
  void click(ImVec2 at) {
    move(at);
    frame();
    button(true);
    button(false);
  }
  void key(ImGuiKey k) {
    frame([k](ImGuiIO& io) { io.AddKeyEvent(k, true); });
    frame([k](ImGuiIO& io) { io.AddKeyEvent(k, false); });
  }
  // Moves in equal parts, one frame each: 100 points in 5 steps is 20 points a frame. Shift goes
  // down before the button and comes up after it, so the whole drag has the same scale. The extra
  // frame at the end draws the result.
  void drag(ImVec2 from, ImVec2 by, int steps, bool shift = false) {
    move(from);
    frame();
    if (shift) frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Shift, true); });
    button(true);
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      move(ImVec2(from.x + by.x * t, from.y + by.y * t));
      frame();
    }
    button(false);
    if (shift) frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Shift, false); });
    frame();
  }
  // Returns a copy of the first node with this label and role, which stays readable after later
  // frames but then shows the old state. Empty if the control was not drawn.
  std::optional<davud_kit::ui::AccessNode> find(std::string_view label, Role role) {
    for (const auto& node : app_.gui_context->access().nodes()) {
      if (node.label == label && node.role == role) return node;
    }
    return std::nullopt;
  }
  static ImVec2 centre(const davud_kit::ui::Rect& r) { return ImVec2(r.center_x(), r.center_y()); }

  davud_ui::SoundApp app_;
  ImGuiContext* previous_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  // Empty until the first move, and until then frames send no pointer position.
  std::optional<ImVec2> pointer_;
  std::function<void()> body_;
  float next_delta_ = 1.0F / 60.0F;
  davud_model::TrackId track_;
  bool instrument_ = false;
  const davud_dsp::PluginInfo* info_ = nullptr;
};

TEST_F(Faces, KnobDragIsOneMergedStepScaledByShiftAndAStillDragWritesNothing) {
  with("compressor");
  show_face();
  frame();
  const auto& threshold = *info_->param("threshold");
  const auto knob = find(threshold.name, Role::Slider);
  ASSERT_TRUE(knob);
  const auto before = history().size();
  // Press, three frames at the same point, release: holding a knob without moving it must not
  // create an undo step.
  drag(centre(knob->rect), ImVec2(0.0F, 0.0F), 3);
  EXPECT_EQ(history().size(), before);
  EXPECT_FLOAT_EQ(value("threshold"), threshold.default_value);

  struct Case {
    float up;
    bool shift;
    float normalised;
  };
  // 0.006 per point, 0.0012 with Shift; a second drag of the same knob is a step of its own.
  for (const auto& c : {Case{100.0F, true, 0.12F}, Case{-100.0F, false, -0.6F}, Case{50.0F, false, 0.3F}}) {
    SCOPED_TRACE(c.shift ? "fine" : "coarse");
    const float was = threshold.to_normalized(value("threshold"));
    const auto steps = history().size();
    // Screen y grows downwards, so moving up by a positive amount is a negative offset.
    drag(centre(knob->rect), ImVec2(0.0F, -c.up), 5, c.shift);
    EXPECT_NEAR(threshold.to_normalized(value("threshold")) - was, c.normalised, 0.02);
    // The five moves of a drag must merge into one entry, while the next drag must not merge into
    // this one.
    ASSERT_EQ(history().size(), steps + 1);
    EXPECT_EQ(history().back(), "Set Plugin Parameter");
  }
  // A double click goes back to the default (a second after the last press, so that press is not its first half).
  next_delta_ = 1.0F;
  // Uses up the one-second step.
  frame();
  const auto steps = history().size();
  // The second press comes three frames, about 0.05 s, after the first, well inside the toolkit's
  // default double-click time.
  for (int i = 0; i < 2; ++i) click(centre(knob->rect));
  frame();
  EXPECT_FLOAT_EQ(value("threshold"), threshold.default_value);
  // Both clicks together count as one step.
  EXPECT_EQ(history().size(), steps + 1);
}

TEST_F(Faces, SwitchesToggleTheirParameterAndASwitchedOffSectionStaysLive) {
  with("compressor");
  show_face();
  frame();
  struct Case {
    std::string_view param;  // an item switch and a section's header switch
  };
  // Both are expected to be off by default, as the unchecked state below confirms, and both are
  // exposed as check boxes despite being drawn in different places.
  for (const auto& c : {Case{"limiter"}, Case{"sc_hpf_on"}}) {
    SCOPED_TRACE(c.param);
    const auto& param = *info_->param(c.param);
    auto node = find(param.name, Role::CheckBox);
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->checked);
    const auto before = history().size();
    click(centre(node->rect));
    frame();
    EXPECT_FLOAT_EQ(value(c.param), 1.0F);
    EXPECT_EQ(history().size(), before + 1);
    // Looked up again because the earlier node is a copy from before the click.
    node = find(param.name, Role::CheckBox);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->checked);
    click(centre(node->rect));
    frame();
    EXPECT_FLOAT_EQ(value(c.param), 0.0F);
    EXPECT_EQ(history().size(), before + 2);  // on and off again are two steps
  }
  // The side-chain filter is off again: its knob under the dim still turns.
  const auto& freq = *info_->param("sc_hpf_freq");
  const auto knob = find(freq.name, Role::Slider);
  ASSERT_TRUE(knob);
  const float was = value("sc_hpf_freq");
  // Upward by 40 points, 0.24 of the travel at the normal scale, which is ample to tell the value
  // has risen.
  drag(centre(knob->rect), ImVec2(0.0F, -40.0F), 4);
  EXPECT_GT(value("sc_hpf_freq"), was);
}

TEST_F(Faces, SelectorSegmentPicksItsIndexOnce) {
  with("phaser");
  show_face();
  frame();
  const auto& stages = *info_->param("stages");
  ASSERT_GE(stages.choices.size(), 2U);
  // A choice is stored as a float holding its index, so it is rounded before use as a subscript.
  const std::size_t current = static_cast<std::size_t>(std::lround(value("stages")));
  // Any index other than the current one will do; the check for two choices above guarantees that
  // 0 or 1 is free.
  const std::size_t other = current == 0 ? 1 : 0;
  // Each segment is a button of its own, labelled with the parameter's name, a colon and the
  // choice.
  const auto current_node = find(stages.name + ": " + stages.choices[current], Role::Button);
  ASSERT_TRUE(current_node);
  EXPECT_TRUE(current_node->selected);
  const auto segment = find(stages.name + ": " + stages.choices[other], Role::Button);
  ASSERT_TRUE(segment);
  EXPECT_FALSE(segment->selected);
  // Clicking the current segment sends nothing.
  const auto before = history().size();
  click(centre(current_node->rect));
  EXPECT_EQ(history().size(), before);
  click(centre(segment->rect));
  frame();
  EXPECT_FLOAT_EQ(value("stages"), static_cast<float>(other));
  EXPECT_EQ(history().size(), before + 1);
  EXPECT_TRUE(find(stages.name + ": " + stages.choices[other], Role::Button)->selected);
}

TEST_F(Faces, DropDownPickWritesTheChosenIndex) {
  with("eq_1band");
  show_face();
  frame();
  const auto& type = *info_->param("type");
  const auto combo = find(type.name, Role::ComboBox);
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->value, type.choices[static_cast<std::size_t>(value("type"))]);
  const float was = value("type");
  const auto before = history().size();
  click(centre(combo->rect));
  frame();
  // The list opens as an outside menu with the current choice checked; a pick
  // is what its popup does: the row under the anchor's id, then the menu closes.
  auto& memory = app_.gui_context->memory();
  // The open menu is kept in the context's memory under a fixed id, not drawn as part of the face,
  // so the test reads it there.
  const auto open = memory.get<davud_ui::outside_menu::Open>(davud_ui::outside_menu::open_id());
  ASSERT_TRUE(open.has_value());
  // Checked first, because the next line indexes the items by the current value.
  ASSERT_EQ(open->items.size(), type.choices.size());
  EXPECT_TRUE(open->items[static_cast<std::size_t>(was)].checked);
  // The face finds the pick under the anchor's id in the next frame and turns it into a parameter
  // change. Picking the row after the current one needs a default that is not the last choice.
  memory.insert(open->anchor, davud_ui::outside_menu::Pick{static_cast<std::size_t>(was) + 1});
  davud_ui::outside_menu::close(*app_.gui_context);
  frame();
  frame();  // the box shows the new choice from the frame after the pick
  EXPECT_FLOAT_EQ(value("type"), was + 1.0F);
  EXPECT_EQ(history().size(), before + 1);
  EXPECT_EQ(find(type.name, Role::ComboBox)->value, type.choices[static_cast<std::size_t>(was) + 1]);
}

TEST_F(Faces, ItemsAndSwitchesOfMissingParametersAreLeftOut) {
  with("compressor");
  // One section with an unknown item, a known item and an unknown header switch, so each missing
  // id is tested beside one that must survive.
  const faces::Face odd{{faces::BlockRow{{faces::Sec{"ODD",
                                                     {{{"nope", "Nope", faces::ItemKind::Knob},
                                                       {"threshold", "Threshold", faces::ItemKind::Knob}}},
                                                     "also_nope"}}}},
                        {200, 100, 50, 255}};
  // Captures the local face by reference, which holds because the body runs only inside frame()
  // calls of this test.
  body_ = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10.0F, 10.0F));
    faces::show(davud_ui::frame::processor_host(app_), *app_.gui_context, slot(), *info_, odd);
  };
  frame();
  std::size_t controls = 0;
  for (const auto& node : app_.gui_context->access().nodes()) {
    if (node.role == Role::Slider || node.role == Role::CheckBox) ++controls;
  }
  // Counting controls also shows that no placeholder is drawn for the missing knob or switch,
  // which a search by label could miss.
  EXPECT_EQ(controls, 1U);  // the threshold knob only
  EXPECT_TRUE(find(info_->param("threshold")->name, Role::Slider));
}

TEST_F(Faces, WindowContentHeaderStripAndSmallVariant) {
  with("sampler", true);
  bool open = true;
  bool small = false;
  // The flags are captured by reference, so changing one in the test takes effect in the next
  // frame, and the face is chosen anew each time.
  body_ = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10.0F, 10.0F));
    faces::window_content(davud_ui::frame::processor_host(app_), *app_.gui_context, slot(), *info_,
                          faces::window_face(slot(), small), small, "T · instrument", open);
  };
  frame();
  // The header's title, the sampler's strip, then the face.
  const auto title = find(info_->name, Role::Label);
  ASSERT_TRUE(title);
  const auto strip = find("Sample", Role::Other);
  ASSERT_TRUE(strip);
  const auto knob = find(info_->param("root_note")->name, Role::Slider);
  ASSERT_TRUE(knob);
  // With y growing downwards, a bottom edge above the next top proves both the order and that the
  // parts do not overlap.
  EXPECT_LT(title->rect.bottom, strip->rect.top);
  EXPECT_LT(strip->rect.bottom, knob->rect.top);
  // The instrument's knob is one step under the instrument's own command.
  const auto before = history().size();
  drag(centre(knob->rect), ImVec2(0.0F, -30.0F), 3);
  ASSERT_EQ(history().size(), before + 1);
  // The instrument is not an insert, so its edits carry a different undo name from the effect
  // knobs in the earlier tests.
  EXPECT_EQ(history().back(), "Set Instrument Parameter");

  small = true;
  frame();
  // The title label is what tells the two variants apart here: the small one must not draw it but
  // still has to offer a way to close.
  EXPECT_FALSE(find(info_->name, Role::Label));  // no header
  const auto close = find("Close", Role::Button);
  ASSERT_TRUE(close);
  click(centre(close->rect));
  // Closing is reported through the flag passed in; the content itself stays drawn until the
  // caller acts on it.
  EXPECT_FALSE(open);
}

}  // namespace face_gestures_test

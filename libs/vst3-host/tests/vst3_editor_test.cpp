/*
 * Checks how Vst3Editor converts between the plug-in's normalized 0..1 values and the program's
 * plain ones, against a fake controller whose answers the tests set as lambdas. Plug-in edits
 * enter through the host's performEdit and wait until idle returns them mapped; set_param goes the
 * other way and ends in the controller's set_params list. The fixture ties everything by position:
 * a parameter's index in info_ also selects its numeric id, unit and mapping.
 */
#include "davud/vst3_host/vst3_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/vst3_host/ffi/host.h"
#include "fake_view.h"
#include "x_display.h"

namespace vst3_editor_test_detail {

using namespace Steinberg;
using davud_dsp::ParamEdit;
using davud_dsp::ParamInfo;
using davud_dsp::Unit;
using davud_vst3_host::ffi::ComRef;
using davud_vst3_host::ffi::editor::EditorLink;
using davud_vst3_host::ffi::editor::EditorParts;
using davud_vst3_host::ffi::host::HostContext;
using davud_vst3_host::plugin::Mapping;
using davud_vst3_host::plugin::Vst3Editor;

// Parameters of every mapping kind; numeric ids 10, 11, ... by position.
class Vst3EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(davud_vst3_host_testing::x_server().empty()) << "these tests need Xvfb";
    info_.name = "Fake";
    // The order fixes the numeric ids the tests use: gain 10, mode 11, level 12, freq 13, on 14,
    // loud 15, wide 16. Inserting a parameter earlier shifts the ones behind it.
    add({"gain", "Gain", 0.0f, 2.0f, 1.0f}, {Mapping::Kind::Linear});
    add({"mode", "Mode", 0.0f, 4.0f, 0.0f, Unit::Choice}, {Mapping::Kind::Stepped, 4.0});
    add({"level", "Level", 0.0f, 1.0f, 0.5f}, {Mapping::Kind::Controller}, "dB");
    add({"freq", "Freq", 20.0f, 20000.0f, 1000.0f, Unit::Hz}, {Mapping::Kind::Controller});
    add({"on", "On", 0.0f, 1.0f, 1.0f, Unit::Toggle}, {Mapping::Kind::Linear});
    add({"loud", "Loud", 0.0f, 1.0f, 0.5f}, {Mapping::Kind::Controller}, "DB");
    add({"wide", "Wide", 0.0f, 1.0f, 0.5f}, {Mapping::Kind::Linear}, "dB");
    host_ = ComRef<HostContext>::adopt(HostContext::make());
    // The component reference is left empty, which is what makes load_state refuse in the discard
    // test.
    link_ = std::make_shared<EditorLink>(ComRef<Vst::IComponent>(), ComRef<Vst::IEditController>::share(&controller_));
  }
  void TearDown() override { link_->close(); }

  void add(ParamInfo p, Mapping m, std::string unit = "") {
    // Has to run before info_.params grows, so that its size is still this parameter's index.
    ids_.push_back(static_cast<std::uint32_t>(10 + info_.params.size()));
    units_.push_back(std::move(unit));
    mappings_.push_back(m);
    info_.params.push_back(std::move(p));
  }

  // Call it after the last add: index_of is filled here once, so a later parameter could not be
  // found by its text id. The info pointer refers to the fixture's own info_, which therefore has
  // to outlive the editor.
  Vst3Editor make() {
    EditorParts parts;
    parts.link = link_;
    parts.host = host_;
    parts.info = &info_;
    for (std::size_t i = 0; i < info_.params.size(); ++i) parts.index_of.emplace(info_.params[i].id, i);
    parts.units = units_;
    parts.ids = ids_;
    parts.mappings = mappings_;
    return Vst3Editor(std::move(parts));
  }

  // Plays the plug-in's part, so it takes the numeric id and a normalized value.
  void edit(std::uint32_t id, double normalized) { host_->performEdit(id, normalized); }

  davud_dsp::PluginInfo info_;
  std::vector<std::string> units_;
  std::vector<std::uint32_t> ids_;
  std::vector<Mapping> mappings_;
  // Declared before link_ and so destroyed after it, because the link refers to this object.
  fake_view::Controller controller_;
  ComRef<HostContext> host_;
  std::shared_ptr<EditorLink> link_;
};

TEST_F(Vst3EditorTest, PluginEditsBecomePlainValuesByMapping) {
  // The curve runs from 20 at v = 0 to 20000 at v = 1, matching the range of freq; at 0.5 it gives
  // about 632.5, where a linear mapping would give 10010. NaN means that the controller has no
  // answer.
  controller_.to_plain = [](Vst::ParamID id, double v) {
    return id == 13 ? 20.0 * std::pow(1000.0, v) : std::numeric_limits<double>::quiet_NaN();
  };
  auto editor = make();
  edit(10, 0.25);   // linear 0..2
  edit(11, 0.6);    // 0.6 x 4 steps = 2.4 -> 2
  edit(12, 0.5);    // the controller gives no plain value: dropped
  edit(13, 0.5);    // the controller's own curve
  edit(14, 0.7);    // toggle: whole number
  edit(99, 1.0);    // not a listed parameter: dropped
  const auto got = editor.idle();
  // Six edits went in and two were dropped; the rest keep their order of arrival.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (ParamEdit{"gain", 0.5f}));
  EXPECT_EQ(got[1], (ParamEdit{"mode", 2.0f}));
  EXPECT_EQ(got[2].id, "freq");
  EXPECT_NEAR(got[2].value, 20.0f * std::sqrt(1000.0f), 0.01f);
  EXPECT_EQ(got[3], (ParamEdit{"on", 1.0f}));
  // The first idle took the edits out, so none is reported twice.
  EXPECT_TRUE(editor.idle().empty());
}

TEST_F(Vst3EditorTest, PlainValuesOutsideTheRangeAreClamped) {
  // The answer lies above freq's maximum of 20000, so the editor has to limit what the controller
  // returns.
  controller_.to_plain = [](Vst::ParamID, double) { return 50000.0; };
  auto editor = make();
  edit(13, 1.0);
  EXPECT_EQ(editor.idle(), (std::vector<ParamEdit>{{"freq", 20000.0f}}));
}

TEST_F(Vst3EditorTest, OpenAndLoadStateDiscardEditsThatWaited) {
  auto editor = make();
  edit(10, 1.0);
  ASSERT_TRUE(editor.open().has_value());
  EXPECT_TRUE(editor.is_open());
  // Without the discard in open, the earlier edit would come out here as gain 2.0.
  EXPECT_TRUE(editor.idle().empty());
  edit(10, 1.0);
  EXPECT_FALSE(editor.load_state({}));  // no component: refused, edits still dropped
  EXPECT_TRUE(editor.idle().empty());
  editor.close();
  EXPECT_FALSE(editor.is_open());
}

TEST_F(Vst3EditorTest, SetParamSendsTheNormalizedValue) {
  // The inverse of the curve 20 x 1000^v: 20000 / 20 = 1000, whose logarithm over log 1000 is 1.
  controller_.to_normalized = [](Vst::ParamID, double v) { return std::log(v / 20.0) / std::log(1000.0); };
  auto editor = make();
  struct Case {
    const char* id;
    float value;
    std::uint32_t numeric;
    double normalized;
  };
  // Gain 1 of 0..2 is 0.5, and 7 is first limited to 2, giving 1.0; mode 3 of 4 steps is 0.75.
  const Case cases[] = {
      {"gain", 1.0f, 10, 0.5},
      {"gain", 7.0f, 10, 1.0},  // clamped
      {"mode", 3.0f, 11, 0.75},
      {"freq", 20000.0f, 13, 1.0},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so a size of 1 means that this call sent exactly one value.
    controller_.set_params.clear();
    editor.set_param(c.id, c.value);
    ASSERT_EQ(controller_.set_params.size(), 1u) << c.id;
    EXPECT_EQ(controller_.set_params[0].first, c.numeric);
    EXPECT_NEAR(controller_.set_params[0].second, c.normalized, 1e-9) << c.id;
  }
  controller_.set_params.clear();
  editor.set_param("unknown", 1.0f);
  EXPECT_TRUE(controller_.set_params.empty());
}

TEST_F(Vst3EditorTest, NormalizedFallsBackToLinearWhenTheControllerHasNoAnswer) {
  controller_.to_normalized = [](Vst::ParamID, double) { return std::numeric_limits<double>::quiet_NaN(); };
  auto editor = make();
  // The first argument is the position in the list, not the numeric id 13. The linear fallback
  // gives (10010 - 20) / (20000 - 20) = 9990 / 19980 = 0.5.
  EXPECT_NEAR(*editor.normalized(3, 10010.0f), 0.5, 1e-6);
  // An index past the end of the list yields no value.
  EXPECT_EQ(editor.normalized(99, 1.0f), std::nullopt);
}

TEST_F(Vst3EditorTest, ValueTextAddsTheUnitOnlyWhenMissing) {
  std::string plugin_text;
  // Captures plugin_text by reference, so each case changes the answer by assigning the string,
  // with one editor for all of them.
  controller_.text = [&](Vst::ParamID, double) { return plugin_text; };
  auto editor = make();
  struct Case {
    const char* id;
    std::string plugin;
    std::optional<std::string> shown;
  };
  // The last three rows give the plug-in a non-empty text, so their missing result comes from the
  // parameter's mapping, range or id and not from an empty answer.
  const Case cases[] = {
      {"level", "-6.0 dB", "-6.0 dB"},
      {"level", "-6.0", "-6.0 dB"},
      {"loud", "-6.0 db", "-6.0 db"},  // unit "DB", case ignored
      {"loud", "", std::nullopt},       // the plug-in has no text
      {"freq", "1 kHz", std::nullopt},  // controller mapped, but not on 0..1
      {"wide", "50 %", std::nullopt},   // linear: the program formats it
      {"nope", "x", std::nullopt},
  };
  for (const Case& c : cases) {
    plugin_text = c.plugin;
    EXPECT_EQ(editor.value_text(c.id, 0.5f), c.shown) << c.id << " '" << c.plugin << "'";
  }
}

}  // namespace vst3_editor_test_detail

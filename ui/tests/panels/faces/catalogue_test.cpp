// The faces as data: every built-in processor has one and every one of its
// parameters is placed on it exactly once, as the control its description
// asks for; the natural sizes of items, sections, rows and faces; and where
// the layout puts blocks, stacked sections, lines and items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "davud/dsp/registry.h"
#include "davud/ui/panels/faces/layout.h"
#include "davud/ui/panels/faces/sections.h"
#include "davud/ui/panels/faces/window_content.h"

namespace catalogue_test {

namespace faces = davud_ui::panels::faces;
using faces::ItemKind;

// Every item and section switch of a face, as (parameter id, kind or none for a switch).
struct Placed {
  // Owned copies, so the entries can serve as map keys and trace text without depending on the
  // face they came from.
  std::string param;
  std::optional<ItemKind> kind;
};
// Appends to the caller's vector rather than returning one, so several sections gather into a
// single list. The section's own switch comes first and carries no kind; its items follow line by
// line.
void collect(const faces::Sec& sec, std::vector<Placed>& out) {
  if (sec.switch_param) out.push_back({std::string(*sec.switch_param), std::nullopt});
  for (const auto& line : sec.lines) {
    for (const auto& item : line) out.push_back({std::string(item.param), item.kind});
  }
}
// Flattens a face into its placed parameters. View rows are skipped, and a view block matches
// neither of the two block types, so it adds nothing. Repeats are kept on purpose: the caller
// counts them to catch a parameter placed twice.
std::vector<Placed> placed(const faces::Face& face) {
  std::vector<Placed> out;
  for (const auto& row : face.rows) {
    const auto* blocks = std::get_if<faces::BlockRow>(&row);
    if (blocks == nullptr) continue;
    for (const auto& block : blocks->blocks) {
      if (const auto* sec = std::get_if<faces::Sec>(&block)) collect(*sec, out);
      if (const auto* stack = std::get_if<faces::Stack>(&block)) {
        for (const auto& s : stack->secs) collect(s, out);
      }
    }
  }
  return out;
}

// Checks both directions: what a face places must be a parameter of its processor, and what the
// processor describes must be on the face. Adding a parameter to a processor without placing it
// fails here, as does a leftover item after a parameter is removed.
TEST(FaceCatalogue, EveryBuiltInParameterIsPlacedOnceAsTheControlItsDescriptionAsksFor) {
  // Knob-kind items whose parameter is an on/off: they draw as switches.
  const std::set<std::pair<std::string, std::string>> switches{
      {"compressor", "limiter"},      {"de_esser", "listen"},          {"channel_strip", "hpf_on"},
      {"auto_pan", "link_tempo"},     {"auto_pan", "retrigger"},       {"tape_machine", "bump"},
      {"subharmonic", "lower_solo"},  {"subharmonic", "upper_solo"},   {"subharmonic", "direct_solo"},
      {"subharmonic", "wet_solo"},    {"trim", "invert"},              {"dither", "noise_shaping"},
      {"sampler", "key_track"}};
  // Filled during the walk and compared as a whole set at the end, so an on/off newly placed as a
  // knob has to be added to the list above, and a listed pair that no longer occurs fails too.
  std::set<std::pair<std::string, std::string>> seen_switches;
  for (const auto* info : davud_dsp::builtin_infos()) {
    SCOPED_TRACE(info->id);
    const auto* face = faces::face(info->id);
    ASSERT_NE(face, nullptr);
    // The accent colour must be fully opaque.
    EXPECT_EQ(face->accent.a, 255);
    std::map<std::string, int> count;
    for (const auto& p : placed(*face)) {
      SCOPED_TRACE(p.param);
      ++count[p.param];
      // A null result means the face names an id the processor does not have; the assertion ends
      // the test before the pointer is read.
      const auto* param = info->param(p.param);
      ASSERT_NE(param, nullptr) << "placed but not a parameter";
      if (!p.kind) {
        EXPECT_EQ(param->unit, davud_dsp::Unit::Toggle) << "a section switch must be an on/off";
        // A switch has no kind, so it must leave the loop body before the kind is dereferenced
        // below.
        continue;
      }
      const bool chooser = *p.kind == ItemKind::Segments || *p.kind == ItemKind::Menu;
      // Comparing two booleans tests both ways at once: a selector or menu without choices fails,
      // and so does a knob kind whose parameter has choices.
      EXPECT_EQ(chooser, !param->choices.empty()) << "selectors and menus are exactly the choice parameters";
      if (chooser) {
        EXPECT_EQ(param->unit, davud_dsp::Unit::Choice);
      }
      // Collects the on/off parameters placed as knob kinds, for the comparison after the loop.
      if (!chooser && param->unit == davud_dsp::Unit::Toggle) seen_switches.insert({info->id, p.param});
    }
    // Indexing the map creates a zero for an id that was never placed, so a forgotten parameter
    // reads as 0 and a doubled one as 2; both differ from 1.
    for (const auto& param : info->params) EXPECT_EQ(count[param.id], 1) << param.id << " placed that many times";
  }
  EXPECT_EQ(seen_switches, switches);
}

TEST(FaceCatalogue, LookupServesExactlyTheBuiltInIdsAndNeverTheSmallEq) {
  EXPECT_EQ(faces::catalogue().size(), davud_dsp::kBuiltinCount);
  // Collects addresses: if two ids shared one face, the set would end up smaller than the number
  // of built-ins.
  std::set<const faces::Face*> distinct;
  for (const auto* info : davud_dsp::builtin_infos()) {
    const auto* face = faces::face(info->id);
    ASSERT_NE(face, nullptr) << info->id;
    // The small equaliser face is a separate object that lookup by id must not return; it is
    // reached through its own function.
    EXPECT_NE(face, &faces::small_eq()) << info->id;
    distinct.insert(face);
  }
  EXPECT_EQ(distinct.size(), davud_dsp::kBuiltinCount);
  // Lookup is by exact id: a change of case, a trailing space, a shortened name, an empty id or
  // the id of a hosted plug-in all give null.
  for (const std::string_view other : {"", "EQ_7BAND", "eq_7band ", "vst3:abc", "clap:org.example.synth", "eq"}) {
    EXPECT_EQ(faces::face(other), nullptr) << other;
  }
}

TEST(FaceCatalogue, FaceShapesTheWindowsRelyOn) {
  // A single view row and no section.
  const auto& invert = *faces::face("invert");
  // Stops the test before the first row is indexed if the face has none or more than one.
  ASSERT_EQ(invert.rows.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<faces::ViewRow>(invert.rows[0]));
  // The synth's envelope view closes its first row; the effects open theirs with the view.
  const auto& synth_row = std::get<faces::BlockRow>(faces::face("subtractive_synth")->rows[0]).blocks;
  // The view has to be the last block here, while the effects below need it first. Taking the row
  // as a block row throws if it is a view row, which also fails the test.
  EXPECT_TRUE(std::holds_alternative<faces::ViewBlock>(synth_row.back()));
  for (const std::string_view id : {"room_reverb", "compressor", "gain", "saturator"}) {
    const auto& first = std::get<faces::BlockRow>(faces::face(id)->rows[0]).blocks;
    EXPECT_TRUE(std::holds_alternative<faces::ViewBlock>(first.front())) << id;
  }
}

// A processor description made for the sizing rules.
davud_dsp::PluginInfo sized_info() {
  // Its choice lists are picked so that estimated widths fall below, inside and above the allowed
  // range, and one plain parameter has no choices at all.
  davud_dsp::PluginInfo info;
  info.id = "test";
  const auto choice = [](std::string id, std::vector<std::string> choices) {
    davud_dsp::ParamInfo p;
    p.id = std::move(id);
    // The name is copied from the stored id, because the argument has already been moved from.
    p.name = p.id;
    p.unit = davud_dsp::Unit::Choice;
    // The top value is the last index, so three choices give 2. The size must be read before the
    // list is moved away on the next line, and the list must not be empty, since the subtraction
    // is unsigned.
    p.max = static_cast<float>(choices.size() - 1);
    p.choices = std::move(choices);
    return p;
  };
  info.params.push_back(choice("short2", {"abc", "de"}));
  info.params.push_back(choice("three4", {"abcd", "efgh", "ijkl"}));
  info.params.push_back(choice("long20", {"a", "abcdefghijabcdefghij"}));
  info.params.push_back(choice("four", {"ab", "abcd"}));
  info.params.push_back(choice("umlauts", {"ÄÄÄÄ", "ÖÖÖÖ", "ÜÜÜÜ"}));  // 4 characters, 8 bytes each
  davud_dsp::ParamInfo level;
  level.id = "level";
  level.name = "Level";
  info.params.push_back(level);
  return info;
}

// A table of kind, choices and expected size. Knob kinds without choices have fixed sizes;
// selectors and menus take their width from the choice texts, kept within limits, and a fixed
// height of 58.
TEST(FaceSizes, ItemsBySizingRule) {
  const auto info = sized_info();
  struct Case {
    faces::Item item;
    float w;
    float h;
  };
  const Case cases[] = {
      {{"level", "", ItemKind::LargeKnob}, 116.0F, 104.0F},
      {{"level", "", ItemKind::Knob}, 90.0F, 78.0F},
      {{"level", "", ItemKind::SmallKnob}, 76.0F, 64.0F},
      {{"level", "", ItemKind::Segments}, 96.0F, 58.0F},  // no choices
      {{"level", "", ItemKind::Menu}, 96.0F, 58.0F},
      {{"missing", "", ItemKind::Menu}, 96.0F, 58.0F},  // unknown id: sized as its kind without choices
      {{"missing", "", ItemKind::LargeKnob}, 116.0F, 104.0F},
      {{"short2", "", ItemKind::Segments}, 96.0F, 58.0F},  // 63 raised to the minimum
      {{"three4", "", ItemKind::Segments}, 122.4F, 58.0F},
      {{"umlauts", "", ItemKind::Segments}, 122.4F, 58.0F},  // characters, not bytes
      {{"long20", "", ItemKind::Menu}, 150.0F, 58.0F},      // 168 clamped
      {{"four", "", ItemKind::Menu}, 96.0F, 58.0F},         // 62.4 raised
      {{"long20", "", ItemKind::LargeKnob}, 150.0F, 58.0F},  // a knob kind with choices is a drop-down
      {{"three4", "", ItemKind::SmallKnob}, 96.0F, 58.0F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item.param) + " kind " + std::to_string(static_cast<int>(c.item.kind)));
    // The result is a pair, width first and height second. Widths built from text lengths are
    // compared with a tolerance for float rounding.
    const auto [w, h] = faces::item_size(info, c.item);
    EXPECT_NEAR(w, c.w, 1e-3);
    EXPECT_FLOAT_EQ(h, c.h);
  }
  // Sixteen characters give 16 x 6.6 + 36 = 141.6, between the limits of 96 and 150, so the result
  // shows the formula itself and not a clamp. Counting the 32 bytes instead would give 247.2
  // before any limit.
  EXPECT_NEAR(faces::pick_size(std::vector<std::string>{"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ"}), 16 * 6.6F + 36.0F, 1e-3);
  // A line without items has no height.
  EXPECT_FLOAT_EQ(faces::row_h(info, {}), 0.0F);
}

// Whole faces first, then the pieces they are summed from. Widths add up along a row and the
// widest block row sets the face's width; heights take the tallest block of a row and add up over
// rows, with gaps of 8 between neighbours.
TEST(FaceSizes, WholeFacesAndTheirParts) {
  struct Case {
    std::string_view id;
    float w;
    float h;
  };
  // Worked by hand from the item sizes; the knob-only faces do not depend on choice texts.
  const Case cases[] = {
      {"gain", 400.0F, 116.0F},          // 250 + 8 + 132 = 390 widened to 400
      {"compressor", 816.0F, 212.0F},    // 256 + 376 + 168 and two gaps; the compressor section is tallest
      {"room_reverb", 668.0F, 180.0F},   // 264 + 8 + 396
      {"plate_reverb", 836.0F, 266.0F},  // view row 124 does not widen; 248 + 286 + 286 + 16
      {"drum_synth", 604.0F, 224.0F},    // two block rows 108 tall
      {"maximizer", 446.0F, 194.0F},
      {"invert", 400.0F, 112.0F},        // a lone view row keeps the narrowest face
      {"deruro", 400.0F, 108.0F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // For the drum synth the two rows give 108 + 8 + 108 = 224. Both lookups are dereferenced
    // unchecked, so an id in this table must belong to a built-in processor.
    const auto [w, h] = faces::size(*davud_dsp::plugin_info(c.id), *faces::face(c.id));
    EXPECT_NEAR(w, c.w, 1e-3);
    EXPECT_NEAR(h, c.h, 1e-3);
  }
  const auto& eq = *davud_dsp::plugin_info("eq_7band");
  // The small face is not in the catalogue, so it is measured against the equaliser's description
  // directly.
  const auto [sw, sh] = faces::size(eq, faces::small_eq());
  EXPECT_FLOAT_EQ(sw, 500.0F);  // the sized view row widens the face
  EXPECT_FLOAT_EQ(sh, 260.0F);
  // A face without rows still has the narrowest width, 400, but no height.
  EXPECT_FLOAT_EQ(faces::size(eq, faces::Face{}).first, 400.0F);
  EXPECT_FLOAT_EQ(faces::size(eq, faces::Face{}).second, 0.0F);

  // A stack: widest section, heights plus the gap; sections with a title or switch have the taller header.
  const davud_dsp::PluginInfo& grip = *davud_dsp::plugin_info("compressor");
  const auto& stack = std::get<faces::BlockRow>(faces::face("compressor")->rows[0]).blocks[2];
  // Two sections of 94 and one gap of 8 make 196.
  EXPECT_EQ(faces::block_size(grip, stack), (faces::Size{168.0F, 196.0F}));
  // With no sections there is also no gap: the height must come out as 0, not as -8.
  EXPECT_EQ(faces::block_size(grip, faces::Block{faces::Stack{}}), (faces::Size{0.0F, 0.0F}));
  // An empty section is pure padding: 16 wide, and 6 above plus 6 below. The switch on the next
  // line raises the header from 6 to 24, which gives 30.
  EXPECT_EQ(faces::sec_size(grip, faces::Sec{}), (faces::Size{16.0F, 12.0F}));
  EXPECT_EQ(faces::sec_size(grip, faces::Sec{{}, {}, "sc_hpf_on"}), (faces::Size{16.0F, 30.0F}));
  // As with the empty stack, a row without blocks must not subtract a gap.
  EXPECT_EQ(faces::row_size(grip, faces::Row{faces::BlockRow{}}), (faces::Size{0.0F, 0.0F}));
}

TEST(FaceLayout, GainFaceSharesItsSpareWidthByNaturalWidth) {
  const auto& info = *davud_dsp::plugin_info("gain");
  const auto& row = std::get<faces::BlockRow>(faces::face("gain")->rows[0]);
  // The rectangle is 400 wide. The blocks want 250 + 132 and a gap of 8, which leaves 10 to share:
  // the first gets 10 x 250 / 382 = 6.54 and the second 3.46.
  const auto rects = faces::block_rects(info, row, {100.0F, 50.0F, 500.0F, 166.0F});
  ASSERT_EQ(rects.size(), 2U);
  EXPECT_NEAR(rects[0].width(), 256.54F, 0.01);
  EXPECT_NEAR(rects[1].width(), 135.46F, 0.01);
  EXPECT_NEAR(rects[1].left, rects[0].right + 8.0F, 1e-3);
  // The last block must end on the row's right edge, so no spare width is lost.
  EXPECT_NEAR(rects[1].right, 500.0F, 1e-3);
  const auto& sec = std::get<faces::Sec>(row.blocks[1]);
  // A line box holds only a vertical position and a height; the horizontal extent comes from the
  // section's rectangle, which is why both go into the placing of items.
  const auto lines = faces::line_boxes(info, sec, rects[1]);
  ASSERT_EQ(lines.size(), 1U);
  const auto places = faces::item_places(info, sec.lines[0], rects[1], lines[0]);
  ASSERT_EQ(places.size(), 1U);
  // The single cell is the section's 135.46 less 8 of padding.
  EXPECT_NEAR(places[0].cell.width(), 127.46F, 0.01);
  // A knob keeps its natural width and sits centred in the wider cell; it does not stretch as a
  // selector does.
  EXPECT_NEAR(places[0].item.width(), 116.0F, 1e-3);
  EXPECT_NEAR(places[0].item.center_x(), places[0].cell.center_x(), 1e-3);
  // Knob centre: header 6 + 20 + radius 32 below the section's top.
  const float knob_cy = places[0].item.top + 20.0F + faces::knob_radius(ItemKind::LargeKnob);
  EXPECT_NEAR(knob_cy - rects[1].top, 58.0F, 1e-3);
}

TEST(FaceLayout, SpareWidthGoesToSelectorsElseEvenlyAndStackedSectionsShareHeight) {
  const auto& phaser = *davud_dsp::plugin_info("phaser");
  // Two lines that differ in their first item: one has a selector to take the spare width, the
  // other has knobs alone.
  const faces::Line mixed{{"stages", "Stages", ItemKind::Segments}, {"feedback", "F", ItemKind::Knob}, {"mix", "M", ItemKind::Knob}};
  const faces::Line knobs{{"rate", "R", ItemKind::Knob}, {"feedback", "F", ItemKind::Knob}, {"mix", "M", ItemKind::Knob}};
  const davud_ui::widgets::Rect rect{0.0F, 0.0F, 508.0F, 200.0F};
  // Top 30 and height 78. As 78 is exactly a knob's height, an item has no room to move down and
  // its top must stay at 30.
  const faces::LineBox box{30.0F, 78.0F};
  const float selector_w = faces::item_size(phaser, mixed[0]).first;
  const auto mixed_places = faces::item_places(phaser, mixed, rect, box);
  // 508 less 8 of padding is 500; the two knobs take 90 each, and what the selector does not need
  // itself is the slack.
  const float slack = 500.0F - selector_w - 180.0F;
  EXPECT_NEAR(mixed_places[0].cell.width(), selector_w + slack, 1e-3);
  EXPECT_NEAR(mixed_places[0].item.width(), mixed_places[0].cell.width(), 1e-3);  // it fills its cell
  EXPECT_NEAR(mixed_places[1].cell.width(), 90.0F, 1e-3);
  // The cells fill the line up to the section's right edge.
  EXPECT_NEAR(mixed_places[2].cell.right, 508.0F, 1e-3);
  const auto knob_places = faces::item_places(phaser, knobs, rect, box);
  for (const auto& p : knob_places) {
    // Without a selector the slack of 500 - 270 = 230 splits into three equal parts. Only the
    // cells grow; the knobs stay 90 wide.
    EXPECT_NEAR(p.cell.width(), 90.0F + 230.0F / 3.0F, 1e-3);
    EXPECT_NEAR(p.item.width(), 90.0F, 1e-3);
    EXPECT_NEAR(p.item.top, 30.0F, 1e-3);
  }
  // A stack in a taller block: both sections keep the block's width and split the spare height.
  const auto& grip = *davud_dsp::plugin_info("compressor");
  const auto& stack = std::get<faces::Stack>(std::get<faces::BlockRow>(faces::face("compressor")->rows[0]).blocks[2]);
  // The rectangle is given as left, top, right and bottom, so it is 190 wide and 212 tall.
  const auto parts = faces::stack_rects(grip, stack, {10.0F, 20.0F, 200.0F, 232.0F});
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_NEAR(parts[0].height(), 94.0F + 8.0F, 1e-3);  // (212 - 188 - 8) / 2 = 8 each
  EXPECT_NEAR(parts[1].top, parts[0].bottom + 8.0F, 1e-3);
  EXPECT_NEAR(parts[1].bottom, 232.0F, 1e-3);
  EXPECT_FLOAT_EQ(parts[0].width(), 190.0F);
  // Lines sit in the middle of their share of the content height.
  const faces::Sec two{"T", {knobs, knobs}, std::nullopt};
  const auto lines = faces::line_boxes(grip, two, {0.0F, 0.0F, 300.0F, 220.0F});
  // content 220 - 24 - 6 = 190; lines 78 + 78; extra (190 - 156) / 2 = 17
  EXPECT_NEAR(lines[0].top, 24.0F + 8.5F, 1e-3);
  // Each line has a share of 95 with 8.5 above and below it, so the tops are 32.5 and 127.5.
  EXPECT_NEAR(lines[1].top, lines[0].top + 78.0F + 17.0F, 1e-3);
}

TEST(FaceKnobs, PlainValuesFromTheKnobsTravel) {
  davud_dsp::ParamInfo freq;
  freq.min = 20.0F;
  freq.max = 20000.0F;
  freq.default_value = 1000.0F;
  freq.taper = davud_dsp::Taper::Log;
  // On a logarithmic taper the middle of the travel is the geometric mean: 20 x sqrt(1000) =
  // 632.46, not the arithmetic middle near 10010.
  EXPECT_NEAR(faces::knob_plain(freq, 0.5F, false), 632.46F, 0.01);
  EXPECT_FLOAT_EQ(faces::knob_plain(freq, 2.0F, false), 20000.0F);  // clamped to the travel
  // NaN compares false against both ends of a range, so it needs an answer of its own: the
  // minimum.
  EXPECT_FLOAT_EQ(faces::knob_plain(freq, std::nanf(""), false), 20.0F);
  davud_dsp::ParamInfo note;
  note.min = 0.0F;
  note.max = 127.0F;
  // The same position with and without whole numbers: 63.5 stays as it is for an effect and rounds
  // to 64 for an instrument.
  EXPECT_NEAR(faces::knob_plain(note, 0.5F, false), 63.5F, 1e-4);
  EXPECT_FLOAT_EQ(faces::knob_plain(note, 0.5F, true), 64.0F);  // an instrument's whole-numbered parameter
  struct Radius {
    ItemKind kind;
    float radius;
  };
  for (const auto& [kind, radius] : {Radius{ItemKind::LargeKnob, 32.0F}, Radius{ItemKind::Knob, 22.0F},
                                     Radius{ItemKind::SmallKnob, 16.0F}, Radius{ItemKind::Segments, 22.0F},
                                     Radius{ItemKind::Menu, 22.0F}}) {
    // Kinds that are not knobs get the medium radius as well, so asking for any kind gives a
    // usable number.
    EXPECT_FLOAT_EQ(faces::knob_radius(kind), radius);
  }
}

TEST(FaceWindows, WhichFaceAWindowShowsAndHowBigItOpens) {
  davud_model::mixer::Insert eq;
  eq.plugin = "eq_7band";
  using davud_ui::panels::plugins::PluginSlotRef;
  // The last argument asks for the small variant. For the equaliser it swaps in the separate small
  // face, and the curve slot gets that face even when the argument is false.
  EXPECT_EQ(faces::window_face(PluginSlotRef{&eq, {}, 0, false}, false), faces::face("eq_7band"));
  EXPECT_EQ(faces::window_face(PluginSlotRef{&eq, {}, 0, false}, true), &faces::small_eq());
  EXPECT_EQ(faces::window_face(PluginSlotRef{&eq, {}, davud_ui::panels::kCurveEqSlot, false}, false), &faces::small_eq());
  davud_model::mixer::Insert hosted;
  hosted.plugin = "vst3:abc";
  // A hosted plug-in has no built-in face, and neither has a slot without an insert; both give
  // null, which callers must be ready for.
  EXPECT_EQ(faces::window_face(PluginSlotRef{&hosted, {}, 0, false}, false), nullptr);
  EXPECT_EQ(faces::window_face(PluginSlotRef{}, false), nullptr);

  const auto& gain = *davud_dsp::plugin_info("gain");
  // The small window is exactly the face, with nothing added around it.
  const auto small = faces::window_size(gain, faces::face("gain"), true, false);
  EXPECT_EQ(small, (faces::Size{400.0F, 116.0F}));
  const auto framed = faces::window_size(gain, faces::face("gain"), false, false);
  // Compared as lower bounds, so the exact size of the frame around the face can change without
  // touching this test.
  EXPECT_GT(framed.first, 400.0F);
  EXPECT_GT(framed.second, 116.0F + 40.0F);
  const auto& sampler = *davud_dsp::plugin_info("sampler");
  // The last flag makes the sampler's window taller than the same window without it.
  EXPECT_GT(faces::window_size(sampler, faces::face("sampler"), false, true).second,
            faces::window_size(sampler, faces::face("sampler"), false, false).second);
}

}  // namespace catalogue_test

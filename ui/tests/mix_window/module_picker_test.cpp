// The module picker's columns (root, categories, vendors, makers) and its
// geometry: width in columns, height, placement and menu aim.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "davud/dsp/registry.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/mix_window/module_picker.h"

namespace module_picker_test {

using namespace davud_ui::mix_window::module_picker;
using davud_ui::mix_window::module_picker::Point;  // the icons have a Point too
using davud_dsp::Category;
using davud_ui::house::HousePlugin;
using davud_vst3_host::Vst3Descriptor;
using Json = nlohmann::ordered_json;

// The prefix is added here, so a test passes "6" and later expects "vst3:6".
Vst3Descriptor vst3(std::string name, std::string vendor, bool instrument, std::string id) {
  Vst3Descriptor d;
  d.id = "vst3:" + id;
  d.name = std::move(name);
  d.vendor = std::move(vendor);
  d.is_instrument = instrument;
  return d;
}

// Turns a column into plain strings so that whole columns can be compared at once. A row holds one
// kind at a time, so at most one test matches, and the marks "# ", "~ ", "--" and "[scan]" keep a
// heading or note from passing for a module of the same name.
std::vector<std::string> labels(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    if (const auto* b = std::get_if<BranchRow>(&row)) out.push_back(b->label);
    if (const auto* m = std::get_if<Module>(&row)) out.push_back(m->name);
    if (const auto* h = std::get_if<Heading>(&row)) out.push_back("# " + h->text);
    if (const auto* n = std::get_if<Note>(&row)) out.push_back("~ " + n->text);
    if (std::holds_alternative<Separator>(row)) out.push_back("--");
    if (std::holds_alternative<ScanButton>(row)) out.push_back("[scan]");
  }
  return out;
}

// The order counts as well: these are compared with the picker's rows position by position.
const std::vector<std::string> kCategories{"EQ",         "Dynamics", "Reverb", "Delay",  "Modulation",
                                           "Saturation", "Pitch",    "Dither", "Utility"};

// Each test gets a new fixture object and with it its own engine, so tracks made in one test do
// not show up in another.
class Tree : public ::testing::Test {
 protected:
  // Returns the id of the first track the command reports. The check is an `EXPECT` since the
  // function returns a value, which rules out `ASSERT`.
  davud_model::TrackId add(std::string_view kind) {
    const auto made = engine_.execute("track.new", Json{{"kind", kind}});
    EXPECT_TRUE(made.has_value());
    return davud_model::TrackId{(*made)["tracks"][0].get<std::uint64_t>()};
  }
  davud_engine::Engine engine_;
};

// The same rows must come back for an audio track at slot 0 and an aux track at slot 4: neither
// the slot nor these two kinds change the list.
TEST_F(Tree, InsertRootColumnByTrackKind) {
  const auto audio = add("audio");
  const auto bus = add("aux");
  std::vector<std::string> want = kCategories;
  want.push_back("VST3");
  EXPECT_EQ(labels(first_column(InsertTarget{audio, 0}, engine_.session())), want);
  EXPECT_EQ(labels(first_column(InsertTarget{bus, 4}, engine_.session())), want);
  // A track that is gone still gets the effects.
  EXPECT_EQ(labels(first_column(InsertTarget{davud_model::TrackId{999}, 0}, engine_.session())), want);
}

TEST_F(Tree, MidiTrackLeadsWithInstrumentsAndMarksOnlyItsOwn) {
  const auto midi = add("midi");
  // Gives the track an instrument, so that one row can be marked as the current one.
  ASSERT_TRUE(engine_.execute("mix.instrument", Json{{"track", midi.value}, {"plugin", "deruro"}}).has_value());
  const auto rows = first_column(InsertTarget{midi, 0}, engine_.session());
  std::vector<std::string> want{"# INSTRUMENTS"};
  // The names are read from the registry in its own order. A new built-in instrument is thus
  // expected without any change here, but it must appear in that same order.
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (info->is_instrument) want.push_back(info->name);
  }
  // The VST3 branch occurs twice, once under the instruments and once at the end under the
  // effects. The labels cannot tell them apart, so the last check below looks at the branch
  // itself: false stands for effects.
  want.insert(want.end(), {"VST3", "--", "# EFFECTS"});
  want.insert(want.end(), kCategories.begin(), kCategories.end());
  want.push_back("VST3");
  EXPECT_EQ(labels(rows), want);
  std::vector<std::string> current;
  // All the marked ids are gathered, not just the first, so a second mark on another row would
  // fail the comparison.
  for (const auto& row : rows) {
    if (const auto* m = std::get_if<Module>(&row); m != nullptr && m->current) current.push_back(m->id);
  }
  EXPECT_EQ(current, std::vector<std::string>{"deruro"});
  EXPECT_EQ(std::get<BranchRow>(rows[want.size() - 1]).branch, Branch{Vst3{false}});
}

// The track's kind makes no difference for this target: an audio track gets the same two rows as a
// MIDI one, with the VST3 branch asking for instruments.
TEST_F(Tree, InstrumentSlotRootIsAlwaysBuiltInAndVst3) {
  for (const char* kind : {"audio", "midi"}) {
    const auto rows = first_column(InstrumentTarget{add(kind)}, engine_.session());
    ASSERT_EQ(rows.size(), 2U) << kind;
    EXPECT_EQ(std::get<BranchRow>(rows[0]).branch, Branch{BuiltIn{}});
    EXPECT_EQ(std::get<BranchRow>(rows[1]).branch, Branch{Vst3{true}});
  }
}

TEST(TreeColumns, OpenBranchCases) {
  const std::vector<HousePlugin> house{{"vst3:vek", "VEK", false, Category::Dynamics}};
  // The entry " vek " is there to be left out. Its id is not that of the house plug-in, but
  // without the spaces and the case its name is the same, so it does not appear among Acme's
  // modules beside "Alpha" and "beta".
  const std::vector<Vst3Descriptor> found{
      vst3("beta", "Acme", false, "1"),  vst3("Alpha", "Acme", false, "2"), vst3("Gamma", "acme", false, "3"),
      vst3("Nameless", "", false, "4"),  vst3(" vek ", "Acme", false, "5"), vst3("Keys", "Acme", true, "6"),
  };
  const TreeSources scanned{house, found};
  // An absent list means that no scan has been made and gives the scan button. An empty list means
  // that a scan found nothing and gives a note instead, so the two must not be merged.
  const TreeSources unscanned{house, std::nullopt};
  const TreeSources empty_scan{house, std::vector<Vst3Descriptor>{}};
  struct Case {
    std::string name;
    Branch branch;
    const TreeSources* sources;
    std::vector<std::string> want;
  };
  // The house plug-in leads, and the registry's effects of the same category follow in their own
  // order. Instruments are skipped even if their category matches.
  std::vector<std::string> dynamics{"VEK"};
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (!info->is_instrument && info->category == Category::Dynamics) dynamics.push_back(info->name);
  }
  std::vector<std::string> built_in;
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (info->is_instrument) built_in.push_back(info->name);
  }
  const std::vector<Case> cases{
      {"vendors, case kept apart", Vst3{false}, &scanned, {"Unknown vendor", "Acme", "acme"}},
      {"instrument vendors", Vst3{true}, &scanned, {"Acme"}},
      {"no scan yet", Vst3{false}, &unscanned, {"[scan]"}},
      {"maker without a scan", Maker{false, "Acme"}, &unscanned, {"[scan]"}},
      {"nothing found", Vst3{false}, &empty_scan, {"~ No VST3 plugins found"}},
      {"maker names without case", Maker{false, "Acme"}, &scanned, {"Alpha", "beta"}},
      {"maker matched byte for byte", Maker{false, "acme"}, &scanned, {"Gamma"}},
      {"no vendor", Maker{false, ""}, &scanned, {"Nameless"}},
      {"house first in its category", Kind{Category::Dynamics}, &scanned, dynamics},
      {"built-in instruments", BuiltIn{}, &scanned, built_in},
  };
  // A plug-in without a vendor is grouped under "Unknown vendor", yet its branch holds the empty
  // string, which is what the maker case looks up. "Keys" is the only instrument found, so the
  // instrument branch lists Acme alone.
  for (const auto& c : cases) EXPECT_EQ(labels(rows_of(c.branch, *c.sources)), c.want) << c.name;
}

// With no house plug-ins and one instrument found, the row must carry the full id with its prefix,
// because the id and not the name tells plug-ins apart.
TEST(TreeColumns, MakerRowsCarryTheirKindAndIds) {
  const TreeSources sources{{}, std::vector<Vst3Descriptor>{vst3("Keys", "Acme", true, "6")}};
  const auto rows = rows_of(Maker{true, "Acme"}, sources);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(std::get<Module>(rows[0]), (Module{"Keys", "vst3:6", true, false}));
}

// The CLAP plug-ins the CLAP scan found get a branch of their own beside
// VST3, for the kinds it found, with their makers and plug-ins under it.
TEST_F(Tree, ClapPluginsFoundGetTheirOwnBranch) {
  davud_clap_host::ClapDescriptor gain;
  gain.id = "clap:org.acme.gain";
  gain.name = "Gain";
  gain.vendor = "Acme";
  // The second member is the VST3 scan, absent here, and the third the CLAP scan. VST3 keeps its
  // row without a scan, while CLAP gets one only when something was found.
  const TreeSources clap{{}, std::nullopt, std::vector<davud_clap_host::ClapDescriptor>{gain}};
  const TreeSources no_clap{{}, std::nullopt, std::nullopt};
  const auto audio = add("audio");
  std::vector<std::string> want = kCategories;
  want.insert(want.end(), {"VST3", "CLAP"});
  EXPECT_EQ(labels(first_column(InsertTarget{audio, 0}, engine_.session(), &clap)), want);
  // Drops "CLAP" from the end, leaving the list expected when there was no CLAP scan.
  want.pop_back();
  EXPECT_EQ(labels(first_column(InsertTarget{audio, 0}, engine_.session(), &no_clap)), want);
  // No CLAP instruments were found: the instrument slot has no CLAP branch.
  EXPECT_EQ(first_column(InstrumentTarget{audio}, engine_.session(), &clap).size(), 2U);

  // Two open branches make three columns: the root, the makers and Acme's plug-ins. The last flag
  // in each branch selects CLAP over VST3, and it has to be passed on from the vendor row to the
  // maker row, or the third column would look in the wrong scan.
  const auto columns_open = columns(InsertTarget{audio, 0}, {Vst3{false, true}, Maker{false, "Acme", true}},
                                    engine_.session(), clap);
  ASSERT_EQ(columns_open.size(), 3U);
  EXPECT_EQ(labels(columns_open[1]), std::vector<std::string>{"Acme"});
  EXPECT_EQ(std::get<BranchRow>(columns_open[1][0]).branch, (Branch{Maker{false, "Acme", true}}));
  ASSERT_EQ(columns_open[2].size(), 1U);
  EXPECT_EQ(std::get<Module>(columns_open[2][0]), (Module{"Gain", "clap:org.acme.gain", false, false}));
  EXPECT_EQ(labels(rows_of(Vst3{false, true}, no_clap)), std::vector<std::string>{"~ No CLAP plugins found"});
}

// Twelve branches give 66 pairs, each compared once because j starts after i. Many of them differ
// in a single detail, such as the instrument flag, the CLAP flag, the case of the vendor or an
// empty vendor, and a text that left one out would give two branches the same name.
TEST(TreeColumns, BranchTextsTellBranchesApart) {
  const std::vector<Branch> branches{BuiltIn{},         Kind{Category::Eq},      Kind{Category::Dither},
                                     Vst3{true},        Vst3{false},             Vst3{true, true},
                                     Vst3{false, true}, Maker{true, "a"},        Maker{false, "a"},
                                     Maker{true, "A"},  Maker{true, ""},         Maker{true, "a", true}};
  for (std::size_t i = 0; i < branches.size(); ++i) {
    for (std::size_t j = i + 1; j < branches.size(); ++j) {
      EXPECT_NE(branch_text(branches[i]), branch_text(branches[j])) << i << " " << j;
    }
  }
}

// ---- geometry ----

std::vector<Row> modules(std::size_t n) { return std::vector<Row>(n, Module{"m", "m", false, false}); }

// The width is at least 2, so it does not change when a first module column opens. A vendor column
// already reserves the third place before a maker is chosen, so opening the maker does not widen
// the picker under the pointer.
TEST(PickerGeometry, WidthInColumns) {
  struct Case {
    std::string name;
    std::vector<std::vector<Row>> columns;
    int width;
  };
  const std::vector<Case> cases{
      {"root only", {modules(3)}, 2},
      {"one module column", {modules(3), modules(2)}, 2},
      {"scan button only", {modules(3), {ScanButton{}}}, 2},
      {"note only", {modules(3), {Note{"x"}}}, 2},
      {"vendor column", {modules(3), {BranchRow{Maker{false, "A"}, "A"}}}, 3},
      {"vendor and maker", {modules(3), {BranchRow{Maker{false, "A"}, "A"}}, modules(4)}, 3},
      {"three module columns", {modules(3), modules(2), modules(1)}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(width_in_columns(c.columns), c.width) << c.name;
}

// A module row is 22 points high: ten make 220 and twelve make 264. Two would make 44 and are
// raised to 176, while twenty would make 440 and are cut to 330. The tallest column decides, but
// only among those within the given width.
TEST(PickerGeometry, HeightAndSize) {
  struct Case {
    std::string name;
    std::vector<std::vector<Row>> columns;
    int width;
    float height;
  };
  const std::vector<Case> cases{
      {"short column at least 176", {modules(2)}, 2, 176.0F},
      {"ten rows", {modules(10)}, 2, 220.0F},
      {"mixed rows", {{Heading{"H"}, Separator{}, Module{}, Module{}}, modules(1)}, 2, 176.0F},
      {"tall capped at 330", {modules(20)}, 2, 330.0F},
      {"third column beyond the width does not count", {modules(1), modules(1), modules(12)}, 2, 176.0F},
      {"third column within the width counts", {modules(1), modules(1), modules(12)}, 3, 264.0F},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(column_area_height(c.columns, c.width), c.height) << c.name;
  // Each column adds 197 to a fixed 9, so two give 403 and three give 600. The height is the
  // column area plus 40.
  EXPECT_EQ(picker_size(2, 220.0F), (Size{403.0F, 260.0F}));
  EXPECT_EQ(picker_size(3, 330.0F), (Size{600.0F, 370.0F}));
}

// Room is judged for the largest picker, 600 by 370, not for its present size. At y = 630 it just
// fits into 1000; at 700 it does not, so it goes 2 above the anchor: 683 - 260 - 2 = 421. When
// that would be above the top too, it is set against the bottom, 300 - 260 = 40, but not higher
// than the bounds. On the right the limit is 1600 - 600 = 1000.
TEST(PickerGeometry, Placement) {
  struct Case {
    std::string name;
    Point desired;
    float anchor_top;
    Size size;
    std::optional<Bounds> bounds;
    Point at;
  };
  const Bounds screen{0.0F, 0.0F, 1600.0F, 1000.0F};
  const std::vector<Case> cases{
      {"below the slot", {100, 200}, 183, {403, 260}, screen, {100, 200}},
      {"370 points fit exactly", {100, 630}, 613, {403, 260}, screen, {100, 630}},
      {"above the slot", {100, 700}, 683, {403, 260}, screen, {100, 421}},
      {"flush with the bottom", {100, 200}, 183, {403, 260}, Bounds{0, 0, 1600, 300}, {100, 40}},
      {"never above the top", {100, 200}, 183, {403, 370}, Bounds{0, 0, 1600, 300}, {100, 0}},
      {"moved left for the widest", {1500, 200}, 183, {403, 260}, screen, {1000, 200}},
      {"never left of the bounds", {5, 200}, 183, {403, 260}, Bounds{50, 0, 500, 1000}, {50, 200}},
      {"no bounds", {1500, 990}, 973, {403, 260}, std::nullopt, {1500, 990}},
  };
  for (const auto& c : cases) EXPECT_EQ(placement(c.desired, c.anchor_top, c.size, c.bounds), c.at) << c.name;
}

// False means that the pointer is on its way to the columns on the right, so the rows it crosses
// must not open and replace them. A move of 10 right and 4 down counts as such; 3 right and 10
// down does not, nor does a drift of only 1.5 to the right. Without two known positions there is
// no direction, and hovering opens as usual.
TEST(PickerGeometry, MenuAim) {
  struct Case {
    std::string name;
    std::optional<Point> last, now;
    bool opens;
  };
  const std::vector<Case> cases{
      {"no last position", std::nullopt, Point{10, 10}, true},
      {"pointer unknown", Point{10, 10}, std::nullopt, true},
      {"still", Point{10, 10}, Point{10, 10}, true},
      {"down the column", Point{10, 10}, Point{11, 30}, true},
      {"right, little", Point{10, 10}, Point{11.5F, 10}, true},
      {"right toward the columns", Point{10, 10}, Point{20, 14}, false},
      {"right but mostly down", Point{10, 10}, Point{13, 20}, true},
      {"right and up", Point{10, 10}, Point{20, 5}, false},
      {"left", Point{20, 10}, Point{10, 10}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(hovering_opens(c.last, c.now), c.opens) << c.name;
}

}  // namespace module_picker_test

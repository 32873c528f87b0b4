// The menu search's text, keys and highlight, and the processor lists the
// plug-in menus build: search rows, house shadowing, vendor order.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "davud/dsp/registry.h"
#include "davud/ui/mix_window/menu_search.h"
#include "davud/ui/mix_window/plugin_menu.h"
#include "davud/vst3_host/registry.h"

namespace plugin_menu_test {

using namespace davud_ui::mix_window::plugin_menu;
using davud_dsp::Category;
using davud_ui::house::HousePlugin;
using davud_vst3_host::Vst3Descriptor;

// Both ends are trimmed of spaces, tabs and line breaks while the blank inside "de esser" stays.
// "ÄRGER" must become "ärger", so lower-casing has to handle letters beyond ASCII; a byte-wise
// fold would leave the umlaut as typed.
TEST(MenuSearchText, TrimmedAndLowerCased) {
  struct Case {
    std::string typed;
    std::string query;
  };
  const std::vector<Case> cases{
      {"", ""}, {"   ", ""}, {"  Verb", "verb"}, {"EQ ", "eq"}, {"\tDe Esser\n", "de esser"}, {"ÄRGER", "ärger"},
  };
  for (const auto& c : cases) EXPECT_EQ(search_query(c.typed), c.query) << c.typed;
}

// Indices are unsigned, so going up from row 0 or clamping to the last of zero rows must not wrap
// round. A highlight left over from a longer list is clamped even when no key is pressed: 7 with 3
// rows becomes 2.
TEST(MenuSearchKeys, HighlightStaysWithinTheRows) {
  struct Case {
    std::size_t highlight;
    bool up, down;
    std::size_t total;
    std::size_t after;
  };
  const std::vector<Case> cases{
      {0, true, false, 5, 0},   // up on the first row stays
      {4, false, true, 5, 4},   // down on the last row stays
      {2, false, true, 5, 3},   {2, true, false, 5, 1},
      {7, false, false, 3, 2},  // fewer rows than before: clamped
      {3, false, true, 0, 0},   // no rows
      {1, true, true, 4, 1},    // both keys cancel
  };
  for (const auto& c : cases) {
    EXPECT_EQ(moved_highlight(c.highlight, c.up, c.down, c.total), c.after)
        << c.highlight << " up " << c.up << " down " << c.down << " of " << c.total;
  }
}

// An empty query chooses nothing even with four rows listed, so Enter can't load a plug-in before
// anything was typed. A stale highlight is clamped rather than refused: index 5 with 2 rows
// chooses row 1.
TEST(MenuSearchKeys, EnterChoosesOnlyWithTextAndRows) {
  struct Case {
    std::string query;
    bool enter;
    std::size_t total, highlight;
    std::optional<std::size_t> chosen;
  };
  const std::vector<Case> cases{
      {"", true, 4, 0, std::nullopt},   {"eq", true, 0, 0, std::nullopt}, {"eq", false, 4, 1, std::nullopt},
      {"eq", true, 4, 2, 2},            {"eq", true, 2, 5, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyed_choice(c.query, c.enter, c.total, c.highlight), c.chosen) << c.query << " " << c.total;
  }
}

// The first argument is the pass that last showed the search, the second the current one. The same
// pass or the one just before keeps the text; a gap of two, 8 against 10, starts afresh, as does
// never having been shown.
TEST(MenuSearchMemory, StartsFreshWhenThePreviousPassDidNotShowIt) {
  EXPECT_FALSE(search_lasts(std::nullopt, 10));
  EXPECT_TRUE(search_lasts(10, 10));
  EXPECT_TRUE(search_lasts(9, 10));
  EXPECT_FALSE(search_lasts(8, 10));
}

// An empty query matches everything, which lets an unfiltered list use the same path. The name is
// lower-cased for the comparison; the query set here is already in the lower-case form that
// search_query returns.
TEST(MenuSearchMatch, ContainedInLowerCase) {
  MenuSearch search;
  EXPECT_TRUE(search.matches("anything"));
  search.query = "bus";
  EXPECT_TRUE(search.matches("Drum BUS"));
  EXPECT_FALSE(search.matches("Vocals"));
}

// ---- the processor lists ----

Vst3Descriptor vst3(std::string name, std::string vendor, bool instrument, std::string id) {
  // Callers pass the bare id and the prefix is added here, so expectations must spell out "vst3:"
  // in full.
  Vst3Descriptor d;
  d.id = "vst3:" + id;
  d.name = std::move(name);
  d.vendor = std::move(vendor);
  d.is_instrument = instrument;
  return d;
}

// Both entries are effects, so they must stay out of instrument searches. Their names also hide
// scanned VST3 classes of the same name, which the shadowing cases below depend on.
const std::vector<HousePlugin> kHouse{{"vst3:vek", "VEK", false, Category::Dynamics},
                                      {"vst3:drae", "DRAE", false, Category::Dynamics}};

// Keeps the order and any duplicates of the rows, so a row listed twice still shows up in a
// whole-list comparison.
std::vector<std::string> ids(const std::vector<SearchRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

// Reads the live registry instead of a fixed list, so adding a built-in needs no change to the
// expectations made from it.
std::vector<std::string> built_in_ids(bool instruments) {
  std::vector<std::string> out;
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (info->is_instrument == instruments) out.push_back(info->id);
  }
  return out;
}

TEST(PluginSearchRows, BuiltInsFirstThenHostedByNameAndSource) {
  // "Freq Shaper" matches through the "eq" inside "freq", "Big EQ" through its own name and "Tone"
  // through its vendor "Equinox". "EQ Synth" matches by text too, so its instrument flag alone
  // keeps it out.
  const std::vector<Vst3Descriptor> found{
      vst3("Freq Shaper", "Aqua Labs", false, "a"), vst3("  vek ", "Other", false, "shadowed"),
      vst3("Big EQ", "", false, "b"),               vst3("Tone", "Equinox", false, "c"),
      vst3("EQ Synth", "X", true, "d"),
  };
  const auto rows = search_rows("eq", false, kHouse, found);
  ASSERT_FALSE(rows.empty());
  // The built-in EQs come first (by name or by the category label "EQ").
  std::vector<std::string> front;
  // The front part ends at the first "vst3:" id. House ids carry that prefix too, but neither
  // house plug-in matches "eq", so what follows is scanned plug-ins alone.
  for (const auto& row : rows) {
    if (row.id.starts_with("vst3:")) break;
    front.push_back(row.id);
  }
  // Checked by membership, because other built-ins may match "eq" as well and their number is not
  // fixed here.
  EXPECT_NE(std::find(front.begin(), front.end(), "eq_1band"), front.end());
  EXPECT_NE(std::find(front.begin(), front.end(), "eq_7band"), front.end());
  for (const auto& id : front) {
    const auto* info = davud_dsp::plugin_info(id);
    ASSERT_NE(info, nullptr) << id;
    EXPECT_FALSE(info->is_instrument) << id;
  }
  // Then the hosted rows whose name or vendor holds "eq", by lower-cased name;
  // the instrument and the shadowed class stay out.
  const std::vector<SearchRow> hosted(rows.begin() + static_cast<std::ptrdiff_t>(front.size()), rows.end());
  // The scan order a, b, c becomes b, a, c: "big eq", "freq shaper", "tone". With an empty vendor
  // the " - vendor" part of the label is dropped, as in "Big EQ (VST3)".
  const std::vector<SearchRow> want{{"vst3:b", "Big EQ (VST3)"},
                                    {"vst3:a", "Freq Shaper - Aqua Labs (VST3)"},
                                    {"vst3:c", "Tone - Equinox (VST3)"}};
  EXPECT_EQ(hosted, want);
}

TEST(PluginSearchRows, CaseTable) {
  struct Case {
    std::string query;
    bool instruments;
    bool with_scan;
    std::vector<std::string> must_hold;
    std::vector<std::string> must_lack;
  };
  const std::vector<Case> cases{
      {"de esser", false, true, {"de_esser"}, {}},                      // "_" read as a blank
      {"vek", false, true, {"vst3:vek"}, {"vst3:shadowed"}},              // house row, VST3 twin hidden
      {"vek", false, false, {"vst3:vek"}, {}},                           // no scan: house rows still listed
      {"vek", true, true, {}, {"vst3:vek", "vst3:shadowed"}},            // not an instrument
      {"zzzz", false, true, {}, {"vst3:vek", "eq_1band"}},               // no matches
  };
  // Differs from the house "VEK" in id and vendor but not in name, so a result holding
  // "vst3:shadowed" means the hiding by name failed.
  const std::vector<Vst3Descriptor> found{vst3("VEK", "Them", false, "shadowed")};
  for (const auto& c : cases) {
    const auto got = ids(search_rows(c.query, c.instruments, kHouse,
                                     c.with_scan ? std::optional(found) : std::nullopt));
    // Only the named ids are checked, since built-ins that also match a query may appear beside
    // them.
    for (const auto& id : c.must_hold) EXPECT_NE(std::find(got.begin(), got.end(), id), got.end()) << c.query << " " << id;
    for (const auto& id : c.must_lack) EXPECT_EQ(std::find(got.begin(), got.end(), id), got.end()) << c.query << " " << id;
  }
  EXPECT_TRUE(search_rows("zzzz", false, kHouse, found).empty());
}

// Passing no scan still lists the house row. The single result also requires that no built-in
// matches "drae".
TEST(PluginSearchRows, HouseRowIsLabelledWithItsSourceAndNoVendor) {
  const auto rows = search_rows("drae", false, kHouse, std::nullopt);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].label, "DRAE (DAVUD)");
}

// The empty query lets every instrument through, so the result must be the built-in instruments
// plus "vst3:k" and neither house effect. Both sides are sorted because this case checks the
// contents and not the order; an extra or repeated row still fails.
TEST(PluginSearchRows, InstrumentSearchListsOnlyInstruments) {
  const auto got = ids(search_rows("", true, kHouse, std::vector<Vst3Descriptor>{vst3("Keys", "K", true, "k")}));
  auto want = built_in_ids(true);
  want.push_back("vst3:k");
  std::sort(want.begin(), want.end());
  auto sorted = got;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, want);
}

// " drae  " is trimmed and folded before it is compared with "DRAE", and so is hidden. The whole
// name must agree: "Draem" merely begins with it and stays.
TEST(Vst3Lists, ShadowedByAHouseNameInAnyCaseAndSpacing) {
  const std::vector<Vst3Descriptor> found{vst3(" drae  ", "X", false, "1"), vst3("Draem", "X", false, "2"),
                                          vst3("VEK", "X", true, "3")};
  EXPECT_EQ(vst3_plugins(found, kHouse, false), (std::vector<MenuPlugin>{{"vst3:2", "Draem", "X"}}));
  // An instrument of a house effect's name is shadowed too: the name decides.
  EXPECT_TRUE(vst3_plugins(found, kHouse, true).empty());
}

// Row 3 leads because its vendor is empty. Rows 2 and 4 tie on ("acme", "alpha") and keep their
// input order, then come 1 and 5. Vendors follow the sorted rows by exact spelling, so "acme" is
// listed once for rows 4 and 1 but apart from "Acme". Plain byte order would wrongly put "Zed"
// before "acme".
TEST(Vst3Lists, VendorsSortedWithoutCaseButKeptApart) {
  const std::vector<MenuPlugin> rows{{"1", "beta", "acme"}, {"2", "Alpha", "Acme"}, {"3", "gamma", ""},
                                     {"4", "Alpha", "acme"}, {"5", "delta", "Zed"}};
  const VendorList list = vendor_list(rows);
  // (vendor, name) in lower case: "acme"/"alpha" (4, 2 kept in order) before "acme"/"beta".
  std::vector<std::string> order;
  for (const auto& row : list.rows) order.push_back(row.id);
  EXPECT_EQ(order, (std::vector<std::string>{"3", "2", "4", "1", "5"}));
  EXPECT_EQ(list.vendors, (std::vector<std::string>{"", "Acme", "acme", "Zed"}));
}

// The sequence is part of what is checked. Instrument is left out of the effect categories yet
// still has a label.
TEST(EffectCategories, OrderAndLabels) {
  std::vector<std::string> labels;
  for (const auto category : effect_categories()) labels.emplace_back(category_label(category));
  EXPECT_EQ(labels, (std::vector<std::string>{"EQ", "Dynamics", "Reverb", "Delay", "Modulation", "Saturation", "Pitch",
                                              "Dither", "Utility"}));
  EXPECT_EQ(category_label(Category::Instrument), "Instrument");
}

TEST(PluginInfo, BuiltInsByExactIdAndNothingForUnknown) {
  // This unqualified plugin_info is the menu's own and returns an optional;
  // davud_dsp::plugin_info, used elsewhere here, returns a pointer. Ids are matched with case,
  // unlike search text.
  const auto eq = plugin_info("eq_7band");
  ASSERT_TRUE(eq.has_value());
  EXPECT_EQ(eq->id, "eq_7band");
  EXPECT_FALSE(plugin_info("EQ_7BAND").has_value());
  EXPECT_FALSE(plugin_info("vst3:0123456789abcdef0123456789abcdef").has_value());
}

}  // namespace plugin_menu_test

namespace plugin_menu_test {

// A slot is named without loading its plug-in: by the built-in's name, the
// scanned name, or, for a processor nobody knows, its id.
TEST(SlotName, BuiltInScannedOrTheId) {
  // The scanned list is shared state outside this test, so it is saved here and adopted again at
  // the end; otherwise later tests would see "Zam Compressor".
  const auto kept = davud_vst3_host::registry::cached();
  Vst3Descriptor scanned;
  scanned.id = "vst3:20465046A1B2C3D4E5F60718293A4B5C";
  scanned.class_id = "20465046A1B2C3D4E5F60718293A4B5C";
  scanned.name = "Zam Compressor";
  // The name has to come from the scanned entry, since slot_name is not meant to open what this
  // path names.
  scanned.path = "/nowhere/ZamComp.vst3";
  davud_vst3_host::registry::adopt(std::vector<Vst3Descriptor>{scanned});
  const auto* eq = davud_dsp::plugin_info("eq_7band");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(slot_name("eq_7band"), eq->name);
  EXPECT_EQ(slot_name(scanned.id), "Zam Compressor");
  // An unknown id comes back unchanged whatever its format prefix, so the slot still shows
  // something that identifies it.
  EXPECT_EQ(slot_name("vst3:00000000000000000000000000000001"), "vst3:00000000000000000000000000000001");
  EXPECT_EQ(slot_name("clap:org.nobody.nothing"), "clap:org.nobody.nothing");
  davud_vst3_host::registry::adopt(kept);
}

}  // namespace plugin_menu_test

namespace plugin_menu_test {

TEST(SearchRows, ClapPluginsAreFoundAndMarked) {
  davud_clap_host::ClapDescriptor gain;
  gain.id = "clap:org.acme.gain";
  gain.name = "Gain Rider";
  gain.vendor = "Acme";
  // Copying gain keeps the vendor "Acme" on both, so the "acme" search below matches each by text
  // and the instrument flag decides.
  davud_clap_host::ClapDescriptor keys = gain;
  keys.id = "clap:org.acme.keys";
  keys.name = "Gain Keys";
  keys.is_instrument = true;
  const std::vector<davud_clap_host::ClapDescriptor> clap{gain, keys};
  // The blank inside the query counts: "gain r" is found in "gain rider" but not in "gain keys".
  const auto rows = search_rows("gain r", false, {}, std::nullopt, clap);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].id, "clap:org.acme.gain");
  EXPECT_EQ(rows[0].label, "Gain Rider - Acme (CLAP)");
  const auto instruments = search_rows("acme", true, {}, std::nullopt, clap);
  ASSERT_EQ(instruments.size(), 1U);
  EXPECT_EQ(instruments[0].id, "clap:org.acme.keys");
}

}  // namespace plugin_menu_test

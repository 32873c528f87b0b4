#include "davud/ui/menus/tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/menus/aliases.h"
#include "davud/ui/menus/effects.h"

namespace tree_test {

namespace menus = davud_ui::menus;
using menus::MenuNode;

std::vector<std::string> paths_of(const std::vector<MenuNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes) out.push_back(node.path);
  return out;
}

std::vector<std::string> labels_of(const std::vector<MenuNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& node : nodes) out.push_back(node.label);
  return out;
}

const MenuNode* child(const std::vector<MenuNode>& nodes, std::string_view path) {
  for (const auto& node : nodes) {
    if (node.path == path) return &node;
  }
  return nullptr;
}

// Whether `path` lies anywhere in the tree.
bool find(const std::vector<MenuNode>& nodes, std::string_view path) {
  for (const auto& node : nodes) {
    if (node.path == path || find(node.children, path)) return true;
  }
  return false;
}

TEST(MenuLabels, RulerAndSectionLabelsGiveTheirIds) {
  struct Case {
    std::string_view label;
    std::string ruler;
    std::string section;
  };
  const std::vector<Case> cases = {
      {"Bars & Beats", "bars_beats", ""}, {"Time", "min_secs", ""},      {"Timecode", "timecode", ""},
      {"Samples", "samples", ""},         {"BPM", "tempo", ""},          {"Meter", "meter", ""},
      {"Markers", "markers", ""},         {"VU Meters", "", "vu"},       {"Preamps", "", "mic_preamps"},
      {"Modules 6-10", "", "inserts_fj"}, {"Routing", "", "io"},         {"Meters and Faders", "", "meters"},
      {"Full", "", "all"},                {"Essential", "", "minimal"},  {"Track Color", "", "color"},
      {"time", "", ""},                   {"full", "", ""},              {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menus::ruler_id(c.label), c.ruler) << c.label;
    EXPECT_EQ(menus::mix_section_id(c.label), c.section) << c.label;
  }
}

TEST(MenuTree, HiddenPathsGoWithTheirWholeSubtree) {
  struct Case {
    std::string_view path;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"Assist > Smart Master", false},
      {"Assist > Smart Master > Club (-8 LUFS)", false},
      {"Assist > Smart Mastering", true},  // only the text begins alike
      {"AI Session", false},
      {"AI Session > Add Drummer", false},
      {"AI Sessions > Add Drummer", true},
      {"Edit > Separate Stems...", false},
      {"Edit > Separate Stems... more", true},
      {"Studio > Mixing Console > Console Kestra", false},
      {"Assist > DAVUD Assist...", true},
      {"File > New Project...", true},
  };
  for (const auto& c : cases) EXPECT_EQ(menus::shown(c.path), c.shown) << c.path;
}

TEST(MenuTree, FirstOccurrenceFixesThePlaceAndDuplicatesMerge) {
  const std::vector<std::string> catalogue = {
      "Edit > Undo", "File > Save", "Edit > Trim > To Selection", "Edit > Undo", "Edit > Trim > End",
      "Assist > Smart Mix", "Assist > Analyze Mix", "AI Session > Add Drummer",
  };
  const auto top = menus::tree_of(catalogue, {}, {});
  EXPECT_EQ(paths_of(top), (std::vector<std::string>{"Edit", "File", "Assist"}));
  EXPECT_EQ(paths_of(top[0].children), (std::vector<std::string>{"Edit > Undo", "Edit > Trim"}));
  EXPECT_EQ(paths_of(top[0].children[1].children),
            (std::vector<std::string>{"Edit > Trim > To Selection", "Edit > Trim > End"}));
  EXPECT_EQ(paths_of(top[2].children), (std::vector<std::string>{"Assist > Analyze Mix"}));
  EXPECT_EQ(top[0].children[1].label, "Trim");
}

TEST(MenuTree, RecentProjectsFollowNewProjectOrComeFirst) {
  const std::vector<std::string> recent = {"/songs/First Song.davud", "/songs/second.davud", "/"};
  struct Case {
    std::vector<std::string> catalogue;
    std::vector<std::string> recent;
    std::vector<std::string> file_children;
  };
  const std::vector<Case> cases = {
      {{"File > New Project...", "File > Open Project..."},
       recent,
       {"File > New Project...", "File > Recent Projects", "File > Open Project..."}},
      {{"File > Open Project...", "File > Close"}, recent, {"File > Recent Projects", "File > Open Project...", "File > Close"}},
      {{"File > New Project..."}, {}, {"File > New Project...", "File > Recent Projects"}},
  };
  for (const auto& c : cases) {
    const auto top = menus::tree_of(c.catalogue, {}, c.recent);
    ASSERT_EQ(top.size(), 1U);
    EXPECT_EQ(paths_of(top[0].children), c.file_children);
    const MenuNode* submenu = child(top[0].children, "File > Recent Projects");
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->label, "Recent Projects");
    if (c.recent.empty()) {
      ASSERT_EQ(submenu->children.size(), 1U);
      EXPECT_EQ(submenu->children[0].label, "No Recent Projects");
      EXPECT_EQ(submenu->children[0].path, "File > Recent Projects > ");
      EXPECT_TRUE(submenu->children[0].children.empty());
    } else {
      EXPECT_EQ(labels_of(submenu->children), (std::vector<std::string>{"First Song", "second", "/"}));
      EXPECT_EQ(submenu->children[0].path, "File > Recent Projects > /songs/First Song.davud");
    }
  }
  // Without a File or a Render menu nothing is added.
  const auto bare = menus::tree_of(std::vector<std::string>{"Edit > Undo"}, {MenuNode{"X", "Effects > X", {}}}, recent);
  EXPECT_EQ(paths_of(bare), (std::vector<std::string>{"Edit"}));
  EXPECT_EQ(paths_of(bare[0].children), (std::vector<std::string>{"Edit > Undo"}));
}

TEST(MenuTree, TheRenderMenuBecomesEffectsAndKeepsItsPath) {
  const std::vector<std::string> catalogue = {"Render > EQ > Desk Strip", "Window > Console"};
  const auto top = menus::tree_of(catalogue, {MenuNode{"EQ", "Effects > EQ", {}}}, {});
  ASSERT_EQ(top.size(), 2U);
  EXPECT_EQ(top[0].path, "Render");
  EXPECT_EQ(top[0].label, "Effects");
  EXPECT_EQ(paths_of(top[0].children), (std::vector<std::string>{"Effects > EQ"}));
}

TEST(MenuTree, TheProgramsBarReadsInOrder) {
  const auto top = menus::tree();
  EXPECT_EQ(labels_of(top), (std::vector<std::string>{"File", "Edit", "View", "Track", "Clip", "Effects", "Studio",
                                                      "Window", "Assist"}));
  const MenuNode* assist = child(top, "Assist");
  ASSERT_NE(assist, nullptr);
  EXPECT_EQ(paths_of(assist->children), (std::vector<std::string>{"Assist > DAVUD Assist...", "Assist > Analyze Mix"}));
  const MenuNode* file = child(top, "File");
  ASSERT_NE(file, nullptr);
  ASSERT_GE(file->children.size(), 3U);
  EXPECT_EQ(file->children[1].path, "File > Recent Projects");
  EXPECT_EQ(file->children[2].path, "File > Open Project...");
}

TEST(MenuTree, SeparatorsNeverFollowTheLastEntry) {
  const std::vector<MenuNode> file = {{"New", "File > New Project...", {}}, {"Open", "File > Open Project...", {}},
                                      {"Revert", "File > Revert to Saved...", {}}};
  EXPECT_TRUE(menus::divides(file, file[0]));
  EXPECT_FALSE(menus::divides(file, file[1]));
  EXPECT_FALSE(menus::divides(file, file[2]));  // listed, but last
  EXPECT_FALSE(menus::divides({}, file[0]));
}

TEST(MenuTree, RecentProjectsKeepTheFirstEight) {
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("/p/" + std::to_string(i) + ".davud");
  menus::set_recent_projects(ten);
  const auto kept = menus::recent_projects();
  EXPECT_EQ(kept, std::vector<std::string>(ten.begin(), ten.begin() + 8));
  menus::set_recent_projects(std::vector<std::string>(ten.begin(), ten.begin() + 8));
  EXPECT_EQ(menus::recent_projects(), kept);
  menus::set_recent_projects({});
  EXPECT_TRUE(menus::recent_projects().empty());
}

// The kept tree is the same object until one of its sources changes, and then
// shows the change.
TEST(MenuTree, TheKeptTreeIsBuiltAgainOnlyWhenItsSourcesChange) {
  menus::set_recent_projects({});
  menus::set_vst3_effects(std::nullopt);
  davud_ui::i18n::CURRENT = 0;
  auto kept = menus::kept_tree();
  EXPECT_EQ(menus::kept_tree(), kept);
  menus::set_recent_projects({});  // an equal list
  menus::set_vst3_effects(std::nullopt);
  EXPECT_EQ(menus::kept_tree(), kept);

  struct Case {
    const char* what;
    std::function<void()> change;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"recent list", [] { menus::set_recent_projects(std::vector<std::string>{"/p/Song.davud"}); },
       "File > Recent Projects > /p/Song.davud"},
      {"VST3 list", [] { menus::set_vst3_effects(std::vector<menus::FxEntry>{{"id-1", "Wah", "Maker"}}); },
       "Effects > VST3 > Maker > Wah"},
  };
  for (const auto& c : cases) {
    c.change();
    const auto built = menus::kept_tree();
    EXPECT_NE(built, kept) << c.what;
    EXPECT_EQ(menus::kept_tree(), built) << c.what;
    EXPECT_TRUE(find(*built, c.shown)) << c.what;
    kept = built;
  }
  davud_ui::i18n::CURRENT = static_cast<std::uint8_t>(davud_ui::i18n::Lang::De);
  const auto german = menus::kept_tree();
  davud_ui::i18n::CURRENT = 0;
  EXPECT_NE(german, kept);
  EXPECT_NE(menus::kept_tree(), german);
  menus::set_recent_projects({});
  menus::set_vst3_effects(std::nullopt);
}

TEST(EffectsMenu, BuiltInsByCategoryThenVendorsUnderVst3) {
  menus::set_vst3_effects(std::nullopt);
  auto nodes = menus::effects_nodes();
  EXPECT_EQ(labels_of(nodes), (std::vector<std::string>{"EQ", "Dynamics", "Reverb", "Delay", "Modulation", "Saturation",
                                                        "Pitch", "Dither", "Utility", "VST3"}));
  EXPECT_EQ(labels_of(nodes[0].children), (std::vector<std::string>{"Zazu EQ", "Zedav EQ"}));
  EXPECT_EQ(labels_of(nodes[1].children), (std::vector<std::string>{"Diro Zovidazudu", "Zova Vuro", "Silk De-Esser",
                                                                    "Vudava Limiter", "Desk Strip"}));
  EXPECT_EQ(labels_of(nodes[8].children), (std::vector<std::string>{"Align Delay", "Lift Gain", "Poise Level",
                                                                    "Flip Polarity", "Zero DC", "Beacon Tone"}));
  EXPECT_EQ(paths_of(nodes.back().children), (std::vector<std::string>{"Effects > VST3 > Scan Plug-ins..."}));
  EXPECT_EQ(menus::effect_for_path("Effects > EQ > Zazu EQ"), "eq_1band");
  EXPECT_EQ(menus::effect_for_path("Effects > EQ"), std::nullopt);
  EXPECT_EQ(menus::effect_for_path("Effects > VST3 > Scan Plug-ins..."), std::nullopt);

  menus::set_vst3_effects(menus::fx_entries(nlohmann::ordered_json::parse(R"([
      {"id": "vst3:b", "name": "Beta", "vendor": "zeta"},
      ["vst3:a", "Alpha", ""],
      {"id": "vst3:o", "name": "Odd", "vendor": "Other"},
      {"id": "vst3:c", "name": "Gamma", "vendor": "Acme"},
      {"id": "vst3:d", "name": "Gamma", "vendor": "acme"},
      {"id": 5, "name": "Broken", "vendor": "x"}])")));
  nodes = menus::effects_nodes();
  const auto& vst3 = nodes.back();
  EXPECT_EQ(paths_of(vst3.children),
            (std::vector<std::string>{"Effects > VST3 > Scan Plug-ins...", "Effects > VST3 > Other", "Effects > VST3 > Acme",
                                      "Effects > VST3 > acme", "Effects > VST3 > Other", "Effects > VST3 > zeta"}));
  EXPECT_EQ(menus::effect_for_path("Effects > VST3 > Other > Alpha"), "vst3:a");
  EXPECT_EQ(menus::effect_for_path("Effects > VST3 > zeta > Beta"), "vst3:b");
  menus::set_vst3_effects(std::nullopt);
}

TEST(UiAliases, FourGroupsInOrderWithNoPathTwice) {
  const auto aliases = menus::ui_aliases();
  ASSERT_EQ(aliases.size(), 78U);
  EXPECT_EQ(aliases.front(), (menus::Alias{"Window > Console", "window.mix"}));
  EXPECT_EQ(aliases[22], (menus::Alias{"File > Share Link...", "ui.share_link"}));
  EXPECT_EQ(aliases[23], (menus::Alias{"View > Console Sections > VU Meters", "view.mix_section"}));
  EXPECT_EQ(aliases[37], (menus::Alias{"Render > EQ > Desk Strip", "render_fx.process"}));
  EXPECT_EQ(aliases[41], (menus::Alias{"Render > Dynamics > Desk Strip", "render_fx.process"}));
  EXPECT_EQ(aliases[59], (menus::Alias{"Edit > Separate Stems...", "window.stems"}));
  EXPECT_EQ(aliases.back(), (menus::Alias{"Assist > Smart Master > Broadcast (-23 LUFS)", "window.assist_master_broadcast"}));
  std::set<std::string> paths;
  for (const auto& [path, id] : aliases) EXPECT_TRUE(paths.insert(path).second) << path;
  for (const auto& [path, id] : aliases) EXPECT_NE(id, "ui.dock") << path;
  // The console-section texts are made once and shared.
  EXPECT_EQ(&menus::mix_view_aliases(), &menus::mix_view_aliases());
  EXPECT_EQ(menus::ui_aliases(), aliases);
}

}  // namespace tree_test

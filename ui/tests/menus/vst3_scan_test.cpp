// When the VST3 scan runs and what the user is told: launch, return and hand
// scans against a stand-in registry, the per-frame pass that follows a
// background scan to its end, the published counts and the scan window's lines.

#include "davud/ui/menus/vst3_scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/library_loader.h"
#include "davud/guard_words/set_aside.h"
#include "davud/ui/frame/hosts_guard.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/guard/names.h"
#include "davud/ui/guard/watch.h"
#include "davud/ui/menus/effects.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/vst3_window.h"
#include "davud/ui/sound_app.h"
#include "../fake_window.h"
#include "../widgets/widget_harness.h"

namespace vst3_scan_test {

namespace menus = davud_ui::menus;
namespace guard = davud_ui::guard;
namespace words = davud_guard_words;
namespace hosts = davud_ui::frame;
using davud_ui::SoundApp;
using davud_vst3_host::Vst3Descriptor;
using Json = nlohmann::ordered_json;

Vst3Descriptor plugin(std::string name, std::string vendor, bool instrument = false) {
  Vst3Descriptor d;
  d.class_id = std::string(32, 'A');
  d.id = "vst3:" + name;
  d.name = std::move(name);
  d.vendor = std::move(vendor);
  d.is_instrument = instrument;
  d.path = "/plugins/" + d.name + ".vst3";
  return d;
}

// The registry as plain values the test moves along.
class FakeScanner final : public menus::Vst3Scanner {
 public:
  bool probing() override { return prober; }
  std::optional<std::pair<std::size_t, std::size_t>> scanning() override { return progress; }
  std::optional<std::string> scanning_name() override { return name; }
  std::optional<std::vector<Vst3Descriptor>> cached() override { return cache; }
  bool has_changes() override { return changes; }
  // As the registry: a second update while one runs starts nothing.
  void update_in_background() override {
    if (progress) return;
    ++updates;
    progress = std::pair<std::size_t, std::size_t>{0, 0};
  }
  std::vector<Vst3Descriptor> rescan() override {
    ++rescans;
    cache = on_disk;
    return on_disk;
  }
  void stop_scan() override { ++stops; }
  std::vector<std::filesystem::path> empty_bundles() override { return empty; }
  std::vector<davud_vst3_host::GuardEntry> guarded() override { return guard_list; }
  std::uint64_t guard_revision() override { return guard_rev; }
  void release_guarded(const std::filesystem::path& bundle) override { released.push_back(bundle); }
  std::optional<std::string> class_name(std::string_view id) override {
    for (const auto& d : on_disk) {
      if (d.id == id) return d.name;
    }
    return std::nullopt;
  }

  // A background scan ends with what is on disk.
  void end_scan() {
    progress.reset();
    cache = on_disk;
  }

  bool prober = true;
  bool changes = false;
  std::optional<std::pair<std::size_t, std::size_t>> progress;
  std::optional<std::string> name;
  std::optional<std::vector<Vst3Descriptor>> cache;
  std::vector<Vst3Descriptor> on_disk;
  std::vector<std::filesystem::path> empty;
  std::vector<davud_vst3_host::GuardEntry> guard_list;
  std::uint64_t guard_rev = 0;
  int updates = 0, rescans = 0, stops = 0;
  std::vector<std::filesystem::path> released;
};

class ScanFlow : public testing::Test {
 protected:
  void SetUp() override {
    // The Guardian started here watches; the test loads no library of another's.
    davud_plugin_guard::library::open_untried_here();
    fake = std::make_shared<FakeScanner>();
    app.menus->scan.scanner = fake;
    menus::set_vst3_effects(std::nullopt);
  }
  void TearDown() override { menus::set_vst3_effects(std::nullopt); }
  // One logic pass of the flow.
  void frame() {
    davud_kit::ui::Context kit(nullptr);
    if (want_scan) kit.memory().insert(davud_kit::ui::derive(0, menus::kScanWanted), true);
    want_scan = false;
    menus::finish_vst3_scan(app.core, hosts::menus_host(app), window, kit);
  }
  const menus::LaunchScan& launch() const { return app.menus->scan.launch; }

  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
  std::shared_ptr<FakeScanner> fake;
  bool want_scan = false;
};

TEST_F(ScanFlow, LaunchStartsABackgroundUpdateOnlyWithAProber) {
  struct Case {
    const char* name;
    bool prober;
    bool already_scanning;
    bool started;
  };
  const std::vector<Case> cases = {
      {"prober, idle", true, false, true},
      {"no prober", false, false, false},
      {"a scan already runs", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.menus->scan = {};
    fake = std::make_shared<FakeScanner>();
    app.menus->scan.scanner = fake;
    fake->prober = c.prober;
    fake->cache = std::vector{plugin("Old", "A")};
    if (c.already_scanning) fake->progress = std::pair<std::size_t, std::size_t>{1, 4};
    menus::scan_at_launch(*app.menus);
    EXPECT_EQ(fake->updates, c.started ? 1 : 0);
    EXPECT_EQ(app.menus->scan.asked, c.started);
    EXPECT_EQ(app.menus->scan.at_launch, c.started);
    EXPECT_EQ(launch(), (menus::LaunchScan{.count = 0, .active = true, .done = !c.started}));
    if (c.started) { EXPECT_EQ(app.menus->scan.before, 1U); }
  }
}

TEST_F(ScanFlow, ReturnScansOnlyWhenTheFoldersChangedAndNothingRuns) {
  struct Case {
    const char* name;
    bool prober, changes, scanning, asked;
    bool started;
  };
  const std::vector<Case> cases = {
      {"changed", true, true, false, false, true},
      {"unchanged", true, false, false, false, false},
      {"no prober", false, true, false, false, false},
      {"registry scanning", true, true, true, false, false},
      {"our scan not handled yet", true, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.menus->scan = {};
    fake = std::make_shared<FakeScanner>();
    app.menus->scan.scanner = fake;
    fake->prober = c.prober;
    fake->changes = c.changes;
    if (c.scanning) fake->progress = std::pair<std::size_t, std::size_t>{0, 2};
    app.menus->scan.asked = c.asked;
    menus::scan_on_return(*app.menus);
    EXPECT_EQ(fake->updates, c.started ? 1 : 0);
    EXPECT_EQ(launch().active, c.started);
    EXPECT_EQ(app.status, "");  // nothing is shown when nothing starts
  }
}

TEST_F(ScanFlow, AHandScanWithoutAProberPublishesAtOnce) {
  fake->prober = false;
  fake->on_disk = {plugin("Verb", "Acme"), plugin("Keys", "Acme", true), plugin("Comp", "")};
  const Json answer = menus::scan_vst3(app.core, *app.menus);
  EXPECT_EQ(answer, (Json{{"found", 2}}));
  EXPECT_EQ(fake->rescans, 1);
  EXPECT_TRUE(app.state.show_vst3_scan);
  EXPECT_EQ(app.status, "Found 2 VST3 effects. They are in Effects \u203A VST3.");
  ASSERT_TRUE(app.menus->scan.result);
  EXPECT_EQ(*app.menus->scan.result, (menus::ScanResult{.total = 3, .effects = 2, .instruments = 1, .fresh = 3}));
  EXPECT_EQ(app.state.vst3_effects,
            (Json::array({Json{{"id", "vst3:Verb"}, {"name", "Verb"}, {"vendor", "Acme"}},
                          Json{{"id", "vst3:Comp"}, {"name", "Comp"}, {"vendor", ""}}})));
  EXPECT_EQ(app.state.vst3_found.size(), 3U);
  // The Effects menu shows them at once, grouped by vendor.
  (void)menus::effects_nodes();
  EXPECT_EQ(menus::effect_for_path("Effects > VST3 > Acme > Verb"), "vst3:Verb");
  EXPECT_EQ(menus::effect_for_path("Effects > VST3 > Other > Comp"), "vst3:Comp");
  EXPECT_EQ(menus::effect_for_path("Effects > VST3 > Acme > Keys"), std::nullopt);
  // The command of the menu item reaches the same scan.
  fake->on_disk.pop_back();
  const auto ran = app.run("ui.fx_scan_vst3", Json::object());
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(*ran, (Json{{"found", 1}}));
}

TEST_F(ScanFlow, AHandScanWithAProberRunsInTheBackgroundAndReportsItsTotal) {
  fake->cache = std::vector{plugin("Old", "A")};
  fake->on_disk = {plugin("Old", "A"), plugin("New", "B")};
  EXPECT_EQ(menus::scan_vst3(app.core, *app.menus), (Json{{"scanning", true}}));
  EXPECT_EQ(app.status, "Looking for VST3 plug-ins\u2026");
  EXPECT_FALSE(app.menus->scan.at_launch);

  fake->progress = std::pair<std::size_t, std::size_t>{1, 2};
  frame();
  EXPECT_EQ(app.status, "Looking for VST3 plug-ins\u2026 1 of 2");
  EXPECT_EQ(window.next_frame_after, 0.15);

  fake->end_scan();
  frame();
  EXPECT_FALSE(app.menus->scan.asked);
  EXPECT_EQ(app.status, "Found 2 VST3 effects. They are in Effects \u203A VST3.");
  EXPECT_EQ(app.menus->scan.result->fresh, 1U);
  // A later frame leaves the text alone.
  frame();
  EXPECT_EQ(app.status, "Found 2 VST3 effects. They are in Effects \u203A VST3.");
}

TEST_F(ScanFlow, TheEndOfAnAutomaticScanReportsNewPlugins) {
  struct Case {
    const char* name;
    std::size_t cached_before;
    std::size_t on_disk;
    std::string status_before;
    std::string status_after;
    std::uint64_t count;
  };
  const std::vector<Case> cases = {
      {"one new", 2, 3, "", "1 new plug-in found: it is in Effects and MODULES.", 1},
      {"three new, instruments counted", 0, 3, "", "3 new plug-ins found: they are in Effects and MODULES.", 3},
      {"nothing new keeps the earlier text", 3, 3, "Saved.", "Saved.", 0},
      {"nothing new clears the progress text", 3, 3, "Looking for VST3 plug-ins\u2026", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.menus->scan = {};
    fake = std::make_shared<FakeScanner>();
    app.menus->scan.scanner = fake;
    fake->on_disk = {plugin("A", "V"), plugin("B", "V", true), plugin("C", "V")};
    fake->on_disk.resize(c.on_disk);
    if (c.cached_before > 0) fake->cache = std::vector(fake->on_disk.begin(), fake->on_disk.begin() + c.cached_before);
    menus::scan_at_launch(*app.menus);
    fake->progress.reset();  // the scan thread has not begun yet
    EXPECT_EQ(menus::launch_scan_state(*app.menus).kind, menus::LaunchScanState::Kind::Starting);
    fake->progress = std::pair<std::size_t, std::size_t>{0, 1};
    fake->name = "B";
    EXPECT_EQ(menus::launch_scan_state(*app.menus),
              (menus::LaunchScanState{.kind = menus::LaunchScanState::Kind::Scanning, .bundle = "B", .done = 0, .total = 1}));
    app.status = c.status_before;
    fake->end_scan();
    frame();
    EXPECT_EQ(app.status, c.status_after);
    EXPECT_EQ(launch(), (menus::LaunchScan{.count = c.count, .active = true, .done = true}));
    EXPECT_EQ(menus::launch_scan_state(*app.menus),
              (menus::LaunchScanState{.kind = menus::LaunchScanState::Kind::Finished, .count = c.count}));
  }
}

TEST_F(ScanFlow, AHandScanDuringAnAutomaticOneStartsNothingNew) {
  fake->on_disk = {plugin("A", "V")};
  menus::scan_at_launch(*app.menus);
  fake->progress = std::pair<std::size_t, std::size_t>{0, 1};
  EXPECT_EQ(menus::scan_vst3(app.core, *app.menus), (Json{{"scanning", true}}));
  EXPECT_EQ(fake->updates, 1);
  EXPECT_EQ(app.status, "Looking for VST3 plug-ins\u2026");
  fake->end_scan();
  frame();
  // Reported as the automatic scan it joined.
  EXPECT_EQ(app.status, "1 new plug-in found: it is in Effects and MODULES.");
}

TEST_F(ScanFlow, AScanWantedByAMenuRunsNextFrameUnlessOneRuns) {
  fake->prober = false;
  fake->on_disk = {plugin("A", "V")};
  fake->progress = std::pair<std::size_t, std::size_t>{0, 1};
  want_scan = true;
  frame();
  EXPECT_EQ(fake->rescans, 0);  // dropped, not queued
  frame();
  EXPECT_EQ(fake->rescans, 0);
  fake->progress.reset();
  want_scan = true;
  frame();
  EXPECT_EQ(fake->rescans, 1);
  EXPECT_TRUE(app.state.show_vst3_scan);
  // The request is taken out of the toolkit memory by the pass.
  davud_kit::ui::Context kit(nullptr);
  menus::ask_vst3_scan(kit);
  EXPECT_EQ(kit.memory().get<bool>(davud_kit::ui::derive(0, menus::kScanWanted)), true);
  menus::finish_vst3_scan(app.core, hosts::menus_host(app), window, kit);
  EXPECT_EQ(kit.memory().get<bool>(davud_kit::ui::derive(0, menus::kScanWanted)), std::nullopt);
  EXPECT_EQ(fake->rescans, 2);
}

TEST_F(ScanFlow, PublishingCountsEveryClassAndStoresOnlyEffects) {
  struct Case {
    const char* name;
    std::vector<Vst3Descriptor> found;
    std::uint64_t before;
    menus::ScanResult result;
    std::size_t stored;
  };
  const std::vector<Case> cases = {
      {"mixed", {plugin("A", "V"), plugin("S", "V", true)}, 1, {2, 1, 1, 1}, 1},
      {"only instruments", {plugin("S", "V", true)}, 0, {1, 0, 1, 1}, 0},
      {"fewer than before", {plugin("A", "V")}, 5, {1, 1, 0, 0}, 1},
      {"nothing", {}, 0, {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.menus->scan.before = c.before;
    fake->empty = {"/plugins/Empty.vst3"};
    EXPECT_EQ(menus::publish_vst3(app.core, *app.menus, c.found), (Json{{"found", c.stored}}));
    EXPECT_EQ(*app.menus->scan.result, c.result);
    // Present even when empty: a scan has published.
    ASSERT_TRUE(app.state.vst3_effects.is_array());
    EXPECT_EQ(app.state.vst3_effects.size(), c.stored);
    EXPECT_EQ(app.state.vst3_empty, (Json::array({"/plugins/Empty.vst3"})));
    EXPECT_EQ(app.status, "Found " + std::to_string(c.stored) + " VST3 effects. They are in Effects \u203A VST3.");
  }
  // With no effects the VST3 submenu again holds only the scan item.
  const auto nodes = menus::effects_nodes();
  EXPECT_EQ(nodes.back().path, "Effects > VST3");
  EXPECT_EQ(nodes.back().children.size(), 1U);
}

TEST_F(ScanFlow, GuardListsAreCopiedWhenTheirRevisionChanges) {
  fake->guard_list = {{"/plugins/Bad.vst3", "the plug-in failed to start"}};
  fake->guard_rev = 1;
  fake->cache = std::vector{plugin("A", "V")};
  app.status = "Kept.";
  frame();
  EXPECT_EQ(app.state.vst3_guarded, (Json::array({Json::array({"/plugins/Bad.vst3", "the plug-in failed to start"})})));
  // The cached list is published again, with the status left as it was.
  EXPECT_EQ(app.state.vst3_effects.size(), 1U);
  EXPECT_EQ(app.status, "Kept.");
}

TEST(ScanWindow, ResultLinesSayWhatTheScanFound) {
  struct Case {
    const char* name;
    menus::ScanResult result;
    std::string totals;
    std::optional<std::string> fresh;
    bool where;
  };
  const std::vector<Case> cases = {
      {"first scan: every class new", {4, 3, 1, 4}, "4 VST3 plug-ins: 3 effects, 1 instruments", std::nullopt, true},
      {"rescan, nothing new", {4, 3, 1, 0}, "4 VST3 plug-ins: 3 effects, 1 instruments",
       "Nothing new since the last scan.", true},
      {"one new", {4, 3, 1, 1}, "4 VST3 plug-ins: 3 effects, 1 instruments", "1 new plug-in.", true},
      {"two new", {4, 4, 0, 2}, "4 VST3 plug-ins: 4 effects, 0 instruments", "2 new plug-ins.", true},
      {"no plug-ins", {0, 0, 0, 0}, "No VST3 plug-ins were found on this computer.", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = menus::result_lines(c.result);
    EXPECT_EQ(lines.totals, c.totals);
    EXPECT_EQ(lines.fresh, c.fresh);
    EXPECT_EQ(lines.where, c.where);
  }
  EXPECT_EQ(menus::progress_line(2, 5, std::string("Verb")), "3 of 5 \u00B7 Verb");
  EXPECT_EQ(menus::progress_line(0, 3, std::nullopt), "1 of 3 \u00B7 ");
  EXPECT_EQ(menus::progress_line(0, 0, std::string("Verb")), "");
}

TEST(PluginGuard, NamesOfSetAsidePlugins) {
  const std::vector<std::pair<std::filesystem::path, std::string>> bundles = {
      {"/usr/lib/vst3/Foo.vst3", "Foo"},
      {"/a/b.c.vst3", "b.c"},
      {"/a/.vst3", ".vst3"},
      {"/a/Plain", "Plain"},
  };
  for (const auto& [path, name] : bundles) EXPECT_EQ(guard::bundle_name(path), name) << path;

  FakeScanner registry;
  registry.on_disk = {plugin("Verb", "Acme")};
  const guard::Vst3Names names = [&](std::string_view id) { return registry.class_name(id); };
  EXPECT_EQ(guard::blocked_name(names, "eq_1band"), "Zazu EQ");
  EXPECT_EQ(guard::blocked_name(names, "vst3:Verb"), "Verb");
  EXPECT_EQ(guard::blocked_name(names, "vst3:Gone"), "vst3:Gone");

  EXPECT_EQ(words::found_text("Verb", 0), "");
  EXPECT_EQ(words::found_text("Verb", 1),
            "Zavodu Redovavi: Verb closed DAVUD the last time and is set aside. Your projects open without it.");
  EXPECT_EQ(words::found_text("Verb", 3),
            "Zavodu Redovavi: Verb and 2 more closed DAVUD the last time and are set aside. Your projects open "
            "without them.");
}

TEST_F(ScanFlow, APluginSetAsideAtStartOpensTheWindowWithTheReport) {
  guard::guardian_found(app.core, hosts::guard_host(app), {});
  EXPECT_FALSE(app.state.show_vst3_scan);
  guard::guardian_found(app.core, hosts::guard_host(app), {{"eq_1band", "load"}, {"vst3:X", "load"}});
  EXPECT_TRUE(app.state.show_vst3_scan);
  EXPECT_EQ(app.status, words::found_text("Zazu EQ", 2));
  // One plug-in: the report says what it was doing.
  guard::guardian_found(app.core, hosts::guard_host(app),
                        {{"eq_1band", std::string(davud_plugin_guard::kProcessReason)}});
  EXPECT_EQ(app.status, words::found_text("Zazu EQ", 1) + " DAVUD closed while this plug-in was processing audio.");
}

TEST_F(ScanFlow, TheGuardianStartsWithTheStoredListAndReportsWhatCrashedLastTime) {
  const auto folder = std::filesystem::path(DAVUD_TEST_TMP) / "Guardian";
  std::filesystem::create_directories(folder);
  // Watch files of a process that is gone (it left no lock file).
  std::ofstream(folder / "999999-0.watch") << "load\neq_1band\n";
  std::ofstream(folder / "999999-1.watch") << "editor\nvst3:Gone\n";
  app.state.guardian_blocked = {{"vst3:Old", "stored earlier"}};
  guard::guardian_start(app.core, hosts::guard_host(app), folder);
  ASSERT_TRUE(app.guardian);
  EXPECT_TRUE(app.state.show_vst3_scan);
  EXPECT_EQ(app.status.rfind("Zavodu Redovavi: ", 0), 0U) << app.status;
  EXPECT_NE(app.status.find(" and 1 more closed DAVUD the last time"), std::string::npos) << app.status;
  ASSERT_EQ(app.state.guardian_blocked.size(), 3U);
  EXPECT_EQ(app.state.guardian_blocked.front(), (std::pair<std::string, std::string>{"vst3:Old", "stored earlier"}));
  EXPECT_EQ(app.state.guardian_revision, app.guardian->revision());

  // A second start finds nothing new and says nothing.
  app.status.clear();
  app.state.show_vst3_scan = false;
  guard::guardian_start(app.core, hosts::guard_host(app), folder);
  EXPECT_EQ(app.status, "");
  EXPECT_FALSE(app.state.show_vst3_scan);
  EXPECT_EQ(app.state.guardian_blocked.size(), 3U);
}

// The window's buttons, pressed through the toolkit's event queue.
TEST_F(ScanFlow, TheWindowStopsAScanAndAllowsASetAsideBundleAgain) {
  widgets_test::Frames frames;
  const auto draw = [&] {
    app.menus->drawn.clear();
    menus::vst3_scan_window(app.core, hosts::menus_host(app), IM_COL32(128, 128, 128, 255));
  };
  const auto click = [&](const std::string& name) {
    for (const auto& [path, r] : app.menus->drawn) {
      if (path != std::string(menus::kVst3WindowTitle) + " > " + name) continue;
      frames.click(r[0] + r[2] / 2, r[1] + r[3] / 2, draw);
      return true;
    }
    return false;
  };
  fake->progress = std::pair<std::size_t, std::size_t>{3, 8};
  fake->name = "Verb";
  app.state.vst3_guarded = Json::array({Json::array({"/p/Bad.vst3", "the plug-in failed to start"})});
  frames.frame(draw);
  EXPECT_TRUE(app.menus->scan.window_waits);
  ASSERT_TRUE(click("Stop"));
  EXPECT_EQ(fake->stops, 1);
  ASSERT_TRUE(click("Stop"));  // harmless a second time
  EXPECT_EQ(fake->stops, 2);
  ASSERT_TRUE(click("Allow Again: Bad"));
  EXPECT_EQ(fake->released, (std::vector<std::filesystem::path>{"/p/Bad.vst3"}));

  // Once the scan has ended the window shows the result and no Stop button.
  fake->end_scan();
  app.menus->scan.result = menus::ScanResult{.total = 2, .effects = 2, .instruments = 0, .fresh = 0};
  frames.frame(draw);
  EXPECT_FALSE(click("Stop"));
}

}  // namespace vst3_scan_test

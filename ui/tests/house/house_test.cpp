// The house plug-ins on folders of fake bundles: which entries are taken,
// their order, shadowing of scanned plug-ins, and the self-test's lines and
// verdicts with plug-ins that pass and one that puts out NaN.

#include "davud/ui/house/house.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace house_test {

namespace house = davud_ui::house;
using davud_dsp::Category;
using house::HousePlugin;
namespace fs = std::filesystem;

// A plug-in that passes its input through, or puts out NaN from a given block on.
class Fake final : public davud_dsp::Plugin {
 public:
  // The id is copied from the name before the name is moved into its own field; the other way
  // round the id would come out empty. `controls` only sets how many parameters are listed, as the
  // self-test prints that number.
  Fake(std::string name, std::size_t controls, std::optional<int> nan_from) : nan_from_(nan_from) {
    info_.id = name;
    info_.name = std::move(name);
    info_.params.resize(controls);
  }
  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {}
  void reset() override {}
  bool set_param(std::string_view, float) override { return false; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void process(davud_dsp::Channels channels, std::size_t frames) override {
    // Blocks count from 0, and the count moves only when `nan_from_` is set. With 93, blocks 0 to
    // 92 pass untouched and the 94th gets one NaN, in the last frame of the second channel, so a
    // check of the first channel or the first frames alone would miss it. It needs two channels
    // and at least one frame.
    if (nan_from_ && block_++ >= *nan_from_) channels[1][frames - 1] = std::nanf("");
  }

 private:
  davud_dsp::PluginInfo info_;
  std::optional<int> nan_from_;
  int block_ = 0;
};

// A folder of bundles together with a host that answers from the maps below. The host's functions
// keep a pointer to the rig, so the rig must stay alive and in place while a host from it is used.
struct Rig {
  // The process id and the test's name keep tests that run at the same time out of each other's
  // folders.
  fs::path dir = fs::path(testing::TempDir()) / ("house_" + std::to_string(::getpid()) + "_" +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name());
  std::map<std::string, std::vector<HousePlugin>> classes;  // by bundle file name
  std::vector<std::string> registered;
  std::map<std::string, std::optional<int>> nan_from;  // by id

  Rig() {
    // Process ids come round again, so a folder left by a run that broke off is cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Rig() { fs::remove_all(dir); }
  // Makes the bundle as a folder on disk and notes its classes under the same name. A folder made
  // without this call is on disk but unknown to the host, which then refuses it.
  void bundle(const std::string& name, std::vector<HousePlugin> inside = {}) {
    fs::create_directories(dir / name);
    classes[name] = std::move(inside);
  }
  house::Host host() {
    house::Host h;
    h.register_bundle = [this](const fs::path& path) -> std::expected<std::vector<HousePlugin>, std::string> {
      // Noted before the lookup, so the list holds each bundle the host was asked for, also those
      // it refuses.
      registered.push_back(path.filename().string());
      auto found = classes.find(path.filename().string());
      if (found == classes.end()) return std::unexpected(std::string("no module"));
      return found->second;
    };
    // The id decides everything: `broken` fails, and other ids give a plug-in with as many
    // controls as the id has letters, so DRAE has 4 and VEK has 3.
    h.instantiate = [this](std::string_view id) -> std::expected<std::unique_ptr<davud_dsp::Plugin>, std::string> {
      if (id == "broken") return std::unexpected(std::string("cannot create"));
      // `contains` is asked first because `operator[]` would add an entry for every id looked up.
      const auto nan = nan_from.contains(std::string(id)) ? nan_from[std::string(id)] : std::nullopt;
      return std::make_unique<Fake>(std::string(id), id.size(), nan);
    };
    return h;
  }
};

TEST(HousePlugins, NamesAndCategories) {
  struct Case {
    std::string_view name;
    bool carried;
  };
  // Case, spaces and hyphens do not count, so the spellings of SULM II are one name. A further
  // word makes another name, and an empty name is not carried.
  for (const auto& c : std::vector<Case>{{"VEK", true}, {"Sulm II", true}, {"SULM-II", true}, {"sulmii", true},
                                         {"drae", true}, {"VEK Beta", false}, {"VEK Sidechain", false}, {"", false}}) {
    EXPECT_EQ(house::carried(c.name), c.carried) << c.name;
  }
  // A carried name sets the category whatever the plug-in says of itself; other names keep the
  // category they came with.
  EXPECT_EQ(house::category_of("Drae", Category::Reverb), Category::Dynamics);
  EXPECT_EQ(house::category_of("SULM II", Category::Other), Category::Dynamics);
  EXPECT_EQ(house::category_of("Reverb", Category::Reverb), Category::Reverb);
}

TEST(HousePlugins, OnlyCarriedBundlesAreLoadedAndTheirCarriedClassesListedByName) {
  Rig rig;
  rig.bundle("SULM II.vst3", {{"id:sulm", "SULM II", false, Category::Other}});
  // A carried bundle may hold classes that are not carried: DRAE Extra is loaded with its bundle
  // but must not be listed.
  rig.bundle("Drae.VST3", {{"id:drae", "DRAE", false, Category::Reverb}, {"id:drae-x", "DRAE Extra", false, Category::Reverb}});
  rig.bundle("VEK.vst3", {{"id:vek", "VEK", false, Category::Other}, {"id:vek-sc", "VEK Sidechain", false, Category::Other},
                          {"id:vek-synth", "vek", true, Category::Instrument}});
  // Each of these fails on its file name alone: a further word, a wrong ending, nothing before the
  // ending. All hold a class named VEK, so one taken by mistake would show in both lists below.
  for (const char* other : {"VEK Beta.vst3", "drae.vst3.bak", ".vst3"}) rig.bundle(other, {{"id:x", "VEK", false, Category::Other}});
  std::ofstream(rig.dir / "notes.txt") << "x";
  const auto list = house::discover(rig.dir, rig.host());
  // A folder is read in no fixed order, so this order has to come from sorting. The ending matches
  // in either case, as Drae.VST3 shows.
  EXPECT_EQ(rig.registered, (std::vector<std::string>{"Drae.VST3", "SULM II.vst3", "VEK.vst3"}));
  const std::vector<HousePlugin> expected = {
      {"id:drae", "DRAE", false, Category::Dynamics},
      {"id:sulm", "SULM II", false, Category::Dynamics},
      {"id:vek", "VEK", false, Category::Dynamics},
      {"id:vek-synth", "vek", true, Category::Dynamics},
  };
  // Names keep the spelling of their class, and the instrument too is moved to Dynamics.
  EXPECT_EQ(list, expected);
  // Blanks around the name and its case are ignored, but one more character, as in VEK2, makes it
  // another plug-in.
  EXPECT_TRUE(house::shadows_in(list, "  vek "));
  EXPECT_TRUE(house::shadows_in(list, "Sulm ii"));
  EXPECT_FALSE(house::shadows_in(list, "VEK2"));
}

TEST(HousePlugins, AFailingBundleOrAMissingFolderShortensTheList) {
  Rig rig;
  rig.bundle("VEK.vst3", {{"id:vek", "VEK", false, Category::Dynamics}});
  fs::create_directories(rig.dir / "DRAE.vst3");  // no classes known: the host refuses it
  EXPECT_EQ(house::discover(rig.dir, rig.host()).size(), 1U);
  EXPECT_TRUE(house::discover(rig.dir / "missing", rig.host()).empty());
  EXPECT_TRUE(house::discover(std::nullopt, rig.host()).empty());
}

// The names differ only in case, so the two entries stand side by side in the list, and the one
// spelled VEK is kept.
TEST(HousePlugins, EqualIdsNextToEachOtherCountOnce) {
  Rig rig;
  rig.bundle("DRAE.vst3", {{"id:same", "VEK", false, Category::Dynamics}});
  rig.bundle("VEK.vst3", {{"id:same", "vek", false, Category::Dynamics}});
  const auto list = house::discover(rig.dir, rig.host());
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].name, "VEK");
}

TEST(HouseSelfTest, LinesAndVerdicts) {
  Rig rig;
  // The name serves as the id too, so `nan_from` and the control count can be given by name.
  const auto plugin = [](std::string name) { return HousePlugin{name, name, false, Category::Dynamics}; };
  struct Case {
    std::string what;
    std::vector<HousePlugin> list;
    std::optional<fs::path> folder;
    std::expected<std::size_t, std::string> verdict;
    std::string lines;
  };
  rig.nan_from["SULM II"] = 93;  // only the last of the 94 blocks
  const std::vector<Case> cases = {
      {"no folder", {}, std::nullopt, std::unexpected(std::string("no plug-ins in (no folder)")), ""},
      {"empty folder", {}, fs::path("/opt/PlugIns"), std::unexpected(std::string("no plug-ins in /opt/PlugIns")), ""},
      {"three pass", {plugin("DRAE"), plugin("VEK"), plugin("SULM")}, rig.dir, 3,
       "  DRAE: ok (4 controls)\n  VEK: ok (3 controls)\n  SULM: ok (4 controls)\n"},
      {"NaN in the last block", {plugin("DRAE"), plugin("SULM II"), plugin("VEK")}, rig.dir,
       std::unexpected(std::string("SULM II: the sound that came out is not a number")), "  DRAE: ok (4 controls)\n"},
      {"cannot instantiate", {plugin("broken")}, rig.dir, std::unexpected(std::string("broken: cannot create")), ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // The verdict is the number of plug-ins that passed or the first failure. Lines are written as
    // plug-ins pass, so after SULM II fails the line for DRAE stands, SULM II has none and VEK is
    // not reached.
    EXPECT_EQ(house::selftest_of(c.list, c.folder, rig.host(), out), c.verdict) << c.what;
    EXPECT_EQ(out.str(), c.lines) << c.what;
  }
}

}  // namespace house_test

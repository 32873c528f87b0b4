#include "davud/engine/catalog.h"

#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cat = davud_engine::catalog;

namespace {

TEST(CatalogTest, BuiltInCatalogueHasItsEntries) {
  const auto& list = cat::entries();
  ASSERT_EQ(list.size(), 207U);
  std::set<std::string> paths;
  std::set<std::string> ids;
  std::size_t bound = 0;
  for (const auto& entry : list) {
    paths.insert(entry.path);
    if (entry.id) {
      ++bound;
      ids.insert(*entry.id);
    }
  }
  EXPECT_EQ(paths.size(), 207U);
  EXPECT_EQ(bound, 151U);
  EXPECT_EQ(ids.size(), 118U);
  EXPECT_EQ(list.front().path, "File > New Project...");
  EXPECT_EQ(list.front().id, "session.new");
  EXPECT_EQ(list.back().path, "AI Session > Play Again in the Selection");
  EXPECT_EQ(cat::catalog().size(), 207U);
  EXPECT_EQ(cat::catalog()[1], "File > Open Project...");
}

TEST(CatalogTest, CoverageOfTheBuiltInCatalogue) {
  const nlohmann::ordered_json report = cat::coverage_json();
  EXPECT_EQ(report.dump().substr(0, 15), R"({"implemented":)");
  EXPECT_EQ(report["total"], 207);
  EXPECT_EQ(report["implemented"], 151);
  EXPECT_EQ(report["percent"].get<double>(), 72.9);
  ASSERT_EQ(report["missing"].size(), 56U);
  EXPECT_EQ(report["missing"][0], "File > Share Link...");
  EXPECT_EQ(report["missing"][1], "File > Project Info");
  const auto& menus = report["per_menu"];
  ASSERT_EQ(menus.size(), 10U);
  EXPECT_EQ(menus.front().dump(), R"({"implemented":8,"menu":"AI Session","total":9})");
  EXPECT_EQ(menus.back().dump(), R"({"implemented":0,"menu":"Window","total":17})");
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"implemented", "missing", "per_menu", "percent", "total"}));
}

TEST(CatalogTest, ExtraBindingsFillOnlyUnboundPaths) {
  const std::vector<cat::ExtraBinding> extra = {
      {"File > Share Link...", "ui.share"},
      {"Edit > Undo", "ui.other"},
      {"Nowhere > Item", "ui.nowhere"},
      {"File > Share Link...", "ui.second"},
  };
  struct Case {
    const char* path;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"File > Share Link...", "ui.share"},
      {"Edit > Undo", "edit.undo"},
      {"Nowhere > Item", "ui.nowhere"},
      {"edit > Undo", std::nullopt},
      {"Edit >  Undo", std::nullopt},
      {"Edit>Undo", std::nullopt},
      {"Window > Console", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cat::implemented_by(c.path, extra), c.id) << c.path;
  EXPECT_EQ(cat::implemented_by("File > Share Link...", {}), std::nullopt);

  const auto report = cat::coverage_with(extra);
  EXPECT_EQ(report["implemented"], 152);
  EXPECT_EQ(report["missing"].size(), 55U);
}

TEST(CatalogTest, ParsingRules) {
  const auto list = cat::parse("A > One\tx.one\r\n   \n\nA > Two\t\r\nB >  Three  \n  B > Four \t  y.four  \nC");
  ASSERT_EQ(list.size(), 5U);
  EXPECT_EQ(list[0].path, "A > One");
  EXPECT_EQ(list[0].id, "x.one");
  EXPECT_EQ(list[1].path, "A > Two");
  EXPECT_EQ(list[1].id, std::optional<std::string>(""));  // present and empty
  EXPECT_EQ(list[2].path, "B >  Three");
  EXPECT_EQ(list[2].id, std::nullopt);
  EXPECT_EQ(list[3].path, "B > Four");
  EXPECT_EQ(list[3].id, "y.four");
  EXPECT_EQ(list[4].path, "C");

  const auto report = cat::coverage_of(list, {});
  EXPECT_EQ(report.dump(),
            R"({"implemented":3,"missing":["B >  Three","C"],"per_menu":[{"implemented":2,"menu":"A","total":2},)"
            R"({"implemented":1,"menu":"B","total":2},{"implemented":0,"menu":"C","total":1}],"percent":60.0,"total":5})");
}

TEST(CatalogTest, PercentRoundsHalvesAwayFromZeroAndIsZeroWhenEmpty) {
  EXPECT_EQ(cat::coverage_of({}, {})["percent"].get<double>(), 0.0);
  // 1 of 8 is 12.5 exactly; 1 of 16 is 6.25 -> 6.3.
  std::vector<cat::Entry> eight;
  for (int i = 0; i < 8; ++i) eight.push_back(cat::Entry{"M > " + std::to_string(i), std::nullopt});
  eight[0].id = "a.b";
  EXPECT_EQ(cat::coverage_of(eight, {})["percent"].get<double>(), 12.5);
  std::vector<cat::Entry> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(cat::Entry{"M > " + std::to_string(i), std::nullopt});
  sixteen[0].id = "a.b";
  EXPECT_EQ(cat::coverage_of(sixteen, {})["percent"].get<double>(), 6.3);
}

}  // namespace

#include "davud/kit/docking/reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "davud/json/text_reader.h"

namespace reading_test {

// A panel written as a one-member object, {"7": null}: the deepest form a
// panel may take in a stored layout.
struct Boxed {
  std::uint32_t n = 0;
  friend bool operator==(const Boxed&, const Boxed&) = default;
};

}  // namespace reading_test

template <>
struct std::hash<reading_test::Boxed> {
  std::size_t operator()(const reading_test::Boxed& b) const noexcept { return b.n; }
};

template <>
struct davud_json::Codec<reading_test::Boxed> {
  static void write(Writer& writer, const reading_test::Boxed& b) {
    writer.begin_object();
    writer.key(std::to_string(b.n));
    writer.null();
    writer.end_object();
  }
  static Result<reading_test::Boxed> read(Reader& reader) {
    if (auto begin = reader.begin_object(); !begin) return std::unexpected(begin.error());
    auto key = reader.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return std::unexpected(custom("no panel"));
    reading_test::Boxed b{static_cast<std::uint32_t>(std::stoul(std::string(**key)))};
    if (auto null = reader.read_null(); !null) return std::unexpected(null.error());
    auto end = reader.next_key();
    if (!end) return std::unexpected(end.error());
    if (*end) return std::unexpected(custom("two panels"));
    return b;
  }
};

namespace reading_test {

namespace dk = davud_kit::docking;
namespace dm = davud_kit::docking::model;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;
using N = dm::Node<Boxed>;
using W = dk::workspace::Workspace<Boxed>;
using Value = nlohmann::ordered_json;

// A side dock at tree depth `depth`, reached through the first children of
// horizontal splits, each split's second child a one-panel tab group.
W dock_at_depth(std::uint32_t depth) {
  dk::dock_model::Column<Boxed> column;
  column.width = 200.0F;
  column.groups.push_back({{Boxed{0}}, 0, false, std::nullopt});
  N node = N(dm::Dock<Boxed>{dk::dock_model::Side::Start, {column}});
  for (std::uint32_t d = 1; d < depth; ++d) {
    node = N(dm::Split<Boxed>{SplitAxis::Horizontal, SplitSize::ratio(0.5F), std::move(node),
                              N(dm::Tabs<Boxed>{{Boxed{d}}, 0})});
  }
  W workspace;
  workspace.layout.root = std::move(node);
  return workspace;
}

std::size_t nesting(const Value& value) {
  std::size_t deepest = 0;
  if (value.is_object() || value.is_array()) {
    for (const auto& child : value) deepest = std::max(deepest, nesting(child));
    return deepest + 1;
  }
  return 0;
}

TEST(DockingReads, TheDeepestValidLayoutReadsBackAndOneLevelMoreIsRefused) {
  const W deepest = dock_at_depth(64);
  ASSERT_TRUE(dk::workspace::validate(deepest).has_value());
  const std::string text = davud_json::to_text(deepest);
  const Value value = Value::parse(text);
  ASSERT_EQ(nesting(value), 136U);
  // Inside the settings document it sits one level deeper still.
  ASSERT_EQ(nesting(Value{{"docking", value}}), dk::max_nesting);

  auto read = dk::read_workspace<Boxed>(value);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(read->layout, deepest.layout);
  auto from_text = dk::read_workspace_text<Boxed>(text);
  ASSERT_TRUE(from_text.has_value()) << from_text.error().text();
  EXPECT_EQ(from_text->layout, deepest.layout);
  // The JSON layer's usual limit would refuse it.
  auto usual = davud_json::from_value<W>(value);
  ASSERT_FALSE(usual.has_value());
  EXPECT_EQ(usual.error().text(), "recursion limit exceeded");

  // Deeper than any valid layout: refused while reading, before validation.
  const W too_deep = dock_at_depth(65);
  const Value deeper = Value::parse(davud_json::to_text(too_deep));
  ASSERT_EQ(nesting(deeper), 138U);
  auto refused = dk::read_workspace<Boxed>(deeper);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "recursion limit exceeded");
  auto refused_text = dk::read_workspace_text<Boxed>(davud_json::to_text(too_deep));
  ASSERT_FALSE(refused_text.has_value());
  EXPECT_EQ(refused_text.error().message, "recursion limit exceeded");
}

TEST(DockingReads, StoredValuesAreReadInByteOrderOfTheirKeys) {
  // Two faults: "layout" sorts before "locked", so its fault is the one told,
  // whatever order the members were inserted in.
  Value value = Value::object();
  value["locked"] = 1;
  value["layout"] = Value{{"root", Value{{"Grid", Value::object()}}}, {"floating", Value::array()}};
  auto read = dk::read_workspace<Boxed>(value);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text(), "unknown variant `Grid`, expected one of `Split`, `Tabs`, `Stack`, `Dock`");
  // A key the text gave twice is one member holding the last value.
  auto repeated = dk::read_workspace<Boxed>(Value::parse(R"({"locked": 1, "locked": true})"));
  ASSERT_TRUE(repeated.has_value()) << repeated.error().text();
  EXPECT_TRUE(repeated->locked);
  // Read from its own text, a repeated key is refused.
  auto from_text = dk::read_workspace_text<Boxed>(R"({"locked": true, "locked": true})");
  ASSERT_FALSE(from_text.has_value());
  EXPECT_EQ(from_text.error().message, "duplicate field `locked`");
}

}  // namespace reading_test

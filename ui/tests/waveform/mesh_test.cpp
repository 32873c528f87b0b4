/*
 * Checks the triangles that turn waveform columns into a feathered shape. strip lays vertex
 * columns of four vertices each, from the upper feather to the lower, and starts a new shape after
 * an absent column. paint builds on the same columns, with or without edge strips over a dimmed
 * body.
 */
#include "davud/ui/waveform/mesh.h"

#include <gtest/gtest.h>

namespace waveform_mesh_test {

using namespace davud_ui::waveform;
using davud_ui::waveform::Rect;
using davud_ui::waveform::Grid;
using davud_ui::waveform::Column;
using davud_ui::widgets::Rgba;

constexpr Rgba kInk{200, 100, 50, 255};

Grid one_per_point() {
  return *Grid::make({0, 0, 10, 100}, {0, 0, 10, 100}, 0.0F, 10.0, 0, 1.0F);
}

TEST(WaveformMesh, RunsFeatheredEdgesAndFlatStretches) {
  const Column a{40, 60};
  const Column b{30, 70};
  // Each gap between neighbouring vertex columns of a run holds three bands of two triangles, and
  // a run has one extra vertex column at either end. So {a, b, a} has 5 vertex columns, 4 gaps and
  // 24 triangles, while the break in the fifth case leaves 3 + 3 vertex columns and 2 + 2 gaps.
  const struct {
    const char* what;
    std::vector<std::optional<Column>> columns;
    std::size_t vertex_columns;
    std::size_t triangles;
  } cases[] = {
      {"nothing", {}, 0, 0},
      {"one column", {a}, 3, 12},
      {"a flat run keeps no inner vertices", {a, a, a, a}, 4, 18},
      {"a change needs its own", {a, b, a}, 5, 24},
      {"an absent column breaks the shape", {a, std::nullopt, a}, 6, 24},
      {"all absent", {std::nullopt, std::nullopt}, 0, 0},
  };
  for (const auto& c : cases) {
    Mesh mesh;
    strip(one_per_point(), c.columns, kInk, mesh);
    EXPECT_EQ(mesh.vertices.size(), c.vertex_columns * 4) << c.what;
    EXPECT_EQ(mesh.indices.size(), c.triangles * 3) << c.what;
    for (const auto index : mesh.indices) ASSERT_LT(index, mesh.vertices.size()) << c.what;
  }
}

TEST(WaveformMesh, VertexColumnsFeatherHalfADevicePixel) {
  Mesh mesh;
  strip(one_per_point(), {Column{50, 50}}, kInk, mesh);  // silent: widened to one hairline
  ASSERT_EQ(mesh.vertices.size(), 12U);
  EXPECT_EQ(mesh.vertices[0].x, 0.0F);  // x - f at the run's start
  EXPECT_EQ(mesh.vertices[4].x, 0.5F);
  EXPECT_EQ(mesh.vertices[8].x, 1.0F);  // x + f at its end
  // The hairline spans 49.5 to 50.5, and each edge is feathered by 0.5 to both sides: 49 and 50,
  // then 50 and 51.
  const float ys[] = {49.0F, 50.0F, 50.0F, 51.0F};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.vertices[static_cast<std::size_t>(4 + i)].y, ys[i]);
  EXPECT_EQ(mesh.vertices[4].colour, Rgba{});  // the feather is transparent
  EXPECT_EQ(mesh.vertices[5].colour, kInk);
  EXPECT_EQ(mesh.vertices[7].colour, Rgba{});
}

TEST(WaveformMesh, OutlinesDimTheBodyAndFollowTheEdges) {
  const std::vector<std::optional<Column>> columns = {Column{40, 60}, Column{20, 80}};
  const Mesh plain = paint(one_per_point(), columns, kInk, false, false);
  const Mesh outlined = paint(one_per_point(), columns, kInk, true, false);
  const Mesh rectified = paint(one_per_point(), columns, kInk, true, true);
  // The body comes first in the mesh, followed by a strip for each of the two edges, or by a
  // single one when rectified.
  EXPECT_EQ(outlined.vertices.size(), plain.vertices.size() * 3);
  EXPECT_EQ(rectified.vertices.size(), plain.vertices.size() * 2);
  EXPECT_EQ(outlined.vertices[1].colour, (Rgba{110, 55, 28, 140}));  // 0.55 of each stored byte, rounded
  // The top edge of the first column reaches halfway to its neighbour: 30 .. 40, plus half a hairline.
  const Vertex& edge_top = outlined.vertices[plain.vertices.size() + 1];
  EXPECT_EQ(edge_top.y, 29.5F + 0.5F);
  EXPECT_EQ(edge_top.colour, kInk);
}

}  // namespace waveform_mesh_test

/*
 * Turns columns of upper and lower edges into a triangle mesh with soft borders. paint chooses
 * which layers to lay down, edge derives thin bands from the columns, and strip appends each
 * layer's vertices and indices to the same Mesh. An empty column ends the current run, so gaps
 * stay unpainted.
 */
#include "davud/ui/waveform/mesh.h"

#include <algorithm>

namespace davud_ui::waveform {

namespace {

// Grows a thin column about its middle: 10 to 10.2 with a hairline of 1 becomes 9.6 to 10.6.
Column widened(const Column& c, float hairline) {
  if (c.second - c.first >= hairline) return c;
  const float sum = c.first + c.second;
  return {(sum - hairline) / 2.0F, (sum + hairline) / 2.0F};
}

// Appends four vertices at x, blending between clear and colour over 2f at both ends. With join
// set, the four vertices before them must be the previous column of the same run, as first - 4 is
// taken unchecked.
void vertex_column(Mesh& mesh, float x, const Column& c, float f, widgets::Rgba colour, bool join) {
  const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
  const widgets::Rgba clear{};
  mesh.vertices.push_back({x, c.first - f, clear});
  mesh.vertices.push_back({x, c.first + f, colour});
  mesh.vertices.push_back({x, c.second - f, colour});
  mesh.vertices.push_back({x, c.second + f, clear});
  if (!join) return;
  const std::uint32_t a = first - 4;
  const std::uint32_t b = first;
  for (std::uint32_t e = 0; e < 3; ++e) {
    mesh.indices.insert(mesh.indices.end(), {a + e, a + e + 1, b + e});
    mesh.indices.insert(mesh.indices.end(), {a + e + 1, b + e + 1, b + e});
  }
}

// One edge of the columns as a hairline band reaching halfway to each neighbour.
std::vector<std::optional<Column>> edge(const std::vector<std::optional<Column>>& columns, bool top, float hairline) {
  const auto value = [&](std::size_t k) { return top ? columns[k]->first : columns[k]->second; };
  std::vector<std::optional<Column>> out(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (!columns[k]) continue;
    const float y = value(k);
    // A step from 10 to 20 meets at 15 from both sides, so steep edges stay connected.
    const float left = k > 0 && columns[k - 1] ? (y + value(k - 1)) / 2.0F : y;
    const float right = k + 1 < columns.size() && columns[k + 1] ? (y + value(k + 1)) / 2.0F : y;
    out[k] = Column{std::min({y, left, right}) - hairline / 2.0F, std::max({y, left, right}) + hairline / 2.0F};
  }
  return out;
}

}  // namespace

void strip(const Grid& grid, const std::vector<std::optional<Column>>& columns, widgets::Rgba colour, Mesh& mesh) {
  const float f = grid.points_per_pixel / 2.0F;
  const auto at = [&](std::size_t k) -> std::optional<Column> {
    if (k >= columns.size() || !columns[k]) return std::nullopt;
    return widened(*columns[k], grid.hairline);
  };
  bool in_run = false;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const auto c = at(k);
    if (!c) {
      in_run = false;
      continue;
    }
    const float x = grid.column_x(k);
    const auto left = k > 0 ? at(k - 1) : std::nullopt;
    const auto right = at(k + 1);
    if (!in_run) {
      vertex_column(mesh, x - f, *c, f, colour, false);
      in_run = true;
    }
    // A column equal to both neighbours adds nothing, as one set of quads spans the flat stretch:
    // ten equal columns make 4 vertex columns instead of 12.
    if (!(left && right && *left == *c && *right == *c)) vertex_column(mesh, x, *c, f, colour, true);
    if (!right) vertex_column(mesh, x + f, *c, f, colour, true);
  }
}

Mesh paint(const Grid& grid, const std::vector<std::optional<Column>>& columns, widgets::Rgba colour, bool outlines,
           bool rectified) {
  Mesh mesh;
  if (!outlines) {
    strip(grid, columns, colour, mesh);
    return mesh;
  }
  // The edges come after the body so that they are drawn over it.
  strip(grid, columns, widgets::times(colour, 0.55F), mesh);
  strip(grid, edge(columns, true, grid.hairline), colour, mesh);
  if (!rectified) strip(grid, edge(columns, false, grid.hairline), colour, mesh);
  return mesh;
}

}  // namespace davud_ui::waveform

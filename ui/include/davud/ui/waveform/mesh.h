#pragma once
// Peak columns turned into one triangle mesh per lane: a solid body with
// half-device-pixel feathered edges, flat stretches without inner vertices,
// and an absent column breaking the shape. With outlines the body is dimmed
// and a hairline follows its edges.

#include <cstdint>
#include <optional>
#include <vector>

#include "davud/ui/waveform/columns.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::waveform {

struct Vertex {
  float x = 0.0F;
  float y = 0.0F;
  widgets::Rgba colour;
};

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
};

// Adds the columns to the mesh in the colour.
void strip(const Grid& grid, const std::vector<std::optional<Column>>& columns, widgets::Rgba colour, Mesh& mesh);
// The lane's whole mesh: the body, and with outlines a dimmed body under
// hairlines along the top edges and (unless rectified) the bottom edges.
Mesh paint(const Grid& grid, const std::vector<std::optional<Column>>& columns, widgets::Rgba colour, bool outlines,
           bool rectified);

}  // namespace davud_ui::waveform

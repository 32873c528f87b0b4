#include "davud/ui/waveform/draw.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace davud_ui::waveform {

namespace draw_detail {

// Cells of the UI thread, set around one drawing call and put back after it.
thread_local std::optional<Fade> preview_fade;
thread_local std::optional<std::pair<double, std::int64_t>> zoom_override;
thread_local float trial_gain = 1.0F;

ImVec2 at(Point p) { return {p.x, p.y}; }

// The audio read for a lane's columns in the frames before: while neither
// the audio, its place, the zoom nor the lane's width change (most frames,
// the moving cursor's among them) the columns read the same windows of the
// same samples, and the overview is not walked again. The key names the
// samples by their address and length and a few of their values, so that
// other audio at a freed address is never taken for the old; what a frame
// did not ask for goes at the next one.
struct PairKey {
  const float* samples = nullptr;
  std::size_t size = 0;
  std::uint64_t first = 0;
  std::uint64_t step = 0;
  std::uint64_t widening = 0;
  std::size_t count = 0;
  bool power = false;
  std::uint64_t print = 0;

  friend bool operator<(const PairKey& a, const PairKey& b) {
    return std::tie(a.samples, a.size, a.first, a.step, a.widening, a.count, a.power, a.print) <
           std::tie(b.samples, b.size, b.first, b.step, b.widening, b.count, b.power, b.print);
  }
};

struct PairEntry {
  Pairs pairs;
  int frame = 0;
};

struct PairCache {
  std::map<PairKey, PairEntry> entries;
  int frame = -1;
};

thread_local PairCache pair_cache;

constexpr std::size_t kMostCached = 4096;
constexpr std::size_t kPrintSamples = 16;

std::uint64_t print_of(std::span<const float> samples) {
  std::uint64_t hash = 1469598103934665603ULL;
  if (samples.empty()) return hash;
  for (std::size_t i = 0; i < kPrintSamples; ++i) {
    const std::size_t at = (samples.size() - 1) * i / (kPrintSamples - 1);
    hash = (hash ^ std::bit_cast<std::uint32_t>(samples[at])) * 1099511628211ULL;
  }
  return hash;
}

const Pairs& cached_pairs(const Grid& grid, const SpanMap& span, const davud_audio_io::peaks::Peaks& peaks,
                          std::span<const float> samples, PeakStyle style) {
  PairCache& cache = pair_cache;
  const int frame = ImGui::GetFrameCount();
  if (frame != cache.frame) {
    std::erase_if(cache.entries, [&](const auto& entry) { return entry.second.frame < cache.frame; });
    if (cache.entries.size() > kMostCached) cache.entries.clear();
    cache.frame = frame;
  }
  const ColumnWindows windows = column_windows(grid, span);
  const PairKey key{samples.data(),
                    samples.size(),
                    std::bit_cast<std::uint64_t>(windows.first),
                    std::bit_cast<std::uint64_t>(windows.step),
                    std::bit_cast<std::uint64_t>(windows.widening),
                    static_cast<std::size_t>(grid.count),
                    style.power,
                    print_of(samples)};
  auto found = cache.entries.find(key);
  if (found == cache.entries.end()) {
    found = cache.entries.emplace(key, PairEntry{peak_pairs(grid, span, peaks, samples, style), frame}).first;
  }
  found->second.frame = frame;
  return found->second.pairs;
}

// The meshes of the frames before. While playing, a lane's columns come
// out the same frame after frame, and building their mesh again was the
// largest part of drawing the lanes. A mesh is a function of its columns,
// their x grid, the colour and the style alone, so an entry is taken only
// when every one of those is the same to the bit: whatever else changed
// (gain, zoom, an edit, a lane's height) shows in the columns. The entry
// holds the vertices as the toolkit takes them. What a frame did not use
// goes at the next one.
struct MeshInputs {
  float first_column = 0.0F;
  float points_per_pixel = 0.0F;
  float hairline = 0.0F;
  std::uint32_t colour = 0;
  bool outlines = false;
  bool rectified = false;
  ImVec2 white{};
  std::vector<std::optional<Column>> columns;
};

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_inputs(const MeshInputs& a, const MeshInputs& b) {
  if (!same_bits(a.first_column, b.first_column) || !same_bits(a.points_per_pixel, b.points_per_pixel) ||
      !same_bits(a.hairline, b.hairline) || a.colour != b.colour || a.outlines != b.outlines ||
      a.rectified != b.rectified || !same_bits(a.white.x, b.white.x) || !same_bits(a.white.y, b.white.y) ||
      a.columns.size() != b.columns.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.columns.size(); ++k) {
    const auto& x = a.columns[k];
    const auto& y = b.columns[k];
    if (x.has_value() != y.has_value()) return false;
    if (x && (!same_bits(x->first, y->first) || !same_bits(x->second, y->second))) return false;
  }
  return true;
}

std::uint64_t hash_of(const MeshInputs& in) {
  std::uint64_t hash = 1469598103934665603ULL;
  const auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ULL; };
  mix(std::bit_cast<std::uint32_t>(in.first_column));
  mix(std::bit_cast<std::uint32_t>(in.points_per_pixel));
  mix(std::bit_cast<std::uint32_t>(in.hairline));
  mix(in.colour);
  mix((in.outlines ? 1U : 0U) | (in.rectified ? 2U : 0U));
  mix(in.columns.size());
  for (const auto& c : in.columns) {
    mix(c ? (std::uint64_t{std::bit_cast<std::uint32_t>(c->first)} << 32) | std::bit_cast<std::uint32_t>(c->second)
          : 0x7FC00001ULL);
  }
  return hash;
}

struct MeshEntry {
  MeshInputs inputs;
  std::vector<ImDrawVert> vertices;
  std::vector<std::uint32_t> indices;
  int frame = 0;
};

struct MeshCache {
  std::unordered_multimap<std::uint64_t, MeshEntry> entries;
  int frame = -1;
};

thread_local MeshCache mesh_cache;

constexpr std::size_t kMostMeshes = 1024;

MeshEntry built(MeshInputs inputs, const Grid& grid, widgets::Rgba colour, int frame) {
  const Mesh mesh = paint(grid, inputs.columns, colour, inputs.outlines, inputs.rectified);
  MeshEntry entry{std::move(inputs), {}, mesh.indices, frame};
  entry.vertices.reserve(mesh.vertices.size());
  for (const Vertex& v : mesh.vertices) {
    entry.vertices.push_back(ImDrawVert{ImVec2(v.x, v.y), entry.inputs.white, widgets::packed(v.colour)});
  }
  return entry;
}

const MeshEntry& cached_mesh(const Grid& grid, std::vector<std::optional<Column>> columns, widgets::Rgba colour,
                             bool outlines, bool rectified, ImVec2 white) {
  MeshCache& cache = mesh_cache;
  const int frame = ImGui::GetFrameCount();
  if (frame != cache.frame) {
    std::erase_if(cache.entries, [&](const auto& entry) { return entry.second.frame < cache.frame; });
    if (cache.entries.size() > kMostMeshes) cache.entries.clear();
    cache.frame = frame;
  }
  MeshInputs inputs{grid.first_column, grid.points_per_pixel, grid.hairline, widgets::packed(colour), outlines,
                    rectified, white, std::move(columns)};
  const std::uint64_t hash = hash_of(inputs);
  auto [first, last] = cache.entries.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (!same_inputs(it->second.inputs, inputs)) continue;
    it->second.frame = frame;
    return it->second;
  }
  return cache.entries.emplace(hash, built(std::move(inputs), grid, colour, frame))->second;
}

// The entry's triangles added to the painter as one shape, as add_mesh adds them.
void add_entry(ImDrawList& painter, const MeshEntry& entry) {
  if (entry.indices.empty()) return;
  painter.PrimReserve(static_cast<int>(entry.indices.size()), static_cast<int>(entry.vertices.size()));
  const auto base = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
  std::memcpy(painter._VtxWritePtr, entry.vertices.data(), entry.vertices.size() * sizeof(ImDrawVert));
  painter._VtxWritePtr += entry.vertices.size();
  ImDrawIdx* out = painter._IdxWritePtr;
  for (std::size_t i = 0; i < entry.indices.size(); ++i) out[i] = static_cast<ImDrawIdx>(base + entry.indices[i]);
  painter._IdxWritePtr += entry.indices.size();
  painter._VtxCurrentIdx += static_cast<unsigned int>(entry.vertices.size());
}

}  // namespace draw_detail

void add_mesh(ImDrawList& painter, const Mesh& mesh) {
  if (mesh.indices.empty()) return;
  const ImVec2 uv = painter._Data->TexUvWhitePixel;
  painter.PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
  const auto base = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
  for (const Vertex& v : mesh.vertices) {
    painter._VtxWritePtr->pos = ImVec2(v.x, v.y);
    painter._VtxWritePtr->uv = uv;
    painter._VtxWritePtr->col = widgets::packed(v.colour);
    ++painter._VtxWritePtr;
  }
  for (const std::uint32_t index : mesh.indices) {
    *painter._IdxWritePtr = static_cast<ImDrawIdx>(base + index);
    ++painter._IdxWritePtr;
  }
  painter._VtxCurrentIdx += static_cast<unsigned int>(mesh.vertices.size());
}

void draw_span(const WaveView& view, const davud_model::clip::Clip& clip, const davud_model::source::SourceAudio& audio,
               std::size_t channels, const Rect& rect, widgets::Rgba colour, const SpanMap& span) {
  if (view.painter == nullptr || view.session == nullptr) return;
  ImDrawList& painter = *view.painter;
  const auto& edit = view.session->edit;
  const double spp = draw_detail::zoom_override ? draw_detail::zoom_override->first : edit.zoom.samples_per_px;
  const std::int64_t scroll = draw_detail::zoom_override ? draw_detail::zoom_override->second : edit.zoom.scroll;
  const Rect clip_area{painter.GetClipRectMin().x, painter.GetClipRectMin().y, painter.GetClipRectMax().x,
                       painter.GetClipRectMax().y};
  const float ppp = std::isfinite(view.pixels_per_point) && view.pixels_per_point > 0.0F ? view.pixels_per_point : 1.0F;
  const std::size_t lanes = std::max<std::size_t>(1, std::min(audio.peaks.size(), channels));
  const float lane_height = rect.height() / static_cast<float>(lanes);
  const ColumnGain gain{&clip, edit.zoom.waveform_zoom, draw_detail::preview_fade, draw_detail::trial_gain};
  const PeakStyle style{edit.flag("waveform.power"), edit.flag("waveform.rectified")};
  const bool outlines = edit.flag("waveform.outlines");
  for (std::size_t i = 0; i < lanes; ++i) {
    if (i >= audio.audio.channels.size() || i >= audio.peaks.size()) continue;
    const Rect lane{rect.left, rect.top + static_cast<float>(i) * lane_height, rect.right,
                    rect.top + static_cast<float>(i + 1) * lane_height};
    const auto grid = Grid::make(lane, clip_area, view.timeline.left, spp, scroll, ppp);
    if (!grid) continue;
    const auto& samples = audio.audio.channels[i];
    if (grid->sample_mode(span)) {
      const auto points = sample_points(*grid, span, samples, gain);
      if (points.size() < 2) continue;
      std::vector<ImVec2> line;
      line.reserve(points.size());
      for (const Point& p : points) line.push_back(draw_detail::at(p));
      painter.AddPolyline(line.data(), static_cast<int>(line.size()), widgets::packed(colour), grid->hairline);
    } else {
      const auto& pairs = draw_detail::cached_pairs(*grid, span, audio.peaks[i], samples, style);
      const auto& mesh = draw_detail::cached_mesh(*grid, columns_of(*grid, pairs, gain, style), colour, outlines,
                                                  style.rectified, painter._Data->TexUvWhitePixel);
      draw_detail::add_entry(painter, mesh);
    }
  }
}

void draw(const WaveView& view, const davud_model::clip::Clip& clip, const davud_model::source::SourceAudio& audio,
          std::size_t channels, const Rect& rect, widgets::Rgba colour) {
  const auto offset = static_cast<double>(davud_model::clip::source_offset(clip.content));
  draw_span(view, clip, audio, channels, rect, colour, SpanMap{static_cast<double>(clip.start), offset, 1.0});
}

void draw_zoomed_with_fade(const WaveView& view, double samples_per_point, std::int64_t scroll,
                           const davud_model::clip::Clip& clip, const davud_model::source::SourceAudio& audio,
                           std::size_t channels, const Rect& rect, widgets::Rgba colour, const Fade& fade) {
  draw_detail::preview_fade = fade;
  draw_detail::zoom_override = std::pair{samples_per_point, scroll};
  draw(view, clip, audio, channels, rect, colour);
  draw_detail::zoom_override.reset();
  draw_detail::preview_fade.reset();
}

void with_gain(float gain, const std::function<void()>& body) {
  draw_detail::trial_gain = std::isfinite(gain) && gain > 0.0F ? gain : 1.0F;
  body();
  draw_detail::trial_gain = 1.0F;
}

}  // namespace davud_ui::waveform

#include "davud/ui/waveform/draw.h"

#include "davud/ui/look/hidden_fills.h"
#include "davud/ui/waveform/same_runs.h"

#include <imgui.h>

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

#include "davud/kit/imgui/drawing.h"

namespace davud_ui::waveform {

namespace {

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

std::uint64_t print_of(davud_audio_io::ChannelView samples) {
  std::uint64_t hash = 1469598103934665603ULL;
  if (samples.empty()) return hash;
  for (std::size_t i = 0; i < kPrintSamples; ++i) {
    const std::size_t at = (samples.size() - 1) * i / (kPrintSamples - 1);
    hash = (hash ^ std::bit_cast<std::uint32_t>(samples[at])) * 1099511628211ULL;
  }
  return hash;
}

PairKey pair_key(const Grid& grid, const SpanMap& span, davud_audio_io::ChannelView samples, PeakStyle style) {
  const ColumnWindows windows = column_windows(grid, span);
  return {samples.data,
          samples.size(),
          std::bit_cast<std::uint64_t>(windows.first),
          std::bit_cast<std::uint64_t>(windows.step),
          std::bit_cast<std::uint64_t>(windows.widening),
          static_cast<std::size_t>(grid.count),
          style.power,
          print_of(samples)};
}

const Pairs& cached_pairs(const PairKey& key, const Grid& grid, const SpanMap& span,
                          const davud_audio_io::peaks::Peaks& peaks, davud_audio_io::ChannelView samples,
                          PeakStyle style) {
  PairCache& cache = pair_cache;
  const int frame = ImGui::GetFrameCount();
  if (frame != cache.frame) {
    std::erase_if(cache.entries, [&](const auto& entry) { return entry.second.frame < cache.frame; });
    if (cache.entries.size() > kMostCached) cache.entries.clear();
    cache.frame = frame;
  }
  auto found = cache.entries.find(key);
  if (found == cache.entries.end()) {
    found = cache.entries.emplace(key, PairEntry{peak_pairs(grid, span, peaks, samples, style), frame}).first;
  }
  found->second.frame = frame;
  return found->second.pairs;
}

// The meshes of the frames before. While playing, a lane's mesh comes out
// the same frame after frame, and working out its columns again to see
// that it did was the larger part of drawing the lanes. A mesh is a
// function of the audio read for its columns (the pairs' key), the gain at
// each column, the lane's place in the column grid, the colour and the
// style, so an entry is keyed by all of those, to the bit: the gain by
// everything it is worked out from, the clip's level, envelope, fades and
// place among them. The entry holds the vertices as the toolkit takes
// them. What a frame did not use goes at the next one.
struct MeshKey {
  PairKey pairs;
  double first_index = 0.0;
  double samples_per_pixel = 0.0;
  float centre = 0.0F;
  float half = 0.0F;
  float first_column = 0.0F;
  float points_per_pixel = 0.0F;
  float hairline = 0.0F;
  std::uint32_t colour = 0;
  bool outlines = false;
  bool rectified = false;
  ImVec2 white{};
};

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }
std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

bool same_key(const MeshKey& a, const MeshKey& b) {
  const PairKey& p = a.pairs;
  const PairKey& q = b.pairs;
  return p.samples == q.samples && p.size == q.size && p.first == q.first && p.step == q.step &&
         p.widening == q.widening && p.count == q.count && p.power == q.power && p.print == q.print &&
         bits_of(a.first_index) == bits_of(b.first_index) &&
         bits_of(a.samples_per_pixel) == bits_of(b.samples_per_pixel) && bits_of(a.centre) == bits_of(b.centre) &&
         bits_of(a.half) == bits_of(b.half) && bits_of(a.first_column) == bits_of(b.first_column) &&
         bits_of(a.points_per_pixel) == bits_of(b.points_per_pixel) && bits_of(a.hairline) == bits_of(b.hairline) &&
         a.colour == b.colour && a.outlines == b.outlines && a.rectified == b.rectified &&
         bits_of(a.white.x) == bits_of(b.white.x) && bits_of(a.white.y) == bits_of(b.white.y);
}

std::uint64_t hash_of(const MeshKey& key, const ColumnGain& gain) {
  std::uint64_t hash = GainInputs::hash_of(gain);
  const auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ULL; };
  const PairKey& p = key.pairs;
  mix(reinterpret_cast<std::uintptr_t>(p.samples));
  mix(p.size);
  mix(p.first);
  mix(p.step);
  mix(p.widening);
  mix(p.count);
  mix(p.print);
  mix(bits_of(key.first_index));
  mix(bits_of(key.samples_per_pixel));
  mix((std::uint64_t{bits_of(key.centre)} << 32) | bits_of(key.half));
  mix((std::uint64_t{bits_of(key.first_column)} << 32) | bits_of(key.points_per_pixel));
  mix((std::uint64_t{bits_of(key.hairline)} << 32) | key.colour);
  mix((p.power ? 1U : 0U) | (key.outlines ? 2U : 0U) | (key.rectified ? 4U : 0U));
  mix((std::uint64_t{bits_of(key.white.x)} << 32) | bits_of(key.white.y));
  return hash;
}

// Where an entry was last added: the toolkit's context and frame, the list,
// its first vertex's address and its first index's number there, and
// whether the list was split into channels (whose indices are numbered in
// buffers of their own until they are joined).
struct Placed {
  const ImGuiContext* context = nullptr;
  const ImDrawList* list = nullptr;
  const ImDrawVert* at = nullptr;
  const ImDrawIdx* index_at = nullptr;
  std::size_t first_index = 0;
  int frame = -1;
  bool in_channels = false;
};

struct MeshEntry {
  MeshKey key;
  GainInputs gain;
  std::vector<ImDrawVert> vertices;
  // The triangles as the toolkit takes them for a mesh whose first vertex
  // is number `base` of its list: a lane's mesh lands at the same number
  // frame after frame, and is then copied as it is.
  std::vector<ImDrawIdx> indices;
  unsigned base = 0;
  int frame = 0;
  Placed placed;
};

struct MeshCache {
  std::unordered_multimap<std::uint64_t, MeshEntry> entries;
  int frame = -1;
};

thread_local MeshCache mesh_cache;

constexpr std::size_t kMostMeshes = 1024;

MeshEntry built(const MeshKey& key, const ColumnGain& gain, const Grid& grid,
                const std::vector<std::optional<Column>>& columns, widgets::Rgba colour, int frame) {
  const Mesh mesh = paint(grid, columns, colour, key.outlines, key.rectified);
  MeshEntry entry{key, GainInputs::of(gain), {}, {}, 0, frame};
  entry.indices.assign(mesh.indices.begin(), mesh.indices.end());
  entry.vertices.reserve(mesh.vertices.size());
  for (const Vertex& v : mesh.vertices) {
    entry.vertices.push_back(ImDrawVert{ImVec2(v.x, v.y), key.white, widgets::packed(v.colour)});
  }
  return entry;
}

// The lane's mesh, its columns worked out only when no kept mesh has its key.
MeshEntry& cached_mesh(const Grid& grid, const SpanMap& span, const davud_audio_io::peaks::Peaks& peaks,
                             davud_audio_io::ChannelView samples, const ColumnGain& gain, PeakStyle style,
                             widgets::Rgba colour, bool outlines, ImVec2 white) {
  MeshCache& cache = mesh_cache;
  const int frame = ImGui::GetFrameCount();
  if (frame != cache.frame) {
    std::erase_if(cache.entries, [&](const auto& entry) { return entry.second.frame < cache.frame; });
    if (cache.entries.size() > kMostMeshes) cache.entries.clear();
    cache.frame = frame;
  }
  const MeshKey key{pair_key(grid, span, samples, style),
                    grid.first_index,
                    grid.samples_per_pixel,
                    grid.centre,
                    grid.half,
                    grid.first_column,
                    grid.points_per_pixel,
                    grid.hairline,
                    widgets::packed(colour),
                    outlines,
                    style.rectified,
                    white};
  // The pairs stay kept while their mesh is: a change of gain alone needs them again.
  const Pairs& pairs = cached_pairs(key.pairs, grid, span, peaks, samples, style);
  const std::uint64_t hash = hash_of(key, gain);
  auto [first, last] = cache.entries.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (!same_key(it->second.key, key) || !it->second.gain.matches(gain)) continue;
    it->second.frame = frame;
    return it->second;
  }
  return cache.entries.emplace(hash, built(key, gain, grid, columns_of(grid, pairs, gain, style), colour, frame))
      ->second;
}

// The entry's triangles added to the painter as one shape, as add_mesh adds
// them; the entry's indices are moved to where its vertices land, when
// that is not where they landed before.
void add_entry(ImDrawList& painter, MeshEntry& entry) {
  if (entry.indices.empty()) return;
  painter.PrimReserve(static_cast<int>(entry.indices.size()), static_cast<int>(entry.vertices.size()));
  const unsigned base = painter._VtxCurrentIdx;
  const int frame = ImGui::GetFrameCount();
  const Placed here{ImGui::GetCurrentContext(),
                    &painter,
                    painter._VtxWritePtr,
                    painter._IdxWritePtr,
                    static_cast<std::size_t>(painter._IdxWritePtr - painter.IdxBuffer.Data),
                    frame,
                    painter._Splitter._Count > 1};
  // Added at this very place of this list in the frame before, the entry
  // lays the same vertices and indices there again.
  const bool again = base == entry.base && entry.placed.context == here.context && entry.placed.list == here.list &&
                     entry.placed.at == here.at && entry.placed.first_index == here.first_index &&
                     entry.placed.frame == frame - 1;
  if (again && !here.in_channels && !entry.placed.in_channels) {
    note_same_run(painter,
                  {base, base + entry.vertices.size(), here.first_index, here.first_index + entry.indices.size()});
  }
  // The indices too, in the same buffer, unless the painting emptied hidden triangles in it.
  const bool indices_there = again && entry.placed.index_at == here.index_at &&
                             !look::emptied_in(painter.IdxBuffer.Data, entry.placed.frame);
  entry.placed = here;
  if (base != entry.base) {
    // Unsigned arithmetic wraps as the index type does.
    const auto shift = static_cast<ImDrawIdx>(base - entry.base);
    for (ImDrawIdx& index : entry.indices) index = static_cast<ImDrawIdx>(index + shift);
    entry.base = base;
  }
  // A list's buffers keep their bytes from frame to frame, a moved buffer
  // has another address, and nothing writes a list's vertices but its own
  // drawing, in order: laid again where they lay, they are still there.
  if (!again) std::memcpy(painter._VtxWritePtr, entry.vertices.data(), entry.vertices.size() * sizeof(ImDrawVert));
  painter._VtxWritePtr += entry.vertices.size();
  if (!indices_there) std::memcpy(painter._IdxWritePtr, entry.indices.data(), entry.indices.size() * sizeof(ImDrawIdx));
  painter._IdxWritePtr += entry.indices.size();
  painter._VtxCurrentIdx += static_cast<unsigned int>(entry.vertices.size());
}

}  // namespace

void add_mesh(ImDrawList& painter, const Mesh& mesh) {
  if (mesh.indices.empty()) return;
  const ImVec2 uv = davud_kit::imgui::white_uv(painter);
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
  const double spp = zoom_override ? zoom_override->first : edit.zoom.samples_per_px;
  const std::int64_t scroll = zoom_override ? zoom_override->second : edit.zoom.scroll;
  const Rect clip_area{painter.GetClipRectMin().x, painter.GetClipRectMin().y, painter.GetClipRectMax().x,
                       painter.GetClipRectMax().y};
  const float ppp = std::isfinite(view.pixels_per_point) && view.pixels_per_point > 0.0F ? view.pixels_per_point : 1.0F;
  const std::size_t lanes = std::max<std::size_t>(1, std::min(audio.peaks().size(), channels));
  const float lane_height = rect.height() / static_cast<float>(lanes);
  const ColumnGain gain{&clip, edit.zoom.waveform_zoom, preview_fade, trial_gain};
  const PeakStyle style{edit.flag("waveform.power"), edit.flag("waveform.rectified")};
  const bool outlines = edit.flag("waveform.outlines");
  for (std::size_t i = 0; i < lanes; ++i) {
    if (i >= audio.channel_count() || i >= audio.peaks().size()) continue;
    const Rect lane{rect.left, rect.top + static_cast<float>(i) * lane_height, rect.right,
                    rect.top + static_cast<float>(i + 1) * lane_height};
    const auto grid = Grid::make(lane, clip_area, view.timeline.left, spp, scroll, ppp);
    if (!grid) continue;
    const davud_audio_io::ChannelView samples = audio.view(i);
    if (grid->sample_mode(span)) {
      const auto points = sample_points(*grid, span, samples, gain);
      if (points.size() < 2) continue;
      std::vector<ImVec2> line;
      line.reserve(points.size());
      for (const Point& p : points) line.push_back(at(p));
      painter.AddPolyline(line.data(), static_cast<int>(line.size()), widgets::packed(colour), grid->hairline);
    } else {
      auto& mesh = cached_mesh(*grid, span, audio.peaks()[i], samples, gain, style, colour,
                                                  outlines, davud_kit::imgui::white_uv(painter));
      add_entry(painter, mesh);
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
  preview_fade = fade;
  zoom_override = std::pair{samples_per_point, scroll};
  draw(view, clip, audio, channels, rect, colour);
  zoom_override.reset();
  preview_fade.reset();
}

void with_gain(float gain, const std::function<void()>& body) {
  trial_gain = std::isfinite(gain) && gain > 0.0F ? gain : 1.0F;
  body();
  trial_gain = 1.0F;
}

}  // namespace davud_ui::waveform

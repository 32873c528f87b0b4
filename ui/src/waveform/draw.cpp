#include "davud/ui/waveform/draw.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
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
      const auto columns = columns_of(*grid, pairs, gain, style);
      add_mesh(painter, paint(*grid, columns, colour, outlines, style.rectified));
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

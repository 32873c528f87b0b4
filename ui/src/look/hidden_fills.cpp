#include "davud/ui/look/hidden_fills.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "davud/kit/imgui/drawing.h"

namespace davud_ui::look {

namespace {

// The index buffers a frame emptied triangles in, for that frame.
struct Emptied {
  const ImGuiContext* context = nullptr;
  int frame = -1;
  std::vector<const void*> buffers;
};

thread_local Emptied emptied;

void note_emptied(const void* buffer) {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  const int frame = ImGui::GetFrameCount();
  if (emptied.context != context || emptied.frame != frame) {
    emptied.buffers.clear();
    emptied.context = context;
    emptied.frame = frame;
  }
  if (std::find(emptied.buffers.begin(), emptied.buffers.end(), buffer) == emptied.buffers.end()) {
    emptied.buffers.push_back(buffer);
  }
}

// Pixel columns and rows, both ends included; empty when lo > hi.
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool empty() const { return x0 > x1 || y0 > y1; }
  double pixels() const { return empty() ? 0.0 : double(x1 - x0 + 1) * double(y1 - y0 + 1); }
  bool inside(const Box& other) const {
    return x0 >= other.x0 && x1 <= other.x1 && y0 >= other.y0 && y1 <= other.y1;
  }
};

Box intersect(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Vertices sit within 1/256 of a pixel once the rasteriser snaps them; a
// margin four times that keeps every test on the safe side.
constexpr float kSnap = 1.0F / 64.0F;
// Triangles too small to be worth a test, and rectangles too small to hide much.
constexpr double kSmallestHidden = 256.0;
constexpr double kSmallestCover = 1024.0;

// Every pixel whose centre may fall in the box of [x0,x1] x [y0,y1].
Box may_cover(float x0, float y0, float x1, float y1) {
  return {static_cast<int>(std::ceil(x0 - kSnap - 0.5F)), static_cast<int>(std::ceil(y0 - kSnap - 0.5F)),
          static_cast<int>(std::floor(x1 + kSnap - 0.5F)), static_cast<int>(std::floor(y1 + kSnap - 0.5F))};
}

// Only the pixels whose centres lie surely inside the rectangle.
Box surely_covers(float x0, float y0, float x1, float y1) {
  return {static_cast<int>(std::floor(x0 + kSnap - 0.5F)) + 1, static_cast<int>(std::floor(y0 + kSnap - 0.5F)) + 1,
          static_cast<int>(std::ceil(x1 - kSnap - 0.5F)) - 1, static_cast<int>(std::ceil(y1 - kSnap - 0.5F)) - 1};
}

// Whether the pixel centres of the box's four corners, and so all of its
// own, lie inside the triangle by more than a snapped corner can move.
bool holds(ImVec2 a, ImVec2 b, ImVec2 c, const Box& box) {
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(area != 0.0F) || box.empty()) return false;
  const float orient = area > 0.0F ? 1.0F : -1.0F;
  const std::array<ImVec2, 3> p{a, b, c};
  for (const float px : {static_cast<float>(box.x0) + 0.5F, static_cast<float>(box.x1) + 0.5F}) {
    for (const float py : {static_cast<float>(box.y0) + 0.5F, static_cast<float>(box.y1) + 0.5F}) {
      for (int i = 0; i < 3; ++i) {
        const ImVec2 from = p[static_cast<std::size_t>(i)], to = p[static_cast<std::size_t>((i + 1) % 3)];
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float side = orient * (dx * (py - from.y) - dy * (px - from.x));
        if (!(side > kSnap * std::sqrt(dx * dx + dy * dy))) return false;
      }
    }
  }
  return true;
}

// The scissor box the OpenGL backend sets for a command, in rows from the
// top; none where it skips the command.
std::optional<Box> scissor(const ImDrawData& data, const ImDrawCmd& cmd, int width, int height) {
  const ImVec2 off = data.DisplayPos;
  const ImVec2 scale = data.FramebufferScale;
  const ImVec2 lo((cmd.ClipRect.x - off.x) * scale.x, (cmd.ClipRect.y - off.y) * scale.y);
  const ImVec2 hi((cmd.ClipRect.z - off.x) * scale.x, (cmd.ClipRect.w - off.y) * scale.y);
  if (hi.x <= lo.x || hi.y <= lo.y) return std::nullopt;
  const int x = static_cast<int>(lo.x);
  const int w = static_cast<int>(hi.x - lo.x);
  const int y_up = static_cast<int>(static_cast<float>(height) - hi.y);
  const int h = static_cast<int>(hi.y - lo.y);
  const Box set{x, height - y_up - h, x + w - 1, height - y_up - 1};
  return intersect(set, Box{0, 0, width - 1, height - 1});
}

// A triangle not yet drawn over, by its first index.
struct Below {
  ImDrawList* list;
  unsigned first;
  Box box;
};

struct Scan {
  const ImDrawData& data;
  const OpaqueTexture& opaque_texture;
  int width, height;
  std::vector<Below> below;
  HiddenFills hidden;

  ImVec2 at(const ImDrawList& list, const ImDrawCmd& cmd, unsigned index) const {
    const ImVec2 p = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(index)])].pos;
    return ImVec2((p.x - data.DisplayPos.x) * data.FramebufferScale.x, (p.y - data.DisplayPos.y) * data.FramebufferScale.y);
  }
  const ImDrawVert& vertex(const ImDrawList& list, const ImDrawCmd& cmd, unsigned index) const {
    return list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(index)])];
  }

  bool opaque_paint(const ImDrawList& list, const ImDrawCmd& cmd, std::span<const unsigned> indices) const {
    for (unsigned index : indices) {
      if (((vertex(list, cmd, index).col >> IM_COL32_A_SHIFT) & 0xFFU) != 0xFFU) return false;
    }
    const ImTextureData* texture = cmd.TexRef._TexData;
    if (texture == nullptr) return false;
    if (texture == davud_kit::imgui::font_texture(list)) {
      const ImVec2 white = davud_kit::imgui::white_uv(list);
      for (unsigned index : indices) {
        const ImVec2 uv = vertex(list, cmd, index).uv;
        if (uv.x != white.x || uv.y != white.y) return false;
      }
      return true;
    }
    return opaque_texture && opaque_texture(texture);
  }

  // The rectangle two triangles from `first` fill together, when they are
  // the two halves of one axis-aligned rectangle cut along a diagonal.
  std::optional<std::array<float, 4>> rectangle(const ImDrawList& list, const ImDrawCmd& cmd, unsigned first) const {
    std::array<ImVec2, 6> p;
    for (unsigned k = 0; k < 6; ++k) p[k] = at(list, cmd, first + k);
    const float x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x, p[4].x, p[5].x});
    const float x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x, p[4].x, p[5].x});
    const float y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y, p[4].y, p[5].y});
    const float y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y, p[4].y, p[5].y});
    if (!(x1 > x0 && y1 > y0)) return std::nullopt;
    for (const ImVec2& q : p) {
      if ((q.x != x0 && q.x != x1) || (q.y != y0 && q.y != y1)) return std::nullopt;
    }
    // Each half has three distinct corners, and the corner each lacks is the
    // one opposite the other's missing corner: then they tile the rectangle.
    auto corner = [&](const ImVec2& q) { return (q.x == x1 ? 1 : 0) + (q.y == y1 ? 2 : 0); };
    auto missing = [&](unsigned from) -> int {
      const int a = corner(p[from]), b = corner(p[from + 1]), c = corner(p[from + 2]);
      if (a == b || b == c || a == c) return -1;
      return 6 - a - b - c;
    };
    const int first_missing = missing(0);
    const int second_missing = missing(3);
    if (first_missing < 0 || second_missing < 0 || (first_missing ^ second_missing) != 3) return std::nullopt;
    return std::array<float, 4>{x0, y0, x1, y1};
  }

  void cover(const Box& over) {
    for (std::size_t k = 0; k < below.size();) {
      if (below[k].box.inside(over)) {
        note_emptied(below[k].list->IdxBuffer.Data);
        ImDrawIdx* idx = below[k].list->IdxBuffer.Data + below[k].first;
        idx[1] = idx[0];
        idx[2] = idx[0];
        ++hidden.triangles;
        hidden.pixels += below[k].box.pixels();
        below[k] = below.back();
        below.pop_back();
      } else {
        ++k;
      }
    }
  }

  // The pixels a triangle may cover inside its clip box.
  Box triangle_box(const ImDrawList& list, const ImDrawCmd& cmd, unsigned first, const Box& clip) const {
    const ImVec2 a = at(list, cmd, first), b = at(list, cmd, first + 1), c = at(list, cmd, first + 2);
    return intersect(may_cover(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                               std::max({a.y, b.y, c.y})),
                     clip);
  }

  // Too small to be remembered, whatever its clip: most triangles (glyphs,
  // lines, marks) are turned away here at the cost of a few comparisons.
  bool small(const ImDrawList& list, const ImDrawCmd& cmd, unsigned first) const {
    const ImDrawVert* v = list.VtxBuffer.Data + cmd.VtxOffset;
    const ImDrawIdx* idx = list.IdxBuffer.Data + first;
    const ImVec2 a = v[idx[0]].pos, b = v[idx[1]].pos, c = v[idx[2]].pos;
    const float w = (std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x})) * data.FramebufferScale.x;
    const float h = (std::max({a.y, b.y, c.y}) - std::min({a.y, b.y, c.y})) * data.FramebufferScale.y;
    return (w + 2.0F) * (h + 2.0F) < static_cast<float>(kSmallestHidden);
  }

  void remember(ImDrawList& list, unsigned first, const Box& box) {
    if (box.pixels() >= kSmallestHidden) below.push_back({&list, first, box});
  }

  void run(ImDrawList& list) {
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) {
        below.clear();  // the callback may change how what follows is drawn
        continue;
      }
      const auto clip = scissor(data, cmd, width, height);
      if (!clip || clip->empty()) continue;
      const unsigned end = cmd.IdxOffset + cmd.ElemCount;
      unsigned i = cmd.IdxOffset;
      while (i + 2 < end) {
        if (small(list, cmd, i)) {
          i += 3;
          continue;
        }
        const Box box = triangle_box(list, cmd, i, *clip);
        // Half of a rectangle big enough to hide something has a box that big.
        if (box.pixels() >= kSmallestCover && i + 5 < end) {
          if (const auto r = rectangle(list, cmd, i)) {
            const Box over = intersect(surely_covers((*r)[0], (*r)[1], (*r)[2], (*r)[3]), *clip);
            if (over.pixels() >= kSmallestCover &&
                opaque_paint(list, cmd, std::array{i, i + 1, i + 2, i + 3, i + 4, i + 5})) {
              cover(over);
            }
            remember(list, i, box);
            remember(list, i + 3, triangle_box(list, cmd, i + 3, *clip));
            i += 6;
            continue;
          }
        }
        remember(list, i, box);
        i += 3;
      }
    }
  }
};

}  // namespace

HiddenFills drop_hidden_fills(ImDrawData& data, const OpaqueTexture& opaque_texture) {
  const int width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
  const int height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  if (width <= 0 || height <= 0) return {};
  Scan scan{data, opaque_texture, width, height, {}, {}};
  for (ImDrawList* list : data.CmdLists) {
    if (list != nullptr) scan.run(*list);
  }
  return scan.hidden;
}

bool surely_painted_over(const ImDrawData& data, int x, int y, int w, int h, const OpaqueTexture& opaque_texture) {
  const int width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
  const int height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  if (width <= 0 || height <= 0 || w <= 0 || h <= 0) return false;
  const Box wanted{x, y, x + w - 1, y + h - 1};
  const Scan scan{data, opaque_texture, width, height, {}, {}};
  for (const ImDrawList* list : data.CmdLists) {
    if (list == nullptr) continue;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback != nullptr) return false;
      const auto clip = scissor(data, cmd, width, height);
      if (!clip || !wanted.inside(*clip)) continue;
      const unsigned end = cmd.IdxOffset + cmd.ElemCount;
      for (unsigned i = cmd.IdxOffset; i + 2 < end; i += 3) {
        // A triangle holding the box has a box holding it.
        if (!wanted.inside(scan.triangle_box(*list, cmd, i, *clip))) continue;
        // One triangle, or the two halves of a rectangle, holding every pixel centre of the box.
        const bool one = holds(scan.at(*list, cmd, i), scan.at(*list, cmd, i + 1), scan.at(*list, cmd, i + 2), wanted);
        if (one && scan.opaque_paint(*list, cmd, std::array{i, i + 1, i + 2})) return true;
        if (i + 5 >= end) continue;
        const auto r = scan.rectangle(*list, cmd, i);
        if (r && wanted.inside(intersect(surely_covers((*r)[0], (*r)[1], (*r)[2], (*r)[3]), *clip)) &&
            scan.opaque_paint(*list, cmd, std::array{i, i + 1, i + 2, i + 3, i + 4, i + 5})) {
          return true;
        }
      }
    }
  }
  return false;
}

bool emptied_in(const void* indices, int frame) {
  return emptied.context == ImGui::GetCurrentContext() && emptied.frame == frame &&
         std::find(emptied.buffers.begin(), emptied.buffers.end(), indices) != emptied.buffers.end();
}

void OpaquePictures::frame(const ImDrawData& data) {
  if (data.Textures == nullptr) return;
  for (const ImTextureData* texture : *data.Textures) {
    if (texture != nullptr && texture->Status != ImTextureStatus_OK) known_.erase(texture);
  }
}

bool OpaquePictures::operator()(const ImTextureData* texture) {
  if (texture == nullptr || texture->Status != ImTextureStatus_OK) return false;
  const auto [at, fresh] = known_.try_emplace(texture, false);
  if (!fresh) return at->second;
  if (texture->Format != ImTextureFormat_RGBA32 || texture->Pixels == nullptr) return false;
  const auto* pixels = static_cast<const unsigned char*>(texture->Pixels);
  const std::size_t count = static_cast<std::size_t>(texture->Width) * static_cast<std::size_t>(texture->Height);
  bool opaque = count > 0;
  for (std::size_t i = 0; i < count && opaque; ++i) opaque = pixels[i * 4 + 3] == 255;
  at->second = opaque;
  return opaque;
}

}  // namespace davud_ui::look

#include "davud/studio/frame_damage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <utility>

namespace davud_studio::window {

namespace frame_damage_detail {

// How far a rasteriser may move a corner as it snaps it to its own grid (a
// 256th of a pixel, and rounding on the way to the framebuffer): a pixel
// whose centre lies this near a triangle's box may be covered by it.
constexpr float kSnap = 1.0F / 64.0F;
// Rectangles nearer than this are painted as one.
constexpr int kJoin = 16;
// Past this share of the window, one whole paint costs less than the pieces.
constexpr double kMostShare = 0.6;
// Corners changed over more than this share of the window are looked into
// again as triangles that came and went.
constexpr double kPairedShare = 0.02;

struct Triangle {
  const ImVec4* clip;
  const ImTextureData* texture;
  ImTextureID id;
  const ImDrawVert* v[3];
};

namespace {

bool same(const Triangle& a, const Triangle& b) {
  if (std::memcmp(a.clip, b.clip, sizeof(ImVec4)) != 0 || a.texture != b.texture || a.id != b.id) return false;
  for (int i = 0; i < 3; ++i) {
    if (a.v[i] == nullptr || b.v[i] == nullptr) return false;  // out of its list's buffers
    if (std::memcmp(a.v[i], b.v[i], sizeof(ImDrawVert)) != 0) return false;
  }
  return true;
}

}  // namespace

// The triangles of one draw list in drawing order, from its commands.
class Triangles {
 public:
  struct Command {
    const ImVec4* clip;
    const ImTextureData* texture;
    ImTextureID id;
    unsigned vtx_offset;
    unsigned idx_offset;
    unsigned elements;
  };
  Triangles(std::vector<Command> commands, std::span<const ImDrawVert> vertices, std::span<const ImDrawIdx> indices)
      : commands_(std::move(commands)), vertices_(vertices), indices_(indices) {
    std::size_t at = 0;
    for (const Command& c : commands_) {
      starts_.push_back(at);
      at += c.elements / 3;
    }
    count_ = at;
  }
  std::size_t size() const { return count_; }
  // Null vertices when the list's buffers do not hold the triangle.
  Triangle at(std::size_t k) const {
    // Triangles are read in a row, forward or back: the command of the last
    // one read, or its neighbour, most often holds the next.
    const auto holds = [&](std::size_t c) {
      return c < starts_.size() && starts_[c] <= k && (c + 1 == starts_.size() || k < starts_[c + 1]);
    };
    if (!holds(hint_)) {
      if (holds(hint_ + 1)) {
        ++hint_;
      } else if (hint_ > 0 && holds(hint_ - 1)) {
        --hint_;
      } else {
        hint_ = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), k) - starts_.begin()) - 1;
      }
    }
    const Command& c = commands_[hint_];
    const std::size_t first = c.idx_offset + 3 * (k - starts_[hint_]);
    Triangle t{c.clip, c.texture, c.id, {nullptr, nullptr, nullptr}};
    for (int i = 0; i < 3; ++i) {
      if (first + i >= indices_.size()) return t;
      const std::size_t vertex = c.vtx_offset + indices_[first + i];
      if (vertex >= vertices_.size()) return t;
      t.v[i] = &vertices_[vertex];
    }
    return t;
  }

 private:
  std::vector<Command> commands_;
  std::span<const ImDrawVert> vertices_;
  std::span<const ImDrawIdx> indices_;
  std::vector<std::size_t> starts_;
  std::size_t count_ = 0;
  mutable std::size_t hint_ = 0;
};

// From the toolkit's coordinates to the framebuffer's pixels, held to it.
struct Frame {
  ImVec2 pos, scale;
  int width, height;

  std::optional<PixelRect> box(const Triangle& t) const {
    if (t.v[0] == nullptr || t.v[1] == nullptr || t.v[2] == nullptr) return PixelRect{0, 0, width, height};
    float x0 = std::min({t.v[0]->pos.x, t.v[1]->pos.x, t.v[2]->pos.x});
    float x1 = std::max({t.v[0]->pos.x, t.v[1]->pos.x, t.v[2]->pos.x});
    float y0 = std::min({t.v[0]->pos.y, t.v[1]->pos.y, t.v[2]->pos.y});
    float y1 = std::max({t.v[0]->pos.y, t.v[1]->pos.y, t.v[2]->pos.y});
    // A triangle covers only pixels whose centres it holds, so its box's
    // pixels are those centres, not every pixel it touches: a moving
    // playhead's part is no wider than the line's two places, and every
    // triangle under it is drawn again. The clip rectangle is held to the
    // pixels its scissor may take, which the backend rounds down.
    if (!(x1 >= x0 && y1 >= y0)) return std::nullopt;  // not a number
    const auto px = [&](float v, float origin, float s, int most) {  // held near the framebuffer, or -1
      const float p = (v - origin) * s;
      return p >= -1.0F ? std::min(p, static_cast<float>(most) + 1.0F) : -1.0F;
    };
    const auto first = [](float v) { return static_cast<int>(std::ceil(v - kSnap - 0.5F)); };
    const auto past = [](float v) { return static_cast<int>(std::floor(v + kSnap - 0.5F)) + 1; };
    const auto down = [](float v) { return static_cast<int>(std::floor(v)); };
    const auto up = [](float v) { return static_cast<int>(std::ceil(v)); };
    const int l = std::max({0, first(px(x0, pos.x, scale.x, width)), down(px(t.clip->x, pos.x, scale.x, width))});
    const int t0 = std::max({0, first(px(y0, pos.y, scale.y, height)), down(px(t.clip->y, pos.y, scale.y, height))});
    const int r = std::min({width, past(px(x1, pos.x, scale.x, width)), up(px(t.clip->z, pos.x, scale.x, width))});
    const int b = std::min({height, past(px(y1, pos.y, scale.y, height)), up(px(t.clip->w, pos.y, scale.y, height))});
    if (r <= l || b <= t0) return std::nullopt;
    return PixelRect{l, t0, r - l, b - t0};
  }
};

namespace {

bool near(const PixelRect& a, const PixelRect& b) {
  return a.x - kJoin <= b.x + b.w && b.x - kJoin <= a.x + a.w && a.y - kJoin <= b.y + b.h && b.y - kJoin <= a.y + a.h;
}

double area(const PixelRect& r) { return static_cast<double>(r.w) * r.h; }

double area(const std::vector<PixelRect>& rects) {
  double sum = 0.0;
  for (const PixelRect& r : rects) sum += area(r);
  return sum;
}

}  // namespace

// A few rectangles that together hold every box added.
class Rects {
 public:
  void add(const PixelRect& box) {
    for (PixelRect& r : rects_) {
      if (near(r, box)) {
        r = join(r, box);
        return;
      }
    }
    rects_.push_back(box);
    // Scattered changes make one rectangle rather than many passes.
    if (rects_.size() > 8 * FrameDamage::kMostRects) {
      PixelRect all = rects_.front();
      for (const PixelRect& r : rects_) all = join(all, r);
      rects_.assign(1, all);
    }
  }
  // Rectangles that neither overlap nor lie near each other, at most kMostRects.
  std::vector<PixelRect> take() {
    while (true) {
      join_near();
      if (rects_.size() <= FrameDamage::kMostRects) break;
      collapse(rects_.size() - 1);
    }
    return std::move(rects_);
  }

 private:
  // Joined rectangles may reach others.
  void join_near() {
    for (bool joined = true; joined;) {
      joined = false;
      for (std::size_t i = 0; i < rects_.size() && !joined; ++i) {
        for (std::size_t j = i + 1; j < rects_.size() && !joined; ++j) {
          if (near(rects_[i], rects_[j])) {
            rects_[i] = join(rects_[i], rects_[j]);
            rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(j));
            joined = true;
          }
        }
      }
    }
  }
  // Joins the two whose joining adds the fewest pixels until at most `most` are left.
  void collapse(std::size_t most) {
    while (rects_.size() > most) {
      std::size_t bi = 0, bj = 1;
      double best = -1.0;
      for (std::size_t i = 0; i < rects_.size(); ++i) {
        for (std::size_t j = i + 1; j < rects_.size(); ++j) {
          const double grown = area(join(rects_[i], rects_[j])) - area(rects_[i]) - area(rects_[j]);
          if (best < 0.0 || grown < best) {
            best = grown;
            bi = i;
            bj = j;
          }
        }
      }
      rects_[bi] = join(rects_[bi], rects_[bj]);
      rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bj));
    }
  }

  std::vector<PixelRect> rects_;
};

namespace {

void add_all(Rects& rects, const Frame& frame, const Triangles& list, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    if (auto box = frame.box(list.at(k))) rects.add(*box);
  }
}

// How far ahead a triangle left unpaired is looked for in the other list.
constexpr std::size_t kLookAhead = 64;
// Past this many unpaired triangles the rest of both lists counts as changed.
constexpr std::size_t kMostUnpaired = 4096;

// Where two versions of one draw list paint differently. Past the triangles
// they share at their start and at their end, the triangles are paired in
// order wherever they match: a readout that gained a glyph, or a level meter
// that lost a segment, leaves the triangles after it paired a few places on.
// A paired triangle is painted at the same place among the other paired ones
// in both drawings, so every pixel that no unpaired triangle (removed, added
// or changed) reaches is painted alike by both: only the unpaired ones' boxes
// change.
void add_changes(Rects& rects, const Frame& frame, const Triangles& before, const Triangles& now) {
  const std::size_t shorter = std::min(before.size(), now.size());
  std::size_t i = 0;
  while (i < shorter && same(before.at(i), now.at(i))) ++i;
  std::size_t j = i;
  std::size_t tail = 0;
  while (tail < shorter - i && same(before.at(before.size() - 1 - tail), now.at(now.size() - 1 - tail))) ++tail;
  const std::size_t before_end = before.size() - tail;
  const std::size_t now_end = now.size() - tail;
  std::size_t unpaired = 0;
  while (i < before_end && j < now_end && unpaired <= kMostUnpaired) {
    if (same(before.at(i), now.at(j))) {
      ++i;
      ++j;
      continue;
    }
    // The nearest place ahead at which either triangle comes again in the
    // other list: what comes before it there was removed or added. Neither
    // found: both changed.
    std::size_t removed = 1;
    std::size_t added = 1;
    for (std::size_t ahead = 1; ahead <= kLookAhead; ++ahead) {
      if (i + ahead < before_end && same(before.at(i + ahead), now.at(j))) {
        removed = ahead;
        added = 0;
        break;
      }
      if (j + ahead < now_end && same(before.at(i), now.at(j + ahead))) {
        removed = 0;
        added = ahead;
        break;
      }
    }
    add_all(rects, frame, before, i, i + removed);
    add_all(rects, frame, now, j, j + added);
    i += removed;
    j += added;
    unpaired += removed + added;
  }
  add_all(rects, frame, before, i, before_end);
  add_all(rects, frame, now, j, now_end);
}

std::string owner_of(const ImDrawList& list) { return list._OwnerName != nullptr ? list._OwnerName : ""; }

}  // namespace

}  // namespace frame_damage_detail

namespace frame_damage_detail {

using davud_ui::waveform::SameRun;

namespace {

// Runs in drawing order inside the list's buffers; none when any is not.
std::span<const SameRun> usable(std::span<const SameRun> runs, const ImDrawList& list) {
  std::size_t vertex = 0;
  std::size_t index = 0;
  for (const SameRun& run : runs) {
    if (run.first_vertex < vertex || run.end_vertex < run.first_vertex ||
        run.end_vertex > static_cast<std::size_t>(list.VtxBuffer.Size) || run.first_index < index ||
        run.end_index < run.first_index || run.end_index > static_cast<std::size_t>(list.IdxBuffer.Size)) {
      return {};
    }
    vertex = run.end_vertex;
    index = run.end_index;
  }
  return runs;
}

// Whether the indices of both lists outside the runs are the same.
bool same_indices(const ImDrawIdx* a, const ImDrawIdx* b, std::size_t size, std::span<const SameRun> runs) {
  std::size_t at = 0;
  for (const SameRun& run : runs) {
    if (run.first_index > at && std::memcmp(a + at, b + at, (run.first_index - at) * sizeof(ImDrawIdx)) != 0) {
      return false;
    }
    at = std::max(at, run.end_index);
  }
  return at >= size || std::memcmp(a + at, b + at, (size - at) * sizeof(ImDrawIdx)) == 0;
}

}  // namespace

}  // namespace frame_damage_detail

bool FrameDamage::same_shape(const List& old, const ImDrawList& now, std::span<const davud_ui::waveform::SameRun> same) {
  using namespace frame_damage_detail;
  if (old.commands.size() != static_cast<std::size_t>(now.CmdBuffer.Size) ||
      old.vertices.size() != static_cast<std::size_t>(now.VtxBuffer.Size) ||
      old.indices.size() != static_cast<std::size_t>(now.IdxBuffer.Size)) {
    return false;
  }
  for (std::size_t i = 0; i < old.commands.size(); ++i) {
    const Command& a = old.commands[i];
    const ImDrawCmd& b = now.CmdBuffer[static_cast<int>(i)];
    if (std::memcmp(&a.clip, &b.ClipRect, sizeof(ImVec4)) != 0 || a.texture != b.TexRef._TexData ||
        a.id != b.TexRef._TexData->TexID || a.vtx_offset != b.VtxOffset || a.idx_offset != b.IdxOffset ||
        a.elements != b.ElemCount) {
      return false;
    }
  }
  return old.indices.empty() || same_indices(old.indices.data(), now.IdxBuffer.Data, old.indices.size(), same);
}

bool FrameDamage::moved_vertices(frame_damage_detail::Rects& rects, const frame_damage_detail::Frame& frame, const List& old,
                                 const ImDrawList& now, std::span<const davud_ui::waveform::SameRun> same,
                                 Verdict& verdict) {
  using namespace frame_damage_detail;
  if (!same_shape(old, now, same)) return false;
  // The same commands and triangles, some corners elsewhere or in another
  // colour (a playhead, a level): the triangles with a changed corner, where
  // they were and where they are. Only the commands whose vertices hold a
  // changed run are looked into.
  std::vector<std::size_t>& runs = verdict.moved_runs;
  runs.clear();
  auto next_same = same.begin();
  for (std::size_t at = 0; at < old.vertices.size(); at += kRun) {
    const std::size_t n = std::min(kRun, old.vertices.size() - at);
    while (next_same != same.end() && next_same->end_vertex <= at) ++next_same;
    if (next_same != same.end() && next_same->first_vertex <= at && at + n <= next_same->end_vertex) continue;
    if (std::memcmp(&old.vertices[at], &now.VtxBuffer.Data[at], n * sizeof(ImDrawVert)) != 0) runs.push_back(at);
  }
  verdict.same_shape = true;
  if (runs.empty()) return true;
  const auto moved = [&](std::size_t v) {
    return std::binary_search(runs.begin(), runs.end(), v / kRun * kRun) &&
           std::memcmp(&old.vertices[v], &now.VtxBuffer.Data[v], sizeof(ImDrawVert)) != 0;
  };
  const auto reached = [&](const Span& span) {
    const auto it = std::lower_bound(runs.begin(), runs.end(), span.first + 1 > kRun ? span.first + 1 - kRun : 0);
    return it != runs.end() && *it < span.end;
  };
  verdict.moved_blocks.clear();
  for (std::size_t c = 0; c < old.commands.size(); ++c) {
    if (c < old.spans.size() && !reached(old.spans[c])) continue;
    const Command& cmd = old.commands[c];
    const ImDrawCmd& now_cmd = now.CmdBuffer[static_cast<int>(c)];
    const bool blocked = c < old.first_block.size();
    for (unsigned e = 0; e + 2 < cmd.elements; e += 3) {
      // Only the blocks that use a vertex of a changed run can hold a changed triangle.
      const std::size_t block = blocked ? old.first_block[c] + e / (3 * kBlock) : 0;
      if (blocked && e % (3 * kBlock) == 0 && block < old.block_spans.size() && !reached(old.block_spans[block])) {
        e += 3 * kBlock - 3;
        continue;
      }
      const std::size_t first = cmd.idx_offset + e;
      if (first + 2 >= old.indices.size()) break;
      Triangle before{&cmd.clip, cmd.texture, cmd.id, {nullptr, nullptr, nullptr}};
      Triangle after{&now_cmd.ClipRect, cmd.texture, cmd.id, {nullptr, nullptr, nullptr}};
      bool changed = false;
      for (int i = 0; i < 3; ++i) {
        const std::size_t v = cmd.vtx_offset + old.indices[first + i];
        if (v >= old.vertices.size()) {
          verdict.same_shape = false;
          return false;
        }
        changed = changed || moved(v);
        before.v[i] = &old.vertices[v];
        after.v[i] = &now.VtxBuffer.Data[v];
      }
      if (!changed) continue;
      if (blocked && (verdict.moved_blocks.empty() || verdict.moved_blocks.back() != block)) {
        verdict.moved_blocks.push_back(block);
      }
      if (auto box = frame.box(before)) rects.add(*box);
      if (auto box = frame.box(after)) rects.add(*box);
    }
  }
  return true;
}

std::optional<std::vector<PixelRect>> FrameDamage::changed(const ImDrawData& drawing,
                                                           const std::array<float, 4>& clear, int width,
                                                           int height, const SameRunsOf& same_of) const {
  using namespace frame_damage_detail;
  if (!shown_ || !drawing.Valid || width <= 0 || height <= 0) return std::nullopt;
  const Shown& last = *shown_;
  const auto same_vec = [](ImVec2 a, ImVec2 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (!same_vec(last.pos, drawing.DisplayPos) || !same_vec(last.size, drawing.DisplaySize) ||
      !same_vec(last.scale, drawing.FramebufferScale) || last.clear != clear || last.width != width ||
      last.height != height) {
    return std::nullopt;
  }
  const Frame frame{drawing.DisplayPos, drawing.FramebufferScale, width, height};
  // Runs drawn as in the frame before hold what the copy holds when the copy is of that frame.
  const bool follows = same_of && last.frame == ImGui::GetFrameCount() - 1;

  // Lists are matched by their windows' names; a list whose match comes
  // before an earlier one's was drawn in another order.
  std::map<std::string, std::vector<std::size_t>> before_by_owner;
  for (std::size_t i = 0; i < last.lists.size(); ++i) before_by_owner[last.lists[i].owner].push_back(i);
  std::map<std::string, std::size_t> taken;
  std::vector<bool> matched(last.lists.size(), false);
  std::optional<std::size_t> previous;
  Rects rects;
  judged_frame_.reset();
  verdicts_.assign(static_cast<std::size_t>(drawing.CmdLists.Size), Verdict{});
  for (int n = 0; n < drawing.CmdLists.Size; ++n) {
    const ImDrawList* list = drawing.CmdLists[n];
    Verdict& verdict = verdicts_[static_cast<std::size_t>(n)];
    std::vector<Triangles::Command> commands;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // A callback paints what it likes; a texture the toolkit does not list
      // may be filled under the same drawing.
      if (cmd.UserCallback != nullptr || cmd.TexRef._TexData == nullptr) return std::nullopt;
      commands.push_back({&cmd.ClipRect, cmd.TexRef._TexData, cmd.TexRef._TexData->TexID, cmd.VtxOffset,
                          cmd.IdxOffset, cmd.ElemCount});
    }
    const Triangles now(std::move(commands), {list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size)},
                        {list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size)});
    const std::string owner = owner_of(*list);
    const auto& candidates = before_by_owner[owner];
    const std::size_t nth = taken[owner]++;
    if (nth >= candidates.size()) {
      add_all(rects, frame, now, 0, now.size());
      continue;
    }
    const std::size_t match = candidates[nth];
    if (previous && match < *previous) return std::nullopt;
    previous = match;
    matched[match] = true;
    verdict.match = match;
    const List& old = last.lists[match];
    Rects moved;
    const std::span<const davud_ui::waveform::SameRun> same =
        follows && old.source == list ? usable(same_of(*list), *list) : std::span<const davud_ui::waveform::SameRun>{};
    if (moved_vertices(moved, frame, old, *list, same, verdict)) {
      // A meter with a segment more at the top of a list and another with
      // one less further down move the corners of every triangle between
      // them by one triangle's place: paired again, only what came and went
      // changes.
      std::vector<PixelRect> found = moved.take();
      if (area(found) > kPairedShare * width * height) {
        Rects paired;
        add_changes(paired, frame, triangles_of(old), now);
        std::vector<PixelRect> fewer = paired.take();
        if (area(fewer) < area(found)) found = std::move(fewer);
      }
      for (const PixelRect& r : found) rects.add(r);
      continue;
    }
    add_changes(rects, frame, triangles_of(old), now);
  }
  for (std::size_t i = 0; i < last.lists.size(); ++i) {
    if (matched[i]) continue;
    const Triangles before = triangles_of(last.lists[i]);
    add_all(rects, frame, before, 0, before.size());
  }
  judged_frame_ = ImGui::GetFrameCount();
  std::vector<PixelRect> out = rects.take();
  if (area(out) > kMostShare * width * height) return std::nullopt;
  return out;
}

frame_damage_detail::Triangles FrameDamage::triangles_of(const List& list) {
  std::vector<frame_damage_detail::Triangles::Command> commands;
  for (const Command& c : list.commands) {
    commands.push_back({&c.clip, c.texture, c.id, c.vtx_offset, c.idx_offset, c.elements});
  }
  return {std::move(commands), list.vertices, list.indices};
}

void FrameDamage::copy(List& copy, const ImDrawList& list) {
  copy.owner = frame_damage_detail::owner_of(list);
  copy.source = &list;
  copy.commands.clear();
  copy.spans.clear();
  const auto vertices = static_cast<std::size_t>(list.VtxBuffer.Size);
  const auto indices = static_cast<std::size_t>(list.IdxBuffer.Size);
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    copy.commands.push_back({cmd.ClipRect, cmd.TexRef._TexData,
                             cmd.TexRef._TexData != nullptr ? cmd.TexRef._TexData->TexID : cmd.TexRef._TexID,
                             cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount});
    // A command reaching past the buffers is always looked into (and found out there).
    Span span{0, SIZE_MAX};
    if (std::size_t{cmd.IdxOffset} + cmd.ElemCount <= indices) {
      const ImDrawIdx* first = list.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawIdx* last = first + cmd.ElemCount;
      if (first == last) {
        span = {0, 0};
      } else {
        const auto [lo, hi] = std::minmax_element(first, last);
        const std::size_t end = std::size_t{cmd.VtxOffset} + *hi + 1;
        if (end <= vertices) span = {std::size_t{cmd.VtxOffset} + *lo, end};
      }
    }
    copy.spans.push_back(span);
  }
  copy.vertices.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
  copy.indices.assign(list.IdxBuffer.begin(), list.IdxBuffer.end());
  copy.blocks.clear();
  copy.first_block.clear();
  for (const Command& cmd : copy.commands) {
    copy.first_block.push_back(copy.blocks.size());
    copy.blocks.resize(copy.blocks.size() + (cmd.elements / 3 + kBlock - 1) / kBlock);
  }
  copy.block_spans.assign(copy.blocks.size(), Span{});
  for (std::size_t c = 0; c < copy.commands.size(); ++c) box_blocks(copy, c);
}

namespace frame_damage_detail {

// Pixel columns and rows from the top left, both ends included.
struct PixelSpan {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool holds(const PixelSpan& other) const {
    return other.x0 > other.x1 || other.y0 > other.y1 ||
           (other.x0 >= x0 && other.x1 <= x1 && other.y0 >= y0 && other.y1 <= y1);
  }
  PixelSpan cut(const PixelSpan& other) const {
    return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
  }
};

// Which pixels the OpenGL painter lets a clip rectangle reach, and which a
// triangle's box may cover, in the drawing's framebuffer.
struct Scissors {
  ImVec2 pos, scale;
  int height;

  // The scissor box the painter sets, worked out as it does.
  PixelSpan of(const ImVec4& clip) const {
    const ImVec2 lo((clip.x - pos.x) * scale.x, (clip.y - pos.y) * scale.y);
    const ImVec2 hi((clip.z - pos.x) * scale.x, (clip.w - pos.y) * scale.y);
    if (!(hi.x > lo.x && hi.y > lo.y)) return {};
    const int x = static_cast<int>(lo.x);
    const int w = static_cast<int>(hi.x - lo.x);
    const int y_up = static_cast<int>(static_cast<float>(height) - hi.y);
    const int h = static_cast<int>(hi.y - lo.y);
    return {x, height - y_up - h, x + w - 1, height - y_up - 1};
  }
  // Every pixel whose centre may lie in the box once the rasteriser snaps
  // the corners (within 1/256 of a pixel; the margin is four times that).
  PixelSpan covered(float x0, float y0, float x1, float y1) const {
    constexpr float kSnap = 1.0F / 64.0F;
    const auto first = [](float v) { return static_cast<int>(std::ceil(v - kSnap - 0.5F)); };
    const auto last = [](float v) { return static_cast<int>(std::floor(v + kSnap - 0.5F)); };
    return {first((x0 - pos.x) * scale.x), first((y0 - pos.y) * scale.y), last((x1 - pos.x) * scale.x),
            last((y1 - pos.y) * scale.y)};
  }
  // Whether the centre of a pixel of `span` may lie in the triangle once the
  // rasteriser snaps its corners: a triangle none of whose pixel centres is
  // within the span paints nothing there. A thin one crossing a part (an
  // antialiased edge, a wedge of a rounded fill) often covers none of its
  // pixels, and costs the rasteriser as much as one that does. Looked at row
  // by row where it crosses the span's columns, for at most kRows rows; one
  // crossing more is taken to reach a pixel.
  bool reaches_a_pixel(ImVec2 a, ImVec2 b, ImVec2 c, const PixelSpan& span) const {
    constexpr float kSnap = 1.0F / 64.0F;
    constexpr int kRows = 1024;
    const auto fb = [&](ImVec2 p) { return ImVec2((p.x - pos.x) * scale.x, (p.y - pos.y) * scale.y); };
    const std::array<ImVec2, 3> p{fb(a), fb(b), fb(c)};
    const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    if (!std::isfinite(area)) return true;
    if (area == 0.0F) {
      // Two corners in one place stay so once snapped: no fragment comes of it.
      // Three apart on one line may snap apart: the rasteriser decides.
      const auto same = [](ImVec2 u, ImVec2 w) { return u.x == w.x && u.y == w.y; };
      return !(same(p[0], p[1]) || same(p[1], p[2]) || same(p[0], p[2]));
    }
    // Only the rows where the triangle crosses the span's columns are looked
    // at: the triangle cut to them, its top and bottom.
    const float left = static_cast<float>(span.x0) + 0.5F - kSnap, right = static_cast<float>(span.x1) + 0.5F + kSnap;
    std::size_t corners = 0;
    float y_lo = 0.0F, y_hi = -1.0F;
    for (int i = 0; i < 3; ++i) {
      const ImVec2 from = p[i], to = p[(i + 1) % 3];
      // Where the edge from `from` to `to` enters and leaves [left, right], as shares of its length.
      float enter = 0.0F, leave = 1.0F;
      const float dx = to.x - from.x;
      if (dx == 0.0F) {
        if (from.x < left || from.x > right) continue;
      } else {
        float at_left = (left - from.x) / dx, at_right = (right - from.x) / dx;
        if (at_left > at_right) std::swap(at_left, at_right);
        enter = std::max(enter, at_left);
        leave = std::min(leave, at_right);
        if (enter > leave) continue;
      }
      for (const float t : {enter, leave}) {
        const float y = from.y + t * (to.y - from.y);
        if (corners++ == 0) {
          y_lo = y_hi = y;
        } else {
          y_lo = std::min(y_lo, y);
          y_hi = std::max(y_hi, y);
        }
      }
    }
    if (corners == 0) return false;  // the columns pass it by
    const int first_row = std::max(span.y0, static_cast<int>(std::ceil(y_lo - kSnap - 0.5F)));
    const int last_row = std::min(span.y1, static_cast<int>(std::floor(y_hi + kSnap - 0.5F)));
    if (first_row > last_row) return false;
    if (last_row - first_row >= kRows) return true;
    // Inside, near by kSnap: each edge's side holds the point, its distance
    // from the edge at least -kSnap on the triangle's side.
    struct Edge {
      float dx, dy, x, y, slack;
    };
    std::array<Edge, 3> edges{};
    const float orient = area > 0.0F ? 1.0F : -1.0F;
    for (int i = 0; i < 3; ++i) {
      const ImVec2 from = p[i], to = p[(i + 1) % 3];
      const float dx = (to.x - from.x) * orient, dy = (to.y - from.y) * orient;
      edges[i] = {dx, dy, from.x, from.y, kSnap * std::sqrt(dx * dx + dy * dy)};
    }
    for (int row = first_row; row <= last_row; ++row) {
      const float cy = static_cast<float>(row) + 0.5F;
      // dx * (cy - y) - dy * (cx - x) >= -slack holds for cx in [lo, hi].
      float lo = static_cast<float>(span.x0) + 0.5F, hi = static_cast<float>(span.x1) + 0.5F;
      for (const Edge& e : edges) {
        const float at = e.dx * (cy - e.y) + e.dy * e.x + e.slack;  // >= dy * cx
        if (e.dy > 0.0F) {
          hi = std::min(hi, at / e.dy);
        } else if (e.dy < 0.0F) {
          lo = std::max(lo, at / e.dy);
        } else if (at < 0.0F) {
          hi = lo - 1.0F;
        }
      }
      if (!(lo <= hi)) continue;
      // A pixel centre x + 0.5 in [lo, hi].
      if (std::ceil(lo - 0.5F) <= std::floor(hi - 0.5F)) return true;
    }
    return false;
  }
};

// A block that cannot be boxed (a corner out of the buffers or not a
// number) reaches everything.
constexpr float kAll = 3.0e38F;

}  // namespace frame_damage_detail

void FrameDamage::box_blocks(List& copy, std::size_t c) {
  const Command& cmd = copy.commands[c];
  const std::size_t blocks = (cmd.elements / 3 + kBlock - 1) / kBlock;
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::size_t block = copy.first_block[c] + k;
    box_block(copy, c, block);
    // The vertices the block's triangles use.
    Span span{SIZE_MAX, 0};
    const std::size_t from = std::size_t{cmd.idx_offset} + 3 * kBlock * k;
    const std::size_t to = std::size_t{cmd.idx_offset} + 3 * std::min<std::size_t>(cmd.elements / 3, kBlock * (k + 1));
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t v = i < copy.indices.size() ? std::size_t{cmd.vtx_offset} + copy.indices[i] : SIZE_MAX;
      if (v >= copy.vertices.size()) {
        span = {0, SIZE_MAX};
        break;
      }
      span = {std::min(span.first, v), std::max(span.end, v + 1)};
    }
    copy.block_spans[block] = span.first < span.end ? span : Span{0, 0};
  }
}

void FrameDamage::box_block(List& copy, std::size_t c, std::size_t block) {
  using frame_damage_detail::kAll;
  const Command& cmd = copy.commands[c];
  const unsigned triangles = cmd.elements / 3;
  const auto t0 = static_cast<unsigned>((block - copy.first_block[c]) * kBlock);
  ImVec4 b{kAll, kAll, -kAll, -kAll};
  bool whole = false;
  const unsigned t1 = std::min(triangles, t0 + kBlock);
  const std::size_t end = std::size_t{cmd.idx_offset} + 3 * t1;
  for (std::size_t i = std::size_t{cmd.idx_offset} + 3 * t0; i < end && !whole; ++i) {
    const std::size_t v = i < copy.indices.size() ? std::size_t{cmd.vtx_offset} + copy.indices[i] : SIZE_MAX;
    if (v >= copy.vertices.size()) {
      whole = true;
      break;
    }
    const ImVec2 p = copy.vertices[v].pos;
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) whole = true;
    b = {std::min(b.x, p.x), std::min(b.y, p.y), std::max(b.z, p.x), std::max(b.w, p.y)};
  }
  copy.blocks[block] = whole ? ImVec4{-kAll, -kAll, kAll, kAll} : b;
}

void FrameDamage::painted(const ImDrawData& drawing, const std::array<float, 4>& clear, int width, int height) {
  Shown shown{drawing.DisplayPos, drawing.DisplaySize, drawing.FramebufferScale, clear, width, height, {},
              ImGui::GetFrameCount()};
  const auto count = static_cast<std::size_t>(drawing.CmdLists.Size);
  // Judged by `changed` this frame: a list that differs from its match only
  // in some vertex runs takes the match's copy with those runs copied in.
  const bool judged = shown_ && judged_frame_ == ImGui::GetFrameCount() && verdicts_.size() == count;
  std::vector<List> old = shown_ ? std::move(shown_->lists) : std::vector<List>{};
  std::vector<bool> taken(old.size(), false);
  std::vector<List> lists(count);
  std::vector<bool> kept(count, false);
  for (std::size_t i = 0; judged && i < count; ++i) {
    const Verdict& verdict = verdicts_[i];
    if (!verdict.same_shape || !verdict.match || *verdict.match >= old.size() || taken[*verdict.match]) continue;
    const ImDrawList& list = *drawing.CmdLists[static_cast<int>(i)];
    List& copy = lists[i] = std::move(old[*verdict.match]);
    copy.source = &list;
    taken[*verdict.match] = kept[i] = true;
    for (const std::size_t at : verdict.moved_runs) {
      const std::size_t n = std::min(kRun, copy.vertices.size() - at);
      std::memcpy(&copy.vertices[at], &list.VtxBuffer.Data[at], n * sizeof(ImDrawVert));
    }
    // The same triangles: only the blocks holding one with a changed corner have another box.
    std::size_t c = 0;
    for (const std::size_t block : verdict.moved_blocks) {
      while (c + 1 < copy.first_block.size() && copy.first_block[c + 1] <= block) ++c;
      box_block(copy, c, block);
    }
  }
  // The other lists are copied whole, into the buffers of lists no longer matched.
  std::size_t spare = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (kept[i]) continue;
    while (spare < old.size() && taken[spare]) ++spare;
    if (spare < old.size()) {
      lists[i] = std::move(old[spare]);
      taken[spare] = true;
    }
    copy(lists[i], *drawing.CmdLists[static_cast<int>(i)]);
  }
  shown.lists = std::move(lists);
  shown_ = std::move(shown);
  judged_frame_.reset();
}

std::optional<PixelRect> pixels_of(const ImDrawData& drawing, const ImDrawVert& a, const ImDrawVert& b,
                                   const ImDrawVert& c, const ImVec4& clip, int width, int height) {
  const frame_damage_detail::Frame frame{drawing.DisplayPos, drawing.FramebufferScale, width, height};
  return frame.box({&clip, nullptr, ImTextureID_Invalid, {&a, &b, &c}});
}

std::vector<PixelRect> sent_together(std::span<const PixelRect> parts) {
  using frame_damage_detail::area;
  std::vector<PixelRect> sent(parts.begin(), parts.end());
  while (sent.size() > 1) {
    std::size_t bi = 0, bj = 0;
    double best = kSentSlack + 1.0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      for (std::size_t j = i + 1; j < sent.size(); ++j) {
        const double added = area(join(sent[i], sent[j])) - area(sent[i]) - area(sent[j]);
        if (added < best) {
          best = added;
          bi = i;
          bj = j;
        }
      }
    }
    if (best > kSentSlack) break;
    sent[bi] = join(sent[bi], sent[bj]);
    sent.erase(sent.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return sent;
}

Restricted::Restricted(ImDrawData& drawing, std::span<const PixelRect> rects, const FrameDamage* shown)
    : drawing_(drawing) {
  // The boxes lent are those of this drawing when every list and command matches the copy.
  const std::vector<FrameDamage::List>* lent = nullptr;
  const auto lists = static_cast<std::size_t>(drawing.CmdLists.Size);
  if (shown != nullptr && shown->shown_ && shown->shown_->lists.size() == lists) {
    lent = &shown->shown_->lists;
    for (int n = 0; n < drawing.CmdLists.Size && lent != nullptr; ++n) {
      const FrameDamage::List& copy = (*lent)[static_cast<std::size_t>(n)];
      const ImDrawList& list = *drawing.CmdLists[n];
      if (copy.commands.size() != static_cast<std::size_t>(list.CmdBuffer.Size) ||
          copy.first_block.size() != copy.commands.size() ||
          copy.vertices.size() != static_cast<std::size_t>(list.VtxBuffer.Size) ||
          copy.indices.size() != static_cast<std::size_t>(list.IdxBuffer.Size)) {
        lent = nullptr;
      }
    }
  }
  // The numbers are kept by the frame damage lent, else made for this narrowing alone.
  std::vector<std::int32_t> own;
  std::vector<std::int32_t>& renumbered = shown != nullptr ? shown->renumbered_ : own;
  const ImVec2 pos = drawing.DisplayPos;
  const ImVec2 scale = drawing.FramebufferScale;
  const frame_damage_detail::Scissors scissors{pos, scale, static_cast<int>(drawing.DisplaySize.y * scale.y)};
  std::vector<ImVec4> within;
  for (const PixelRect& rect : rects) {
    within.push_back({pos.x + static_cast<float>(rect.x) / scale.x, pos.y + static_cast<float>(rect.y) / scale.y,
                      pos.x + static_cast<float>(rect.x + rect.w) / scale.x,
                      pos.y + static_cast<float>(rect.y + rect.h) / scale.y});
  }
  // The lists' own buffers wait here, swapped out, until the drawing is given back.
  commands_.resize(static_cast<std::size_t>(drawing.CmdLists.Size));
  indices_.resize(static_cast<std::size_t>(drawing.CmdLists.Size));
  vertices_.resize(static_cast<std::size_t>(drawing.CmdLists.Size));
  for (int n = 0; n < drawing.CmdLists.Size; ++n) {
    ImDrawList* list = drawing.CmdLists[n];
    ImVector<ImDrawCmd>& commands = commands_[static_cast<std::size_t>(n)];
    ImVector<ImDrawIdx>& indices = indices_[static_cast<std::size_t>(n)];
    const FrameDamage::List* copy = lent != nullptr ? &(*lent)[static_cast<std::size_t>(n)] : nullptr;
    const auto blocks_of = [&](int c) {
      return copy != nullptr ? copy->blocks.data() + copy->first_block[static_cast<std::size_t>(c)] : nullptr;
    };
    const bool called = std::any_of(list->CmdBuffer.begin(), list->CmdBuffer.end(),
                                    [](const ImDrawCmd& cmd) { return cmd.UserCallback != nullptr; });
    if (called) {
      // A callback is called once, in its place among the commands, each
      // drawn once in each rectangle (they do not overlap, so every pixel's
      // triangles keep their order).
      for (int c = 0; c < list->CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = list->CmdBuffer[c];
        if (cmd.UserCallback != nullptr) {
          commands.push_back(cmd);
          continue;
        }
        for (const ImVec4& area : within) keep(*list, cmd, blocks_of(c), area, scissors, commands, indices);
      }
    } else {
      // Rectangle by rectangle: the commands reaching one follow each other
      // cut to the same clip, and those that can are drawn as one. Most
      // lists reach none of a frame's few rectangles: their commands' clips
      // together tell, before each command is looked at.
      const auto meet = [](const ImVec4& a, const ImVec4& b) {
        return std::min(a.z, b.z) > std::max(a.x, b.x) && std::min(a.w, b.w) > std::max(a.y, b.y);
      };
      ImVec4 reach{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        reach = {std::min(reach.x, cmd.ClipRect.x), std::min(reach.y, cmd.ClipRect.y),
                 std::max(reach.z, cmd.ClipRect.z), std::max(reach.w, cmd.ClipRect.w)};
      }
      for (const ImVec4& area : within) {
        if (!meet(reach, area)) continue;
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
          if (!meet(list->CmdBuffer[c].ClipRect, area)) continue;
          keep(*list, list->CmdBuffer[c], blocks_of(c), area, scissors, commands, indices);
        }
      }
    }
    ImVector<ImDrawVert>& vertices = vertices_[static_cast<std::size_t>(n)];
    renumbered.resize(std::max(renumbered.size(), static_cast<std::size_t>(list->VtxBuffer.Size)), -1);
    const bool compact = compacted(*list, commands, indices, vertices, renumbered);
    join_neighbours(commands);
    list->CmdBuffer.swap(commands);
    list->IdxBuffer.swap(indices);
    if (compact) list->VtxBuffer.swap(vertices);
    compact_.push_back(compact);
  }
  // The painter hands every list's buffers over, empty or not: a list that
  // reaches none of the rectangles is left out until the drawing is given back.
  all_lists_ = drawing.CmdLists;
  int kept = 0;
  for (ImDrawList* list : all_lists_) {
    if (!list->CmdBuffer.empty()) drawing.CmdLists[kept++] = list;
  }
  drawing.CmdLists.resize(kept);
}

void Restricted::keep(const ImDrawList& list, const ImDrawCmd& cmd, const ImVec4* blocks, const ImVec4& area,
                      const frame_damage_detail::Scissors& scissors, ImVector<ImDrawCmd>& commands,
                      ImVector<ImDrawIdx>& indices) {
  const ImVec4 clip{std::max(cmd.ClipRect.x, area.x), std::max(cmd.ClipRect.y, area.y),
                    std::min(cmd.ClipRect.z, area.z), std::min(cmd.ClipRect.w, area.w)};
  if (!(clip.z > clip.x && clip.w > clip.y)) return;
  ImDrawCmd kept = cmd;
  kept.ClipRect = clip;
  kept.IdxOffset = static_cast<unsigned>(indices.Size);
  // Cut to the rectangle alone, the command paints the same pixels while
  // each kept triangle may cover no pixel of the rectangle outside the clip.
  const frame_damage_detail::PixelSpan own = scissors.of(clip);
  const frame_damage_detail::PixelSpan alone = scissors.of(area);
  bool within_own = alone.holds(own);
  const unsigned elements = cmd.ElemCount - cmd.ElemCount % 3;
  for (unsigned e = 0; e < elements; e += 3) {
    // A block wholly outside holds no triangle that reaches the clip.
    if (blocks != nullptr && e % (3 * FrameDamage::kBlock) == 0) {
      const ImVec4& b = blocks[e / (3 * FrameDamage::kBlock)];
      if (b.z < clip.x || b.x > clip.z || b.w < clip.y || b.y > clip.w) {
        e += 3 * FrameDamage::kBlock - 3;
        continue;
      }
      // A block wholly inside keeps all its triangles; what its box covers
      // holds what each of theirs does. Where the box reaches past the clip
      // alone, its triangles are looked at one by one.
      const bool inside = b.x >= clip.x && b.z <= clip.z && b.y >= clip.y && b.w <= clip.w;
      if (inside && (!within_own || own.holds(alone.cut(scissors.covered(b.x, b.y, b.z, b.w))))) {
        const unsigned count = std::min(elements - e, 3 * FrameDamage::kBlock);
        const int at = indices.Size;
        indices.resize(at + static_cast<int>(count));
        std::memcpy(indices.Data + at, list.IdxBuffer.Data + cmd.IdxOffset + e, count * sizeof(ImDrawIdx));
        e += count - 3;
        continue;
      }
    }
    const ImDrawIdx* tri = list.IdxBuffer.Data + cmd.IdxOffset + e;
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int i = 0; i < 3; ++i) {
      const ImVec2 p = list.VtxBuffer.Data[cmd.VtxOffset + tri[i]].pos;
      x0 = i == 0 ? p.x : std::min(x0, p.x);
      x1 = i == 0 ? p.x : std::max(x1, p.x);
      y0 = i == 0 ? p.y : std::min(y0, p.y);
      y1 = i == 0 ? p.y : std::max(y1, p.y);
    }
    // Not a number keeps the triangle: the rasteriser decides.
    if (x1 < clip.x || x0 > clip.z || y1 < clip.y || y0 > clip.w) continue;
    // One reaching across the clip's edge may reach none of its pixels. One
    // wholly inside is kept as its block would be.
    const bool inside = x0 >= clip.x && x1 <= clip.z && y0 >= clip.y && y1 <= clip.w;
    const ImDrawVert* v = list.VtxBuffer.Data + cmd.VtxOffset;
    if (!inside && !scissors.reaches_a_pixel(v[tri[0]].pos, v[tri[1]].pos, v[tri[2]].pos, alone.cut(own))) continue;
    indices.push_back(tri[0]);
    indices.push_back(tri[1]);
    indices.push_back(tri[2]);
    within_own = within_own && std::isfinite(x0 + x1 + y0 + y1) &&
                 own.holds(alone.cut(scissors.covered(x0, y0, x1, y1)));
  }
  kept.ElemCount = static_cast<unsigned>(indices.Size) - kept.IdxOffset;
  if (within_own) kept.ClipRect = area;
  if (kept.ElemCount > 0) commands.push_back(kept);
}

void Restricted::join_neighbours(ImVector<ImDrawCmd>& commands) {
  // Each draw call costs software OpenGL a pass of its own: a command that
  // goes on where the one before ended, with the same clip, texture and
  // vertices, is drawn with it.
  int last = -1;
  for (int c = 0; c < commands.Size; ++c) {
    const ImDrawCmd& cmd = commands[c];
    if (last >= 0) {
      ImDrawCmd& before = commands[last];
      if (before.UserCallback == nullptr && cmd.UserCallback == nullptr &&
          std::memcmp(&before.ClipRect, &cmd.ClipRect, sizeof(ImVec4)) == 0 && before.TexRef._TexData == cmd.TexRef._TexData &&
          before.TexRef._TexID == cmd.TexRef._TexID &&
          before.VtxOffset == cmd.VtxOffset && before.IdxOffset + before.ElemCount == cmd.IdxOffset) {
        before.ElemCount += cmd.ElemCount;
        continue;
      }
    }
    commands[++last] = cmd;
  }
  commands.resize(last + 1);
}

bool Restricted::compacted(const ImDrawList& list, ImVector<ImDrawCmd>& commands, ImVector<ImDrawIdx>& indices,
                           ImVector<ImDrawVert>& vertices, std::vector<std::int32_t>& renumbered) {
  // The renderer hands the whole vertex buffer over for a few triangles:
  // only the vertices they use go, numbered anew (they fit the index type,
  // being no more than the indices).
  if (sizeof(ImDrawIdx) < sizeof(std::uint32_t) && indices.Size > 0xFFFF) return false;
  std::vector<std::size_t> taken;  // the list's vertices taken, in their new order
  for (ImDrawCmd& kept : commands) {
    if (kept.UserCallback != nullptr) continue;
    for (unsigned e = 0; e < kept.ElemCount; ++e) {
      ImDrawIdx& index = indices[static_cast<int>(kept.IdxOffset + e)];
      const std::size_t v = std::size_t{kept.VtxOffset} + index;
      if (renumbered[v] < 0) {
        renumbered[v] = vertices.Size;
        vertices.push_back(list.VtxBuffer.Data[v]);
        taken.push_back(v);
      }
      index = static_cast<ImDrawIdx>(renumbered[v]);
    }
    kept.VtxOffset = 0;
  }
  for (const std::size_t v : taken) renumbered[v] = -1;
  return true;
}

Restricted::~Restricted() {
  drawing_.CmdLists.swap(all_lists_);
  for (int i = 0; i < drawing_.CmdLists.Size; ++i) {
    drawing_.CmdLists[i]->CmdBuffer.swap(commands_[static_cast<std::size_t>(i)]);
    drawing_.CmdLists[i]->IdxBuffer.swap(indices_[static_cast<std::size_t>(i)]);
    if (compact_[static_cast<std::size_t>(i)]) {
      drawing_.CmdLists[i]->VtxBuffer.swap(vertices_[static_cast<std::size_t>(i)]);
    }
  }
}

}  // namespace davud_studio::window

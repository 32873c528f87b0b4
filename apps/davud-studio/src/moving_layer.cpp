/*
 * Lifts the draw commands that sit between moving marks out of an ImGui frame, so that they can be
 * drawn as a layer of their own. `take` finds the marked runs, measures the pixels they cover and
 * copies them into `now_` if nothing painted later reaches those pixels; either way the marks
 * leave the drawing. `same_as_shown` compares `now_` with `shown_`, and `drawing` wraps `now_` as
 * draw data. When the layer is not taken, the marked commands stay in the drawing in their old
 * order.
 */
#include "davud/studio/moving_layer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "davud/ui/look/moving_marks.h"

namespace davud_studio::window {

namespace {

bool is_mark(const ImDrawCmd& command) {
  return davud_ui::look::begins_moving(command) || davud_ui::look::ends_moving(command);
}

// Calls `each` with the pixels of every triangle of `command` in `list`
// until it answers true; whether it did. A triangle whose corners the list
// does not hold answers for the whole framebuffer.
template <typename Each>
bool any_triangle(const ImDrawData& drawing, const ImDrawList& list, const ImDrawCmd& command, int width, int height,
                  Each&& each) {
  const auto vertices = static_cast<std::size_t>(list.VtxBuffer.Size);
  // An incomplete triangle at the end is ignored: with 7 indices, e takes 0 and 3. Adding 2 to e,
  // not subtracting it from the unsigned count, keeps a count of 0 from wrapping.
  for (unsigned e = 0; e + 2 < command.ElemCount; e += 3) {
    const std::size_t first = std::size_t{command.IdxOffset} + e;
    // Returning here ends the walk whatever `each` answers, as no later triangle could add to the
    // whole framebuffer.
    if (first + 2 >= static_cast<std::size_t>(list.IdxBuffer.Size)) return each(PixelRect{0, 0, width, height});
    std::size_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = std::size_t{command.VtxOffset} + list.IdxBuffer[static_cast<int>(first + i)];
    if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) return each(PixelRect{0, 0, width, height});
    const auto pixels = pixels_of(drawing, list.VtxBuffer[static_cast<int>(v[0])], list.VtxBuffer[static_cast<int>(v[1])],
                                  list.VtxBuffer[static_cast<int>(v[2])], command.ClipRect, width, height);
    if (pixels && each(*pixels)) return true;
  }
  return false;
}

// Whether a triangle of the drawing after command `after` of list `from` reaches `pixels`.
bool reached_after(const ImDrawData& drawing, int from, int after, const PixelRect& pixels, int width, int height) {
  // A cheap test on the clip rectangle that spares most of the triangle walks. It is brought into
  // framebuffer pixels first: with DisplayPos.x 100 and scale 2, a clip edge at 110 becomes 20.
  const auto clip_meets = [&](const ImDrawCmd& command) {
    const ImVec4& c = command.ClipRect;
    const float sx = drawing.FramebufferScale.x, sy = drawing.FramebufferScale.y;
    const float l = (c.x - drawing.DisplayPos.x) * sx, t = (c.y - drawing.DisplayPos.y) * sy;
    const float r = (c.z - drawing.DisplayPos.x) * sx, b = (c.w - drawing.DisplayPos.y) * sy;
    // Not a number reaches everything.
    if (!(r >= l && b >= t)) return !(r < l || b < t);
    // The comparisons are strict, so rectangles that only share an edge do not meet: pixels with x
    // 10 and w 5 end at 15, and a clip starting at 15 misses them.
    return l < static_cast<float>(pixels.x + pixels.w) && r > static_cast<float>(pixels.x) &&
           t < static_cast<float>(pixels.y + pixels.h) && b > static_cast<float>(pixels.y);
  };
  for (int n = from; n < drawing.CmdLists.Size; ++n) {
    const ImDrawList& list = *drawing.CmdLists[n];
    for (int c = n == from ? after + 1 : 0; c < list.CmdBuffer.Size; ++c) {
      const ImDrawCmd& command = list.CmdBuffer[c];
      if (command.UserCallback != nullptr) {
        if (!is_mark(command)) return true;  // paints what it likes
        continue;
      }
      if (command.ElemCount == 0 || !clip_meets(command)) continue;
      if (any_triangle(drawing, list, command, width, height, [&](const PixelRect& p) { return meet(p, pixels); })) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// No shared data is needed, because `drawing` fills the buffers of `list_` directly and calls none
// of ImGui's drawing functions on it.
MovingLayer::MovingLayer() : list_(nullptr) {}

void MovingLayer::unmark(ImDrawData& drawing) {
  for (ImDrawList* list : drawing.CmdLists) {
    ImVector<ImDrawCmd>& commands = list->CmdBuffer;
    const ImDrawCmd* end =
        std::remove_if(commands.begin(), commands.end(), [](const ImDrawCmd& c) { return is_mark(c); });
    commands.resize(static_cast<int>(end - commands.begin()));
  }
}

void MovingLayer::take(ImDrawData& drawing, int width, int height) {
  // Cleared, not made anew: what they hold keeps its room from frame to frame.
  now_.pixels.reset();
  now_.commands.clear();
  now_.vertices.clear();
  now_.indices.clear();
  drawing_.DisplayPos = drawing.DisplayPos;
  drawing_.DisplaySize = drawing.DisplaySize;
  drawing_.FramebufferScale = drawing.FramebufferScale;
  drawing_.OwnerViewport = drawing.OwnerViewport;
  // The marked commands, list by list: {list, first, last} of each run between marks.
  struct Run {
    // `end` is the index of the closing mark, one past the last command of the run.
    int list, first, end;
  };
  std::vector<Run> runs;
  for (int n = 0; n < drawing.CmdLists.Size; ++n) {
    const ImVector<ImDrawCmd>& commands = drawing.CmdLists[n]->CmdBuffer;
    for (int c = 0; c < commands.Size; ++c) {
      if (!davud_ui::look::begins_moving(commands[c])) continue;
      int e = c + 1;
      while (e < commands.Size && !is_mark(commands[e])) ++e;
      if (e < commands.Size && davud_ui::look::ends_moving(commands[e])) runs.push_back({n, c + 1, e});
      // Lets the loop go on at the mark that stopped the search, since it may itself begin a run.
      // With marks at 2 and 5 the run is {n, 3, 5}, c becomes 4 and the next turn looks at 5. A
      // beginning without its end in the same list gives no run.
      c = e - 1;
    }
  }
  // Its pixels, and whether anything drawn after it reaches them.
  std::optional<PixelRect> pixels;
  for (const Run& run : runs) {
    const ImDrawList& list = *drawing.CmdLists[run.list];
    for (int c = run.first; c < run.end; ++c) {
      (void)any_triangle(drawing, list, list.CmdBuffer[c], width, height, [&](const PixelRect& p) {
        pixels = pixels ? join(*pixels, p) : p;
        return false;
      });
    }
  }
  // Without a single visible triangle there is nothing to lift, and `now_` stays empty.
  bool apart = pixels.has_value();
  for (const Run& run : runs) {
    if (!apart) break;
    apart = !reached_after(drawing, run.list, run.end, *pixels, width, height);
  }
  if (apart) {
    // Each command's triangles copied, their vertices numbered anew.
    for (const Run& run : runs) {
      const ImDrawList& list = *drawing.CmdLists[run.list];
      for (int c = run.first; c < run.end; ++c) {
        ImDrawCmd command = list.CmdBuffer[c];
        const auto base = static_cast<unsigned>(now_.vertices.size());
        unsigned lowest = ~0U, highest = 0;
        for (unsigned e = 0; e < command.ElemCount; ++e) {
          const unsigned v = list.IdxBuffer[static_cast<int>(command.IdxOffset + e)];
          lowest = std::min(lowest, v);
          highest = std::max(highest, v);
        }
        if (command.ElemCount == 0) continue;
        // Copies just the span of vertices the command uses. With VtxOffset 100, indices 10 to 12
        // and 4 vertices already held, vertices 110 to 112 are appended and the indices become 4
        // to 6. The offset is then contained in the indices, which is why VtxOffset is set to 0
        // below.
        const auto from = static_cast<int>(command.VtxOffset + lowest);
        now_.vertices.insert(now_.vertices.end(), list.VtxBuffer.Data + from, list.VtxBuffer.Data + command.VtxOffset + highest + 1);
        const auto at = static_cast<unsigned>(now_.indices.size());
        for (unsigned e = 0; e < command.ElemCount; ++e) {
          now_.indices.push_back(static_cast<ImDrawIdx>(base + list.IdxBuffer[static_cast<int>(command.IdxOffset + e)] - lowest));
        }
        command.VtxOffset = 0;
        command.IdxOffset = at;
        now_.commands.push_back(command);
      }
    }
    now_.pixels = pixels;
  }
  // The marks, and what was taken, out of the drawing.
  for (int n = 0; n < drawing.CmdLists.Size; ++n) {
    ImVector<ImDrawCmd>& commands = drawing.CmdLists[n]->CmdBuffer;
    ImVector<ImDrawCmd> kept;
    for (int c = 0; c < commands.Size; ++c) {
      // The runs hold indices into the list as it was, so the survivors go into `kept`; erasing in
      // place would shift the commands behind each run.
      const bool taken = apart && std::any_of(runs.begin(), runs.end(), [&](const Run& r) {
        return r.list == n && c >= r.first && c < r.end;
      });
      if (!taken && !is_mark(commands[c])) kept.push_back(commands[c]);
    }
    commands.swap(kept);
  }
}

// Compares bits, not values, so 0.0 against -0.0 counts as a change. The commands' offsets are not
// compared: `take` sets VtxOffset to 0 and packs the indices in command order, so equal element
// counts mean equal index offsets.
bool MovingLayer::same_as_shown() const {
  const auto same_bytes = [](const auto& a, const auto& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
  };
  if (now_.commands.size() != shown_.commands.size()) return false;
  for (std::size_t c = 0; c < now_.commands.size(); ++c) {
    const ImDrawCmd& a = now_.commands[c];
    const ImDrawCmd& b = shown_.commands[c];
    if (std::memcmp(&a.ClipRect, &b.ClipRect, sizeof(ImVec4)) != 0 || a.TexRef._TexData != b.TexRef._TexData || a.TexRef._TexID != b.TexRef._TexID ||
        a.ElemCount != b.ElemCount) {
      return false;
    }
  }
  return now_.pixels == shown_.pixels && same_bytes(now_.vertices, shown_.vertices) && same_bytes(now_.indices, shown_.indices);
}

// Call it after `take`, which supplies both the geometry and the display position and scale. The
// result points at `list_` inside this object, so it must not outlive it, and the next call
// overwrites it.
ImDrawData& MovingLayer::drawing() {
  list_.CmdBuffer.resize(0);
  for (const ImDrawCmd& command : now_.commands) list_.CmdBuffer.push_back(command);
  list_.VtxBuffer.resize(static_cast<int>(now_.vertices.size()));
  if (!now_.vertices.empty()) std::memcpy(list_.VtxBuffer.Data, now_.vertices.data(), now_.vertices.size() * sizeof(ImDrawVert));
  list_.IdxBuffer.resize(static_cast<int>(now_.indices.size()));
  if (!now_.indices.empty()) std::memcpy(list_.IdxBuffer.Data, now_.indices.data(), now_.indices.size() * sizeof(ImDrawIdx));
  drawing_.CmdLists.resize(0);
  drawing_.CmdLists.push_back(&list_);
  drawing_.TotalVtxCount = list_.VtxBuffer.Size;
  drawing_.TotalIdxCount = list_.IdxBuffer.Size;
  drawing_.Valid = true;
  drawing_.Textures = nullptr;  // the drawing it came from hands them over
  return drawing_;
}

}  // namespace davud_studio::window

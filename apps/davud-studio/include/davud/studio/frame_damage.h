#pragma once
// What of the main window a frame changes, so that software OpenGL fills only
// those pixels. While the transport plays, a frame of the edit window moves
// the playhead and a few readouts and leaves the rest as it was; redrawing
// the whole 1600x1000 window for that kept llvmpipe's threads busy for tens
// of milliseconds a frame.
//
// `FrameDamage` keeps a copy of the drawing last painted and compares the
// next one with it, draw list by draw list (matched by their windows' names):
// the triangles a list shares at its start and at its end with the list of
// the last painted drawing paint the same pixels, and so do all triangles of
// an unchanged list. What remains (the other triangles of both drawings, and
// the lists that came or went) is covered by a few rectangles. Painting this
// frame's whole drawing again inside those rectangles, over the pixels last
// painted, gives the pixels a whole paint would give. Anything it cannot
// compare (a draw callback, a texture it does not know, another size, place,
// scale or clear colour, lists in another order) asks for a whole paint.
//
// `Restricted` narrows a drawing to the rectangles for the painting: each
// command is drawn once in each rectangle it reaches, its clip rectangle cut
// to it and the triangles wholly outside it left out, so that the rasteriser
// sets up only what it fills, and only the vertices those triangles use are
// handed over; the drawing is given back as it was when it goes. A command
// none of whose kept triangles reaches a pixel of the rectangle outside its
// clip is cut to the rectangle alone, so that neighbours of one texture are
// drawn in one call.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "davud/ui/waveform/same_runs.h"

namespace davud_studio::window {

namespace frame_damage_detail {
class Rects;
class Triangles;
struct Frame;
struct Scissors;
}  // namespace frame_damage_detail

// Pixels of the framebuffer from its top left corner.
struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Whether two rectangles share a pixel.
inline bool meet(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
// The smallest rectangle holding both.
inline PixelRect join(const PixelRect& a, const PixelRect& b) {
  const int l = a.x < b.x ? a.x : b.x, t = a.y < b.y ? a.y : b.y;
  const int r = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
  const int bottom = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
  return {l, t, r - l, bottom - t};
}

// The pixels of a `width` x `height` framebuffer whose centres a triangle of
// `drawing` may cover, cut to its clip rectangle as the backend scissors it;
// none when it reaches none.
std::optional<PixelRect> pixels_of(const ImDrawData& drawing, const ImDrawVert& a, const ImDrawVert& b,
                                   const ImDrawVert& c, const ImVec4& clip, int width, int height);

// The runs of a list that hold what they held in the toolkit's frame before, at the same places.
using SameRunsOf = std::function<std::span<const davud_ui::waveform::SameRun>(const ImDrawList&)>;

class FrameDamage {
 public:
  // Where this drawing, painted with `clear` behind it into a framebuffer of
  // `width` x `height`, differs from the one last painted: none when it must
  // be painted whole, an empty list when it shows the same pixels. When the
  // drawing last painted is the frame before's, the runs `same` gives of a
  // list are taken as they are, not looked into.
  std::optional<std::vector<PixelRect>> changed(const ImDrawData& drawing, const std::array<float, 4>& clear,
                                                int width, int height, const SameRunsOf& same = {}) const;
  // The drawing now shown, whole or within the rectangles `changed` gave.
  void painted(const ImDrawData& drawing, const std::array<float, 4>& clear, int width, int height);
  // The window's pixels are no longer those last painted: the next frame is painted whole.
  void forget() {
    shown_.reset();
    judged_frame_.reset();
  }

  // More rectangles than this are joined into fewer, larger ones.
  static constexpr std::size_t kMostRects = 8;
  // Triangles whose boxes are kept together, so that a drawing narrowed to
  // a few parts passes over the blocks that reach none of them.
  static constexpr unsigned kBlock = 32;

 private:
  struct Command {
    ImVec4 clip;
    ImTextureData* texture = nullptr;
    ImTextureID id = ImTextureID_Invalid;
    unsigned vtx_offset = 0;
    unsigned idx_offset = 0;
    unsigned elements = 0;
  };
  // The first and one past the last vertex a command's triangles use.
  struct Span {
    std::size_t first = 0;
    std::size_t end = 0;
  };
  struct List {
    std::string owner;
    const ImDrawList* source = nullptr;  // the list it was copied from
    std::vector<Command> commands;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<Span> spans;  // one per command
    // The boxes of each command's triangles kBlock at a time, the commands' in a row.
    std::vector<ImVec4> blocks;
    // The vertices each block's triangles use, one per block: a block none
    // of whose vertices changed keeps its box and is not looked into.
    std::vector<Span> block_spans;
    std::vector<std::size_t> first_block;  // one per command
  };
  // What `changed` found of a list of the drawing it was given: the list
  // last painted it matches, and whether that list holds it but for the
  // vertex runs listed (then `painted` copies those alone).
  struct Verdict {
    std::optional<std::size_t> match;
    bool same_shape = false;
    std::vector<std::size_t> moved_runs;  // first vertices of runs of kRun
    std::vector<std::size_t> moved_blocks;  // the blocks holding a triangle with a changed corner, in order
  };
  static constexpr std::size_t kRun = 64;
  struct Shown {
    ImVec2 pos, size, scale;
    std::array<float, 4> clear{};
    int width = 0;
    int height = 0;
    std::vector<List> lists;
    int frame = -1;  // the toolkit's frame painted
  };
  // The commands and triangles of the list last painted (its commands'
  // textures known): only the corners may differ. The indices of `same` are not looked into.
  static bool same_shape(const List& old, const ImDrawList& now, std::span<const davud_ui::waveform::SameRun> same);
  // The list last painted with only some corners changed: adds their
  // triangles' boxes and notes the changed vertex runs in the verdict;
  // false when more than corners changed. The runs of `same` are taken as they are.
  static bool moved_vertices(frame_damage_detail::Rects& rects, const frame_damage_detail::Frame& frame, const List& old,
                             const ImDrawList& now, std::span<const davud_ui::waveform::SameRun> same,
                             Verdict& verdict);
  // The list's triangles in drawing order, read from its buffers.
  static frame_damage_detail::Triangles triangles_of(const List& list);
  // The list whole, with each command's span of vertices and its blocks' boxes.
  static void copy(List& copy, const ImDrawList& list);
  // The boxes and vertex spans of command `c`'s blocks, from the copy's vertices.
  static void box_blocks(List& copy, std::size_t c);
  // The box of block `block` (among all the copy's) of command `c`, from the copy's vertices.
  static void box_block(List& copy, std::size_t c, std::size_t block);

  friend class Restricted;

  std::optional<Shown> shown_;
  // The new numbers of a narrowed list's vertices, all -1 between narrowings
  // (kept for the next, not made and filled again for each).
  mutable std::vector<std::int32_t> renumbered_;
  // The verdicts of the last `changed`, for the drawing it was given.
  mutable std::vector<Verdict> verdicts_;
  mutable std::optional<int> judged_frame_;  // the toolkit's frame count
};

// The parts painted, joined into fewer rectangles to put on the screen: each
// rectangle sent costs a round trip to the X server, while the back buffer
// holds the whole frame, so pixels no part changed are sent as they are
// shown. Two are joined while that adds at most `kSentSlack` pixels.
std::vector<PixelRect> sent_together(std::span<const PixelRect> parts);
inline constexpr double kSentSlack = 32768.0;

// Narrows `drawing` to the pixels of `rects` (which do not overlap, as
// `changed` gives them) for as long as it lives; the lists that reach none
// of them are left out of it meanwhile.
class Restricted {
 public:
  // `shown`, when it has just painted this very drawing, lends the boxes of
  // its triangles' blocks: the same triangles are kept, sooner.
  Restricted(ImDrawData& drawing, std::span<const PixelRect> rects, const FrameDamage* shown = nullptr);
  ~Restricted();
  Restricted(const Restricted&) = delete;
  Restricted& operator=(const Restricted&) = delete;

 private:
  // Takes the vertices the kept triangles use into `vertices`, their indices and commands made to match;
  // false (nothing changed) when they might not fit the index type. `renumbered` holds -1 for at least
  // every vertex of the list, and again when it returns.
  static bool compacted(const ImDrawList& list, ImVector<ImDrawCmd>& commands, ImVector<ImDrawIdx>& indices,
                        ImVector<ImDrawVert>& vertices, std::vector<std::int32_t>& renumbered);
  // Appends `cmd` cut to `area`, with the triangles that reach it (`blocks`, when lent, their boxes); cut
  // to `area` alone when no kept triangle reaches a pixel of it outside the command's own clip, so that it
  // can be drawn together with its neighbours.
  static void keep(const ImDrawList& list, const ImDrawCmd& cmd, const ImVec4* blocks, const ImVec4& area,
                   const frame_damage_detail::Scissors& scissors, ImVector<ImDrawCmd>& commands,
                   ImVector<ImDrawIdx>& indices);
  // Draws as one the commands that follow on from each other with the same clip, texture and vertices.
  static void join_neighbours(ImVector<ImDrawCmd>& commands);

  ImDrawData& drawing_;
  std::vector<ImVector<ImDrawCmd>> commands_;
  std::vector<ImVector<ImDrawIdx>> indices_;
  std::vector<ImVector<ImDrawVert>> vertices_;
  std::vector<bool> compact_;
  ImVector<ImDrawList*> all_lists_;  // the drawing's lists, those left out among them
};

}  // namespace davud_studio::window

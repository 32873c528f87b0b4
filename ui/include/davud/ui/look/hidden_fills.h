#pragma once
// Fills nobody can see. On a software rasteriser a frame costs about the
// pixels its triangles cover, and the window's layers (a panel's fill under
// the canvas, the canvas under its own background) cover much of the window
// more than once. Before a frame goes to the renderer, every big triangle
// that lies wholly under a later opaque rectangle, both taken as the OpenGL
// backend scissors and rasterises them, is emptied (its three indices made
// one), so the picture does not change by a single pixel.

#include <functional>
#include <unordered_map>

struct ImDrawData;
struct ImTextureData;

namespace davud_ui::look {

struct HiddenFills {
  int triangles = 0;    // triangles emptied
  double pixels = 0.0;  // the pixels their boxes held
};

// Whether a picture texture has no pixel that is not fully opaque.
using OpaqueTexture = std::function<bool(const ImTextureData*)>;

// Empties the hidden triangles of one viewport's draw data in place.
HiddenFills drop_hidden_fills(ImDrawData& data, const OpaqueTexture& opaque_texture = {});
// Whether one opaque triangle of the drawing, or the two halves of an opaque
// rectangle, surely fill every pixel of the framebuffer box `x`,`y` (from the
// top left), `w` x `h`, so that what the box held before (a clear) cannot
// show. A narrowed drawing often keeps only the half of a window's
// background that reaches a small part. Covers after a draw callback
// do not count: the callback may change how they are drawn.
bool surely_painted_over(const ImDrawData& data, int x, int y, int w, int h, const OpaqueTexture& opaque_texture = {});
// Whether the toolkit's frame `frame` emptied triangles in place in the
// index buffer that starts at `indices` (what was laid there is no longer).
bool emptied_in(const void* indices, int frame);

// Which picture textures are wholly opaque (a console plate is, a knob is
// not), read from their pixels once and read again whenever they change.
class OpaquePictures {
 public:
  // Forgets what the frame creates, updates or destroys; call first.
  void frame(const ImDrawData& data);
  bool operator()(const ImTextureData* texture);

 private:
  std::unordered_map<const ImTextureData*, bool> known_;
};

}  // namespace davud_ui::look

#pragma once
// Marks around what a drawing shows moving on its own over a still picture
// (the play cursor while the transport plays). The window's painting may take
// what they hold out of the drawing and draw it over the pixels it saved
// from under it: the lanes under a moving play cursor are then not drawn
// again each frame, where a software rasteriser pays for every triangle.
// A painting that does not look for the marks draws what they hold in its
// place; the marks themselves draw nothing.

struct ImDrawList;
struct ImDrawCmd;

namespace davud_ui::look {

// Around the triangles that move: begin, draw them, end.
void begin_moving(ImDrawList& painter);
void end_moving(ImDrawList& painter);

bool begins_moving(const ImDrawCmd& command);
bool ends_moving(const ImDrawCmd& command);

}  // namespace davud_ui::look

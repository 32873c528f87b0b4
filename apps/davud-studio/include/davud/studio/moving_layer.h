#pragma once
// What a drawing marks as moving on its own over a still picture (the play
// cursor while the transport plays), taken out of the main window's drawing
// so that the rest is compared, narrowed and painted as if it were not
// there. The painting saves the pixels under it before drawing it over them
// and puts them back when it moves: a playhead moving over eight lanes then
// costs its own few triangles a frame, not every lane's triangles under it.
//
// It is taken out only when nothing drawn after it reaches its pixels (a
// menu opened over the lanes, a drag's outline): otherwise it stays where it
// is drawn and is painted with the rest. The marks go either way.

#include <optional>
#include <vector>

#include <imgui.h>

#include "davud/studio/frame_damage.h"

namespace davud_studio::window {

class MovingLayer {
 public:
  MovingLayer();

  // Takes the marked triangles out of `drawing`, painted into a framebuffer
  // of `width` x `height`, when nothing drawn after them reaches theirs.
  void take(ImDrawData& drawing, int width, int height);
  // Takes the marks out of a drawing painted whole, what they hold left in place.
  static void unmark(ImDrawData& drawing);

  // The pixels its triangles may cover; none when nothing was taken.
  const std::optional<PixelRect>& pixels() const { return now_.pixels; }
  // Whether it is the one last shown, vertex for vertex and clip for clip.
  bool same_as_shown() const;
  // The pixels of the one last shown; none when none is on the screen.
  const std::optional<PixelRect>& shown_pixels() const { return shown_.pixels; }
  // It is on the screen now, or none is.
  void shown() { shown_ = now_; }
  void forget_shown() { shown_ = {}; }

  // A drawing of it alone, in the place and scale of the drawing it was taken from.
  ImDrawData& drawing();

 private:
  // What was taken: its commands, their vertices and indices numbered from 0.
  struct Taken {
    std::optional<PixelRect> pixels;
    std::vector<ImDrawCmd> commands;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
  };
  Taken now_;
  Taken shown_;
  ImDrawList list_;
  ImDrawData drawing_;
};

}  // namespace davud_studio::window

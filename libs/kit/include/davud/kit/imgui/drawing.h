#pragma once
// The toolkit's own ways of drawing a frame, a check mark, an arrow and
// text, for widgets that look like its own.

#include <string_view>

#include <imgui.h>

namespace davud_kit::imgui {

void render_frame(ImVec2 min, ImVec2 max, ImU32 colour, bool border, float rounding);
void render_check_mark(ImDrawList* painter, ImVec2 at, ImU32 colour, float size);
void render_text(ImVec2 at, const char* begin, const char* end);
void render_text_clipped(ImVec2 min, ImVec2 max, const char* begin, const char* end, const ImVec2* size,
                         ImVec2 align);
void render_arrow(ImDrawList* painter, ImVec2 at, ImU32 colour, ImGuiDir direction, float scale);
// Text drawn by hand joins the toolkit's log while it logs in a window.
void log_text(ImVec2 at, std::string_view text);
// Whether the toolkit logs what is drawn (ImGui::LogTo...).
bool logging();
// Starts logging into the toolkit's buffer, opening no tree node; what
// it holds so far.
void log_to_buffer();
std::string_view logged_text();

// What a draw list shares with the others of its context: where in the
// font texture a solid white lies and how curves are cut into lines.
struct SharedDrawing {
  ImVec2 white_uv{};
  bool line_uvs = false;
  ImVec2 line_uv{};  // the texel row of a one-pixel line, when line_uvs
  float circle_max_error = 0.0F;
  float curve_tolerance = 0.0F;
};
SharedDrawing shared_drawing(const ImDrawList& list);
ImVec2 white_uv(const ImDrawList& list);
// The texture of the fonts `list` draws with; null when it has none.
const ImTextureData* font_texture(const ImDrawList& list);

// Corner-wise least and greatest, as the toolkit's clipping takes them.
ImVec2 least(ImVec2 a, ImVec2 b);
ImVec2 greatest(ImVec2 a, ImVec2 b);

}  // namespace davud_kit::imgui

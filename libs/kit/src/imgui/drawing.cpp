/*
 * Forwards drawing calls to ImGui's internal renderer and exposes values from its log and from the
 * data that draw lists share. For logging, the buffer has to be started before text is recorded
 * and can then be read back as a view.
 */
#include "davud/kit/imgui/drawing.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

void render_frame(ImVec2 min, ImVec2 max, ImU32 colour, bool border, float rounding) {
  ImGui::RenderFrame(min, max, colour, border, rounding);
}

void render_check_mark(ImDrawList* painter, ImVec2 at, ImU32 colour, float size) {
  ImGui::RenderCheckMark(painter, at, colour, size);
}

void render_text(ImVec2 at, const char* begin, const char* end) { ImGui::RenderText(at, begin, end); }

void render_text_clipped(ImVec2 min, ImVec2 max, const char* begin, const char* end, const ImVec2* size,
                         ImVec2 align) {
  ImGui::RenderTextClipped(min, max, begin, end, size, align);
}

void render_arrow(ImDrawList* painter, ImVec2 at, ImU32 colour, ImGuiDir direction, float scale) {
  ImGui::RenderArrow(painter, at, colour, direction, scale);
}

void log_text(ImVec2 at, std::string_view text) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  // LogRenderedText reads the current window's tree depth, so a running log alone is not enough.
  if (g == nullptr || !g->LogEnabled || g->CurrentWindow == nullptr || text.empty()) return;
  ImGui::LogRenderedText(&at, text.data(), text.data() + text.size());
}

bool logging() { return GImGui->LogEnabled; }

void log_to_buffer() { ImGui::LogToBuffer(0); }

std::string_view logged_text() {
  const ImGuiContext& g = *GImGui;
  // The view points into the context's own buffer, so it holds only until the log is written to or
  // cleared.
  return {g.LogBuffer.c_str(), static_cast<size_t>(g.LogBuffer.size())};
}

SharedDrawing shared_drawing(const ImDrawList& list) {
  const ImDrawListSharedData& shared = *list._Data;
  SharedDrawing out;
  out.white_uv = shared.TexUvWhitePixel;
  out.line_uvs = shared.TexUvLines != nullptr;
  // ImGui indexes this table by line width in pixels, so entry 1 belongs to the one-pixel line.
  // Without the table line_uv keeps its default, so line_uvs has to be checked first.
  if (out.line_uvs) out.line_uv = ImVec2(shared.TexUvLines[1].x, shared.TexUvLines[1].y);
  out.circle_max_error = shared.CircleTessellationMaxError;
  out.curve_tolerance = shared.CurveTessellationTol;
  return out;
}

ImVec2 white_uv(const ImDrawList& list) { return list._Data->TexUvWhitePixel; }

const ImTextureData* font_texture(const ImDrawList& list) {
  // A list without shared data or an atlas gives null here, whereas shared_drawing and white_uv
  // need shared data to be set.
  if (list._Data == nullptr || list._Data->FontAtlas == nullptr) return nullptr;
  return list._Data->FontAtlas->TexData;
}

ImVec2 least(ImVec2 a, ImVec2 b) { return ImMin(a, b); }
ImVec2 greatest(ImVec2 a, ImVec2 b) { return ImMax(a, b); }

}  // namespace davud_kit::imgui

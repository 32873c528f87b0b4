/*
 * Spares windows a redraw when their picture would be the same as the one shown. A drawing is
 * reduced to a hash of its geometry, commands and texture fill counts, and compared with the hash
 * kept from the frame before. Drawings that cannot be hashed, and windows the system has exposed,
 * count as changed. note_textures must bring the fill counts up to date before the hashes of a
 * frame are taken.
 */
#include "davud/studio/viewport_painter.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace davud_studio::window {

namespace {

// Depends on order: the same values in another sequence give another hash, as a changed drawing
// order should.
std::uint64_t combine(std::uint64_t seed, std::uint64_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

// Hashes the elements' raw memory, so any differing byte counts as a change.
template <typename T>
std::uint64_t bytes_of(const ImVector<T>& items) {
  const std::string_view bytes(reinterpret_cast<const char*>(items.Data), static_cast<std::size_t>(items.Size) * sizeof(T));
  return std::hash<std::string_view>{}(bytes);
}

// Compares by bits, not by value: 0.0 and -0.0 differ, which costs at most a needless redraw.
std::uint64_t float_bits(float value) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

// Counts, for each texture, the frames in which it was not in the OK state, that is, had work
// pending. The backend sets the state back to OK as it uploads, so this must look before that.
// Building the map anew drops textures that are gone.
void ViewportPainter::note_textures() {
  std::unordered_map<const ImTextureData*, std::uint64_t> fills;
  for (const ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
    const auto before = fills_.find(texture);
    const std::uint64_t count = before != fills_.end() ? before->second : 0;
    fills.emplace(texture, texture->Status == ImTextureStatus_OK ? count : count + 1);
  }
  fills_ = std::move(fills);
}

// No value means "cannot be compared", and callers must then draw.
std::optional<std::uint64_t> ViewportPainter::fingerprint(const ImDrawData* drawing) const {
  if (drawing == nullptr || !drawing->Valid) return std::nullopt;
  std::uint64_t h = 0;
  for (float v : {drawing->DisplayPos.x, drawing->DisplayPos.y, drawing->DisplaySize.x, drawing->DisplaySize.y,
                  drawing->FramebufferScale.x, drawing->FramebufferScale.y}) {
    h = combine(h, float_bits(v));
  }
  h = combine(h, static_cast<std::uint64_t>(drawing->CmdLists.Size));
  for (const ImDrawList* list : drawing->CmdLists) {
    h = combine(h, bytes_of(list->VtxBuffer));
    h = combine(h, bytes_of(list->IdxBuffer));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // A callback draws what it likes, and a texture known only by its
      // device id is filled by whoever made it.
      if (cmd.UserCallback != nullptr || cmd.TexRef._TexData == nullptr) return std::nullopt;
      const auto fills = fills_.find(cmd.TexRef._TexData);
      // A texture that note_textures has not seen has no fill count, so a change to its pixels
      // could go unnoticed.
      if (fills == fills_.end()) return std::nullopt;
      for (float v : {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w}) h = combine(h, float_bits(v));
      h = combine(h, reinterpret_cast<std::uintptr_t>(cmd.TexRef._TexData));
      h = combine(h, static_cast<std::uint64_t>(cmd.TexRef._TexData->TexID));
      // New pixels may arrive under the same address and device id; only this count tells them
      // apart.
      h = combine(h, fills->second);
      h = combine(h, cmd.VtxOffset);
      h = combine(h, cmd.IdxOffset);
      h = combine(h, cmd.ElemCount);
    }
  }
  return h;
}

// The clear colour and size are hashed too, since they change the picture without touching the
// drawing.
bool ViewportPainter::main_unchanged(const ImDrawData* drawing, const std::array<float, 4>& clear, int width,
                                     int height, bool exposed) {
  std::optional<std::uint64_t> now = fingerprint(drawing);
  if (now) {
    for (float v : clear) *now = combine(*now, float_bits(v));
    *now = combine(*now, static_cast<std::uint64_t>(width));
    *now = combine(*now, static_cast<std::uint64_t>(height));
  }
  // Testing `now` first matters: two empty optionals compare equal, and two incomparable drawings
  // would pass as the same.
  const bool same = !exposed && now && main_shown_ == now;
  // Stored on every call, so the next frame is compared with this one even after an exposure.
  main_shown_ = now;
  return same;
}

void ViewportPainter::on_refresh(GLFWwindow* handle) {
  if (auto* self = static_cast<ViewportPainter*>(glfwGetWindowUserPointer(handle))) self->exposed_.insert(handle);
}

// Handles the viewports after the first, which is the main one. It picks those due, then renders
// them all, then swaps them all.
void ViewportPainter::paint() {
  ImGuiPlatformIO& io = ImGui::GetPlatformIO();
  std::unordered_map<unsigned, Shown> shown;
  std::vector<ImGuiViewport*> due;
  for (int i = 1; i < io.Viewports.Size; ++i) {
    ImGuiViewport* viewport = io.Viewports[i];
    auto* handle = static_cast<GLFWwindow*>(viewport->PlatformHandle);
    const auto before = shown_.find(viewport->ID);
    // A window made again for the viewport (at the same address even) has
    // no painter behind it yet.
    const bool known = before != shown_.end() && before->second.handle == handle && handle != nullptr &&
                       glfwGetWindowUserPointer(handle) == this;
    if (!known && handle != nullptr) {
      // The pointer leads on_refresh back to this object, and its absence on a new window is how
      // `known` detects a reused address.
      glfwSetWindowUserPointer(handle, this);
      glfwSetWindowRefreshCallback(handle, &ViewportPainter::on_refresh);
    }
    if (viewport->Flags & ImGuiViewportFlags_IsMinimized) {
      // Not drawn; restoring it exposes it, which draws it again.
      if (known) shown.emplace(viewport->ID, before->second);
      // The old entry is carried over, so the window is still known once it is restored.
      continue;
    }
    const auto drawing = fingerprint(viewport->DrawData);
    // A drawing that cannot be compared is never taken as the same.
    const bool same = known && drawing && before->second.drawing == drawing && !exposed_.contains(handle);
    if (!same) due.push_back(viewport);
    // Recorded even without a fingerprint; the empty value then forces a redraw next frame.
    shown.emplace(viewport->ID, Shown{handle, drawing});
  }
  // Windows that went away take their entries with them; an exposure is
  // answered by this frame's drawing.
  shown_ = std::move(shown);
  exposed_.clear();
  for (ImGuiViewport* viewport : due) {
    if (io.Platform_RenderWindow) io.Platform_RenderWindow(viewport, nullptr);
    if (io.Renderer_RenderWindow) io.Renderer_RenderWindow(viewport, nullptr);
  }
  // Swapping waits until all due windows are rendered, so their new pictures appear close
  // together.
  for (ImGuiViewport* viewport : due) {
    if (io.Platform_SwapBuffers) io.Platform_SwapBuffers(viewport, nullptr);
    if (io.Renderer_SwapBuffers) io.Renderer_SwapBuffers(viewport, nullptr);
  }
}

}  // namespace davud_studio::window

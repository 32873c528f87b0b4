// Kept apart from the loop: the OpenGL extension header's names clash with
// the toolkit backend's loader.
#include "davud/studio/saved_pixels.h"

#include <algorithm>
#include <memory>
#include <utility>

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

namespace davud_studio::window {

// The framebuffer-object calls, looked up once; the rest is OpenGL 1.1.
struct SavedPixels::Functions {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_status = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blit = nullptr;

  // The calls are only usable together: make gives no object when one of the six is missing, so
  // the other methods call through the pointers without testing them again.
  bool complete() const {
    return gen_framebuffers != nullptr && delete_framebuffers != nullptr && bind_framebuffer != nullptr &&
           framebuffer_texture != nullptr && check_status != nullptr && blit != nullptr;
  }
};

namespace {

// Blending off for the commands after it: pixels put back land as saved.
void unblended(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }

// Needs a current OpenGL context. A name the driver does not know may come back null, which
// complete() then catches.
template <typename F>
F look_up(const char* name) {
  return reinterpret_cast<F>(glfwGetProcAddress(name));
}

}  // namespace

// Gives an object that owns one texture and one framebuffer, or none at all. The texture has no
// storage yet: the first save allocates it and attaches it to the framebuffer.
std::optional<SavedPixels> SavedPixels::make() {
  auto functions = std::make_unique<Functions>(Functions{look_up<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers"),
                                   look_up<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers"),
                                   look_up<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer"),
                                   look_up<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D"),
                                   look_up<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus"),
                                   look_up<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer")});
  if (!functions->complete()) return std::nullopt;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  GLuint framebuffer = 0;
  functions->gen_framebuffers(1, &framebuffer);
  // Zero is no valid name in OpenGL. If only one of the two was made, it is deleted here, since no
  // object will exist to release it.
  if (texture == 0 || framebuffer == 0) {
    if (texture != 0) glDeleteTextures(1, &texture);
    if (framebuffer != 0) functions->delete_framebuffers(1, &framebuffer);
    return std::nullopt;
  }
  return SavedPixels(std::move(functions), texture, framebuffer);
}

SavedPixels::SavedPixels(std::unique_ptr<const Functions> functions, unsigned texture, unsigned framebuffer)
    : functions_(std::move(functions)), texture_(texture), framebuffer_(framebuffer) {}

// The object moved from keeps no functions and zero names, so its destructor deletes nothing and
// each name is deleted once. It has no rectangle either, so keeps() answers false on it.
SavedPixels::SavedPixels(SavedPixels&& other) noexcept
    : functions_(std::move(other.functions_)),
      texture_(std::exchange(other.texture_, 0)),
      framebuffer_(std::exchange(other.framebuffer_, 0)),
      texture_width_(std::exchange(other.texture_width_, 0)),
      texture_height_(std::exchange(other.texture_height_, 0)),
      rect_(std::exchange(other.rect_, std::nullopt)),
      list_(std::move(other.list_)) {}

SavedPixels& SavedPixels::operator=(SavedPixels&& other) noexcept {
  // Moving onto itself must do nothing: release() would delete the very names about to be taken
  // over.
  if (this != &other) {
    release();
    functions_ = std::move(other.functions_);
    texture_ = std::exchange(other.texture_, 0);
    framebuffer_ = std::exchange(other.framebuffer_, 0);
    texture_width_ = std::exchange(other.texture_width_, 0);
    texture_height_ = std::exchange(other.texture_height_, 0);
    rect_ = std::exchange(other.rect_, std::nullopt);
    list_ = std::move(other.list_);
  }
  return *this;
}

SavedPixels::~SavedPixels() { release(); }

// Null functions mark an object that owns nothing, which makes a second call harmless. The
// deletions need the context of these names to be current.
void SavedPixels::release() {
  if (functions_ == nullptr) return;
  if (framebuffer_ != 0) functions_->delete_framebuffers(1, &framebuffer_);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  framebuffer_ = 0;
  texture_ = 0;
  functions_.reset();
}

// Copies a rectangle of the window's framebuffer to the lower left corner of the texture. The
// rectangle counts rows from the top, in pixels, and `height` is the framebuffer's full height. It
// replaces what was kept before.
bool SavedPixels::save(const PixelRect& rect, int height) {
  // Forgotten before the first early return, so that after a failed save keeps() does not vouch
  // for older pixels.
  rect_.reset();
  if (functions_ == nullptr || rect.w <= 0 || rect.h <= 0) return false;
  // The texture grows to hold the largest part kept so far, and stays.
  if (rect.w > texture_width_ || rect.h > texture_height_) {
    // The caller's texture binding is read here and put back below; the framebuffer binding is not
    // read, but left at 0, the window's own.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Each side grows by itself: 300x100 followed by 200x400 gives 300x400. Allocating again drops
    // the old pixels, which is fine because the blit below fills in the new ones.
    texture_width_ = std::max(rect.w, texture_width_);
    texture_height_ = std::max(rect.h, texture_height_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture_width_, texture_height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, and without them this single-level texture
    // would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    functions_->bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
    functions_->framebuffer_texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const bool complete = functions_->check_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    functions_->bind_framebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      // A size of zero makes the next save allocate and check again instead of trusting this
      // texture.
      texture_width_ = texture_height_ = 0;
      return false;
    }
  }
  // OpenGL counts rows from the bottom; the scissor would cut a blit.
  const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  // With height 1000, y 100 and h 50 the bottom is 850, so rows 850 to 900 are copied.
  const int bottom = height - rect.y - rect.h;
  functions_->bind_framebuffer(GL_READ_FRAMEBUFFER, 0);
  functions_->bind_framebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  functions_->blit(rect.x, bottom, rect.x + rect.w, bottom + rect.h, 0, 0, rect.w, rect.h, GL_COLOR_BUFFER_BIT,
                   GL_NEAREST);
  functions_->bind_framebuffer(GL_FRAMEBUFFER, 0);
  if (scissored == GL_TRUE) glEnable(GL_SCISSOR_TEST);
  rect_ = rect;
  return true;
}

// The part must lie wholly inside the rectangle last saved; shared edges count as inside.
bool SavedPixels::keeps(const PixelRect& part) const {
  if (!rect_ || texture_width_ <= 0 || texture_height_ <= 0) return false;
  const PixelRect& kept = *rect_;
  return part.x >= kept.x && part.y >= kept.y && part.x + part.w <= kept.x + kept.w &&
         part.y + part.h <= kept.y + kept.h;
}

// Builds a drawing of one image that shows the saved part where it came from, or gives null when
// the part is not kept. The result points at this object's own drawing and list, which the next
// call rewrites.
ImDrawData* SavedPixels::put_back(const PixelRect& part, const ImDrawData& like) {
  if (!keeps(part)) return nullptr;
  const PixelRect& kept = *rect_;
  if (!list_) list_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  ImDrawList& list = *list_;
  list._ResetForNewFrame();
  list.PushClipRectFullScreen();
  list.PushTexture(ImGui::GetIO().Fonts->TexRef);
  // Turns framebuffer pixels into the display units of `like`: with position 10 and scale 2, pixel
  // 100 lands at 60. The scale must not be zero.
  const ImVec2 pos = like.DisplayPos, scale = like.FramebufferScale;
  const auto at = [&](int x, int y) {
    return ImVec2(pos.x + static_cast<float>(x) / scale.x, pos.y + static_cast<float>(y) / scale.y);
  };
  const float tw = static_cast<float>(texture_width_), th = static_cast<float>(texture_height_);
  const float u0 = static_cast<float>(part.x - kept.x) / tw, u1 = static_cast<float>(part.x + part.w - kept.x) / tw;
  // The texture's rows run bottom-up from the bottom of the rectangle kept.
  const float v_top = static_cast<float>(kept.y + kept.h - part.y) / th;
  // With y 100 and h 50 kept, a part at y 110 with h 20 and a texture 200 high, v_top is 40/200 =
  // 0.2 and v_bottom 20/200 = 0.1: the top has the larger coordinate, which turns the image
  // upright.
  const float v_bottom = static_cast<float>(kept.y + kept.h - part.y - part.h) / th;
  const ImVec2 a = at(part.x, part.y), b = at(part.x + part.w, part.y + part.h);
  list.PushClipRect(a, b);
  // Recorded in the list, not run here: it takes effect as the backend reaches it, so it must come
  // before the image.
  list.AddCallback(&unblended, nullptr);
  list.AddImage(ImTextureRef(static_cast<ImTextureID>(texture_)), a, b, ImVec2(u0, v_top), ImVec2(u1, v_bottom));
  // What is drawn after it in the same drawing is drawn as the backend draws.
  list.AddCallback(ImGui::GetPlatformIO().DrawCallback_ResetRenderState, nullptr);
  list.PopClipRect();
  // Clearing also drops the list added last time, which would otherwise be drawn twice. Position,
  // size and scale follow `like`, so the backend projects this drawing in the same way.
  drawing_.Clear();
  drawing_.Valid = true;
  drawing_.DisplayPos = like.DisplayPos;
  drawing_.DisplaySize = like.DisplaySize;
  drawing_.FramebufferScale = like.FramebufferScale;
  drawing_.OwnerViewport = like.OwnerViewport;
  drawing_.AddDrawList(&list);
  return &drawing_;
}

}  // namespace davud_studio::window

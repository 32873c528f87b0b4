/*
 * Draws controls and menu rows that are already laid out into a Canvas, using glyphs that FreeType
 * renders and a shared Font caches. Text goes through decode to code points, then glyph by glyph
 * through blend onto the pixels beneath, so backgrounds have to be filled before text. text_width
 * and draw_text use the same glyph advances, which keeps measured and drawn widths equal. Without
 * a font, widths are estimated and no text is drawn.
 */
#include "davud/editor_window/bar_paint.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace davud_editor_window::bar_paint {

namespace {

constexpr int pixel_size = 12;
constexpr int estimated_advance = 7;
constexpr std::array<const char*, 3> font_files = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
};

// One rendered character: left is the offset from the pen, top the height of the first row above
// the baseline, and coverage holds one alpha byte per pixel, row by row without padding.
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;
};

// The process's bar font. Never released: it lives as long as the editors.
class Font {
 public:
  static Font& shared() {
    static Font* font = new Font();
    return *font;
  }
  bool loaded() const { return face_ != nullptr; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }

  // A copy, so that later loads cannot move what the caller reads.
  Glyph glyph(char32_t code) {
    // The lock covers the face as well as the cache, because each FT_Load_Char overwrites the
    // face's single glyph slot.
    std::lock_guard lock(mutex_);
    auto it = cache_.find(code);
    if (it != cache_.end()) return it->second;
    // The caller must have checked loaded(). A character that fails to load stays an empty glyph
    // with advance 0 and is cached like any other, so it is not tried again.
    Glyph g;
    if (FT_Load_Char(face_, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
      const FT_GlyphSlot slot = face_->glyph;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = static_cast<int>(slot->bitmap.width);
      g.rows = static_cast<int>(slot->bitmap.rows);
      // FreeType counts the advance in 64ths of a pixel; adding 32 rounds to nearest, so 480 (7.5
      // pixels) gives 8.
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
      for (int r = 0; r < g.rows; ++r) {
        // Rows in FreeType's bitmap are pitch bytes apart, which may be more than the width, so
        // they are copied one at a time.
        const unsigned char* src = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(r) * slot->bitmap.pitch;
        std::copy(src, src + g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(r) * g.width);
      }
    }
    return cache_.emplace(code, std::move(g)).first->second;
  }

 private:
  Font() {
    if (FT_Init_FreeType(&library_) != 0) return;
    for (const char* path : font_files) {
      if (FT_New_Face(library_, path, 0, &face_) == 0) break;
      face_ = nullptr;
    }
    if (face_ == nullptr) return;
    // A face that cannot take the size is released, and loaded() then reports false just as for a
    // missing file.
    if (FT_Set_Pixel_Sizes(face_, 0, pixel_size) != 0) {
      FT_Done_Face(face_);
      face_ = nullptr;
      return;
    }
    ascent_ = static_cast<int>(face_->size->metrics.ascender >> 6);
    // FreeType's descender is negative below the baseline; descent_ holds it as a positive
    // distance.
    descent_ = static_cast<int>(-(face_->size->metrics.descender >> 6));
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  int ascent_ = 0;
  int descent_ = 0;
  std::mutex mutex_;
  std::map<char32_t, Glyph> cache_;
};

// UTF-8 to code points; a malformed or cut-off sequence gives U+FFFD per byte.
std::u32string decode(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow; 4 marks a byte that cannot lead,
    // which the next check rejects.
    const std::size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
    bool ok = extra < 4 && i + extra < text.size();
    // The mask keeps the lead byte's payload bits. For E2 9C 93 it leaves 2, and the loop makes
    // that 0x9C and then 0x2713.
    char32_t code = extra == 0 ? b : (b & (0x3F >> extra));
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      ok = (c & 0xC0) == 0x80;
      code = (code << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(code);
    i += extra + 1;
  }
  return out;
}

// Mixes each colour channel separately, rounding to nearest: alpha 0 keeps under and 255 gives
// over exactly. Black over 0xE1 at alpha 128 gives 112.
std::uint32_t blend(std::uint32_t under, std::uint32_t over, unsigned alpha) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned a = (under >> shift) & 0xFF;
    const unsigned b = (over >> shift) & 0xFF;
    out |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
  }
  return out;
}

void frame(Canvas& canvas, int x, int y, int w, int h, std::uint32_t colour) {
  canvas.fill(x, y, w, 1, colour);
  canvas.fill(x, y + h - 1, w, 1, colour);
  canvas.fill(x, y, 1, h, colour);
  canvas.fill(x + w - 1, y, 1, h, colour);
}

}  // namespace

// The pixel count reads the members, not the parameters, so width and height must stay declared
// before pixels.
Canvas::Canvas(int w, int h, std::uint32_t colour)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(static_cast<std::size_t>(width) * height, colour) {}

void Canvas::fill(int x, int y, int w, int h, std::uint32_t colour) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(x + w, width);
  const int y1 = std::min(y + h, height);
  // Without this return std::fill would get a reversed range. Rows need no such check, as their
  // loop simply does not run.
  if (x0 >= x1) return;  // wholly outside, e.g. a control past the right edge
  for (int row = y0; row < y1; ++row) {
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + x0,
              pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + x1, colour);
  }
}

bool font_loaded() { return Font::shared().loaded(); }

int text_width(std::string_view text) {
  auto& font = Font::shared();
  const std::u32string codes = decode(text);
  if (!font.loaded()) return static_cast<int>(codes.size()) * estimated_advance;
  int width = 0;
  for (char32_t c : codes) width += font.glyph(c).advance;
  return width;
}

void draw_text(Canvas& canvas, int x, int y, int h, std::string_view text, std::uint32_t colour) {
  auto& font = Font::shared();
  if (!font.loaded()) return;
  // Centres the font's full line height, not the glyphs at hand, so all captions share a baseline.
  // With h = 24, ascent 12 and descent 3 it is y + 16.
  const int baseline = y + (h - (font.ascent() + font.descent())) / 2 + font.ascent();
  int pen = x;
  for (char32_t c : decode(text)) {
    const Glyph g = font.glyph(c);
    for (int r = 0; r < g.rows; ++r) {
      const int py = baseline - g.top + r;
      if (py < 0 || py >= canvas.height) continue;
      for (int col = 0; col < g.width; ++col) {
        const int px = pen + g.left + col;
        if (px < 0 || px >= canvas.width) continue;
        const unsigned alpha = g.coverage[static_cast<std::size_t>(r) * g.width + col];
        if (alpha == 0) continue;
        auto& p = canvas.pixels[static_cast<std::size_t>(py) * canvas.width + px];
        p = blend(p, colour, alpha);
      }
    }
    pen += g.advance;
  }
}

void paint_bar(Canvas& canvas, const std::vector<bar::Control>& controls, std::optional<int> pressed) {
  canvas.fill(0, 0, canvas.width, canvas.height, face_colour);
  for (const bar::Control& c : controls) {
    // An empty pressed equals no id. The pressed fill wins over the checked one, while a checked
    // toggle keeps its own border.
    const bool down = pressed == c.id;
    const bool checked = c.kind == bar::ControlKind::Toggle && c.checked;
    canvas.fill(c.x, c.y, c.width, c.height, down ? pressed_colour : checked ? checked_colour : button_colour);
    frame(canvas, c.x, c.y, c.width, c.height, checked ? checked_border_colour : border_colour);
    const int label_x = c.x + (c.width - text_width(c.label)) / 2;
    draw_text(canvas, label_x, c.y, c.height, c.label, c.enabled ? text_colour : disabled_text_colour);
  }
}

void paint_menu(Canvas& canvas, const std::vector<bar::MenuRow>& rows, std::optional<std::size_t> hover) {
  canvas.fill(0, 0, canvas.width, canvas.height, menu_colour);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bar::MenuRow& row = rows[i];
    if (row.separator) {
      canvas.fill(4, row.y + row.height / 2, canvas.width - 8, 1, border_colour);
      continue;
    }
    // The highlight stays one pixel clear of the left and right edges, where the border goes.
    if (hover == i && row.enabled) canvas.fill(1, row.y, canvas.width - 2, row.height, checked_colour);
    const std::uint32_t ink = row.enabled ? text_colour : disabled_text_colour;
    if (row.checked) draw_text(canvas, 8, row.y, row.height, "\xE2\x9C\x93", ink);  // check mark
    draw_text(canvas, bar::menu_text_left, row.y, row.height, row.label, ink);
  }
  // Drawn last, so the border lies over any highlight in the first or last row.
  frame(canvas, 0, 0, canvas.width, canvas.height, border_colour);
}

}  // namespace davud_editor_window::bar_paint

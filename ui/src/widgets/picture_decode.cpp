// Pictures decoded, here or ahead on a thread of their own (picture_ahead.h).
// stb_image's implementation lives in this file alone (kept out of unity
// batches so its internal names meet no other file's).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <climits>
#include <exception>
#include <system_error>

#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/picture_ahead.h"

namespace davud_ui::widgets {

std::optional<Picture> decode_premultiplied(std::span<const unsigned char> png) {
  if (png.empty() || png.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int w = 0;
  int h = 0;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  Picture out{w, h, {}};
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  out.rgba.assign(pixels, pixels + n);
  stbi_image_free(pixels);
  for (std::size_t i = 0; i < n; i += 4) {
    const unsigned a = out.rgba[i + 3];
    for (std::size_t k = 0; k < 3; ++k) out.rgba[i + k] = static_cast<unsigned char>((out.rgba[i + k] * a + 127) / 255);
  }
  return out;
}

PictureAhead::PictureAhead(std::span<const unsigned char> png) : png_(png) {
  try {
    decoding_ = std::async(std::launch::async, [png] { return decode_premultiplied(png); });
  } catch (const std::system_error&) {
    // Decoded when taken.
  }
}

std::optional<Picture> PictureAhead::take() {
  if (decoding_.valid()) {
    std::future<std::optional<Picture>> decoding = std::move(decoding_);
    try {
      return decoding.get();
    } catch (const std::exception&) {
      // Decoded again here, where a failure shows as it would have.
    }
  }
  return decode_premultiplied(png_);
}

}  // namespace davud_ui::widgets

/*
 * Encodes four-channel, 8-bit pixels as PNG through stb_image_write, into memory or straight to a
 * file.
 */
#include "davud/studio/png.h"

#include <stb_image_write.h>

namespace davud_studio::png {

// `row` is the distance in bytes between row starts, at least width * 4; `pixels` must cover every
// row, as its size is not checked. An empty result means failure.
std::vector<std::uint8_t> encode_rgba(int width, int height, std::span<const std::uint8_t> pixels, std::size_t row) {
  std::vector<std::uint8_t> out;
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
  };
  if (stbi_write_png_to_func(append, &out, width, height, 4, pixels.data(), static_cast<int>(row)) == 0) out.clear();
  return out;
}

bool write_rgba(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> pixels,
                std::size_t row) {
  return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), static_cast<int>(row)) != 0;
}

}  // namespace davud_studio::png

#include "davud/ui/widgets/picture_ahead.h"

#include <exception>
#include <system_error>

namespace davud_ui::widgets {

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

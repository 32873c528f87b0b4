#include "davud/media/isobmff/bytes.h"

namespace davud_media::isobmff::bytes {

std::string FourCc::to_string_lossy() const {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (byte >= 0x20 && byte <= 0x7E) {
      text.push_back(static_cast<char>(byte));
    } else if (byte == 0xA9) {
      text += "\xC2\xA9";
    } else {
      text.push_back('?');
    }
  }
  return text;
}

}  // namespace davud_media::isobmff::bytes

#pragma once
// A picture decoded on a thread of its own before the frame that first shows
// it: the start-up splash's art (1280 x 800) takes some 10 ms to decode,
// which that frame would otherwise spend before it could be painted.

#include <future>
#include <optional>
#include <span>

#include "davud/ui/widgets/painted.h"

namespace davud_ui::widgets {

class PictureAhead {
 public:
  // Starts decoding `png`, bytes that outlive it; where no thread can be
  // started, they are decoded when taken.
  explicit PictureAhead(std::span<const unsigned char> png);

  // What decode_premultiplied gives for the bytes (waiting for the decoding
  // under way): decoded ahead the first time, decoded now after that.
  std::optional<Picture> take();

 private:
  std::span<const unsigned char> png_;
  std::future<std::optional<Picture>> decoding_;
};

}  // namespace davud_ui::widgets

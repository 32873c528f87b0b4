/*
 * Turns an animated PNG into full RGBA pictures, one for each call. Animation::open walks the
 * chunks once and keeps the header, the shared chunks and the compressed data of each frame.
 * Animation::next wraps one frame's data in a small PNG of its own, lets libpng decode it through
 * decode_png, and blends the result onto a canvas that lives from call to call. Frames therefore
 * have to be taken in order, as each builds on the canvas the one before it left. A PNG without
 * animation frames is decoded whole instead.
 */
#include "davud/ui/tour/apng.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace davud_ui::tour {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// PNG stores its numbers with the highest byte first; building them by shifts gives the same value
// on any processor.
std::uint32_t be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Writes length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, hence the start mark after the length.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The pointer is taken after both inserts, because an insert may move the vector's memory.
  const auto crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<std::uint32_t>(crc));
}

// The largest picture the reader takes: its side and its RGBA canvas. A
// header asks for any size; the canvas is allocated from it.
constexpr std::uint32_t kMostSide = 16384;
constexpr std::uint64_t kMostCanvasBytes = 256ULL << 20;
constexpr const char* kTooLarge = "the picture is larger than 16384 x 16384 pixels or 256 MiB";

// Both limits count. 8192 x 8192 needs exactly 256 MiB and passes; 16384 x 16384 keeps to the side
// limit but needs 1 GiB and is refused.
bool fits(std::uint32_t width, std::uint32_t height) {
  return width <= kMostSide && height <= kMostSide && std::uint64_t{width} * height * 4 <= kMostCanvasBytes;
}

}  // namespace

std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  // libpng's simplified reader expects a zeroed structure with the version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    return std::unexpected(std::string(image.message));
  // Checked between reading the header and sizing the buffer, so an oversized header costs no
  // large allocation. Leaving early means freeing the reader's state by hand.
  if (!fits(image.width, image.height)) {
    png_image_free(&image);
    return std::unexpected(std::string(kTooLarge));
  }
  // Asks libpng for 8-bit RGBA whatever the file holds, so palette, grey and 16-bit pictures all
  // arrive in one layout.
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return std::unexpected(message);
  }
  return out;
}

std::uint32_t delay_ms(std::uint16_t numerator, std::uint16_t denominator) {
  const std::uint32_t den = denominator == 0 ? 1 : denominator;
  const std::uint32_t ms = static_cast<std::uint32_t>(numerator) * 1000U / den;
  // Keeps the pace between 20 and 500 ms: 1/10 s gives 100, 1/100 s gives 10 and is raised to 20,
  // and 2/1 s gives 2000 and is cut to 500.
  return std::clamp<std::uint32_t>(ms, 20, 500);
}

std::vector<std::uint8_t> premultiplied(const Image& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const unsigned a = image.rgba[i + 3];
    // Adding 127 rounds to the nearest value instead of down: 200 at alpha 128 gives 25727 / 255 =
    // 100.
    for (int c = 0; c < 3; ++c) out[i + c] = static_cast<std::uint8_t>((image.rgba[i + c] * a + 127) / 255);
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

std::expected<Animation, std::string> Animation::open(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return std::unexpected(std::string("not a PNG"));
  Animation a;
  bool seen_idat = false;
  Control* current = nullptr;
  // A chunk takes 12 bytes besides its data: length, type and checksum. Fewer bytes than that at
  // the end stop the walk.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = be32(bytes.data() + at);
    // Subtracts from the size instead of adding to the length, so a huge length cannot wrap around
    // and pass.
    if (length > bytes.size() - at - 12) return std::unexpected(std::string("a chunk runs past the end"));
    const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    const std::span<const std::uint8_t> data(bytes.data() + at + 8, length);
    const std::span<const std::uint8_t> whole(bytes.data() + at, length + 12);
    at += length + 12;
    if (type == "IHDR") {
      // A second header would change the canvas under frames already
      // checked against the first.
      if (length != 13 || !a.ihdr_.empty()) return std::unexpected(std::string("a damaged header"));
      a.ihdr_.assign(data.begin(), data.end());
      a.width_ = be32(data.data());
      a.height_ = be32(data.data() + 4);
      if (!fits(a.width_, a.height_)) return std::unexpected(std::string(kTooLarge));
    } else if (type == "fcTL") {
      if (length != 26) return std::unexpected(std::string("a damaged frame control"));
      Control c;
      c.width = be32(data.data() + 4);
      c.height = be32(data.data() + 8);
      c.x = be32(data.data() + 12);
      c.y = be32(data.data() + 16);
      c.delay_num = be16(data.data() + 20);
      c.delay_den = be16(data.data() + 22);
      c.dispose = data[24];
      c.blend = data[25];
      // The offsets are tested first, so the unsigned subtractions after them cannot wrap. next()
      // relies on this check to stay inside the canvas.
      if (c.width == 0 || c.height == 0 || c.x > a.width_ || c.y > a.height_ || c.width > a.width_ - c.x ||
          c.height > a.height_ - c.y)
        return std::unexpected(std::string("a frame lies outside the picture"));
      a.controls_.push_back(std::move(c));
      // Set again after each push_back, since the vector may have moved its elements.
      current = &a.controls_.back();
    } else if (type == "IDAT") {
      seen_idat = true;
      a.still_.insert(a.still_.end(), data.begin(), data.end());
      // With a frame control before the image data, the default image is also the first frame and
      // its data is stored twice. With none yet, it goes only to still_.
      if (current != nullptr && a.controls_.size() == 1) current->data.insert(current->data.end(), data.begin(), data.end());
    } else if (type == "fdAT") {
      if (length < 4 || current == nullptr) return std::unexpected(std::string("frame data without a frame control"));
      // Skips the 4-byte sequence number; the rest is plain IDAT data.
      current->data.insert(current->data.end(), data.begin() + 4, data.end());
    } else if (type == "IEND") {
      break;
    } else if (type != "acTL" && !seen_idat) {
      // Chunks before the image data, such as a palette or transparency, are kept whole with their
      // checksums, because each rebuilt frame needs them to decode.
      a.shared_.emplace_back(whole.begin(), whole.end());
    }
  }
  if (a.ihdr_.empty() || a.still_.empty()) return std::unexpected(std::string("no picture data"));
  // A first frame control after the image data means the default image is not
  // part of the animation; such controls keep their own fdAT data.
  std::erase_if(a.controls_, [](const Control& c) { return c.data.empty(); });
  a.bytes_.assign(bytes.begin(), bytes.end());
  a.canvas_ = Image{a.width_, a.height_, std::vector<std::uint8_t>(std::size_t{a.width_} * a.height_ * 4, 0)};
  return a;
}

// Undoes the previous frame as its dispose value asks, then draws the next one and returns a copy
// of the canvas. If decoding fails, at_ does not move, so the next call tries the same frame
// again.
std::expected<Frame, std::string> Animation::next() {
  if (controls_.empty()) {
    // With no animation frames each call decodes the kept file anew and returns a delay of 0.
    auto still = decode_png(bytes_);
    if (!still) return std::unexpected(still.error());
    return Frame{std::move(*still), 0};
  }
  // After the last frame the animation starts over without end, on a canvas cleared to
  // transparent.
  if (at_ == controls_.size()) at_ = 0;
  if (at_ == 0) std::fill(canvas_.rgba.begin(), canvas_.rgba.end(), 0);
  // The previous frame's disposal.
  if (at_ > 0) {
    const Control& last = controls_[at_ - 1];
    // 1 clears the frame's own area and 2 brings back the canvas from before it. For the first
    // frame both come to the same, as nothing was under it.
    if (last.dispose == 1 || (last.dispose == 2 && at_ == 1)) {
      for (std::uint32_t row = 0; row < last.height; ++row)
        std::fill_n(canvas_.rgba.begin() + static_cast<std::ptrdiff_t>(((last.y + row) * width_ + last.x) * 4), last.width * 4, 0);
    } else if (last.dispose == 2) {
      canvas_ = before_;
    }
  }
  const Control& c = controls_[at_];
  std::vector<std::uint8_t> png(kSignature, kSignature + 8);
  // Only the first 8 bytes, width and height, are replaced by the frame's. Bit depth, colour type
  // and the rest stay those of the file, as the frame data is encoded with them.
  std::vector<std::uint8_t> header = ihdr_;
  header[0] = static_cast<std::uint8_t>(c.width >> 24);
  header[1] = static_cast<std::uint8_t>(c.width >> 16);
  header[2] = static_cast<std::uint8_t>(c.width >> 8);
  header[3] = static_cast<std::uint8_t>(c.width);
  header[4] = static_cast<std::uint8_t>(c.height >> 24);
  header[5] = static_cast<std::uint8_t>(c.height >> 16);
  header[6] = static_cast<std::uint8_t>(c.height >> 8);
  header[7] = static_cast<std::uint8_t>(c.height);
  put_chunk(png, "IHDR", header);
  for (const auto& chunk : shared_) png.insert(png.end(), chunk.begin(), chunk.end());
  put_chunk(png, "IDAT", c.data);
  put_chunk(png, "IEND", {});
  auto part = decode_png(png);
  if (!part) return std::unexpected(part.error());
  // Saved after the earlier disposal and before drawing, so it holds exactly what this frame will
  // cover.
  if (c.dispose == 2) before_ = canvas_;
  for (std::uint32_t row = 0; row < c.height; ++row) {
    for (std::uint32_t col = 0; col < c.width; ++col) {
      const std::uint8_t* s = part->rgba.data() + (std::size_t{row} * c.width + col) * 4;
      std::uint8_t* d = canvas_.rgba.data() + ((std::size_t{c.y} + row) * width_ + c.x + col) * 4;
      // Blend 0 replaces the pixel, alpha included. An opaque pixel gives the same result either
      // way and skips the arithmetic, while a fully transparent one falls through and leaves the
      // canvas alone.
      if (c.blend == 0 || s[3] == 255) {
        std::copy_n(s, 4, d);
      } else if (s[3] != 0) {
        // "Over" with straight alpha.
        const double sa = s[3] / 255.0;
        const double da = d[3] / 255.0;
        // Never zero here, as the source alpha is above 0, so the division below holds. A source
        // of 200 at alpha 128 over an opaque 100 gives 150.
        const double oa = sa + da * (1 - sa);
        for (int k = 0; k < 3; ++k)
          d[k] = static_cast<std::uint8_t>(std::clamp((s[k] * sa + d[k] * da * (1 - sa)) / oa + 0.5, 0.0, 255.0));
        d[3] = static_cast<std::uint8_t>(oa * 255 + 0.5);
      }
    }
  }
  Frame frame{canvas_, delay_ms(c.delay_num, c.delay_den)};
  ++at_;
  return frame;
}

}  // namespace davud_ui::tour

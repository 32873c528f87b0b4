/*
 * Decodes JPEG bytes to RGBA and encodes RGB or RGBA pixels to JPEG through the TurboJPEG API.
 * Decoding and encoding each make their own handle and destroy it on return, so no state passes
 * from one call to the next. Failures come back as text in the std::expected. Decoding accepts a
 * picture the library only warns about, while encoding takes any non-zero result as a failure.
 */
#include "davud/video/jpeg.h"

#include <turbojpeg.h>

#include <memory>

namespace davud_video::jpeg {

namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Copies the text into a string, because the handle that holds it is destroyed when the calling
// function returns.
std::string error_text(void* handle) { return tjGetErrorStr2(handle); }

// libjpeg finishes a picture it only warns about (a scan cut short, stray
// bytes before a marker) as its own tools show it; only a fatal error fails.
bool failed(int result, void* handle) { return result != 0 && tjGetErrorCode(handle) != TJERR_WARNING; }

}  // namespace

std::expected<Decoded, std::string> decode_rgba(std::span<const std::uint8_t> data) {
  Handle handle(tjInitDecompress());
  if (!handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (failed(tjDecompressHeader3(handle.get(), data.data(), static_cast<unsigned long>(data.size()),
                                              &width, &height, &subsampling, &colorspace),
                          handle.get())) {
    return std::unexpected(error_text(handle.get()));
  }
  if (width <= 0 || height <= 0) return std::unexpected(std::string("empty picture"));
  // Checked from the header alone, before the RGBA buffer is allocated. The product is taken in 64
  // bits because that of two int sides may not fit in 32.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > max_pixels) {
    return std::unexpected(std::string("picture too large"));
  }
  Decoded out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Pitch 0 means rows without padding, which matches the width * height * 4 bytes allocated
  // above.
  if (failed(tjDecompress2(handle.get(), data.data(), static_cast<unsigned long>(data.size()),
                                        out.rgba.data(), width, 0, height, TJPF_RGBA, TJFLAG_ACCURATEDCT),
                          handle.get())) {
    return std::unexpected(error_text(handle.get()));
  }
  return out;
}

namespace {

std::expected<std::vector<std::uint8_t>, std::string> encode(std::span<const std::uint8_t> pixels, int format,
                                                             std::uint64_t pixel_size, std::uint32_t width,
                                                             std::uint32_t height, int quality) {
  if (static_cast<std::uint64_t>(width) * height * pixel_size > pixels.size() || width == 0 || height == 0) {
    return std::unexpected(std::string("picture size does not match its bytes"));
  }
  Handle handle(tjInitCompress());
  if (!handle) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  // Start with room for a tenth of the picture's RGB; the encoder grows it as needed.
  unsigned long size = static_cast<unsigned long>(std::uint64_t{width} * height * 3 / 10 + 1024);
  // The buffer comes from tjAlloc because tjCompress2 may reallocate it and change the pointer, so
  // both ways out release it with tjFree. For 1920x1080 the first size is 622080 + 1024 = 623104
  // bytes; after the call, size holds the length of the JPEG instead.
  unsigned char* buffer = tjAlloc(static_cast<int>(size));
  if (tjCompress2(handle.get(), pixels.data(), static_cast<int>(width), 0, static_cast<int>(height), format, &buffer,
                  &size, TJSAMP_420, quality, 0) != 0) {
    std::string text = error_text(handle.get());
    tjFree(buffer);
    return std::unexpected(std::move(text));
  }
  std::vector<std::uint8_t> out(buffer, buffer + size);
  tjFree(buffer);
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_rgb(std::span<const std::uint8_t> rgb,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 int quality) {
  return encode(rgb, TJPF_RGB, 3, width, height, quality);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba(std::span<const std::uint8_t> rgba,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  int quality) {
  // RGBX skips the fourth byte: JPEG has no alpha, so colours are stored as they stand and not
  // blended.
  return encode(rgba, TJPF_RGBX, 4, width, height, quality);
}

}  // namespace davud_video::jpeg

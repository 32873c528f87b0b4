#pragma once
// GUI textures of decoded pictures: made from an RGBA image, their contents
// replaceable in place, let go when the last handle goes. The toolkit's
// renderer creates, updates and deletes the device textures on its frames;
// a bin owned by the video pool keeps released textures until the renderer
// has deleted them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "davud/video/movie.h"

namespace davud_ui::video_track {

// Straight-alpha RGBA pixels, rows top to bottom.
struct Image {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<std::uint8_t> rgba{0, 0, 0, 255};

  friend bool operator==(const Image&, const Image&) = default;
};

// The picture's pixels; a 1 × 1 opaque black image when the byte count is not
// width × height × 4.
Image image_of(const davud_video::movie::Frame& frame);
// The same, taking the picture's pixels instead of copying them.
Image image_of(davud_video::movie::Frame&& frame);

class TextureBin;

// One texture. Shared through Texture handles; drawn by its reference.
class TextureCell {
 public:
  TextureCell(std::string name, const Image& image, std::shared_ptr<TextureBin> bin);
  ~TextureCell();
  TextureCell(const TextureCell&) = delete;
  TextureCell& operator=(const TextureCell&) = delete;

  // New contents: updated in place when the size stays, remade otherwise.
  void replace(const Image& image);

  const std::string& name() const { return name_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The pixels the texture holds now (straight alpha).
  std::vector<std::uint8_t> pixels() const;
  ImTextureData* data() const { return data_.get(); }

 private:
  std::string name_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::unique_ptr<ImTextureData> data_;
  ImGuiContext* context_ = nullptr;
  std::weak_ptr<TextureBin> bin_;
};

using Texture = std::shared_ptr<TextureCell>;

// Released textures waiting for the renderer to delete them.
class TextureBin {
 public:
  TextureBin() = default;
  ~TextureBin();
  TextureBin(const TextureBin&) = delete;
  TextureBin& operator=(const TextureBin&) = delete;

  void take(std::unique_ptr<ImTextureData> data, ImGuiContext* context);
  // Frees what the renderer has deleted or never made; asks it to delete the rest.
  void sweep();
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Released {
    std::unique_ptr<ImTextureData> data;
    ImGuiContext* context = nullptr;
    int frame = 0;  // the toolkit frame it was let go in
  };
  std::vector<Released> waiting_;
};

}  // namespace davud_ui::video_track

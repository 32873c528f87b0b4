#include "davud/ui/video_track/texture.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include "davud/kit/imgui/context.h"
#include "davud/kit/imgui/textures.h"

namespace davud_ui::video_track {

namespace {

std::unique_ptr<ImTextureData> make_data(const Image& image) {
  auto data = std::make_unique<ImTextureData>();
  data->Create(ImTextureFormat_RGBA32, static_cast<int>(image.width), static_cast<int>(image.height));
  std::memcpy(data->Pixels, image.rgba.data(), image.rgba.size());
  const ImTextureRect all{0, 0, static_cast<unsigned short>(image.width), static_cast<unsigned short>(image.height)};
  data->UsedRect = all;
  data->UpdateRect = all;
  return data;
}

// The toolkit draws textures up to 65535 pixels a side; larger pictures are
// never asked for, but a bad one must not overflow the update rectangle.
Image bounded(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.width > 65535 || image.height > 65535 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return Image{};
  }
  return image;
}

void let_go(std::unique_ptr<ImTextureData> data, ImGuiContext* context) {
  if (context != nullptr && ImGui::GetCurrentContext() == context) {
    davud_kit::imgui::unregister_texture(data.get());
    // Listed for the renderer until the next frame, which a quit never makes.
    ImGui::GetPlatformIO().Textures.find_erase(data.get());
  }
  // Without its context the texture cannot be unlisted; it is then left for
  // the end of the run rather than freed under the renderer.
  else if (context != nullptr) (void)data.release();
}

}  // namespace

Image image_of(const davud_video::movie::Frame& frame) { return image_of(davud_video::movie::Frame(frame)); }

Image image_of(davud_video::movie::Frame&& frame) {
  const std::size_t want = std::size_t{frame.width} * frame.height * 4;
  if (frame.width == 0 || frame.height == 0 || frame.rgba.size() != want) return Image{};
  return Image{frame.width, frame.height, std::move(frame.rgba)};
}

TextureCell::TextureCell(std::string name, const Image& image, std::shared_ptr<TextureBin> bin)
    : name_(std::move(name)), bin_(bin) {
  const Image fitted = bounded(image);
  width_ = fitted.width;
  height_ = fitted.height;
  data_ = make_data(fitted);
  context_ = ImGui::GetCurrentContext();
  if (context_ != nullptr) davud_kit::imgui::register_texture(data_.get());
}

TextureCell::~TextureCell() {
  if (auto bin = bin_.lock()) {
    bin->take(std::move(data_), context_);
    return;
  }
  let_go(std::move(data_), context_);
}

void TextureCell::replace(const Image& image) {
  const Image fitted = bounded(image);
  if (fitted.width == width_ && fitted.height == height_) {
    std::memcpy(data_->Pixels, fitted.rgba.data(), fitted.rgba.size());
    if (data_->Status == ImTextureStatus_OK || data_->Status == ImTextureStatus_WantUpdates) {
      const ImTextureRect all{0, 0, static_cast<unsigned short>(width_), static_cast<unsigned short>(height_)};
      data_->Updates.resize(0);
      data_->Updates.push_back(all);
      data_->UpdateRect = all;
      data_->SetStatus(ImTextureStatus_WantUpdates);
    }
    return;
  }
  // Another size: a new device texture; the old one goes to the bin.
  auto fresh = make_data(fitted);
  if (context_ != nullptr && ImGui::GetCurrentContext() == context_) davud_kit::imgui::register_texture(fresh.get());
  std::swap(fresh, data_);
  width_ = fitted.width;
  height_ = fitted.height;
  if (auto bin = bin_.lock()) {
    bin->take(std::move(fresh), context_);
  } else {
    let_go(std::move(fresh), context_);
  }
}

std::vector<std::uint8_t> TextureCell::pixels() const {
  const std::size_t n = std::size_t{width_} * height_ * 4;
  return {data_->Pixels, data_->Pixels + n};
}

void TextureBin::take(std::unique_ptr<ImTextureData> data, ImGuiContext* context) {
  data->WantDestroyNextFrame = true;
  const int frame = context != nullptr ? davud_kit::imgui::frame_count(*context) : 0;
  waiting_.push_back({std::move(data), context, frame});
}

void TextureBin::sweep() {
  std::erase_if(waiting_, [](Released& r) {
    if (r.data->TexID != ImTextureID_Invalid) return false;  // the renderer still holds it
    // This frame's drawing may still name it.
    if (r.context != nullptr && davud_kit::imgui::frame_count(*r.context) <= r.frame) return false;
    let_go(std::move(r.data), r.context);
    return true;
  });
}

TextureBin::~TextureBin() {
  for (Released& r : waiting_) let_go(std::move(r.data), r.context);
}

}  // namespace davud_ui::video_track

#include "davud/vst3_host/editor_link.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "davud/vst3_host/ffi/module.h"
#include "davud/vst3_host/ffi/process.h"
#include "davud/vst3_host/ffi/text.h"
#include "davud/vst3_host/state_blob.h"

namespace davud_vst3_host::ffi::editor {

using namespace Steinberg;
using process::MemoryStream;

namespace editor_link_detail {

std::optional<std::vector<std::uint8_t>> state_of(auto& object) {
  auto stream = ComRef<MemoryStream>::adopt(MemoryStream::make());
  if (object.getState(stream.get()) != kResultOk) return std::nullopt;
  return stream->take();
}

}  // namespace editor_link_detail

bool restore_blob(Vst::IComponent& component, Vst::IEditController* controller, std::span<const std::uint8_t> blob) {
  const auto parts = read_blob(blob);
  if (!parts) return false;
  auto stream = ComRef<MemoryStream>::adopt(
      MemoryStream::make(std::vector<std::uint8_t>(parts->component.begin(), parts->component.end())));
  if (component.setState(stream.get()) != kResultOk) return false;
  if (controller != nullptr) {
    stream->rewind();
    controller->setComponentState(stream.get());
    if (!parts->controller.empty()) {
      auto own = ComRef<MemoryStream>::adopt(
          MemoryStream::make(std::vector<std::uint8_t>(parts->controller.begin(), parts->controller.end())));
      controller->setState(own.get());
    }
  }
  return true;
}

EditorLink::EditorLink(ComRef<Vst::IComponent> component, ComRef<Vst::IEditController> controller)
    : component_(std::move(component)), controller_(std::move(controller)), surface_(make_editor_surface()) {}

bool EditorLink::has_controller() {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(controller_);
}

std::optional<std::vector<std::uint8_t>> EditorLink::save_state() {
  std::lock_guard lock(mutex_);
  if (!component_) return std::nullopt;
  const auto component = editor_link_detail::state_of(*component_.get());
  if (!component) return std::nullopt;
  std::vector<std::uint8_t> controller;
  if (controller_) {
    if (auto own = editor_link_detail::state_of(*controller_.get())) controller = std::move(*own);
  }
  return write_blob(*component, controller);
}

bool EditorLink::load_state(std::span<const std::uint8_t> blob) {
  if (!on_main_thread()) return false;
  std::lock_guard lock(mutex_);
  if (!component_) return false;
  return restore_blob(*component_.get(), controller_.get(), blob);
}

void EditorLink::sync_param(std::uint32_t id, double normalized) {
  if (!std::isfinite(normalized)) return;
  std::lock_guard lock(mutex_);
  if (controller_) controller_->setParamNormalized(id, std::clamp(normalized, 0.0, 1.0));
}

void EditorLink::set_normalized(std::uint32_t id, double normalized) {
  if (!on_main_thread()) return;
  sync_param(id, normalized);
}

std::optional<std::string> EditorLink::value_text(std::uint32_t id, double normalized) {
  if (!on_main_thread() || !std::isfinite(normalized)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!controller_) return std::nullopt;
  Vst::String128 text{};
  if (controller_->getParamStringByValue(id, std::clamp(normalized, 0.0, 1.0), text) != kResultOk) return std::nullopt;
  std::string out = read_c16(std::span<const char16_t>(reinterpret_cast<const char16_t*>(text), 128));
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<double> EditorLink::to_normalized(std::uint32_t id, double plain) {
  if (!std::isfinite(plain)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!controller_) return std::nullopt;
  const double value = controller_->plainParamToNormalized(id, plain);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> EditorLink::to_plain(std::uint32_t id, double normalized) {
  if (!std::isfinite(normalized)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!controller_) return std::nullopt;
  const double value = controller_->normalizedParamToPlain(id, std::clamp(normalized, 0.0, 1.0));
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::expected<void, std::string> EditorLink::open(std::string_view title) {
  if (!on_main_thread()) return std::unexpected(std::string("plugin editors must be opened on the main thread"));
  std::lock_guard lock(mutex_);
  if (!controller_) return std::unexpected(std::string("the plugin is gone"));
  return surface_->open(*controller_.get(), title);
}

void EditorLink::close() {
  if (!on_main_thread()) return;
  std::lock_guard lock(mutex_);
  surface_->close();
}

bool EditorLink::is_open() {
  std::lock_guard lock(mutex_);
  return surface_->is_open();
}

void EditorLink::idle() {
  if (!on_main_thread()) return;
  std::lock_guard lock(mutex_);
  surface_->idle();
}

void EditorLink::set_bar(const std::optional<davud_dsp::EditorBar>& bar) {
  if (!on_main_thread()) return;
  std::lock_guard lock(mutex_);
  surface_->set_bar(bar);
}

std::vector<davud_dsp::BarAction> EditorLink::take_bar_actions() {
  std::lock_guard lock(mutex_);
  return surface_->take_bar_actions();
}

bool EditorLink::end_for_instance() {
  std::lock_guard lock(mutex_);
  const bool left_behind = surface_->end(on_main_thread());
  component_.reset();
  controller_.reset();
  return left_behind;
}

}  // namespace davud_vst3_host::ffi::editor

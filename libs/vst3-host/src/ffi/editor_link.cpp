/*
 * Wraps one plug-in's component and controller in a lock, so that state, parameter and
 * editor-window calls can come from an owner other than the instance itself. Calls into the
 * plug-in go through foreign::ask with the given-up flag and a fallback answer, and the results
 * are checked before use. The window work is handed to surface_, which shares that flag. Methods
 * that open, close or drive the window, and those that load state or set a value, turn away
 * callers off the main thread. Once end_for_instance or leave_plugin has run, both references are
 * empty and the remaining calls find nothing to ask.
 */
#include "davud/vst3_host/editor_link.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "davud/vst3_host/ffi/module.h"
#include "davud/vst3_host/ffi/process.h"
#include "davud/vst3_host/ffi/text.h"
#include "davud/vst3_host/state_blob.h"

namespace davud_vst3_host::ffi::editor {

using namespace Steinberg;
using process::MemoryStream;

namespace {

// The stream is the host's, released by this frame whether or not the call
// is taken back.
std::optional<std::vector<std::uint8_t>> state_of(auto& object, const foreign::GivenUp& given_up) {
  // adopt takes over the reference that make() created, so leaving this frame drops exactly that
  // one.
  auto stream = ComRef<MemoryStream>::adopt(MemoryStream::make());
  IBStream* const handed = stream.get();
  auto* const asked = &object;
  if (foreign::ask(given_up, tresult{kResultFalse}, [asked, handed] { return asked->getState(handed); }) != kResultOk) {
    return std::nullopt;
  }
  return stream->take();
}

}  // namespace

// Success means that the component took its state and no call was taken back. What the controller
// answers is ignored, so a plug-in whose controller refuses its part still counts as restored. The
// caller does any locking and thread check, as both EditorLink and Instance use this.
bool restore_blob(Vst::IComponent& component, Vst::IEditController* controller, std::span<const std::uint8_t> blob,
                  const foreign::GivenUp& given_up) {
  const auto parts = read_blob(blob);
  if (!parts) return false;
  auto stream = ComRef<MemoryStream>::adopt(
      MemoryStream::make(std::vector<std::uint8_t>(parts->component.begin(), parts->component.end())));
  IBStream* const handed = stream.get();
  Vst::IComponent* const asked = &component;
  const tresult no = kResultFalse;
  if (foreign::ask(given_up, no, [asked, handed] { return asked->setState(handed); }) != kResultOk) return false;
  // Checked apart from the result, so that a component call which was taken back ends the restore
  // before the controller is touched.
  if (foreign::taken_back()) return false;
  if (controller != nullptr) {
    // The component has read this same stream, so its position must go back to the start or the
    // controller would find no bytes left.
    stream->rewind();
    (void)foreign::ask(given_up, no, [controller, handed] { return controller->setComponentState(handed); });
    // An empty controller part is what save_state writes when there was no controller or it gave
    // no state, so there is nothing to hand over.
    if (!parts->controller.empty()) {
      auto own = ComRef<MemoryStream>::adopt(
          MemoryStream::make(std::vector<std::uint8_t>(parts->controller.begin(), parts->controller.end())));
      IBStream* const own_handed = own.get();
      (void)foreign::ask(given_up, no, [controller, own_handed] { return controller->setState(own_handed); });
    }
  }
  return !foreign::taken_back();
}

EditorLink::EditorLink(ComRef<Vst::IComponent> component, ComRef<Vst::IEditController> controller,
                       foreign::GivenUp given_up)
    : given_up_(std::move(given_up)),
      component_(std::move(component)),
      controller_(std::move(controller)),
      surface_(make_editor_surface()) {
  // Reads the member, because the parameter was moved from in the initializer list.
  surface_->given_up = given_up_;
}

bool EditorLink::has_controller() {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(controller_);
}

// Only the component's state is required. A controller that refuses leaves an empty second part in
// the blob, which restore_blob skips.
std::optional<std::vector<std::uint8_t>> EditorLink::save_state() {
  // The lock is released by this frame's own return, also when a state
  // call is taken back from the plug-in.
  std::lock_guard lock(mutex_);
  if (!component_ || foreign::given_up(given_up_)) return std::nullopt;
  const auto component = state_of(*component_.get(), given_up_);
  if (!component) return std::nullopt;
  std::vector<std::uint8_t> controller;
  if (controller_) {
    if (auto own = state_of(*controller_.get(), given_up_)) controller = std::move(*own);
  }
  // state_of gives nullopt both for a refusal and for a call taken back. Without this test the
  // second case would be saved as a blob that merely lacks controller state.
  if (foreign::taken_back()) return std::nullopt;
  return write_blob(*component, controller);
}

bool EditorLink::load_state(std::span<const std::uint8_t> blob) {
  if (!on_main_thread()) return false;
  std::lock_guard lock(mutex_);
  if (!component_ || foreign::given_up(given_up_)) return false;
  return restore_blob(*component_.get(), controller_.get(), blob, given_up_);
}

// Has no thread check of its own, unlike set_normalized. NaN and infinities are dropped before the
// clamp, since clamping NaN yields NaN; a finite 1.5 becomes 1.0.
void EditorLink::sync_param(std::uint32_t id, double normalized) {
  if (!std::isfinite(normalized)) return;
  std::lock_guard lock(mutex_);
  const double value = std::clamp(normalized, 0.0, 1.0);
  if (controller_) {
    (void)ask(tresult{kResultFalse}, [this, id, value] { return controller_->setParamNormalized(id, value); });
  }
}

void EditorLink::set_normalized(std::uint32_t id, double normalized) {
  if (!on_main_thread()) return;
  // The lock is taken inside sync_param, so it must not already be held here.
  sync_param(id, normalized);
}

std::optional<std::string> EditorLink::value_text(std::uint32_t id, double normalized) {
  if (!on_main_thread() || !std::isfinite(normalized)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!controller_) return std::nullopt;
  Vst::String128 text{};
  Vst::TChar* const written = text;
  const double value = std::clamp(normalized, 0.0, 1.0);
  if (ask(tresult{kResultFalse},
          [this, id, value, written] { return controller_->getParamStringByValue(id, value, written); }) != kResultOk) {
    return std::nullopt;
  }
  std::string out = read_c16(std::span<const char16_t>(reinterpret_cast<const char16_t*>(text), 128));
  // An empty text is reported as no text, so a caller can fall back to its own formatting on
  // nullopt alone.
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<double> EditorLink::to_normalized(std::uint32_t id, double plain) {
  // Only finiteness is tested: a plain value is in the parameter's own units, so there is no
  // common range to clamp it to.
  if (!std::isfinite(plain)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!controller_) return std::nullopt;
  // NaN stands for a call that was not made, so the one isfinite test below covers that case and a
  // plug-in that answers with NaN or infinity.
  const double value = ask(std::numeric_limits<double>::quiet_NaN(),
                           [this, id, plain] { return controller_->plainParamToNormalized(id, plain); });
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> EditorLink::to_plain(std::uint32_t id, double normalized) {
  if (!std::isfinite(normalized)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!controller_) return std::nullopt;
  const double given = std::clamp(normalized, 0.0, 1.0);
  const double value = ask(std::numeric_limits<double>::quiet_NaN(),
                           [this, id, given] { return controller_->normalizedParamToPlain(id, given); });
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::expected<void, std::string> EditorLink::open(std::string_view title) {
  if (!on_main_thread()) return std::unexpected(std::string("plugin editors must be opened on the main thread"));
  std::lock_guard lock(mutex_);
  if (!controller_ || foreign::given_up(given_up_)) return std::unexpected(std::string("the plugin is gone"));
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

// Returns whether the surface left an editor behind, which the instance uses to mark the module as
// leaked. For a plug-in that was given up, the references are dropped with leave() instead of
// reset(), so no release call reaches it.
bool EditorLink::end_for_instance() {
  std::lock_guard lock(mutex_);
  if (foreign::given_up(given_up_)) {
    surface_->leave_plugin();
    component_.leave();
    controller_.leave();
    return false;
  }
  // The surface ends while component_ and controller_ still hold their references; they are reset
  // only afterwards.
  const bool left_behind = surface_->end(on_main_thread());
  component_.reset();
  controller_.reset();
  return left_behind;
}

// Does the given-up half of end_for_instance without testing the flag, for a caller that has
// already found it set.
void EditorLink::leave_plugin() {
  std::lock_guard lock(mutex_);
  surface_->leave_plugin();
  component_.leave();
  controller_.leave();
}

}  // namespace davud_vst3_host::ffi::editor

/*
 * A test fills in the controller's script, lets the host create and drive a view, then reads the
 * controller's record. Each view copies the script when it is created, so later changes to the
 * controller's script reach only views made afterwards. The record is shared by reference, so the
 * controller must outlive its views. Views delete themselves on their last release, while the
 * controller only counts references.
 */
#pragma once
// A controller with a scriptable editor view, for the editor link's tests:
// each knob below makes the view behave like one kind of plug-in, and the
// view records what the host did to it. The view embeds one window of its
// own colour on its own display connection, as plug-ins do.

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace fake_view {

using namespace Steinberg;

// The array parameter is really a pointer, so the length has to come from sizeof(TUID), the full
// 16 bytes, and not from sizeof(a).
inline bool same(const TUID a, const FUID& b) { return std::memcmp(a, b.toTUID(), sizeof(TUID)) == 0; }

struct Script {
  bool x11 = true;
  bool answers_size = true;
  ViewRect size{0, 0, 320, 200};
  // Anything but kResultOk makes attached return this value before it opens a display or creates a
  // window.
  tresult attach_result = kResultOk;
  unsigned long colour = 0x22AA44;
  std::function<void(IPlugFrame*, IPlugView*)> on_attached;  // e.g. a resize request from inside attached
};

// What the host did, shared by every view a controller made.
struct Record {
  int views_made = 0;
  int views_alive = 0;
  int attached = 0;
  int removed = 0;
  std::string platform;
  unsigned long parent = 0;
  // A null entry means the host cleared the frame. The pointers are kept for comparison only,
  // since the record holds no reference to them.
  std::vector<IPlugFrame*> frames;  // every setFrame argument in order
  std::vector<ViewRect> on_size;
};

class View final : public IPlugView {
 public:
  View(const Script& script, Record& record) : script_(script), record_(record) {
    ++record_.views_made;
    ++record_.views_alive;
  }
  // Success hands the caller a new reference that it must release. An unknown interface nulls the
  // output and leaves the count alone.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (same(iid, FUnknown::iid) || same(iid, IPlugView::iid)) {
      addRef();
      *obj = static_cast<IPlugView*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override {
    // The count is kept in a local because the object is gone after the delete and refs_ can no
    // longer be read.
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
    return script_.x11 && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultOk : kResultFalse;
  }
  tresult PLUGIN_API attached(void* parent, FIDString type) override {
    // Recording comes before the scripted refusal, so a refused attach still shows up in the
    // count, the platform and the parent.
    ++record_.attached;
    record_.platform = type;
    record_.parent = reinterpret_cast<unsigned long>(parent);
    if (script_.attach_result != kResultOk) return script_.attach_result;
    display_ = XOpenDisplay(nullptr);
    if (display_ != nullptr) {
      window_ = XCreateSimpleWindow(display_, record_.parent, 0, 0, width(), height(), 0, 0, script_.colour);
      XMapWindow(display_, window_);
      // The sync makes the server handle the create and map requests before attached returns, so
      // the host can find the child window from its own connection.
      XSync(display_, False);
    }
    // This runs last, so a resize requested in the callback already finds the window in place. The
    // frame argument is null if the host has not called setFrame before attached.
    if (script_.on_attached) script_.on_attached(frame_, this);
    return kResultOk;
  }
  tresult PLUGIN_API removed() override {
    ++record_.removed;
    if (display_ != nullptr) {
      // The parent window must still exist here: X destroys children along with their parent, and
      // this request would then name a window that is gone.
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    return kResultOk;
  }
  tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
  tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API getSize(ViewRect* size) override {
    // The caller's rectangle is left untouched in this case, so a host has to look at the result
    // before using it.
    if (!script_.answers_size) return kNotImplemented;
    *size = script_.size;
    return kResultOk;
  }
  tresult PLUGIN_API onSize(ViewRect* size) override {
    record_.on_size.push_back(*size);
    // Only this view's copy of the script changes, and getSize reports the new rectangle from now
    // on. Before attached there is no window to resize, but the size is kept and attached creates
    // the window with it.
    script_.size = *size;
    if (display_ != nullptr) {
      XResizeWindow(display_, window_, width(), height());
      XSync(display_, False);
    }
    return kResultOk;
  }
  tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
    record_.frames.push_back(frame);
    // The new frame is referenced before the old one is released, so setting the same frame twice
    // cannot drop its last reference in between.
    if (frame != nullptr) frame->addRef();
    if (frame_ != nullptr) frame_->release();
    frame_ = frame;
    return kResultOk;
  }
  tresult PLUGIN_API canResize() override { return kResultTrue; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultOk; }

  IPlugFrame* frame() const { return frame_; }

 private:
  ~View() {
    // A view released while its window is open closes it here, which also counts in the record as
    // a removal. After an explicit removed display_ is null, so nothing is counted twice.
    if (display_ != nullptr) removed();
    if (frame_ != nullptr) frame_->release();
    --record_.views_alive;
  }
  // X refuses windows of zero width or height, so an empty or inverted rectangle gives 1. The
  // default rectangle gives 320 by 200.
  unsigned width() const { return static_cast<unsigned>(std::max(1, script_.size.getWidth())); }
  unsigned height() const { return static_cast<unsigned>(std::max(1, script_.size.getHeight())); }

  Script script_;
  Record& record_;
  // Starts at 1: that reference belongs to whoever called createView.
  std::atomic<uint32> refs_{1};
  Display* display_ = nullptr;
  Window window_ = 0;
  IPlugFrame* frame_ = nullptr;
};

// A controller whose only real parts are its view and its value conversions.
class Controller final : public Vst::IEditController {
 public:
  Script script;
  Record record;
  bool makes_view = true;
  // It dangles once the view's last reference is released, so read it only while the host still
  // holds the view.
  View* last_view = nullptr;  // not owned
  // Conversions of the "Controller" mapping; none gives NaN (no value).
  std::function<double(Vst::ParamID, double)> to_plain = [](Vst::ParamID, double v) { return v; };
  std::function<double(Vst::ParamID, double)> to_normalized = [](Vst::ParamID, double v) { return v; };
  std::function<std::string(Vst::ParamID, double)> text = [](Vst::ParamID, double) { return std::string(); };
  // Every setParamNormalized call in order, repeats included. The values are not fed back:
  // getParamNormalized answers 0.0 whatever was set.
  std::vector<std::pair<Vst::ParamID, double>> set_params;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (same(iid, FUnknown::iid) || same(iid, Vst::IEditController::iid)) {
      addRef();
      *obj = static_cast<Vst::IEditController*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // Lives on the test's stack: counting only.
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override { return --refs; }
  tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
  tresult PLUGIN_API terminate() override { return kResultOk; }
  tresult PLUGIN_API setComponentState(IBStream*) override { return kResultOk; }
  tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
  tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }
  int32 PLUGIN_API getParameterCount() override { return 0; }
  tresult PLUGIN_API getParameterInfo(int32, Vst::ParameterInfo&) override { return kResultFalse; }
  tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue v, Vst::String128 out) override {
    const std::string t = text(id, v);
    // An empty text stands for a controller that has none to offer, and out stays unwritten.
    if (t.empty()) return kResultFalse;
    std::size_t i = 0;
    // At most 127 units are copied, which leaves the last of the 128 for the terminator: a text of
    // 200 characters ends with the 0 at out[127]. Bytes are widened one by one, without decoding
    // UTF-8.
    for (; i < t.size() && i < 127; ++i) out[i] = static_cast<char16>(t[i]);
    out[i] = 0;
    return kResultOk;
  }
  tresult PLUGIN_API getParamValueByString(Vst::ParamID, Vst::TChar*, Vst::ParamValue&) override {
    return kResultFalse;
  }
  Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue v) override {
    return to_plain(id, v);
  }
  Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue v) override {
    return to_normalized(id, v);
  }
  Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID) override { return 0.0; }
  tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue v) override {
    set_params.emplace_back(id, v);
    return kResultOk;
  }
  tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler*) override { return kResultOk; }
  IPlugView* PLUGIN_API createView(FIDString name) override {
    // A refusal leaves last_view as it was, so it may still point to an earlier view.
    if (!makes_view || name == nullptr || std::strcmp(name, Vst::ViewType::kEditor) != 0) return nullptr;
    last_view = new View(script, record);
    return last_view;
  }
  std::atomic<uint32> refs{1};
};

}  // namespace fake_view

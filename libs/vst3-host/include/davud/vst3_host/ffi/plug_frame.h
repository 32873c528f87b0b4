#pragma once
// What a hosted VST3 view gets from its host window: the frame through which
// it asks for a new size, and the UI thread's run loop (Linux), where it
// registers its timers and file descriptors. Their methods are held sections
// (held_section.h), as the host's other callbacks are.

#include <map>
#include <vector>

#include "davud/editor_window/window.h"
#include "davud/vst3_host/ffi/com.h"
#include "davud/vst3_host/ffi/ui_loop.h"
#include "pluginterfaces/gui/iplugview.h"

namespace davud_vst3_host::ffi::editor {

// The editor window the plug-in's view is placed in.
namespace window = davud_editor_window::window;

inline constexpr int kMaxViewSide = 16384;

// A view rectangle's side in pixels: computed without overflow, at least 1,
// at most 16384.
int view_side(Steinberg::int32 low, Steinberg::int32 high);

// The run loop every editor frame hands out: registrations go to the main
// thread's dispatcher, which the UI serves each frame. One per process,
// never freed, so a plug-in that keeps it past its view stays safe.
class RunLoop final : public Steinberg::Linux::IRunLoop {
 public:
  static RunLoop& shared();

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
  Steinberg::uint32 PLUGIN_API release() override { return 1000; }

  // Off the main thread, or without a handler: kInvalidArgument / kResultFalse.
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  std::size_t handlers() const { return fds_.size() + timers_.size(); }

 private:
  RunLoop() = default;
  // Handlers are kept referenced while registered.
  std::multimap<Steinberg::Linux::IEventHandler*, ui_loop::Id> fds_;
  std::multimap<Steinberg::Linux::ITimerHandler*, ui_loop::Id> timers_;
};

// The frame of one open editor, holding the handle of its window.
class PlugFrame final : public Steinberg::IPlugFrame {
 public:
  // One reference, held by the caller.
  static PlugFrame* make(window::Handle window);

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return count_.add(); }
  Steinberg::uint32 PLUGIN_API release() override;

  // The window takes the size (clamped), then the view gets onSize with the
  // rectangle as asked. Takes no lock: a view may ask from attached or onSize.
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* size) override;

 private:
  explicit PlugFrame(window::Handle window) : window_(window) {}
  ~PlugFrame() = default;
  RefCount count_;
  window::Handle window_;
};

}  // namespace davud_vst3_host::ffi::editor

/*
 * Gives plug-in editors a frame that can resize their window and a run loop that watches file
 * descriptors and timers for them. A plug-in asks PlugFrame for IRunLoop and gets the one RunLoop
 * shared by all frames. Registering a handler there puts a callback on the main dispatcher, and
 * when it fires the call goes through serve_for_plugin. Registrations stay, with a reference to
 * their handler, until they are unregistered.
 */
#include "davud/vst3_host/ffi/plug_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/held_section.h"

namespace davud_vst3_host::ffi::editor {

namespace held_section = davud_plugin_guard::held_section;

using namespace Steinberg;

namespace {

bool same(const TUID a, const FUID& b) { return std::memcmp(a, b.toTUID(), sizeof(TUID)) == 0; }

// Calls a handler the plug-in registered, from the window's loop, as a call
// of the window of `plugin`, the plug-in whose call registered it (0 none):
// watched there, so that one that never comes back, or asks to end the
// process, is taken back and the plug-in set aside while the program goes
// on; a plug-in left behind or set aside so is called no more. The call
// lands below the handler (call_foreign), which puts back the
// floating-point modes and the locale it changes; a throw ends there.
template <class Call>
void serve_for_plugin(std::uint32_t plugin, Call call) {
  auto landing = [&call] {
    (void)davud_plugin_guard::call_foreign([&call]() noexcept {
      try {
        call();
      } catch (...) {
      }
    });
  };
  davud_plugin_guard::Guardian* guardian = davud_plugin_guard::process_guardian();
  if (guardian == nullptr || plugin == 0) {
    landing();
    return;
  }
  if (guardian->left_behind(plugin) || guardian->misbehaved(plugin)) return;
  (void)guardian->run_watched(plugin, davud_plugin_guard::Step::Window, landing);
}

}  // namespace

// The difference is taken in 64 bits because the ends come from the plug-in and could overflow 32.
// 100 to 740 gives 640; an empty or reversed range, such as 50 to 20, gives 1.
int view_side(int32 low, int32 high) {
  const std::int64_t side = static_cast<std::int64_t>(high) - static_cast<std::int64_t>(low);
  return static_cast<int>(std::clamp<std::int64_t>(side, 1, kMaxViewSide));
}

RunLoop& RunLoop::shared() {
  static RunLoop* loop = new RunLoop();
  return *loop;
}

// Hands out the object without addRef: the shared loop is never deleted, so its lifetime does not
// depend on a count.
tresult RunLoop::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same(iid, FUnknown::iid) || same(iid, Linux::IRunLoop::iid)) {
    *object = static_cast<Linux::IRunLoop*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// Each registration takes its own reference, so one handler may watch several descriptors. The
// plug-in's mark is read now, during its own call, and kept in the callback, since by the time the
// loop fires that call is long over.
tresult RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  const held_section::Section held;
  if (handler == nullptr || fd < 0) return kInvalidArgument;
  ui_loop::Dispatcher* loop = ui_loop::main_dispatcher();
  if (loop == nullptr) return kResultFalse;
  handler->addRef();
  const std::uint32_t plugin = davud_plugin_guard::marked_plugin();
  const ui_loop::Id id = loop->add_fd(fd, ui_loop::fd_read, [handler, plugin](int ready, std::uint32_t) {
    serve_for_plugin(plugin, [handler, ready] { handler->onFDIsSet(ready); });
  });
  fds_.emplace(handler, id);
  return kResultOk;
}

// Removes every descriptor registered under this handler, releasing one reference for each. The
// dispatcher lets go of the callback first, because it holds the bare pointer that release may
// leave dangling.
tresult RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  const held_section::Section held;
  ui_loop::Dispatcher* loop = ui_loop::main_dispatcher();
  if (handler == nullptr || loop == nullptr) return kInvalidArgument;
  auto [first, last] = fds_.equal_range(handler);
  if (first == last) return kResultFalse;
  for (auto it = first; it != last; ++it) {
    loop->remove_fd(it->second);
    handler->release();
  }
  fds_.erase(first, last);
  return kResultOk;
}

tresult RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
  const held_section::Section held;
  if (handler == nullptr) return kInvalidArgument;
  ui_loop::Dispatcher* loop = ui_loop::main_dispatcher();
  if (loop == nullptr) return kResultFalse;
  handler->addRef();
  // The interval is cut to what 32 bits can hold before the cast: 5000000000 would otherwise wrap
  // to 705032704 and fire far too early.
  const auto period = static_cast<std::uint32_t>(std::min<Linux::TimerInterval>(milliseconds, 0xFFFFFFFFu));
  const std::uint32_t plugin = davud_plugin_guard::marked_plugin();
  const ui_loop::Id id =
      loop->add_timer(period, [handler, plugin] { serve_for_plugin(plugin, [handler] { handler->onTimer(); }); });
  timers_.emplace(handler, id);
  return kResultOk;
}

tresult RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  const held_section::Section held;
  ui_loop::Dispatcher* loop = ui_loop::main_dispatcher();
  if (handler == nullptr || loop == nullptr) return kInvalidArgument;
  auto [first, last] = timers_.equal_range(handler);
  if (first == last) return kResultFalse;
  for (auto it = first; it != last; ++it) {
    loop->remove_timer(it->second);
    handler->release();
  }
  timers_.erase(first, last);
  return kResultOk;
}

PlugFrame* PlugFrame::make(window::Handle window) { return new PlugFrame(window); }

// The remaining count is copied to a local because count_ is gone once the object has deleted
// itself.
uint32 PlugFrame::release() {
  const held_section::Section held;
  const uint32 left = count_.drop();
  if (left == 0) delete this;
  return left;
}

tresult PlugFrame::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same(iid, FUnknown::iid) || same(iid, IPlugFrame::iid)) {
    addRef();
    *object = static_cast<IPlugFrame*>(this);
    return kResultOk;
  }
  // The run loop is a separate object, so a plug-in cannot get back from it to this frame through
  // queryInterface.
  if (same(iid, Linux::IRunLoop::iid)) {
    return RunLoop::shared().queryInterface(iid, object);
  }
  *object = nullptr;
  return kNoInterface;
}

// The window takes its new size before the view is told through onSize. With a null view only the
// window changes; a null size changes nothing.
tresult PlugFrame::resizeView(IPlugView* view, ViewRect* size) {
  const held_section::Section held;
  if (size == nullptr) return kInvalidArgument;
  window::resize(window_, view_side(size->left, size->right), view_side(size->top, size->bottom));
  if (view != nullptr) view->onSize(size);
  return kResultOk;
}

}  // namespace davud_vst3_host::ffi::editor

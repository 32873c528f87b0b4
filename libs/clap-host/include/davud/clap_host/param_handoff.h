#pragma once
// What the rendering thread and a state save share of a hosted CLAP
// plug-in's parameters. A value the host sets reaches the plug-in with its
// next process call or, while nothing is processed, with a parameter flush,
// which the plug-in takes on the rendering thread while it is active and on
// the main thread while it is not. An inactive plug-in is never processed,
// so a state save hands it the values set since the last save itself: the
// rendering thread records each value here as it sets it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "davud/clap_host/ffi/events.h"

namespace davud_clap_host::plugin {

class ParamHandoff {
 public:
  // The CLAP ids of the parameters, by index.
  explicit ParamHandoff(std::vector<std::uint32_t> ids);

  // Rendering thread: a value set for the parameter at `index`.
  void set(std::size_t index, double value) noexcept;
  // The thread that activates the plug-in, after each activation or deactivation.
  void set_active(bool active) noexcept { active_.store(active, std::memory_order_release); }

  // Saving thread.
  bool active() const noexcept { return active_.load(std::memory_order_acquire); }
  // The values set since the last take, as parameter events; none are left.
  std::vector<ffi::events::Event> take_unsent();

 private:
  std::vector<std::uint32_t> ids_;
  std::unique_ptr<std::atomic<double>[]> values_;
  std::unique_ptr<std::atomic<bool>[]> unsent_;
  std::atomic<bool> active_{false};
};

}  // namespace davud_clap_host::plugin

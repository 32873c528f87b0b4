// How the guard's own tests hold up the process's side of the guard
// (setup.h). Their watched calls are taken back from sleeps, spins and
// sections of their own, never from inside an allocation, and they count
// heap blocks for plug-ins by hand, so the guard's heap entries are not
// linked; the libraries they load are their own, untried unless a test
// names a trial program.

#include "davud/plugin_guard/library_loader.h"
#include "davud/plugin_guard/setup.h"

namespace guard_tests_setup {

[[maybe_unused]] const bool kSetUp = [] {
  davud_plugin_guard::setup::go_without_allocator_hold();
  davud_plugin_guard::library::open_untried_here();
  return true;
}();

}  // namespace guard_tests_setup

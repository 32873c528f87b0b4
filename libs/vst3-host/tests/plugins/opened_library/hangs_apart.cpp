// A library whose constructor never comes back when it is loaded into a
// namespace of its own (dlmopen), and comes back at once in the program's:
// a load that runs its constructors anew apart from the program's libraries
// behaves otherwise than the program's own load of the same file, as a
// library that finds its engine's state fresh there may.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void hang_when_apart() {
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(&hang_when_apart), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return;
  }
  Lmid_t space = LM_ID_BASE;
  if (::dlinfo(map, RTLD_DI_LMID, &space) != 0 || space == LM_ID_BASE) return;
  for (;;) ::sleep(1);
}

}  // namespace

extern "C" int davud_test_hangs_apart() { return 1; }

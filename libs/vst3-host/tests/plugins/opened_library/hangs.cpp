// A library of a plug-in's own whose constructor never comes back as it is
// loaded (it waits for something that never comes).

#include <unistd.h>

__attribute__((constructor)) static void davud_test_hangs_as_it_loads() {
  for (;;) ::sleep(1);
}

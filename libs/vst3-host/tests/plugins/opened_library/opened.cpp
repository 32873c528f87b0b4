// A library of a plug-in's own that its module opens with dlopen inside a
// call, as a plug-in whose work lies in a library beside it does: it starts
// a thread of its own that crashes soon after, in this library's code.

#include <chrono>
#include <thread>

extern "C" __attribute__((visibility("default"))) void davud_test_opened_crash_soon() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    *static_cast<volatile int*>(nullptr) = 1;
    __builtin_trap();
  }).detach();
}

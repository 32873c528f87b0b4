// A render's helper thread on a small stack.

#include "small_stack_thread.h"

#include <system_error>
#include <utility>

namespace davud_engine::io {

// The thread is given the address of start_, so the name and body are in place before it starts
// and must stay until it ends.
SmallStackThread::SmallStackThread(const char* name, std::function<void()> body, std::size_t stack_bytes)
    : start_{name, std::move(body)} {
  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes)) throw std::system_error(failed, std::generic_category());
  int failed = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (failed == 0) {
    failed = pthread_create(
        &thread_, &attributes,
        [](void* start) -> void* {
          const Start& s = *static_cast<const Start*>(start);
          pthread_setname_np(pthread_self(), s.name);
          s.body();
          return nullptr;
        },
        &start_);
  }
  // Reached whether or not the thread started, so the attributes are released before a throw.
  pthread_attr_destroy(&attributes);
  if (failed != 0) throw std::system_error(failed, std::generic_category(), "pthread_create");
}

// The join comes before start_ is destroyed, which the thread may still be reading.
SmallStackThread::~SmallStackThread() { pthread_join(thread_, nullptr); }

}  // namespace davud_engine::io

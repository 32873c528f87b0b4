/*
 * Loads FFmpeg's shared libraries with dlopen on the first call of api() and fills a table of
 * function pointers from them. Logging has to work on both sides of that moment, so route_log and
 * load() share one mutex-guarded record of the wanted callback, and whichever comes second
 * installs it. format_log_line stands apart from the table: it looks up its one function in a
 * libavutil that is already in the process, and does not start a load itself.
 */
#include "ffmpeg_runtime.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace davud_audio_io::ffmpeg_runtime {

namespace {

// Builds the versioned file name from the headers' major version, so "avutil" and 59 give
// libavutil.so.59. Another major version could differ in struct layout from the headers compiled
// in here.
std::string soname(const char* library, int major) {
  return std::string("lib") + library + ".so." + std::to_string(major);
}

std::string util_name() { return soname("avutil", LIBAVUTIL_VERSION_MAJOR); }

// The callback that the loading of the libraries installs, when one was
// asked for before they were in the process.
struct LogRoute {
  std::mutex mutex;
  LogCallback callback = nullptr;
};

// A function-local static is built on first use, so a callback can be routed even while other
// static objects are still being initialised.
LogRoute& log_route() {
  static LogRoute route;
  return route;
}

// The handle of a library already in the process, or null; the reference it
// takes is kept, as the library stays for the process's life anyway.
void* already_loaded(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD); }

// Keeps the first error and turns the later calls into no-ops, so load() can list its libraries
// and functions without a check after each one. The message then names the original cause, not a
// failure that followed from it.
class Loader {
 public:
  // Opens a library for the rest of the process: FFmpeg's libraries are
  // never unloaded, since decoders made from them may live as long.
  void* open(const char* library, int major) {
    if (!error_.empty()) return nullptr;
    const std::string name = soname(library, major);
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      error_ = "FFmpeg's " + name + " could not be loaded: " + (why != nullptr ? why : "unknown error");
    }
    return handle;
  }

  // The slot's own type selects the cast, so a slot must be declared with the type of the function
  // named. After an error the slot keeps the value it had.
  template <class Function>
  void bind(void* handle, const char* name, Function& slot) {
    if (handle == nullptr || !error_.empty()) return;
    void* found = ::dlsym(handle, name);
    if (found == nullptr) {
      error_ = std::string("FFmpeg's libraries have no function ") + name;
      return;
    }
    slot = reinterpret_cast<Function>(found);
  }

  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

std::expected<Api, std::string> load() {
  Loader loader;
  Api a;
  void* util = loader.open("avutil", LIBAVUTIL_VERSION_MAJOR);
  loader.bind(util, "av_dict_free", a.av_dict_free);
  loader.bind(util, "av_dict_set", a.av_dict_set);
  loader.bind(util, "av_frame_alloc", a.av_frame_alloc);
  loader.bind(util, "av_frame_free", a.av_frame_free);
  loader.bind(util, "av_frame_unref", a.av_frame_unref);
  loader.bind(util, "av_free", a.av_free);
  loader.bind(util, "av_freep", a.av_freep);
  loader.bind(util, "av_get_packed_sample_fmt", a.av_get_packed_sample_fmt);
  loader.bind(util, "av_log_set_callback", a.av_log_set_callback);
  // Needed only during loading, so it stays a local and is not offered through Api.
  decltype(&::av_max_alloc) cap_allocations = nullptr;
  loader.bind(util, "av_max_alloc", cap_allocations);
  loader.bind(util, "av_malloc", a.av_malloc);
  loader.bind(util, "av_rescale_q", a.av_rescale_q);
  loader.bind(util, "av_sample_fmt_is_planar", a.av_sample_fmt_is_planar);
  loader.bind(util, "av_strerror", a.av_strerror);
  void* codec = loader.open("avcodec", LIBAVCODEC_VERSION_MAJOR);
  loader.bind(codec, "av_packet_alloc", a.av_packet_alloc);
  loader.bind(codec, "av_packet_free", a.av_packet_free);
  loader.bind(codec, "av_packet_unref", a.av_packet_unref);
  loader.bind(codec, "avcodec_alloc_context3", a.avcodec_alloc_context3);
  loader.bind(codec, "avcodec_find_decoder", a.avcodec_find_decoder);
  loader.bind(codec, "avcodec_free_context", a.avcodec_free_context);
  loader.bind(codec, "avcodec_get_name", a.avcodec_get_name);
  loader.bind(codec, "avcodec_open2", a.avcodec_open2);
  loader.bind(codec, "avcodec_parameters_to_context", a.avcodec_parameters_to_context);
  loader.bind(codec, "avcodec_receive_frame", a.avcodec_receive_frame);
  loader.bind(codec, "avcodec_send_packet", a.avcodec_send_packet);
  void* format = loader.open("avformat", LIBAVFORMAT_VERSION_MAJOR);
  loader.bind(format, "av_find_input_format", a.av_find_input_format);
  loader.bind(format, "av_probe_input_buffer2", a.av_probe_input_buffer2);
  loader.bind(format, "av_read_frame", a.av_read_frame);
  loader.bind(format, "avformat_alloc_context", a.avformat_alloc_context);
  loader.bind(format, "avformat_close_input", a.avformat_close_input);
  loader.bind(format, "avformat_find_stream_info", a.avformat_find_stream_info);
  loader.bind(format, "avformat_free_context", a.avformat_free_context);
  loader.bind(format, "avformat_open_input", a.avformat_open_input);
  loader.bind(format, "avio_alloc_context", a.avio_alloc_context);
  loader.bind(format, "avio_context_free", a.avio_context_free);
  if (!loader.error().empty()) return std::unexpected(loader.error());
  // Must come after the error check, as the pointer is still null when loading failed. It also
  // precedes the return of the table, so callers of api() allocate under the cap of 256 << 20 =
  // 268435456 bytes.
  cap_allocations(kLargestAllocation);
  LogRoute& route = log_route();
  // libavutil is already in the process when this lock is taken. If route_log held the lock
  // earlier, its callback is found here; if it comes later, it finds the library and sets the
  // callback itself. Either way the callback is not lost.
  const std::lock_guard lock(route.mutex);
  if (route.callback != nullptr) a.av_log_set_callback(route.callback);
  return a;
}

}  // namespace

std::expected<const Api*, std::string> api() {
  // Initialised once, with concurrent first callers waiting for the result. A failure is kept as
  // well: later calls return the same error without trying to load again. On success the returned
  // pointer refers to this static, so callers don't own it.
  static const std::expected<Api, std::string> loaded = load();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

void route_log(LogCallback callback) {
  LogRoute& route = log_route();
  const std::lock_guard lock(route.mutex);
  route.callback = callback;
  // In the process already (loaded here or linked by the program): set the
  // callback now. Otherwise the load sets it, under the same lock.
  void* util = already_loaded(util_name());
  // Not an error: the callback stays in the route, and load() installs it.
  if (util == nullptr) return;
  if (void* set = ::dlsym(util, "av_log_set_callback")) {
    reinterpret_cast<decltype(&::av_log_set_callback)>(set)(callback);
  }
}

int format_log_line(void* context, int level, const char* format, va_list arguments, char* line, int size,
                    int* print_prefix) {
  using FormatLine = decltype(&::av_log_format_line2);
  // Caches the lookup, since this runs for each piece of log text. Two threads may both find it
  // null and search, but they store the same address. A failed lookup is not stored, so a later
  // call tries again.
  static std::atomic<FormatLine> found{nullptr};
  FormatLine format_line = found.load(std::memory_order_acquire);
  if (format_line == nullptr) {
    void* util = already_loaded(util_name());
    if (util == nullptr) return -1;
    format_line = reinterpret_cast<FormatLine>(::dlsym(util, "av_log_format_line2"));
    if (format_line == nullptr) return -1;
    found.store(format_line, std::memory_order_release);
  }
  return format_line(context, level, format, arguments, line, size, print_prefix);
}

}  // namespace davud_audio_io::ffmpeg_runtime

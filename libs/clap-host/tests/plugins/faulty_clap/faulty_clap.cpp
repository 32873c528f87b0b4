// A CLAP plug-in with one fault built in, for the tests of a host that must
// outlive it: a pass-through effect that, by the value of DAVUD_FAULT,
// aborts while its library is loaded, crashes in its plug-in init, hangs in
// its entry's init, or throws out of the factory's create call.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <clap/clap.h>

#define DAVUD_FAULT_ABORT_AT_LOAD 1
#define DAVUD_FAULT_CRASH_IN_INIT 2
#define DAVUD_FAULT_HANG_AT_LOAD 3
#define DAVUD_FAULT_THROWS 4

#ifndef DAVUD_FAULT
#error "DAVUD_FAULT names the fault this plug-in is built with"
#endif

namespace faulty_clap {

constexpr const char* kId = DAVUD_FAULTY_ID;
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
const clap_plugin_descriptor_t kDescriptor{CLAP_VERSION_INIT, kId, DAVUD_FAULTY_NAME, "Davud Tests", "", "", "", "1.0",
                                           "A plug-in that misbehaves", kFeatures};

bool plugin_init(const clap_plugin_t*) {
#if DAVUD_FAULT == DAVUD_FAULT_CRASH_IN_INIT
  std::raise(SIGSEGV);
  std::abort();
#endif
  return true;
}
void plugin_destroy(const clap_plugin_t* plugin) { delete plugin; }
bool plugin_activate(const clap_plugin_t*, double, uint32_t, uint32_t) { return true; }
void plugin_deactivate(const clap_plugin_t*) {}
bool plugin_start_processing(const clap_plugin_t*) { return true; }
void plugin_stop_processing(const clap_plugin_t*) {}
void plugin_reset(const clap_plugin_t*) {}
clap_process_status plugin_process(const clap_plugin_t*, const clap_process_t* process) {
  for (uint32_t port = 0; port < process->audio_outputs_count && port < process->audio_inputs_count; ++port) {
    const auto& in = process->audio_inputs[port];
    const auto& out = process->audio_outputs[port];
    for (uint32_t c = 0; c < out.channel_count && c < in.channel_count; ++c) {
      std::memcpy(out.data32[c], in.data32[c], sizeof(float) * process->frames_count);
    }
  }
  return CLAP_PROCESS_CONTINUE;
}
const void* plugin_get_extension(const clap_plugin_t*, const char*) { return nullptr; }
void plugin_on_main_thread(const clap_plugin_t*) {}

uint32_t factory_count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* factory_descriptor(const clap_plugin_factory_t*, uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
const clap_plugin_t* factory_create(const clap_plugin_factory_t*, const clap_host_t*, const char* id) {
#if DAVUD_FAULT == DAVUD_FAULT_THROWS
  throw std::runtime_error("a faulty plug-in throws");
#endif
  if (std::strcmp(id, kId) != 0) return nullptr;
  return new clap_plugin_t{&kDescriptor, nullptr, plugin_init, plugin_destroy, plugin_activate, plugin_deactivate,
                           plugin_start_processing, plugin_stop_processing, plugin_reset, plugin_process,
                           plugin_get_extension, plugin_on_main_thread};
}
const clap_plugin_factory_t kFactory{factory_count, factory_descriptor, factory_create};

bool entry_init(const char*) {
#if DAVUD_FAULT == DAVUD_FAULT_HANG_AT_LOAD
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
  return true;
}
void entry_deinit() {}
const void* entry_get_factory(const char* id) {
  return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

#if DAVUD_FAULT == DAVUD_FAULT_ABORT_AT_LOAD
// Runs while the host's dlopen loads the library.
__attribute__((constructor)) void on_load() { std::abort(); }
#endif

}  // namespace faulty_clap

extern "C" {
// Exported by its declaration in clap/entry.h.
const clap_plugin_entry_t clap_entry{CLAP_VERSION_INIT, faulty_clap::entry_init, faulty_clap::entry_deinit,
                                     faulty_clap::entry_get_factory};
}

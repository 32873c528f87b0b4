#pragma once
// Libraries a plug-in loads itself (dlopen), for the test plug-ins of both
// formats: a library beside the plug-in's own whose constructor never comes
// back (DavudTestHangs.so), loaded once, as a plug-in loads its engine:
// through dlopen, or through dlmopen into a namespace of its own (as one
// that keeps its engine's symbols apart from everyone else's does).

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace library_faults {

enum class Loading { Open, OwnNamespace };

inline void load_the_hanging_library_beside(Loading how = Loading::Open) {
  static std::atomic<bool> loaded{false};
  if (loaded.exchange(true)) return;
  Dl_info own{};
  if (::dladdr(reinterpret_cast<const void*>(&load_the_hanging_library_beside), &own) == 0 || own.dli_fname == nullptr) {
    return;
  }
  std::string path = own.dli_fname;
  path.erase(path.find_last_of('/') + 1);
  path += "DavudTestHangs.so";
  void* handle = how == Loading::Open ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)
                                      : ::dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* said = ::dlerror();
    std::fprintf(stderr, "test plug-in: its own library was not loaded: %s\n", said != nullptr ? said : "(no reason)");
  }
}

}  // namespace library_faults

// The program's own dlopen and dlmopen. A plug-in of another maker may load libraries of
// its own (its engine beside its module, a toolkit) from inside a call into
// it or from a thread of its own; a constructor of such a library that never
// comes back would hold the C library's loader lock for good, and with it
// every later load, symbol lookup and first thread-local use of the whole
// process: the window, the control server and the quit. So such a load is
// tried first in a process of its own, as the program's own loads of plug-in
// libraries are (library_loader.h): one that does not come back there is
// refused (a null handle, with dlerror saying why; so is one whose trial at
// an earlier start did not load, while its file is unchanged), and the plug-in's
// watched call is taken back once the load is refused, where that call may
// be. Every other caller (the program itself, the system's libraries
// outside the plug-ins' calls) goes straight on to the C library's dlopen
// or dlmopen with its own return address, so the loader finds a relative name as it
// would for that caller.
//
// The load that came back in its trial is made here, inside a held section
// (held_section.h), never jumped out of; made from this entry, the loader
// would search a bare name from the program's place, so the name is first
// looked for where the plug-in's library would have it searched (its run
// paths, the library path, the system's), and $ORIGIN in a path is the
// plug-in library's folder.
//
// A dlmopen into a namespace of its own runs the library's constructors
// anew even where the process holds it already, so such a load is tried as
// it will be made, in a namespace apart, whenever its file is new to this
// start apart, as a dlopen is among the program's libraries.
//
// Only the program's executable holds them; its link exports them, so the
// libraries it loads call them too.

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "davud/plugin_guard/held_section.h"
#include "davud/plugin_guard/kept_state.h"
#include "davud/plugin_guard/library_loader.h"

namespace davud_studio::load_hooks {

namespace {

using Open = void* (*)(const char*, int);

Open library_dlopen() noexcept {
  static const auto found = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "dlopen"));
  return found;
}

const pid_t load_hooks_program_id = ::getpid();

// Where the call came from, kept between the entry and the own load it hands the call to.
thread_local const void* own_load_caller = nullptr;

// The folder of the library holding `code`; empty when none is known.
std::string folder_of_code(const void* code) {
  Dl_info info{};
  if (code == nullptr || ::dladdr(code, &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// `name` with $ORIGIN and ${ORIGIN} as the library holding `caller` has them.
std::string with_origin(std::string name, const void* caller) {
  for (const std::string_view token : {std::string_view("${ORIGIN}"), std::string_view("$ORIGIN")}) {
    for (std::size_t at = name.find(token); at != std::string::npos; at = name.find(token, at)) {
      const std::string folder = folder_of_code(caller);
      if (folder.empty()) return name;
      name.replace(at, token.size(), folder);
      at += folder.size();
    }
  }
  return name;
}

// The file a bare `name` stands for, looked for in the folders the loader
// searches for the library holding `caller`; the name itself when none
// holds it (the loader's cache and the system's folders find it as for any
// caller).
std::string searched_for(const std::string& name, const void* caller) {
  Dl_info info{};
  link_map* map = nullptr;
  if (caller == nullptr || ::dladdr1(caller, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return name;
  }
  Dl_serinfo size{};
  if (::dlinfo(map, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return name;
  auto* paths = static_cast<Dl_serinfo*>(std::malloc(size.dls_size));
  if (paths == nullptr) return name;
  paths->dls_size = size.dls_size;
  paths->dls_cnt = size.dls_cnt;
  std::string found = name;
  if (::dlinfo(map, RTLD_DI_SERINFO, paths) == 0) {
    for (unsigned i = 0; i < paths->dls_cnt; ++i) {
      const char* folder = paths->dls_serpath[i].dls_name;
      if (folder == nullptr || folder[0] == '\0') continue;
      std::string candidate = std::string(folder) + "/" + name;
      if (::access(candidate.c_str(), F_OK) == 0) {
        found = std::move(candidate);
        break;
      }
    }
  }
  std::free(paths);
  return found;
}

// The file the loader is to open for `name` asked for from `caller`.
std::string file_for(const char* name, const void* caller) {
  std::string text = name;
  if (text.find('/') == std::string::npos) return searched_for(text, caller);
  return with_origin(std::move(text), caller);
}

// The words dlerror gives a plug-in whose own load was refused.
std::string refused_load_text(const std::string& file, const davud_plugin_guard::library::Refused& refused) {
  using Why = davud_plugin_guard::library::Refused::Why;
  if (refused.why == Why::StoppedAnswering) {
    return file + ": stopped answering as it was loaded where it was tried; not loaded";
  }
  return (refused.text.empty() ? file + ": failed to load" : refused.text) +
         " (so it did where it was tried at an earlier start; not loaded)";
}

// The load of a plug-in's own through `load` (dlopen's or dlmopen's own
// entry of the C library) at `place`, tried first there where it is new to this process;
// `loaded` asks whether it is already loaded where the load would put it
// (never so in a namespace of its own, where its constructors run anew). A
// refused one leaves its words for dlerror (which both loads share).
template <class Load, class Loaded>
void* own_load_through(const char* name, int mode, davud_plugin_guard::library::Place place, const Load& load,
                       const Loaded& loaded) noexcept {
  const void* caller = own_load_caller;
  void* handle = nullptr;
  {
    // First in the scope: what else it holds is gone before a take-back
    // that waited is made as the section ends.
    const davud_plugin_guard::held_section::Section held;
    try {
      const std::string file = file_for(name, caller);
      // Loaded already: no constructor of it runs again.
      const bool there = loaded(file);
      const auto refused = there ? std::nullopt : davud_plugin_guard::library::own_load_refused(file, place);
      if (!refused) {
        handle = load(file.c_str(), mode);
      } else {
        // Its own words in dlerror, for the plug-in that asks why.
        const std::string text = refused_load_text(file, *refused);
        if (const Open tell = library_dlopen()) {
          (void)tell(text.find('/') == std::string::npos ? ("/" + text).c_str() : text.c_str(), RTLD_LAZY);
        }
      }
    } catch (...) {
      handle = nullptr;  // out of memory: refused
    }
  }
  return handle;
}

// The load of a plug-in's own through dlopen.
void* own_load(const char* name, int mode) noexcept {
  const Open real = library_dlopen();
  if (real == nullptr) return nullptr;
  return own_load_through(
      name, mode, davud_plugin_guard::library::Place::Shared, [real](const char* file, int flags) { return real(file, flags); },
      [real](const std::string& file) {
        void* found = real(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (found != nullptr) ::dlclose(found);
        return found != nullptr;
      });
}

using OpenInNamespace = void* (*)(Lmid_t, const char*, int);

OpenInNamespace library_dlmopen() noexcept {
  static const auto found = reinterpret_cast<OpenInNamespace>(::dlsym(RTLD_NEXT, "dlmopen"));
  return found;
}

// The load of a plug-in's own through dlmopen: into the program's namespace,
// one made earlier, or a new one (where even a library the process holds
// already runs its constructors again).
void* own_load_in_namespace(Lmid_t space, const char* name, int mode) noexcept {
  const OpenInNamespace real = library_dlmopen();
  if (real == nullptr) return nullptr;
  const auto load = [real, space](const char* file, int flags) { return real(space, file, flags); };
  // Into the program's namespace it is loaded as dlopen loads it; into any
  // other, apart, where the constructors of everything it needs run anew.
  const auto place =
      space == LM_ID_BASE ? davud_plugin_guard::library::Place::Shared : davud_plugin_guard::library::Place::Apart;
  return own_load_through(name, mode, place, load, [real, space](const std::string& file) {
    if (space == LM_ID_NEWLM) return false;
    void* found = real(space, file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (found != nullptr) ::dlclose(found);
    return found != nullptr;
  });
}

}  // namespace

// Where a call of dlopen goes: the own load for a plug-in's own load of a
// library (the caller noted for it), else the C library's dlopen. Called
// from the entry below only.
extern "C" Open davud_studio_load_route(const char* name, int mode, const void* caller) noexcept;
extern "C" [[gnu::used]] Open davud_studio_load_route(const char* name, int mode, const void* caller) noexcept {
  const Open real = library_dlopen();
  if (name == nullptr || (mode & RTLD_NOLOAD) != 0) return real;
  if (!davud_plugin_guard::in_kept_call() || ::getpid() != load_hooks_program_id) return real;
  own_load_caller = caller;
  return &own_load;
}

// Where a call of dlmopen goes, as for dlopen. Called from its entry below only.
extern "C" OpenInNamespace davud_studio_namespace_load_route(Lmid_t space, const char* name, int mode,
                                                             const void* caller) noexcept;
extern "C" [[gnu::used]] OpenInNamespace davud_studio_namespace_load_route(Lmid_t, const char* name, int mode,
                                                                           const void* caller) noexcept {
  const OpenInNamespace real = library_dlmopen();
  if (name == nullptr || (mode & RTLD_NOLOAD) != 0) return real;
  if (!davud_plugin_guard::in_kept_call() || ::getpid() != load_hooks_program_id) return real;
  own_load_caller = caller;
  return &own_load_in_namespace;
}

}  // namespace davud_studio::load_hooks

// dlopen itself: asks the route with the caller's return address and jumps
// to where it leads with the caller's arguments and return address in place,
// so that the C library's dlopen sees the very caller it would have seen.
#if defined(__x86_64__)
asm(R"(
  .text
  .globl dlopen
  .type dlopen, @function
dlopen:
  .cfi_startproc
  pushq %rdi
  .cfi_adjust_cfa_offset 8
  pushq %rsi
  .cfi_adjust_cfa_offset 8
  subq $8, %rsp
  .cfi_adjust_cfa_offset 8
  movq 24(%rsp), %rdx
  call davud_studio_load_route
  addq $8, %rsp
  .cfi_adjust_cfa_offset -8
  popq %rsi
  .cfi_adjust_cfa_offset -8
  popq %rdi
  .cfi_adjust_cfa_offset -8
  testq %rax, %rax
  jz 1f
  jmp *%rax
1:
  xorl %eax, %eax
  ret
  .cfi_endproc
  .size dlopen, .-dlopen

  .globl dlmopen
  .type dlmopen, @function
dlmopen:
  .cfi_startproc
  pushq %rdi
  .cfi_adjust_cfa_offset 8
  pushq %rsi
  .cfi_adjust_cfa_offset 8
  pushq %rdx
  .cfi_adjust_cfa_offset 8
  movq 24(%rsp), %rcx
  call davud_studio_namespace_load_route
  popq %rdx
  .cfi_adjust_cfa_offset -8
  popq %rsi
  .cfi_adjust_cfa_offset -8
  popq %rdi
  .cfi_adjust_cfa_offset -8
  testq %rax, %rax
  jz 2f
  jmp *%rax
2:
  xorl %eax, %eax
  ret
  .cfi_endproc
  .size dlmopen, .-dlmopen
)");
#endif

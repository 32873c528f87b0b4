/*
 * Opens CLAP libraries, lists the plug-ins they offer and creates instances of them. A path goes
 * through load(), which holds the lock of one process-wide map, finds and opens the binary and
 * hands its entry to open(); that runs init and get_factory and wraps the result in a shared
 * Bundle. Calls into the library go through the shield, so a throw or a call taken back arrives as
 * an empty result. The two are treated differently: after a throw the library can be closed, but
 * after a call was taken back it stays loaded and is marked abandoned.
 */
#include "davud/clap_host/ffi/bundle.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "davud/clap_host/ffi/instance.h"
#include "davud/clap_host/ffi/shield.h"
#include "davud/clap_host/ffi/text.h"
#include "davud/clap_host/scan.h"
#include "davud/plugin_guard/kept_state.h"
#include "davud/plugin_guard/library_loader.h"

namespace davud_clap_host::ffi::bundle {

namespace {

std::string display(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

ClapError load_error(const std::filesystem::path& path, std::string reason) {
  return ClapError::load(display(path), std::move(reason));
}

}  // namespace

Bundle::Bundle(const clap_plugin_entry_t* entry, const clap_plugin_factory_t* factory, void* library)
    : entry_(entry), factory_(factory), library_(library) {}

// An abandoned bundle is left as it is, with neither deinit nor a close. The flag is read again
// after deinit, because the bundle may have been given up by then, and a library whose code may
// still be running must stay mapped.
Bundle::~Bundle() {
  if (abandoned()) return;
  if (entry_ != nullptr && entry_->deinit != nullptr) (void)shield::reported("clap_entry.deinit", [&] { entry_->deinit(); });
  if (!abandoned()) davud_plugin_guard::library::close(library_);
}

std::string with_reason(const char* loader_error) {
  // dlerror's text already carries the system's cause ("...: cannot open shared object file: ...").
  return loader_error != nullptr ? utf8_lossy(loader_error) : std::string("unknown loader error");
}

// Runs as the map goes at program exit. Each bundle still in it is marked abandoned first, so that
// its destructor, which runs when the map drops its share, does not call into the library or
// unload it at that late point.
Loaded::~Loaded() {
  for (const auto& entry : bundles) entry.second->abandoned_flag()->store(true);
}

// A function-local static is built on the first call, and the language makes that first call
// thread-safe. The map's own mutex still has to be taken before its contents are used.
Loaded& loaded() {
  static Loaded map;
  return map;
}

// Takes over the library handle: a plain failure closes it through fail(), success passes it to
// the Bundle, and a given-up library is left open on purpose. The caller therefore must not close
// it after this call, whatever the result.
std::expected<std::shared_ptr<Bundle>, ClapError> Bundle::open(const std::filesystem::path& path,
                                                              const clap_plugin_entry_t* entry, void* library) {
  const auto fail = [&](std::string reason) -> std::expected<std::shared_ptr<Bundle>, ClapError> {
    davud_plugin_guard::library::close(library);
    return std::unexpected(load_error(path, std::move(reason)));
  };
  if (entry == nullptr) return fail("null clap_entry");
  // A library built for 0.26, say, is refused here with "unsupported CLAP version 0.26", before
  // its init is called.
  if (entry->clap_version.major == 0) {
    return fail("unsupported CLAP version " + std::to_string(entry->clap_version.major) + "." +
                std::to_string(entry->clap_version.minor));
  }
  if (entry->init == nullptr || entry->get_factory == nullptr) return fail("incomplete clap_entry");
  const std::string text = utf8_lossy(path.native());
  // The path goes to the plug-in as a C string, which would end at an embedded NUL and name some
  // other file.
  if (text.find('\0') != std::string::npos) return fail("path contains NUL");
  const char* const text_given = text.c_str();
  // The count is taken before init so that a rise during it can be told from refusals that
  // happened earlier.
  const std::uint64_t refused_before = davud_plugin_guard::library::own_loads_refused();
  const auto inited = shield::reported("clap_entry.init", [entry, text_given] { return entry->init(text_given); });
  // Taken back: the library's code may still be on a stack, so it stays
  // loaded, and nothing of it (its deinit included) is called again.
  const auto given_up = [&] { return std::unexpected(load_error(path, std::string(shield::kStoppedAnswering))); };
  // This has to be asked before the failures below, since those go through fail() and would unload
  // code that may still be running.
  if (!inited && shield::taken_back()) return given_up();
  // A library it loaded itself in its init did not come back where it was
  // tried (no watch guards the init as the plug-ins are listed): given up
  // the same, its threads may still wait on that library.
  if (davud_plugin_guard::library::own_loads_refused() != refused_before) return given_up();
  if (!inited) return fail(std::string(shield::kThrew) + "clap_entry.init");
  // Two layers are told apart here: an empty result means the call threw, while a result holding
  // false means that init ran and refused.
  if (!*inited) return fail("clap_entry.init failed");
  const auto factory = shield::reported("clap_entry.get_factory", [entry] {
    return static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  });
  if (!factory && shield::taken_back()) return given_up();
  // Init has succeeded by now, so deinit is owed before the library is closed. The reason given
  // depends on whether get_factory returned null or threw.
  if (!factory || *factory == nullptr) {
    if (entry->deinit != nullptr) (void)shield::reported("clap_entry.deinit", [&] { entry->deinit(); });
    return fail(factory ? "no plugin factory" : std::string(shield::kThrew) + "clap_entry.get_factory");
  }
  return std::make_shared<Bundle>(entry, *factory, library);
}

// The map's lock is held from the lookup to the insertion, so two threads asking for the same path
// cannot both open it. A path already open returns the same shared Bundle. One that stopped
// answering is refused from the list without touching its library again, while one that failed in
// a plain way is not remembered and can be tried again.
std::expected<std::shared_ptr<Bundle>, ClapError> Bundle::load(const std::filesystem::path& path) {
  auto& map = loaded();
  const std::lock_guard lock(map.mutex);
  if (const auto found = map.bundles.find(path); found != map.bundles.end()) return found->second;
  if (std::find(map.abandoned.begin(), map.abandoned.end(), path) != map.abandoned.end()) {
    return std::unexpected(load_error(path, std::string(shield::kStoppedAnswering)));
  }
  const auto binary = scan::bundle_executable(path);
  if (!binary) return std::unexpected(load_error(path, "no loadable binary"));
  // The library's constructors run as it is opened: what they change of the
  // floating-point modes and the locale is put back once the bundle is open.
  const davud_plugin_guard::KeptState kept;
  using davud_plugin_guard::library::Refused;
  const auto opened_library = davud_plugin_guard::library::open(*binary);
  if (!opened_library) {
    const Refused& refused = opened_library.error();
    // Its load never came back where it was tried: never loaded here, nor asked for again.
    if (refused.why == Refused::Why::StoppedAnswering) {
      map.abandoned.push_back(path);
      return std::unexpected(load_error(path, std::string(shield::kStoppedAnswering)));
    }
    return std::unexpected(load_error(path, refused.text.empty() ? with_reason(nullptr) : utf8_lossy(refused.text)));
  }
  void* library = *opened_library;
  // Clears any older error, so that the text read after dlsym belongs to this lookup. The error
  // and not the pointer decides, because a symbol may exist and still be null; open() handles that
  // case.
  dlerror();
  void* symbol = dlsym(library, "clap_entry");
  if (const char* error = dlerror(); error != nullptr) {
    std::string reason = "not a CLAP plugin (no clap_entry): " + with_reason(error);
    davud_plugin_guard::library::close(library);
    return std::unexpected(load_error(path, std::move(reason)));
  }
  // open() reports plain failures and given-up libraries with the same error type. The counter and
  // taken_back() tell them apart here, and just the given-up ones are put on the abandoned list.
  const std::uint64_t refused_before = davud_plugin_guard::library::own_loads_refused();
  auto opened = open(path, static_cast<const clap_plugin_entry_t*>(symbol), library);
  if (!opened && (shield::taken_back() || davud_plugin_guard::library::own_loads_refused() != refused_before)) {
    map.abandoned.push_back(path);
  }
  if (!opened) return opened;
  // The map keeps a share of its own, so the library stays open after the caller lets go of the
  // returned one.
  map.bundles.emplace(path, *opened);
  return opened;
}

// Gathers what the factory tells about its plug-ins, copying the strings out so that the result
// does not depend on the library's memory. A factory without the needed functions gives an empty
// list, and a call that fails midway ends the listing with the entries gathered so far.
std::vector<RawDescriptor> Bundle::descriptors(const Bundle& bundle) {
  std::vector<RawDescriptor> out;
  const auto* factory = bundle.factory_;
  if (factory == nullptr || factory->get_plugin_count == nullptr || factory->get_plugin_descriptor == nullptr) {
    return out;
  }
  const auto reported = shield::reported("get_plugin_count", [&] { return factory->get_plugin_count(factory); });
  // A failed count becomes 0, and an absurdly large one is cut to kMaxPlugins so that the loop
  // stays bounded.
  const std::uint32_t count = std::min<std::uint32_t>(reported.value_or(0), kMaxPlugins);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto described = shield::reported("get_plugin_descriptor", [&] { return factory->get_plugin_descriptor(factory, i); });
    if (!described) break;
    const clap_plugin_descriptor_t* d = *described;
    // An entry without an id could not be asked for later, so it is skipped and the listing goes
    // on. The check also guarantees that the id read below is not null.
    if (d == nullptr || d->id == nullptr || d->id[0] == '\0') continue;
    RawDescriptor raw;
    raw.id = *read_cstr(d->id);
    // A missing name falls back to the id, and a missing vendor or version becomes empty text. The
    // description stays optional, so its absence remains visible.
    raw.name = read_cstr(d->name).value_or(raw.id);
    raw.vendor = read_cstr(d->vendor).value_or(std::string());
    raw.version = read_cstr(d->version).value_or(std::string());
    raw.description = read_cstr(d->description);
    if (d->features != nullptr) {
      // The list should end with a null pointer; the limit stops the walk when that end mark does
      // not come early enough.
      for (std::size_t k = 0; k < kMaxFeatures && d->features[k] != nullptr; ++k) {
        raw.features.push_back(*read_cstr(d->features[k]));
      }
    }
    out.push_back(std::move(raw));
  }
  // The flag is shared through a pointer, so it can be set although the bundle is const. From then
  // on instantiate() refuses, and the destructor leaves the library loaded.
  if (shield::taken_back()) bundle.abandoned_->store(true);
  return out;
}

// Creates one plug-in and runs its init. The instance gets the host record, the state that record
// points at and a share of the bundle, so all three last as long as it does. On failure the error
// names the plug-in id and says whether the plug-in refused, threw or stopped answering.
std::expected<instance::Instance, ClapError> Bundle::instantiate(const std::shared_ptr<Bundle>& bundle,
                                                                 std::string_view plugin_id) {
  const auto fail = [&](const char* reason) {
    return std::unexpected(ClapError::create(std::string(plugin_id), reason));
  };
  const auto* factory = bundle->factory_;
  if (factory == nullptr || factory->create_plugin == nullptr) return fail("factory cannot create plugins");
  if (plugin_id.find('\0') != std::string_view::npos) return fail("id contains NUL");
  const std::string id(plugin_id);
  if (bundle->abandoned()) return fail(shield::kStoppedAnswering.data());
  auto state = std::make_shared<host::HostState>();
  // State and bundle share one flag, so a library given up through the bundle is seen as such by
  // the instance's host state too.
  state->library_abandoned = bundle->abandoned_flag();
  auto record = host::make_host_record(state.get());
  const clap_host_t* const handed = record.get();
  const char* const id_given = id.c_str();
  const auto created = shield::reported(
      "create_plugin", [factory, handed, id_given] { return factory->create_plugin(factory, handed, id_given); });
  if (!created && shield::taken_back()) {
    // The plug-in may keep the host record it was handed: it stays, with
    // the state it points at, for as long as the process runs.
    state->abandon();
    (void)record.release();
    (void)new std::shared_ptr<host::HostState>(std::move(state));
    return fail(shield::kStoppedAnswering.data());
  }
  if (!created) return std::unexpected(ClapError::create(std::string(plugin_id), std::string(shield::kThrew) + "create_plugin"));
  const clap_plugin_t* plugin = *created;
  if (plugin == nullptr) return fail("factory returned no instance");
  // From here the instance owns the plug-in. The failing returns below need no clean-up of their
  // own, as its destructor runs when they leave.
  instance::Instance made(plugin, std::move(record), std::move(state), bundle);
  if (!made.init()) {
    if (made.abandoned()) return fail(shield::kStoppedAnswering.data());
    if (made.call_threw()) return std::unexpected(ClapError::create(std::string(plugin_id), std::string(shield::kThrew) + "init"));
    return fail("plugin init failed");
  }
  return made;
}

}  // namespace davud_clap_host::ffi::bundle

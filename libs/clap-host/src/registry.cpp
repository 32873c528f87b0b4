/*
 * Keeps one list of CLAP plug-ins for the whole process, creates them by id and sets troublesome
 * bundles aside. The shared state is the object from registry(), whose mutex covers the list, the
 * ids that failed, the parameter cache and the bundles set aside. The list is made on first need
 * and stays until rescan(). A marker stands while a bundle is being loaded; recover() takes those
 * left behind and sets their bundles aside. instantiate() and plugin_info() both go through
 * instantiate_raw().
 */
#include "davud/clap_host/registry.h"

#include <locale.h>

#include <algorithm>
#include <cwctype>

#include <spdlog/spdlog.h>

#include "davud/clap_host/ffi/bundle.h"
#include "davud/plugin_guard/bundle_marks.h"
#include "davud/clap_host/plugin.h"
#include "davud/clap_host/ffi/shield.h"
#include "davud/clap_host/scan.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/library_loader.h"
#include "davud/utf8/encode.h"

namespace davud_clap_host::registry {
namespace bundle_marks = davud_plugin_guard::bundle_marks;

namespace {

constexpr std::string_view kTarget = "davud_clap_host::registry";

// Full Unicode lower-casing of UTF-8 text, through the C library's wide
// conversion in a UTF-8 locale of its own.
std::string lower(std::string_view text);

// Paths are compared as written, so the same bundle reached through another spelling or a link
// does not match.
bool listed(std::span<const GuardEntry> guarded, const std::filesystem::path& bundle) {
  return std::any_of(guarded.begin(), guarded.end(), [&](const GuardEntry& g) { return g.first == bundle; });
}

// With the lock held.
void guard_locked(Guarded& g, const std::filesystem::path& bundle, std::string_view reason) {
  // A bundle already listed keeps its first reason, and the revision does not move.
  if (listed(g.registry.guarded, bundle)) return;
  g.registry.guarded.emplace_back(bundle, std::string(reason));
  // Takes the bundle's plug-ins out of the current list at once, without a new scan.
  if (g.registry.found) {
    std::erase_if(*g.registry.found, [&](const ClapDescriptor& d) { return d.path == bundle; });
  }
  g.guard_revision.fetch_add(1);
}

// With the lock held: the list as it is now, for the next run.
void keep_locked(const std::vector<GuardEntry>& guarded) {
  // Until recover() has set a folder there may be nowhere to write, and the list then lives in
  // memory only. A failed write is logged and does not undo the change.
  if (const auto folder = bundle_marks::folder()) {
    if (auto kept = bundle_marks::write_list(*folder, guarded); !kept) {
      spdlog::warn("[{}] the list of plug-ins set aside could not be kept in {}: {}", kTarget, folder->string(),
                   kept.error());
    }
  }
}

}  // namespace

Guarded& registry() {
  static Guarded guarded;
  return guarded;
}

// param_cache and the references plugin_info() returns point at this object without owning it, so
// it has to live until the process ends.
const davud_dsp::PluginInfo* leak(davud_dsp::PluginInfo info) {
  return new davud_dsp::PluginInfo(std::move(info));  // intentionally never freed
}

std::expected<std::vector<ClapDescriptor>, ClapError> load_bundle(const std::filesystem::path& path) {
  // The marker stays until the plug-ins are listed: listing calls into the bundle too.
  const bundle_marks::Marker marker = bundle_marks::mark(path);
  auto bundle = ffi::bundle::Bundle::load(path);
  if (!bundle) return std::unexpected(bundle.error());
  std::vector<ClapDescriptor> out;
  for (auto& raw : ffi::bundle::Bundle::descriptors(**bundle)) {
    ClapDescriptor d;
    // The prefixed id is built before raw.id is moved from on the next line. plugin_id stays
    // without the prefix, as the bundle itself knows the plug-in by that.
    d.id = std::string(kIdPrefix) + raw.id;
    d.plugin_id = std::move(raw.id);
    d.name = std::move(raw.name);
    d.vendor = std::move(raw.vendor);
    d.version = std::move(raw.version);
    d.description = raw.description.value_or(std::string());
    d.features = std::move(raw.features);
    d.category = scan::category_from_features(d.features);
    d.is_instrument = scan::is_instrument(d.features);
    d.path = path;
    out.push_back(std::move(d));
  }
  return out;
}

// Loads the bundles under the roots and returns their plug-ins sorted by name. A bundle that fails
// is logged and skipped. Those that failed because they stopped answering are also added to
// stopped, if the caller gave one.
std::vector<ClapDescriptor> scan_paths(std::span<const std::filesystem::path> roots,
                                       std::span<const GuardEntry> guarded, std::vector<std::filesystem::path>* stopped) {
  std::vector<ClapDescriptor> found;
  for (const auto& bundle : scan::find_bundles(roots)) {
    if (listed(guarded, bundle)) continue;
    auto loaded = load_bundle(bundle);
    if (!loaded) {
      spdlog::warn("[{}] {}", kTarget, loaded.error().display());
      const auto* load = std::get_if<ClapError::Load>(&loaded.error().value);
      if (stopped != nullptr && load != nullptr && load->reason == ffi::shield::kStoppedAnswering) {
        stopped->push_back(bundle);
      }
      continue;
    }
    for (auto& d : *loaded) {
      // The first plug-in with an id wins. find_bundles() returns paths in sorted order, so path
      // order decides between two copies, not the order of the search folders.
      const bool seen = std::any_of(found.begin(), found.end(), [&](const ClapDescriptor& f) { return f.id == d.id; });
      if (!seen) found.push_back(std::move(d));
    }
  }
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(found.size());
  // Lower-cased names are made once and sorted with their index, so "alpha" comes before "Beta".
  // The descriptors move only after the sort, while the indexes still match found; equal names
  // keep the order they were found in.
  for (std::size_t i = 0; i < found.size(); ++i) keys.emplace_back(lower(found[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ClapDescriptor> sorted;
  sorted.reserve(found.size());
  for (const auto& key : keys) sorted.push_back(std::move(found[key.second]));
  return sorted;
}

// Call with the mutex held, and copy what is needed before letting it go: the reference points
// into r.found, which rescan() empties. Scans only if there is no list yet.
const std::vector<ClapDescriptor>& ensure_scanned(Registry& r) {
  if (r.found) return *r.found;
  std::vector<std::filesystem::path> stopped;
  r.found = scan_paths(scan::default_search_paths(), r.guarded, &stopped);
  // Bundles that hung are set aside here, so the next scan skips them and does not wait for them
  // again. The revision and the stored list change only if there were some.
  for (const auto& bundle : stopped) {
    if (!listed(r.guarded, bundle))
      r.guarded.emplace_back(bundle, std::string(davud_plugin_guard::kLoadHangReason));
  }
  if (!stopped.empty()) {
    registry().guard_revision.fetch_add(1);
    keep_locked(r.guarded);
  }
  return *r.found;
}

std::vector<ClapDescriptor> scan() {
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  return ensure_scanned(g.registry);
}

// Unlike scan(), this does not start a scan: it is empty when no list has been made yet.
std::optional<std::vector<ClapDescriptor>> cached() {
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  return g.registry.found;
}

std::vector<ClapDescriptor> rescan() {
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  g.registry.found.reset();
  // Ids that failed before get another chance. param_cache is left as it is, so descriptions
  // already handed out stay in use.
  g.registry.failed.clear();
  // What a bundle lacked at its trial may be installed now: its load is tried again.
  davud_plugin_guard::library::forget_failed_trials();
  return ensure_scanned(g.registry);
}

// Translates a CLAP parameter. A module "Filter" and a name "Cutoff" give "Filter/Cutoff"; without
// a name, id 7 gives "Param 7". The id is written in decimal, which param_id_of() reads back.
davud_dsp::ParamInfo param_info(const ffi::instance::Instance& instance, const ffi::instance::RawParam& raw) {
  davud_dsp::ParamInfo p;
  p.id = std::to_string(raw.id);
  if (raw.name.empty()) {
    p.name = "Param " + std::to_string(raw.id);
  } else if (!raw.module.empty()) {
    p.name = raw.module + "/" + raw.name;
  } else {
    p.name = raw.name;
  }
  p.min = static_cast<float>(raw.min);
  p.max = static_cast<float>(raw.max);
  p.default_value = static_cast<float>(raw.default_value);
  p.taper = davud_dsp::Taper::Linear;
  p.unit = davud_dsp::Unit::None;
  // A choice's position in the list is its value, so the range has to start at 0. Stepped 0 to 1
  // without the enum flag is a toggle; with the flag it is two choices. Stepped 0 to 3 gives four
  // choices, and 0 to 200 is left without a unit.
  if ((raw.flags & CLAP_PARAM_IS_STEPPED) != 0 && raw.min == 0.0) {
    if ((raw.flags & CLAP_PARAM_IS_ENUM) != 0 || raw.max != 1.0) {
      if (raw.max >= 1.0 && raw.max <= 128.0) {
        p.unit = davud_dsp::Unit::Choice;
        const auto top = static_cast<std::uint32_t>(raw.max);
        for (std::uint32_t v = 0; v <= top; ++v) {
          // A step the plug-in has no text for shows its number, so the positions still match the
          // values.
          p.choices.push_back(instance.value_text(raw.id, v).value_or(std::to_string(v)));
        }
      }
    } else {
      p.unit = davud_dsp::Unit::Toggle;
    }
  }
  return p;
}

davud_dsp::PluginInfo build_info(const ClapDescriptor& d, const ffi::instance::Instance& instance) {
  davud_dsp::PluginInfo info;
  info.id = d.id;
  info.name = d.name;
  // The first 8 Unicode scalar values of the name (continuation bytes do not count).
  std::size_t end = 0;
  for (int scalars = 0; end < d.name.size(); ++end) {
    // Stops at the first byte of the ninth character, so none is cut in half. For "Équalizer",
    // whose É takes two bytes, end stops at 9 and the result is "Équalize".
    if ((static_cast<unsigned char>(d.name[end]) & 0xC0) != 0x80 && scalars++ == 8) break;
  }
  info.short_name = d.name.substr(0, end);
  for (const auto& raw : instance.params()) {
    // Hidden and read-only parameters are left out of the description, so ClapPlugin, which finds
    // parameters through it, cannot set them.
    if ((raw.flags & (CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY)) != 0) continue;
    info.params.push_back(param_info(instance, raw));
  }
  info.category = d.category;
  info.is_instrument = d.is_instrument;
  return info;
}

// Looks the id up under the lock, loads and creates without it, then locks again to record the
// result. The descriptor is copied because the list may be replaced in between. Refuses an unknown
// id, one that failed before and one whose bundle is set aside.
std::expected<std::pair<ffi::instance::Instance, const davud_dsp::PluginInfo*>, ClapError> instantiate_raw(
    std::string_view id) {
  if (!parse_id(id)) return std::unexpected(ClapError::not_found(std::string(id)));
  auto& g = registry();
  ClapDescriptor descriptor;
  {
    const std::lock_guard lock(g.mutex);
    if (g.registry.failed.contains(id)) {
      return std::unexpected(ClapError::create(std::string(id.substr(kIdPrefix.size())), "failed before"));
    }
    const auto& found = ensure_scanned(g.registry);
    const auto match = std::find_if(found.begin(), found.end(), [&](const ClapDescriptor& d) { return d.id == id; });
    if (match == found.end()) return std::unexpected(ClapError::not_found(std::string(id)));
    descriptor = *match;
    if (listed(g.registry.guarded, descriptor.path)) {
      return std::unexpected(ClapError::create(std::string(id.substr(kIdPrefix.size())), "set aside"));
    }
  }
  auto made = [&]() -> std::expected<ffi::instance::Instance, ClapError> {
    // The marker stands until the instance is made, as creating it runs the bundle's code too.
    const bundle_marks::Marker marker = bundle_marks::mark(descriptor.path);
    auto bundle = ffi::bundle::Bundle::load(descriptor.path);
    if (!bundle) return std::unexpected(bundle.error());
    return ffi::bundle::Bundle::instantiate(*bundle, descriptor.plugin_id);
  }();
  const std::lock_guard lock(g.mutex);
  if (!made) {
    // Later calls are refused without loading the bundle again, until rescan() or
    // release_guarded() clears the set.
    g.registry.failed.emplace(id);
    return std::unexpected(made.error());
  }
  const davud_dsp::PluginInfo* info = nullptr;
  // Checked under the second lock, since another thread may have described the same plug-in
  // meanwhile. The first description stays, and later instances share it.
  if (const auto cached = g.registry.param_cache.find(id); cached != g.registry.param_cache.end()) {
    info = cached->second;
  } else {
    info = leak(build_info(descriptor, *made));
    g.registry.param_cache.emplace(std::string(id), info);
  }
  return std::pair{std::move(*made), info};
}

// Without a cached description this creates an instance just to read its parameters and drops it
// on return. The reference stays valid because the description is not owned by the instance.
std::optional<std::reference_wrapper<const davud_dsp::PluginInfo>> plugin_info(std::string_view id) {
  if (!parse_id(id)) return std::nullopt;
  {
    auto& g = registry();
    const std::lock_guard lock(g.mutex);
    if (const auto cached = g.registry.param_cache.find(id); cached != g.registry.param_cache.end()) {
      return std::cref(*cached->second);
    }
    if (g.registry.failed.contains(id)) return std::nullopt;
  }
  // Called after the block above has released the mutex, because instantiate_raw() locks it
  // itself.
  auto made = instantiate_raw(id);
  if (!made) return std::nullopt;
  return std::cref(*made->second);
}

std::expected<std::unique_ptr<davud_dsp::Plugin>, ClapError> instantiate(std::string_view id) {
  auto made = instantiate_raw(id);
  if (!made) return std::unexpected(made.error());
  auto processor = std::make_unique<plugin::ClapPlugin>(std::move(made->first), *made->second);
  processor->prepare(48000.0f, 1024, 2);
  return processor;
}

void adopt_guarded(std::vector<GuardEntry> list) {
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  // Done before the move below, which empties list.
  if (g.registry.found) {
    std::erase_if(*g.registry.found,
                  [&](const ClapDescriptor& d) { return listed(list, d.path); });
  }
  g.registry.guarded = std::move(list);
}

std::vector<GuardEntry> guarded() {
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  return g.registry.guarded;
}

std::uint64_t guard_revision() { return registry().guard_revision.load(); }

bool is_guarded(const std::filesystem::path& bundle) {
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  return listed(g.registry.guarded, bundle);
}

void guard(const std::filesystem::path& bundle, std::string_view reason) {
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  guard_locked(g, bundle, reason);
  keep_locked(g.registry.guarded);
}

void release_guarded(const std::filesystem::path& bundle) {
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  std::erase_if(g.registry.guarded, [&](const GuardEntry& e) { return e.first == bundle; });
  // The failed set holds plug-in ids and no paths, so all of it is cleared rather than this
  // bundle's part. The bundle's plug-ins return to the list at the next rescan().
  g.registry.failed.clear();
  g.guard_revision.fetch_add(1);
  keep_locked(g.registry.guarded);
}

// Takes over the stored list, then adds the bundles whose markers were left behind and returns
// those. A bundle in both keeps its stored reason. The folder is set before keep_locked(), which
// writes the merged list there.
std::vector<std::filesystem::path> recover(const std::filesystem::path& folder) {
  auto kept = bundle_marks::read_list(folder);
  auto left = bundle_marks::leftovers(folder);
  bundle_marks::set_folder(folder);
  auto& g = registry();
  const std::lock_guard lock(g.mutex);
  if (g.registry.found) {
    std::erase_if(*g.registry.found, [&](const ClapDescriptor& d) { return listed(kept, d.path); });
  }
  g.registry.guarded = std::move(kept);
  for (const auto& bundle : left) {
    spdlog::warn("[{}] {}: {}", kTarget, bundle.string(), bundle_marks::kClosedReason);
    guard_locked(g, bundle, bundle_marks::kClosedReason);
  }
  g.guard_revision.fetch_add(1);
  keep_locked(g.registry.guarded);
  return left;
}

}  // namespace davud_clap_host::registry

namespace davud_clap_host::registry {
namespace {

// Decodes one character at a time, lowers it and encodes it again. "É" is C3 89: 0x03 shifted by 6
// bits with 0x09 added gives 0xC9, which becomes 0xE9, "é".
std::string lower(std::string_view text) {
  // Made once and kept, so sorting does not depend on the locale the program runs in. If it cannot
  // be made, characters keep their case.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    char32_t cp = b0;
    std::size_t n = 1;
    if (b0 >= 0xF0) {
      n = 4;
      cp = b0 & 0x07;
    } else if (b0 >= 0xE0) {
      n = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
      n = 2;
      cp = b0 & 0x1F;
    }
    // A sequence cut off by the end of the text is read as a single byte, so the loop below does
    // not read past it.
    if (i + n > text.size()) n = 1, cp = b0;
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (utf8 != static_cast<locale_t>(nullptr)) cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
    davud_utf8::append(out, cp);
  }
  return out;
}

}  // namespace
}  // namespace davud_clap_host::registry

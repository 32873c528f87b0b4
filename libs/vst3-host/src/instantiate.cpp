// Descriptions and instances of scanned VST3 classes.
#include <cmath>

#include "davud/vst3_host/ffi/text.h"
#include "davud/vst3_host/ids.h"
#include "davud/vst3_host/registry.h"
#include "registry_state.h"

namespace davud_vst3_host::registry {

using davud_dsp::ParamInfo;
using davud_dsp::PluginInfo;
using davud_dsp::Taper;
using davud_dsp::Unit;
using ffi::instance::Instance;
using ffi::instance::RawParam;

namespace {

constexpr std::int32_t kHiddenMask = 0x10012;  // read-only, hidden, bypass

// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    // Steps over one lead byte, and the inner loop then takes its continuation bytes, so the cut
    // never falls inside a character. For "Größe" and a count of 3 the result is the 4 bytes of
    // "Grö".
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

}  // namespace

// Matches the whole label after trimming blanks and lowering ASCII letters, so " dB " gives
// Unit::Db. Any other label, an empty one included, gives Unit::None.
Unit unit_from_units(std::string_view units) {
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  const auto first = units.find_first_not_of(kBlank);
  std::string text;
  if (first != std::string_view::npos) {
    units = units.substr(first, units.find_last_not_of(kBlank) - first + 1);
    for (char c : units) text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (text == "db") return Unit::Db;
  if (text == "hz") return Unit::Hz;
  if (text == "ms") return Unit::Ms;
  if (text == "%") return Unit::Percent;
  if (text == "st" || text == "semi" || text == "semitones") return Unit::Semitones;
  if (text == "ct" || text == "cent" || text == "cents") return Unit::Cents;
  if (text == "s" || text == "sec" || text == "secs" || text == "seconds") return Unit::Seconds;
  return Unit::None;
}

// Judges the curve by the plain value at the halfway point. For 20 to 20000 the geometric mean is
// about 632, so a middle of 632 gives Log and one of 10010 gives Linear. The last test settles
// narrow ranges, where both means nearly meet: 100 to 101 with a middle of 100.5 stays Linear. A
// missing middle or a minimum of 0 or less also gives Linear.
Taper taper_for(double min, double max, std::optional<double> mid) {
  const double geometric = std::sqrt(min * max);
  const bool log = min > 0.0 && mid && std::isfinite(*mid) && std::fabs(*mid - geometric) <= 0.01 * geometric &&
                   std::fabs(*mid - (min + max) / 2.0) > 0.01 * (max - min);
  return log ? Taper::Log : Taper::Linear;
}

// The string is never freed, so the view stays valid until the process ends. Each call allocates
// anew, even for equal text.
std::string_view leak(std::string text) { return *new std::string(std::move(text)); }

ParamInfo param_info(Instance& instance, const RawParam& raw) {
  ParamInfo info;
  info.id = std::to_string(raw.id);
  info.name = raw.title.empty() ? "Param " + std::to_string(raw.id) : raw.title;
  if (raw.step_count == 1) {
    info.unit = Unit::Toggle;
    info.min = 0.0f;
    info.max = 1.0f;
    info.default_value = static_cast<float>(std::round(raw.default_normalized));
    return info;
  }
  // With 4 steps there are 5 choices, 0 to 4, and a normalized default of 0.5 becomes 2.
  // Parameters with more than 128 steps go on to be treated as continuous.
  if (raw.step_count >= 2 && raw.step_count <= 128) {
    info.unit = Unit::Choice;
    info.min = 0.0f;
    info.max = static_cast<float>(raw.step_count);
    info.default_value = static_cast<float>(std::round(raw.default_normalized * raw.step_count));
    for (std::int32_t i = 0; i <= raw.step_count; ++i) {
      const double normalized = std::clamp(static_cast<double>(i) / raw.step_count, 0.0, 1.0);
      // A value the instance gives no text for is shown as its number, which keeps the choices in
      // step with their indexes.
      info.choices.push_back(instance.value_text(raw.id, normalized).value_or(std::to_string(i)));
    }
    return info;
  }
  info.unit = unit_from_units(raw.units);
  const auto low = instance.has_controller() ? instance.to_plain(raw.id, 0.0) : std::nullopt;
  const auto high = instance.has_controller() ? instance.to_plain(raw.id, 1.0) : std::nullopt;
  // The ends must still differ once narrowed to float: 16777216 and 16777217 become the same float
  // and would leave an empty range. Without a usable range the parameter is shown as 0 to 1, with
  // its normalized default.
  const bool usable = low && high && *high > *low && std::isfinite(static_cast<float>(*low)) &&
                      std::isfinite(static_cast<float>(*high)) && static_cast<float>(*high) > static_cast<float>(*low);
  if (!usable) {
    info.min = 0.0f;
    info.max = 1.0f;
    info.default_value = static_cast<float>(raw.default_normalized);
    return info;
  }
  const double min = *low;
  const double max = *high;
  double value = instance.to_plain(raw.id, std::clamp(raw.default_normalized, 0.0, 1.0)).value_or(min);
  value = std::clamp(value, min, max);
  info.taper = taper_for(min, max, instance.to_plain(raw.id, 0.5));
  info.min = static_cast<float>(min);
  info.max = static_cast<float>(max);
  info.default_value = static_cast<float>(value);
  return info;
}

PluginInfo build_info(const Vst3Descriptor& descriptor, Instance& instance) {
  PluginInfo info;
  info.id = descriptor.id;
  info.name = descriptor.name;
  info.short_name = first_characters(descriptor.name, 8);
  for (const RawParam& raw : instance.params()) {
    // One matching bit is enough to leave a parameter out. Positions in info.params therefore may
    // not match those in instance.params(), and the two must be matched by id.
    if ((raw.flags & kHiddenMask) != 0) continue;
    info.params.push_back(param_info(instance, raw));
  }
  info.category = descriptor.category;
  info.is_instrument = descriptor.is_instrument;
  return info;
}

// Finds the descriptor under the mutex, loads and creates without it, then takes it again to
// record the outcome. Registered descriptors win over scanned ones, and the scan results are asked
// for only when no registered one matches.
std::expected<std::pair<Instance, const PluginInfo*>, Vst3Error> instantiate_raw(std::string_view id) {
  const auto cid = parse_id(id);
  if (!cid) return std::unexpected(Vst3Error::not_found(std::string(id)));
  auto& s = registry_state_detail::state();
  Vst3Descriptor descriptor;
  {
    std::lock_guard lock(s.mutex);
    // A class that failed before is refused here, without loading its bundle again.
    if (s.failed.contains(std::string(id))) return std::unexpected(Vst3Error::create(std::string(id), "failed before"));
    const auto match = [&](const Vst3Descriptor& d) { return d.id == id; };
    auto it = std::find_if(s.registered.begin(), s.registered.end(), match);
    if (it != s.registered.end()) {
      // Copied, because the lists may change once the lock is released.
      descriptor = *it;
    } else {
      auto& found = registry_state_detail::ensure_scanned(s);
      auto hit = std::find_if(found.begin(), found.end(), match);
      if (hit == found.end()) return std::unexpected(Vst3Error::not_found(std::string(id)));
      descriptor = *hit;
    }
  }
  bool module_given_up = false;
  auto made = [&]() -> std::expected<Instance, Vst3Error> {
    auto bundle = ffi::module::Bundle::load(descriptor.path);
    if (!bundle) return std::unexpected(std::move(bundle.error()));
    auto instance = ffi::module::Bundle::instantiate(*bundle, *cid);
    // Read after the attempt, so that giving up during instantiate is seen as well. If the load
    // itself fails the flag stays false, and the taken_back() test below has to cover that case.
    module_given_up = (*bundle)->given_up();
    return instance;
  }();
  // Given up by the guard (it stopped answering, or asked to end the
  // process), in this call or in an earlier one whose set-aside the guard
  // has not written yet: the guard sets it aside and names it; the
  // registry's own list of bundles that failed to start keeps it listed,
  // under its name.
  if (!made && (module_given_up || ffi::foreign::taken_back())) return std::unexpected(std::move(made.error()));
  std::lock_guard lock(s.mutex);
  if (!made) {
    // Marks the class as failed for later calls and lists its bundle, both under the same lock.
    s.failed.insert(std::string(id));
    registry_state_detail::guard_locked(s, descriptor.path, kFailedToStart);
    return std::unexpected(std::move(made.error()));
  }
  const std::string key(id);
  // Looked up again, because another thread may have filled the cache while the lock was open.
  // Each id thus keeps one PluginInfo, and pointers already given out stay the current ones.
  if (const auto cached = s.info_cache.find(key); cached != s.info_cache.end()) {
    return std::pair<Instance, const PluginInfo*>(std::move(*made), cached->second);
  }
  // Must run before the instance is moved into the result, since build_info asks it for its
  // parameters. The mutex is held throughout.
  const PluginInfo* info = new PluginInfo(build_info(descriptor, *made));  // lives until the process ends
  s.info_cache.emplace(key, info);
  return std::pair<Instance, const PluginInfo*>(std::move(*made), info);
}

// Answers from the cache where it can. Otherwise it makes a whole instance just to fill the cache
// and drops it again. The returned pointer outlives that instance, because the cached info is
// never freed.
const PluginInfo* plugin_info(std::string_view id) {
  if (!parse_id(id)) return nullptr;
  auto& s = registry_state_detail::state();
  {
    std::lock_guard lock(s.mutex);
    if (const auto it = s.info_cache.find(std::string(id)); it != s.info_cache.end()) return it->second;
    if (s.failed.contains(std::string(id))) return nullptr;
  }
  // Called with the lock released, since instantiate_raw takes the same mutex.
  auto made = instantiate_raw(id);
  if (!made) return nullptr;
  return made->second;
}

std::expected<std::unique_ptr<plugin::Vst3Plugin>, Vst3Error> instantiate_plugin(std::string_view id) {
  auto made = instantiate_raw(id);
  if (!made) return std::unexpected(std::move(made.error()));
  auto processor = std::make_unique<plugin::Vst3Plugin>(std::move(made->first), *made->second);
  // The plug-in comes back already prepared for 48 kHz, 1024 frames and two channels. prepare only
  // logs a failed start, so a plug-in that could not be configured is still returned as a success.
  processor->prepare(48000.0f, 1024, 2);
  return processor;
}

std::expected<std::unique_ptr<davud_dsp::Plugin>, Vst3Error> instantiate(std::string_view id) {
  auto made = instantiate_plugin(id);
  if (!made) return std::unexpected(std::move(made.error()));
  return std::unique_ptr<davud_dsp::Plugin>(std::move(*made));
}

}  // namespace davud_vst3_host::registry

/*
 * Finds the format whose prefix starts an id, lets that format's host make the instance, and keeps
 * the process-wide pointer to the registry in use.
 */
#include "davud/plugin_formats/registry.h"

#include <atomic>
#include <utility>

namespace davud_plugin_formats {

namespace {

// Holds a plain pointer without ownership; the atomic store and load let other threads see a
// registry that was filled before install.
std::atomic<const Registry*> installed_registry{nullptr};

// `id` in backquotes, as the refusals name it.
std::string quoted(std::string_view id) {
  std::string text("`");
  text.append(id).push_back('`');
  return text;
}

}  // namespace

void Registry::add(Format format) { formats_.push_back(std::move(format)); }

const Format* Registry::format_of(std::string_view id) const noexcept {
  for (const Format& format : formats_) {
    // An empty prefix would match every id, so it is passed over. Among overlapping prefixes the
    // one added first wins.
    if (!format.prefix.empty() && id.starts_with(format.prefix)) return &format;
  }
  return nullptr;
}

std::expected<std::unique_ptr<davud_dsp::Plugin>, std::string> Registry::make(std::string_view id) const {
  const Format* format = format_of(id);
  if (format == nullptr) return std::unexpected(quoted(id) + ": no plug-in format hosts this id");
  // A format without a make function is reported like a host that returned null.
  std::unique_ptr<davud_dsp::Plugin> made = format->make != nullptr ? format->make(id) : nullptr;
  if (!made) return std::unexpected(quoted(id) + ": the " + format->name + " host could not make it");
  return made;
}

void install(const Registry* registry) noexcept { installed_registry.store(registry); }

const Registry* installed() noexcept { return installed_registry.load(); }

}  // namespace davud_plugin_formats

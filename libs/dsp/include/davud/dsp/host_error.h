#pragma once
// The errors of hosting another maker's plug-ins, one record for every
// format: what failed (loading a library, finding an id, creating an
// instance, processing) and the text the user and the log read, which names
// the format. Every field is text.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace davud_dsp {

// `Format` names the plug-in format in the texts: a type with
// `static constexpr std::string_view name` ("VST3", "CLAP").
template <class Format>
struct HostError {
  struct Load {
    std::string path;
    std::string reason;
  };
  struct NotFound {
    std::string id;
  };
  struct Create {
    std::string id;
    std::string reason;
  };
  struct Processing {
    std::string message;
  };
  struct Unsupported {};

  std::variant<Load, NotFound, Create, Processing, Unsupported> value;

  static HostError load(std::string path, std::string reason) { return {Load{std::move(path), std::move(reason)}}; }
  static HostError not_found(std::string id) { return {NotFound{std::move(id)}}; }
  static HostError create(std::string id, std::string reason) { return {Create{std::move(id), std::move(reason)}}; }
  static HostError processing(std::string message) { return {Processing{std::move(message)}}; }

  // The text shown to the user and written to the log.
  std::string display() const {
    const std::string format(Format::name);
    return std::visit(
        [&format](const auto& e) -> std::string {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, Load>) return "cannot load " + format + " plugin " + e.path + ": " + e.reason;
          if constexpr (std::is_same_v<E, NotFound>) return "no " + format + " plugin `" + e.id + "`";
          if constexpr (std::is_same_v<E, Create>) {
            return "cannot create " + format + " plugin `" + e.id + "`: " + e.reason;
          }
          if constexpr (std::is_same_v<E, Processing>) return format + " processing: " + e.message;
          if constexpr (std::is_same_v<E, Unsupported>) return format + " plugins are not supported on this platform";
        },
        value);
  }
};

}  // namespace davud_dsp

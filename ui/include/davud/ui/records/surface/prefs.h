#pragma once
// The user's control-surface setup as stored in ui.json under "controllers":
// the surfaces with their ports, the MIDI-learn bindings, the feedback port of
// each binding input, and three options. Plain data on the UI thread.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/json/codec.h"
#include "davud/ui/records/surface/learn.h"

namespace davud_ui::surface {

enum class Kind : std::uint8_t { Mackie, Extender, Hui };

inline constexpr std::string_view kind_names[] = {"mackie", "extender", "hui"};
// "Mackie Control", "Mackie Control Extender", "HUI".
std::string_view kind_label(Kind kind);

struct Device {
  Kind kind = Kind::Mackie;
  std::string input;
  std::string output;
  bool on = true;
  bool focus = false;
  std::map<std::string, std::string> keys;  // key name -> action

  // The action of a named key: the stored entry (even when empty), else the
  // key's built-in action.
  std::string key_action(std::string_view key_name) const;

  friend bool operator==(const Device&, const Device&) = default;
};

struct Prefs {
  std::vector<Device> devices;
  std::vector<learn::Binding> bindings;
  std::map<std::string, std::string> answer_on;  // input port -> feedback output ("" for none)
  bool mmc = true;
  std::uint32_t hold_ms = 600;
  bool meters = true;

  // The input ports surfaces and bindings need: sorted, without repeats.
  std::vector<std::string> inputs() const;
  // Indexes of the devices that are on and listen on a port.
  std::vector<std::size_t> devices_of(std::string_view port) const;
  // Where feedback for bindings of an input port goes, or nothing.
  std::optional<std::string> answer_for(std::string_view input, std::span<const std::string> outputs) const;

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

// The hold time in use, whatever was stored: 100..5000 ms.
std::uint32_t hold_ms_in_use(std::uint32_t stored);

// What the V-pots control; runtime only.
struct KnobMode {
  enum class Is : std::uint8_t { Pan, Send, InputTrim };
  Is is = Is::Pan;
  std::uint8_t send = 0;  // the send index for Send

  std::string name() const;   // "Pan", "Send A", "Input Trim"
  std::string short_name() const;  // "PN", "SA", "TR"
  friend bool operator==(const KnobMode&, const KnobMode&) = default;
};

// The protocol a port's name suggests, or nothing.
std::optional<Kind> suggest(std::string_view port);
// The output that belongs to an input port, among the outputs given.
std::optional<std::string> twin_output(std::string_view input, std::span<const std::string> outputs);
// `base` with the fields a JSON object sets (wrong types and unknown keys skipped).
Device device_from(const nlohmann::ordered_json& value, Device base);

// The stored form as a JSON value, and read back from one (the error text
// names what was expected).
nlohmann::ordered_json to_json(const Prefs& prefs);
std::expected<Prefs, std::string> prefs_from_json(const nlohmann::ordered_json& value);

}  // namespace davud_ui::surface

namespace davud_json {

template <>
struct Codec<davud_ui::surface::Kind> {
  static void write(Writer& writer, davud_ui::surface::Kind kind);
  static Result<davud_ui::surface::Kind> read(Reader& reader);
};
template <>
struct Codec<davud_ui::surface::Device> {
  static void write(Writer& writer, const davud_ui::surface::Device& device);
  static Result<davud_ui::surface::Device> read(Reader& reader);
};
template <>
struct Codec<davud_ui::surface::Prefs> {
  static void write(Writer& writer, const davud_ui::surface::Prefs& prefs);
  static Result<davud_ui::surface::Prefs> read(Reader& reader);
};

}  // namespace davud_json

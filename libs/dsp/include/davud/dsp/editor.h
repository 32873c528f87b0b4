#pragma once
// The UI thread's link to a hosted plug-in's own editor window, and the
// preset bar the host draws above that window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace davud_dsp {

struct BarSeparator {
  friend bool operator==(const BarSeparator&, const BarSeparator&) = default;
};

struct BarEntry {
  std::string label;
  bool enabled = true;
  bool checked = false;
  friend bool operator==(const BarEntry&, const BarEntry&) = default;
};

// One position of the bar's menu; separators are numbered like entries.
using BarItem = std::variant<BarSeparator, BarEntry>;

// An optional group on the bar: a text, a flag and a second text.
struct BarGroup {
  std::string first;
  bool flag = false;
  std::string second;
  friend bool operator==(const BarGroup&, const BarGroup&) = default;
};

// The content of the preset bar. The host redraws only when a new bar differs
// from the one shown.
struct EditorBar {
  std::string label;  // caption of the button that opens the menu
  std::vector<BarItem> items;
  std::array<std::string, 4> buttons;
  std::optional<BarGroup> group;
  std::array<bool, 4> flags{};
  std::optional<bool> extra_flag;
  friend bool operator==(const EditorBar&, const EditorBar&) = default;
};

// A click on the bar: one of its four buttons (index 0..3), or the menu
// entry at position `index`.
struct BarAction {
  enum class Kind : std::uint8_t { Button, MenuEntry };
  Kind kind = Kind::Button;
  std::size_t index = 0;
  friend bool operator==(const BarAction&, const BarAction&) = default;
};

struct ParamEdit {
  std::string id;
  float value = 0.0f;
  friend bool operator==(const ParamEdit&, const ParamEdit&) = default;
};

// All operations are called on the UI thread.
class PluginEditor {
 public:
  virtual ~PluginEditor() = default;

  virtual std::expected<void, std::string> open() = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // Edits made in the plug-in's window since the last call, one per id (the
  // latest), values clamped by their descriptions.
  virtual std::vector<ParamEdit> idle() = 0;
  virtual bool state_changed() { return false; }
  virtual void set_param(std::string_view /*id*/, float /*value*/) {}
  virtual std::optional<std::string> value_text(std::string_view /*id*/, float /*value*/) { return std::nullopt; }
  // Present in every editor link, inert so far.
  virtual void set_key() {}
  virtual bool take_key() { return false; }
  virtual void set_bar(const EditorBar& /*bar*/) {}
  virtual std::vector<BarAction> take_bar_actions() { return {}; }
  virtual bool load_state(std::span<const std::uint8_t> /*state*/) { return false; }
};

}  // namespace davud_dsp

#pragma once
// The program's editor of a hosted VST3 plug-in: drives the plug-in's own
// editor through the instance's editor link and translates between the
// program's parameters (text ids, plain values) and the plug-in's (numeric
// ids, normalized values). UI thread only.

#include <optional>
#include <string>
#include <vector>

#include "davud/dsp/editor.h"
#include "davud/vst3_host/editor_link.h"

namespace davud_vst3_host::plugin {

class Vst3Editor final : public davud_dsp::PluginEditor {
 public:
  explicit Vst3Editor(ffi::editor::EditorParts parts) : parts_(std::move(parts)) {}

  // Discards edits the plug-in reported while no editor was taking them.
  std::expected<void, std::string> open() override;
  void close() override;
  bool is_open() const override;
  // The edits made in the plug-in's window since the last call, each as its
  // own entry in the order reported, as plain values within their ranges.
  std::vector<davud_dsp::ParamEdit> idle() override;
  bool state_changed() override { return false; }
  void set_param(std::string_view id, float value) override;
  std::optional<std::string> value_text(std::string_view id, float value) override;
  void set_bar(const davud_dsp::EditorBar& bar) override;
  std::vector<davud_dsp::BarAction> take_bar_actions() override;
  bool load_state(std::span<const std::uint8_t> state) override;

  // The plug-in's normalized value of a plain value of the parameter at `position`.
  std::optional<double> normalized(std::size_t position, float value) const;

 private:
  ffi::editor::EditorParts parts_;
};

}  // namespace davud_vst3_host::plugin

/*
 * Connects the program's parameters to a plug-in's editor, converting between plain values and the
 * normalized 0..1 scale in both directions. set_param and value_text go through normalized; idle
 * does the reverse for the edits queued in the host. One position indexes the parameter list, the
 * ids and the mappings alike, so those lists must keep the same order.
 */
#include "davud/vst3_host/vst3_editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace davud_vst3_host::plugin {

namespace {

// isspace needs the unsigned cast: a negative char would be outside its domain.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool whole_numbers(davud_dsp::Unit unit) { return unit == davud_dsp::Unit::Toggle || unit == davud_dsp::Unit::Choice; }

}  // namespace

std::expected<void, std::string> Vst3Editor::open() {
  parts_.host->take_edits();  // opening never comes back as user edits
  return parts_.link->open(parts_.info->name);
}

void Vst3Editor::close() { parts_.link->close(); }

bool Vst3Editor::is_open() const { return parts_.link->is_open(); }

// Gives the 0..1 value for a plain one, or nothing when the position is missing from a list or the
// result is not finite. With a range of -60..12, -24 maps linearly to 36 / 72 = 0.5. An empty
// range gives 0.
std::optional<double> Vst3Editor::normalized(std::size_t position, float value) const {
  const auto& params = parts_.info->params;
  if (position >= params.size() || position >= parts_.ids.size() || position >= parts_.mappings.size()) {
    return std::nullopt;
  }
  const auto& p = params[position];
  const double span = static_cast<double>(p.max) - static_cast<double>(p.min);
  const double linear = span > 0.0 ? (static_cast<double>(value) - p.min) / span : 0.0;
  const Mapping& m = parts_.mappings[position];
  double result = linear;
  switch (m.kind) {
    case Mapping::Kind::Stepped:
      result = m.steps > 0.0 ? static_cast<double>(value) / m.steps : 0.0;
      break;
    case Mapping::Kind::Controller:
      // If the controller gives no answer, the linear value stands in.
      result = parts_.link->to_normalized(parts_.ids[position], value).value_or(linear);
      break;
    case Mapping::Kind::Linear:
      break;
  }
  // Must come before the clamp, which lets NaN through and would turn infinity into an end of the
  // range.
  if (!std::isfinite(result)) return std::nullopt;
  return std::clamp(result, 0.0, 1.0);
}

std::vector<davud_dsp::ParamEdit> Vst3Editor::idle() {
  parts_.link->idle();
  // Taken after the link's idle, so edits queued during it are delivered by this same call. The
  // queue is emptied even when no ids are listed.
  const auto edits = parts_.host->take_edits();
  std::vector<davud_dsp::ParamEdit> out;
  if (parts_.ids.empty()) return out;
  const auto& params = parts_.info->params;
  for (const auto& [id, norm] : edits) {
    const auto found = std::find(parts_.ids.begin(), parts_.ids.end(), id);
    if (found == parts_.ids.end()) continue;  // not a parameter the program lists
    const auto position = static_cast<std::size_t>(found - parts_.ids.begin());
    if (position >= params.size() || position >= parts_.mappings.size()) continue;
    const auto& p = params[position];
    const Mapping& m = parts_.mappings[position];
    double plain = 0.0;
    switch (m.kind) {
      case Mapping::Kind::Stepped:
        // Inverse of the division in normalized: with 3 steps, 0.4 becomes 1.2 and rounds to 1.
        plain = std::round(norm * m.steps);
        break;
      case Mapping::Kind::Controller: {
        const auto value = parts_.link->to_plain(id, norm);
        // Leaves the switch and goes on with the next edit; this one is dropped, with no linear
        // fallback.
        if (!value) continue;
        plain = *value;
        break;
      }
      case Mapping::Kind::Linear:
        plain = norm * (static_cast<double>(p.max) - p.min) + p.min;
        break;
    }
    if (!std::isfinite(plain)) continue;
    float value = std::clamp(static_cast<float>(plain), p.min, p.max);
    // Clamped again because rounding can leave the range: with a maximum of 2.5, 2.5 rounds to 3
    // and is brought back.
    if (whole_numbers(p.unit)) value = std::clamp(std::round(value), p.min, p.max);
    out.push_back({p.id, value});
  }
  return out;
}

void Vst3Editor::set_param(std::string_view id, float value) {
  const auto& params = parts_.info->params;
  const auto found = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.id == id; });
  if (found == params.end()) return;
  const auto position = static_cast<std::size_t>(found - params.begin());
  // A result from normalized also proves that position is inside ids.
  if (auto norm = normalized(position, value)) parts_.link->set_normalized(parts_.ids[position], *norm);
}

// Returns the plug-in's own text for a value, with the unit added if the text does not end in it
// already. With the unit "dB", "3.0" becomes "3.0 dB", while "3.0 DB" is returned as it is. No
// result means that the caller has to format the value.
std::optional<std::string> Vst3Editor::value_text(std::string_view id, float value) {
  const auto at = parts_.index_of.find(std::string(id));
  if (at == parts_.index_of.end()) return std::nullopt;
  const std::size_t position = at->second;
  const auto& params = parts_.info->params;
  if (position >= params.size() || position >= parts_.mappings.size() || position >= parts_.ids.size()) {
    return std::nullopt;
  }
  // Only controller-mapped parameters on 0..1 have the plug-in's own text;
  // the program formats every other value itself.
  const auto& p = params[position];
  if (parts_.mappings[position].kind != Mapping::Kind::Controller || p.min != 0.0f || p.max != 1.0f) {
    return std::nullopt;
  }
  const auto norm = normalized(position, value);
  if (!norm) return std::nullopt;
  auto text = parts_.link->value_text(parts_.ids[position], *norm);
  if (!text) return std::nullopt;
  // The list of units may be shorter than the others; such a parameter gets its text without a
  // unit.
  if (position < parts_.units.size()) {
    const std::string_view unit = trim(parts_.units[position]);
    if (!unit.empty()) {
      std::string_view shown = *text;
      while (!shown.empty() && std::isspace(static_cast<unsigned char>(shown.back()))) shown.remove_suffix(1);
      if (lower(shown).ends_with(lower(unit))) return text;
      return *text + " " + std::string(unit);
    }
  }
  return text;
}

void Vst3Editor::set_bar(const davud_dsp::EditorBar& bar) { parts_.link->set_bar(bar); }

std::vector<davud_dsp::BarAction> Vst3Editor::take_bar_actions() { return parts_.link->take_bar_actions(); }

bool Vst3Editor::load_state(std::span<const std::uint8_t> state) {
  const bool loaded = parts_.link->load_state(state);
  // Has to follow the load, or edits queued by it would come out of the next idle. It runs after a
  // failed load too, and also drops edits that were already waiting.
  parts_.host->take_edits();  // a loaded state is not a user edit
  return loaded;
}

}  // namespace davud_vst3_host::plugin

#pragma once
// Factory presets, user preset files and the operations on them, for one
// plug-in instance. Each product builds the store with its own constants.
//
// User preset file: an XML document with the product's root tag, "version" 1
// and one <P id="..." v="..."/> per stored parameter (every parameter except
// the product's kept ones), values in the parameter's own units.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <span>
#include <utility>

namespace tkv {

struct FactoryPreset {
  const char* name;
  const char* category;
  // (parameter id, real value) pairs in the order they are applied; parameters
  // not listed take their defaults.
  std::span<const std::pair<const char*, float>> values;
};

// What tells one product's store from another's.
struct PresetProduct {
  const char* folder_name;                  // under the user application data folder
  const char* extension;                    // with the dot, e.g. ".sulmpreset"
  const char* root_tag;                     // the preset file's root element
  std::span<const char* const> kept_ids;    // never stored, never reset by a preset
  std::span<const FactoryPreset> factory;   // program order
};

class PresetStore {
 public:
  // `product` must outlive the store (products are static tables).
  PresetStore(juce::AudioProcessorValueTreeState& state, const PresetProduct& product);

  std::span<const FactoryPreset> factory_presets() const { return product_.factory; }

  // The per-product user preset folder, created when missing (failure ignored).
  juce::File user_preset_folder() const;
  // File names without extension, sorted ignoring case; read from disk each call.
  juce::StringArray user_preset_names() const;

  // Every parameter except the kept ones back to its default.
  void reset_to_defaults();
  // Reset, then the preset's pairs in order (unknown ids skipped, values clamped).
  void apply_values(const FactoryPreset& preset);
  // Out-of-range indices are ignored.
  void load_factory(int index);
  // Nothing changes when the file is missing, unreadable, malformed or of another product.
  bool load_user(const juce::String& name);
  // +1 next, -1 previous over the factory presets followed by the user presets.
  void step(int delta);
  // Writes the current settings under the typed name (trimmed, made a legal file
  // name); true when a file was written.
  bool save_user(const juce::String& typed_name);
  // Deletes the user preset named by the current name (only a name that
  // user_preset_names lists) and names the settings "Default".
  void delete_user();

  // The preset last loaded or saved. Readable from any thread; a reader gets
  // its own copy, so a concurrent replacement never frees what it holds.
  juce::String current_name() const;
  void set_current_name(const juce::String& name);

  bool is_kept(const juce::String& id) const;
  // The preset document of the current settings (what save_user writes).
  std::unique_ptr<juce::XmlElement> create_preset_xml() const;
  // Applies a preset document; false (and no change) when its root is not ours.
  bool apply_preset_xml(const juce::XmlElement& root);

 private:
  juce::File user_preset_file(const juce::String& name) const;
  void set_plain(juce::RangedAudioParameter& parameter, float plain_value);

  juce::AudioProcessorValueTreeState& state_;
  const PresetProduct& product_;
  std::atomic<std::shared_ptr<const juce::String>> current_name_;
};

}  // namespace tkv

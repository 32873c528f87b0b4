/*
 * Moves parameter values between the live state and presets, which are either static factory
 * tables or XML files in the user's folder. Loading by either route first resets the parameters
 * outside the kept ids and then writes the preset's own values, so the result does not depend on
 * what was set before. The current name changes after a load or save has succeeded, and step looks
 * that name up to find its place in the combined list.
 */
#include "preset_store.h"

#include <algorithm>

namespace tkv {

namespace {

// The processor hands out base-class pointers. The cast gives null for a parameter without a range
// and an id, and both callers skip those.
juce::RangedAudioParameter* ranged_of(juce::AudioProcessorParameter* parameter) {
  return dynamic_cast<juce::RangedAudioParameter*>(parameter);
}

// Each write gets its own gesture, so a host that records automation sees a begin and an end
// around the change.
void set_normalised(juce::RangedAudioParameter& parameter, float normalised) {
  parameter.beginChangeGesture();
  parameter.setValueNotifyingHost(normalised);
  parameter.endChangeGesture();
}

}  // namespace

PresetStore::PresetStore(juce::AudioProcessorValueTreeState& state, const PresetProduct& product)
    : state_(state), product_(product), current_name_(std::make_shared<const juce::String>("Default")) {}

juce::File PresetStore::user_preset_folder() const {
  const juce::File folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                .getChildFile(product_.folder_name)
                                .getChildFile("Presets");
  if (!folder.isDirectory()) (void)folder.createDirectory();
  return folder;
}

juce::StringArray PresetStore::user_preset_names() const {
  juce::StringArray names;
  // With the extension ".sulmpreset" the pattern is "*.sulmpreset". The false in the search below
  // keeps it out of subfolders.
  const juce::String pattern = juce::String("*") + product_.extension;
  for (const juce::File& file :
       user_preset_folder().findChildFiles(juce::File::findFiles, false, pattern))
    names.add(file.getFileNameWithoutExtension());
  names.sort(true);
  return names;
}

juce::File PresetStore::user_preset_file(const juce::String& name) const {
  return user_preset_folder().getChildFile(name + product_.extension);
}

// Compares text, case included, so a kept id has to be spelled exactly like the parameter's id.
bool PresetStore::is_kept(const juce::String& id) const {
  return std::any_of(product_.kept_ids.begin(), product_.kept_ids.end(),
                     [&id](const char* kept) { return id == kept; });
}

void PresetStore::reset_to_defaults() {
  for (juce::AudioProcessorParameter* parameter : state_.processor.getParameters()) {
    juce::RangedAudioParameter* ranged = ranged_of(parameter);
    if (ranged == nullptr || is_kept(ranged->paramID)) continue;
    set_normalised(*ranged, ranged->getDefaultValue());
  }
}

void PresetStore::set_plain(juce::RangedAudioParameter& parameter, float plain_value) {
  // convertTo0to1 brings the value into the parameter's range and onto its step before normalising
  // it.
  set_normalised(parameter, parameter.convertTo0to1(plain_value));
}

void PresetStore::apply_values(const FactoryPreset& preset) {
  reset_to_defaults();
  // An id listed twice ends with its later value.
  for (const auto& [id, value] : preset.values)
    if (juce::RangedAudioParameter* parameter = state_.getParameter(id)) set_plain(*parameter, value);
}

void PresetStore::load_factory(int index) {
  // An empty factory table is covered too: with size 0, index 0 is already out of range.
  if (index < 0 || index >= static_cast<int>(product_.factory.size())) return;
  const FactoryPreset& preset = product_.factory[static_cast<std::size_t>(index)];
  apply_values(preset);
  set_current_name(preset.name);
}

bool PresetStore::apply_preset_xml(const juce::XmlElement& root) {
  // Tested before the reset, because from there on the current settings are overwritten.
  if (!root.hasTagName(product_.root_tag)) return false;
  reset_to_defaults();
  for (const juce::XmlElement* element : root.getChildWithTagNameIterator("P")) {
    juce::RangedAudioParameter* parameter = state_.getParameter(element->getStringAttribute("id"));
    if (parameter == nullptr) continue;
    // A missing "v" reads as 0.0, brought into the parameter's range, and not as the parameter's
    // default.
    set_plain(*parameter, static_cast<float>(element->getDoubleAttribute("v", 0.0)));
  }
  return true;
}

bool PresetStore::load_user(const juce::String& name) {
  const std::unique_ptr<juce::XmlElement> root = juce::parseXML(user_preset_file(name));
  // A missing or malformed file parses to null. The name is set last, so a failed load leaves the
  // old one showing.
  if (root == nullptr || !apply_preset_xml(*root)) return false;
  set_current_name(name);
  return true;
}

void PresetStore::step(int delta) {
  const juce::StringArray users = user_preset_names();
  const int factory_count = static_cast<int>(product_.factory.size());
  const int total = factory_count + users.size();
  if (total == 0) return;
  const juce::String current = current_name();
  // A current name found in neither list counts as the first entry.
  int position = 0;
  for (int i = 0; i < factory_count; ++i)
    if (current == product_.factory[static_cast<std::size_t>(i)].name) position = i;
  // Looked up after the factory names, so a user preset that shares a factory preset's name
  // decides the position.
  if (const int user = users.indexOf(current, false); user >= 0) position = factory_count + user;
  // In C++ the remainder keeps the sign, hence the second step: with 10 presets, position 0 and
  // delta -1, -1 % 10 is -1, plus 10 is 9, the last entry.
  const int next = ((position + delta) % total + total) % total;
  if (next < factory_count)
    load_factory(next);
  else
    (void)load_user(users[next - factory_count]);
}

std::unique_ptr<juce::XmlElement> PresetStore::create_preset_xml() const {
  auto root = std::make_unique<juce::XmlElement>(product_.root_tag);
  root->setAttribute("version", 1);
  for (juce::AudioProcessorParameter* parameter : state_.processor.getParameters()) {
    const juce::RangedAudioParameter* ranged = ranged_of(parameter);
    if (ranged == nullptr || is_kept(ranged->paramID)) continue;
    juce::XmlElement* element = root->createNewChildElement("P");
    element->setAttribute("id", ranged->paramID);
    // The inverse of the conversion in set_plain, so a saved file loads back to the same settings.
    element->setAttribute("v", static_cast<double>(ranged->convertFrom0to1(ranged->getValue())));
  }
  return root;
}

bool PresetStore::save_user(const juce::String& typed_name) {
  // Path separators are among the characters removed: "a/b" becomes "ab". A name left empty by
  // this is refused.
  const juce::String name = juce::File::createLegalFileName(typed_name.trim());
  if (name.isEmpty()) return false;
  if (!create_preset_xml()->writeTo(user_preset_file(name))) return false;
  set_current_name(name);
  return true;
}

void PresetStore::delete_user() {
  // The name may come from a state blob: only a preset that the folder lists is
  // deleted, so no name can reach a file outside it ("..", slashes).
  const juce::String name = current_name();
  if (user_preset_names().contains(name, false)) (void)user_preset_file(name).deleteFile();
  // Runs whether or not a file was deleted; the parameters keep their values.
  set_current_name("Default");
}

// The loaded pointer lives until the end of the statement, so the text cannot be freed while it is
// copied.
juce::String PresetStore::current_name() const { return *current_name_.load(); }

void PresetStore::set_current_name(const juce::String& name) {
  // Publishes a new string instead of editing the old one, so a reader gets either name whole.
  current_name_.store(std::make_shared<const juce::String>(name));
}

}  // namespace tkv

#pragma once
// The editor's pictures: background, layout document, typeface and the
// archive of control frames. One set per process, shared by every open editor
// and its controls, built on first demand and freed with its last user.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace vek {

class Art {
 public:
  // The process's art set; builds one when none is alive. Any thread.
  static std::shared_ptr<Art> shared();

  // Frame `index` of control `id` ("hpfFreq", 7 -> "hpfFreq/07.png"); a null
  // image when the archive has no such entry. Message thread.
  juce::Image frame(const juce::String& id, int index);

  // Entry name of a frame, as stored in the archive.
  static juce::String entry_name(const juce::String& id, int index);

  // How many frames have been decoded (each one once per art set).
  std::size_t decoded_count() const { return frames_.size(); }

  juce::Image background;
  juce::var layout;
  juce::Typeface::Ptr typeface;

  Art(const Art&) = delete;
  Art& operator=(const Art&) = delete;
  ~Art();

 private:
  Art();

  std::map<juce::String, juce::Image> frames_;
  std::unique_ptr<juce::ZipFile> zip_;
};

}  // namespace vek

/*
 * Loads the plug-in's embedded pictures, layout and typeface once, then serves control frames out
 * of the embedded zip. The constructor decodes the shared pieces up front, while frame() decodes a
 * picture on first request and keeps it in frames_. Callers hold the set through shared_ptr, so it
 * lives as long as its last user.
 */
#include "art.h"

#include "art_resources.h"

namespace vek {

Art::Art() {
  const Resource picture = background_png();
  background = juce::ImageFileFormat::loadFrom(picture.data, picture.size);

  const Resource document = layout_json();
  layout = juce::JSON::parse(juce::String::fromUTF8(static_cast<const char*>(document.data),
                                                    static_cast<int>(document.size)));

  const Resource face = typeface_ttf();
  typeface = juce::Typeface::createSystemTypefaceFor(face.data, face.size);

  // Read in place: the stream does not copy the archive, and the zip owns it.
  const Resource archive = frames_zip();
  zip_ = std::make_unique<juce::ZipFile>(new juce::MemoryInputStream(archive.data, archive.size, false), true);
}

Art::~Art() = default;

std::shared_ptr<Art> Art::shared() {
  static juce::SpinLock lock;
  static std::weak_ptr<Art> current;
  const juce::SpinLock::ScopedLockType held(lock);
  // The lock stays held through construction, so a second caller waits and gets the same set. The
  // weak pointer keeps nothing alive by itself.
  if (std::shared_ptr<Art> alive = current.lock()) return alive;
  std::shared_ptr<Art> made(new Art());
  current = made;
  return made;
}

juce::String Art::entry_name(const juce::String& id, int index) {
  return id + "/" + juce::String(index).paddedLeft('0', 2) + ".png";
}

juce::Image Art::frame(const juce::String& id, int index) {
  const juce::String name = entry_name(id, index);
  // The map has no lock of its own, so lookups must stay on one thread.
  if (const auto found = frames_.find(name); found != frames_.end()) return found->second;
  const int entry = zip_->getIndexOfFileName(name, false);
  if (entry < 0) return {};
  const std::unique_ptr<juce::InputStream> stream(zip_->createStreamForEntry(entry));
  if (stream == nullptr) return {};
  juce::Image image = juce::ImageFileFormat::loadFrom(*stream);
  frames_.emplace(name, image);
  return image;
}

}  // namespace vek

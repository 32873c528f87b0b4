#include "davud/ui/look/fonts_ahead.h"

#include <exception>
#include <system_error>

namespace davud_ui::fonts {

namespace {

FontDefinitions read_definitions(bool system_fonts, i18n::Lang lang) {
  SystemFiles files;
  return definitions(system_fonts, toolkit_defaults(), lang, files);
}

// Read ahead, the files' bytes are also copied ahead for the atlas.
FontDefinitions read_for_atlas(bool system_fonts, i18n::Lang lang) {
  FontDefinitions read = read_definitions(system_fonts, lang);
  for (auto& [name, data] : read.font_data) {
    if (data.owned) data.for_atlas = AtlasBytes::copy_of(data.bytes);
  }
  return read;
}

}  // namespace

DefinitionsAhead::DefinitionsAhead(bool system_fonts, i18n::Lang lang) : system_fonts_(system_fonts), lang_(lang) {
  try {
    reading_ = std::async(std::launch::async, read_for_atlas, system_fonts, lang);
  } catch (const std::system_error&) {
    // Read when taken.
  }
}

FontDefinitions DefinitionsAhead::take(bool system_fonts, i18n::Lang lang) {
  if (reading_.valid()) {
    std::future<FontDefinitions> reading = std::move(reading_);
    if (system_fonts == system_fonts_ && lang == lang_) {
      try {
        return reading.get();
      } catch (const std::exception&) {
        // Read again here, where a failure shows as it would have.
      }
    }
  }
  return read_definitions(system_fonts, lang);
}

}  // namespace davud_ui::fonts

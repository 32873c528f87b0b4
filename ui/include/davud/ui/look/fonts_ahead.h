#pragma once
// The font definitions read on a thread of their own while the window opens.
// Reading the system's font files takes some 15 ms (a CJK collection alone is
// 20 MB), which the first frame would otherwise spend before it could show
// anything. What is read ahead is what `definitions` gives for the fonts
// setting and language the first frame asks for.

#include <future>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/look/fonts.h"

namespace davud_ui::fonts {

class DefinitionsAhead {
 public:
  // Starts reading the definitions for `system_fonts` in `lang`; where no
  // thread can be started, nothing is read ahead.
  DefinitionsAhead(bool system_fonts, i18n::Lang lang);

  // The definitions for `system_fonts` in `lang`: those read ahead when they
  // were read for the same and have not been taken yet (waiting for the
  // reading to end), else read now.
  FontDefinitions take(bool system_fonts, i18n::Lang lang);

 private:
  bool system_fonts_;
  i18n::Lang lang_;
  std::future<FontDefinitions> reading_;
};

}  // namespace davud_ui::fonts

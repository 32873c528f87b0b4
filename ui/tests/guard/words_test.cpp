// The guard's sentences are built below the window, in English, and found
// in the translation table by that English: each one the window shows is
// said in every language of the table, with the plug-in's and the track's
// names kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "davud/guard_words/playing.h"
#include "davud/guard_words/set_aside.h"
#include "davud/mix/throw_reasons.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"

namespace guard_words_ui_test {

namespace i18n = davud_ui::i18n;
namespace words = davud_guard_words;
namespace guard = davud_plugin_guard;

// One sentence to check. `what` goes only into failure messages. `build` is a plain function
// pointer, so the lambdas in the tables capture nothing and must make the text anew on each call,
// in whatever language is current then.
struct Said {
  std::string what;
  // Builds the text in the current language.
  std::string (*build)();
};

// The current language is shared state that the translator reads while it builds, so it is set
// just before and put back to 0, English, straight after. Without the reset, later checks would
// compare against the wrong language.
std::string said_in(std::uint8_t lang, std::string (*build)()) {
  i18n::CURRENT.store(lang);
  std::string text = build();
  i18n::CURRENT.store(0);
  return text;
}

TEST(GuardWordsShown, EverySentenceTheWindowShowsIsSaidInEveryLanguage) {
  const std::vector<Said> texts = {
      {"found, one", [] { return words::found_text("Verbo", 1, {}, i18n::tr); }},
      {"found, one on a track", [] { return words::found_text("Verbo", 1, "Bajo", i18n::tr); }},
      {"found, several", [] { return words::found_text("Verbo", 3, {}, i18n::tr); }},
      {"set aside", [] { return words::set_aside_text("Verbo", {}, guard::kHangReason, i18n::tr); }},
      {"set aside on a track", [] { return words::set_aside_text("Verbo", "Bajo", guard::kMemoryReason, i18n::tr); }},
      {"threw", [] { return words::hang_text("Verbo", "Bajo", davud_mix::throw_reasons::kProcessThrew, i18n::tr); }},
      {"too slow", [] { return words::overrun_text("Verbo", "Bajo", 2.5, i18n::tr); }},
      {"memory, one",
       [] {
         // The names are joined with their tracks through the same translator first, so the inner
         // phrase is in the current language before the outer sentence takes it in.
         const std::vector<std::string> named = {words::on_track("Verbo", "Bajo", i18n::tr)};
         return words::memory_growth_text(named, 40.0e6, i18n::tr);
       }},
      {"memory, several",
       [] {
         const std::vector<std::string> named = {words::on_track("Verbo", "Bajo", i18n::tr),
                                                 words::on_track("Eco", "Voz", i18n::tr)};
         return words::memory_growth_text(named, 40.0e6, i18n::tr);
       }},
  };
  // Every reason a stuck or misbehaving plug-in is told by, alone and on a track.
  static const std::vector<std::string_view> reasons = {
      guard::kSaveHangReason,   guard::kStartHangReason,  guard::kTeardownHangReason, guard::kOverrunReason,
      guard::kDescriptorsReason, guard::kEndReason,       guard::kLimitsReason,       guard::kMemoryReason,
      guard::kLoadHangReason,   guard::kStateLoadHangReason, guard::kEditorHangReason, guard::kParamsHangReason,
      guard::kWindowHangReason, guard::kHangReason};
  // Starts at 1 because language 0 is the English that the others are compared with, and it can
  // never differ from itself.
  for (std::uint8_t lang = 1; lang < i18n::lang_count; ++lang) {
    for (const auto& text : texts) {
      const std::string english = said_in(0, text.build);
      const std::string shown = said_in(lang, text.build);
      EXPECT_NE(shown, english) << text.what << " in " << i18n::lang_codes[lang];
      // A translation that dropped the place for the name would still differ from the English, so
      // the name is looked for separately.
      EXPECT_NE(shown.find("Verbo"), std::string::npos) << text.what << " in " << i18n::lang_codes[lang];
    }
    for (const auto reason : reasons) {
      for (const std::string_view track : {std::string_view(), std::string_view("Bajo")}) {
        // The language is set by hand here because `said_in` takes a function without captures,
        // and this text depends on the reason and the track.
        i18n::CURRENT.store(lang);
        const std::string shown = words::hang_text("Verbo", track, reason, i18n::tr);
        i18n::CURRENT.store(0);
        // The second text is built without a translator, which gives the plain English sentence.
        // An equal text means that this reason has no entry for the language.
        EXPECT_NE(shown, words::hang_text("Verbo", track, reason))
            << reason << (track.empty() ? "" : " on a track") << " in " << i18n::lang_codes[lang];
        if (!track.empty()) {
          EXPECT_NE(shown.find("Bajo"), std::string::npos) << reason << " in " << i18n::lang_codes[lang];
        }
      }
    }
  }
}

}  // namespace guard_words_ui_test

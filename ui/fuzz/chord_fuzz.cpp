// Chord texts and key-map names arrive from ui.json and control requests.
// Any bytes: a text that reads as a chord is written back in its one form and
// reads again as the same chord; labels and matching never fail; a key-map
// name that reads names a flavour whose word reads back to it; own chords of
// any texts go through the store and come back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "davud/ui/keymap/keymap.h"
#include "davud/ui/records/shortcuts/chord.h"

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sc = davud_ui::shortcuts;
  namespace km = davud_ui::keymap;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto chord = sc::parse(text)) {
    const std::string written = sc::chord_of(chord->key, chord->modifiers, true);
    const auto back = sc::parse(written);
    if (!back || !(*back == *chord)) std::abort();
    if (!sc::same_chord(text, written)) std::abort();
    if (!sc::matches(written, chord->key, chord->modifiers, true)) std::abort();
  }
  (void)sc::shortcut_label(text, false);
  (void)sc::shortcut_label(text, true);

  if (const auto flavour = km::parse(text)) {
    if (km::parse(km::word(*flavour)) != flavour) std::abort();
    km::set_active(*flavour);
  }
  // The first half names a command, the rest is its own chord.
  const km::ChordMap own = {{std::string(text.substr(0, size / 2)), std::string(text.substr(size / 2))}};
  km::set_own(&own);
  const auto found = km::own_key(own.begin()->first);
  if (!found || *found != own.begin()->second) std::abort();
  (void)km::shortcut_of(own.begin()->first, text);
  km::set_own(nullptr);
  km::set_active(km::Keymap::Reaper);
  return 0;
}

/*
 * Defines the factory presets as short lists of parameter ids with plain values and bundles them
 * with the preset store's constants. sulm_preset_product() ties each list to a name and a category
 * and passes the kept ids along with them. Switches are written as 0 or 1 and the rest in the
 * units of the panel scales, not normalised. No list sets eqOn or output, so the equalizer values
 * depend on the state in which loading leaves eqOn.
 */
#include "factory_presets.h"

#include <utility>

namespace tkv {

namespace {

using Value = std::pair<const char*, float>;

// In these lists sReduction comes with dsOn, and compression with compOn. Amounts are positive:
// compression 9 is the mark labelled "-9" on the panel.
constexpr Value vocal_natural[]{{"lineInst", 0},  {"gain", 40},    {"hpf", 1},         {"dsOn", 1},
                                {"sReduction", 4}, {"compOn", 1},  {"compression", 9}, {"makeup", 3},
                                {"lmfFreq", 200}, {"lmfGain", -1.5f}, {"mhfFreq", 4500}, {"mhfGain", 2},
                                {"air", 3}};
// premium, like instrument and link further down, has no control in layout().
constexpr Value vocal_premium[]{{"lineInst", 0}, {"premium", 1},    {"gain", 28},       {"hpf", 1},
                                {"dsOn", 1},     {"sReduction", 5}, {"compOn", 1},      {"compression", 12},
                                {"makeup", 4},   {"lmfFreq", 160},  {"lmfGain", 1},     {"mhfFreq", 3400},
                                {"mhfGain", 2.5f}, {"air", 4}};
constexpr Value vocal_de_ess[]{{"dsOn", 1}, {"sReduction", 6}, {"mhfFreq", 6500}, {"mhfGain", -1}, {"air", 5}};
constexpr Value voice_over[]{{"lineInst", 0}, {"gain", 40},     {"hpf", 1},         {"dsOn", 1},
                             {"sReduction", 4}, {"compOn", 1},  {"compression", 14}, {"makeup", 6},
                             {"lmfFreq", 125}, {"lmfGain", 2},  {"mhfFreq", 2700},  {"mhfGain", 2},
                             {"air", 2}};
constexpr Value acoustic_guitar[]{{"hpf", 1},       {"compOn", 1},     {"compression", 6}, {"makeup", 2},
                                  {"lmfFreq", 200}, {"lmfGain", -3},   {"mhfFreq", 10000}, {"mhfGain", 2},
                                  {"air", 3}};
// Each list that sets gain also sets lineInst or instrument, so change the two together.
constexpr Value bass_di[]{{"instrument", 1}, {"gain", 10},    {"compOn", 1},    {"compression", 9}, {"makeup", 3},
                          {"lmfFreq", 80},   {"lmfGain", 3},  {"mhfFreq", 820}, {"mhfGain", 2}};
constexpr Value electric_guitar[]{{"instrument", 1}, {"gain", 8},       {"lmfFreq", 300}, {"lmfGain", -2},
                                  {"mhfFreq", 2700}, {"mhfGain", 3},    {"air", -2}};
constexpr Value piano[]{{"hpf", 1},       {"compOn", 1},   {"compression", 3}, {"makeup", 1},
                        {"lmfFreq", 300}, {"lmfGain", -2}, {"air", 2}};
constexpr Value kick[]{{"compOn", 1},  {"compression", 6}, {"makeup", 2}, {"lmfFreq", 50},
                       {"lmfGain", 4}, {"mhfFreq", 4500},  {"mhfGain", 3}};
constexpr Value snare[]{{"hpf", 1},       {"compOn", 1},  {"compression", 9}, {"makeup", 3},
                        {"lmfFreq", 200}, {"lmfGain", 2}, {"mhfFreq", 6500},  {"mhfGain", 3}};
constexpr Value drum_bus[]{{"link", 1},     {"compOn", 1},     {"compression", 6}, {"makeup", 2},
                           {"lmfFreq", 80}, {"lmfGain", 1.5f}, {"air", 2}};
// limit is set together with compOn here, not in place of it.
constexpr Value limiter[]{{"compOn", 1}, {"limit", 1}, {"compression", 6}};
constexpr Value air_only[]{{"air", 6}};

}  // namespace

const PresetProduct& sulm_preset_product() {
  // The count is explicit: an extra entry fails to compile until 14 is raised, while a removed one
  // would leave an empty preset at the end. Snapshot mode selects by number, so inserting or
  // reordering entries can change what it loads.
  static const std::array<FactoryPreset, 14> factory{{
      {"Default", "Init", {}},
      {"Vocal - Mic Pre Natural", "Vocal", vocal_natural},
      {"Vocal - Premium Input", "Vocal", vocal_premium},
      {"Vocal - De-Ess & Air", "Vocal", vocal_de_ess},
      {"Voice-Over - Broadcast", "Vocal", voice_over},
      {"Acoustic Guitar - Open", "Instruments", acoustic_guitar},
      {"Bass DI - Instrument Input", "Instruments", bass_di},
      {"Electric Guitar DI", "Instruments", electric_guitar},
      {"Piano - Clear", "Instruments", piano},
      {"Kick - Body & Click", "Drums", kick},
      {"Snare - Crack", "Drums", snare},
      {"Drum Bus - Glue", "Bus", drum_bus},
      {"Limiter - Soft Peak Control", "Utility", limiter},
      {"Air Only", "Utility", air_only},
  }};
  static const PresetProduct product{"SULM II", ".sulmpreset", "SulmPreset", kept_parameter_ids, factory};
  return product;
}

}  // namespace tkv

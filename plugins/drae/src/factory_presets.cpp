/*
 * Holds the built-in presets as constant tables of parameter id and value, and hands them out
 * through one function. Each table feeds one row of the factory list, which adds a display name
 * and a category, and that list goes into the product description with the kept ids. Everything
 * has static storage, so references to it stay valid while the program runs.
 */
#include "factory_presets.h"

#include <array>
#include <utility>

namespace drae {

namespace {

using Pair = std::pair<const char*, float>;

constexpr std::array<Pair, 0> none{};
// The array length must match the pairs written: one too many in the type compiles and leaves a
// trailing pair with a null id and value 0. The character is a choice from 0 to 4, held as a float
// like the other values.
constexpr std::array<Pair, 4> studio_round{{{"character", 1}, {"punch", 55}, {"tone", 60}, {"low", 1}}};
constexpr std::array<Pair, 5> deep_sub{{{"character", 0}, {"punch", 50}, {"tone", 65}, {"low", 2}, {"bite", -1}}};
constexpr std::array<Pair, 4> fretless{{{"character", 1}, {"punch", 50}, {"tone", 55}, {"bite", -1.5f}}};
constexpr std::array<Pair, 5> upright{{{"character", 1}, {"punch", 40}, {"clean", 60}, {"low", 1.5f}, {"bite", -2}}};
constexpr std::array<Pair, 5> modern_pick{{{"character", 2}, {"drae", 65}, {"punch", 65}, {"tone", 70}, {"bite", 2}}};
constexpr std::array<Pair, 4> rock_pick{{{"character", 3}, {"punch", 60}, {"bite", 3}, {"low", 1}}};
constexpr std::array<Pair, 5> metal{{{"character", 2}, {"punch", 75}, {"tone", 75}, {"bite", 4.5f}, {"low", -1}}};
constexpr std::array<Pair, 6> slap_control{
    {{"character", 2}, {"drae", 70}, {"punch", 80}, {"clean", 40}, {"bite", 1}, {"low", 0.5f}}};
constexpr std::array<Pair, 4> slap_sparkle{{{"character", 2}, {"punch", 70}, {"tone", 70}, {"bite", 3.5f}}};
constexpr std::array<Pair, 5> flatwound{{{"character", 4}, {"punch", 45}, {"tone", 70}, {"bite", -2}, {"low", 1.5f}}};
constexpr std::array<Pair, 5> motown{{{"character", 4}, {"drae", 70}, {"punch", 60}, {"low", 2.5f}, {"bite", -1}}};
constexpr std::array<Pair, 4> reggae{{{"character", 0}, {"punch", 55}, {"low", 4}, {"bite", -3}}};
constexpr std::array<Pair, 4> grit_drive{{{"character", 3}, {"drae", 75}, {"punch", 65}, {"bite", 2}}};
constexpr std::array<Pair, 4> synth_polish{{{"character", 2}, {"clean", 20}, {"punch", 60}, {"tone", 50}}};
constexpr std::array<Pair, 3> noisy_pickup{{{"clean", 90}, {"punch", 50}, {"tone", 60}}};
constexpr std::array<Pair, 2> live_stage{{{"clean", 60}, {"punch", 70}}};
constexpr std::array<Pair, 1> gentle{{{"drae", 35}}};
constexpr std::array<Pair, 1> max_drae{{{"drae", 100}}};

// Row order matters: the preset menu turns a row's index into its item id and lists categories in
// order of first appearance. Keep names unique, since the menu ticks by name, and keep "Default"
// spelled as the header's reset command writes it.
const std::array<tkv::FactoryPreset, 19> factory{{
    {"Default", "Init", none},
    {"Studio Round Fingers", "Fingerstyle", studio_round},
    {"Deep Sub Fingerstyle", "Fingerstyle", deep_sub},
    {"Fretless Smooth", "Fingerstyle", fretless},
    {"Upright Warmth", "Fingerstyle", upright},
    {"Modern Pick Punch", "Pick", modern_pick},
    {"Rock Pick Growl", "Pick", rock_pick},
    {"Metal Clank", "Pick", metal},
    {"Slap Control", "Slap", slap_control},
    {"Slap Sparkle", "Slap", slap_sparkle},
    {"Vintage Flatwound", "Vintage", flatwound},
    {"Motown Thump", "Vintage", motown},
    {"Reggae Dub", "Vintage", reggae},
    {"Grit Drive", "Drive", grit_drive},
    {"Synth Bass Polish", "Drive", synth_polish},
    {"Noisy Pickup Rescue", "Utility", noisy_pickup},
    {"Live Stage Safe", "Utility", live_stage},
    {"Gentle Touch", "Utility", gentle},
    {"Max Drae", "Utility", max_drae},
}};

constexpr std::array<const char*, 2> kept{"bypass", "listen"};

}  // namespace

// The product is built on the first call and every later call returns the same object.
const tkv::PresetProduct& preset_product() {
  static const tkv::PresetProduct product{"DRAE", ".draepreset", "DRAEPreset", kept,
                                          factory};
  return product;
}

}  // namespace drae

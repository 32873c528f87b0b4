/*
 * Covers how recorded key presses and releases are paired into notes, and how a JSON list of port
 * names is read. notes_of takes the events in order of position, an optional range and the stop
 * position, and returns notes sorted by start and then by pitch.
 */
#include "davud/ui/midi_in/notes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace notes_test_cases {

using davud_ui::midi_in::KeyEvent;
using davud_ui::midi_in::TakeNote;
using davud_ui::midi_in::TakeRange;

TEST(MidiTakeNotes, KeyEventsBecomeNotes) {
  // An event is position, key and velocity, where velocity 0 is a release; a note is key,
  // velocity, start and end. The third value of a range marks it as a loop.
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    std::optional<TakeRange> range;
    std::int64_t stop;
    std::vector<TakeNote> notes;
  };
  // A note lasts at least one sample, so a press and release at 100 give 100 to 101, unless a
  // range ends near enough to serve as the end. In a loop from 100 to 200, position 320 folds to
  // 100 + (320 - 100) % 100 = 120. A note held over the wrap is cut at 200, and a key still down
  // at the stop gets the folded stop as its end, 270 becoming 170.
  const std::vector<Case> cases{
      {"held to the stop", {{100, 60, 90}, {150, 64, 80}, {200, 60, 0}}, std::nullopt, 400,
       {{60, 90, 100, 200}, {64, 80, 150, 400}}},
      {"same position, no range", {{100, 60, 90}, {100, 60, 0}}, std::nullopt, 400, {{60, 90, 100, 101}}},
      {"same position ends at the range end", {{100, 60, 90}, {100, 60, 0}}, TakeRange{0, 960}, 400, {{60, 90, 100, 960}}},
      {"far range end is not used", {{100, 60, 90}, {100, 60, 0}}, TakeRange{0, std::int64_t{1} << 40}, 400,
       {{60, 90, 100, 101}}},
      {"press before the range is dropped", {{50, 60, 90}, {150, 60, 0}}, TakeRange{100, 200}, 400, {}},
      {"same start, lowest pitch first", {{100, 67, 90}, {100, 60, 90}}, std::nullopt, 300,
       {{60, 90, 100, 300}, {67, 90, 100, 300}}},
      {"second press ends the first", {{100, 60, 90}, {200, 60, 70}, {300, 60, 0}}, std::nullopt, 500,
       {{60, 90, 100, 200}, {60, 70, 200, 300}}},
      {"pressed twice at one place", {{100, 60, 90}, {100, 60, 90}}, std::nullopt, 500,
       {{60, 90, 100, 101}, {60, 90, 100, 500}}},
      {"release of an unpressed key", {{100, 61, 0}}, std::nullopt, 500, {}},
      {"stop before the start", {{600, 60, 90}}, std::nullopt, 500, {{60, 90, 600, 601}}},
      {"straight take across loop wraps keeps its order", {{150, 60, 90}, {1150, 60, 0}, {1300, 64, 80}, {1400, 64, 0}},
       std::nullopt, 1500, {{60, 90, 150, 1150}, {64, 80, 1300, 1400}}},
      {"later loop passes fold onto the first", {{120, 60, 90}, {150, 60, 0}, {320, 62, 80}, {350, 62, 0}},
       TakeRange{100, 200, true}, 400, {{60, 90, 120, 150}, {62, 80, 120, 150}}},
      {"held across the wrap ends at the loop end", {{180, 60, 90}, {230, 60, 0}}, TakeRange{100, 200, true}, 400,
       {{60, 90, 180, 200}}},
      {"held at the stop in a later pass", {{250, 64, 90}}, TakeRange{100, 200, true}, 270, {{64, 90, 150, 170}}},
      {"a punch range does not fold", {{250, 64, 90}, {260, 64, 0}}, TakeRange{100, 200}, 400, {}},
      {"last entry moves into the gap", {{10, 1, 9}, {20, 2, 9}, {30, 3, 9}, {40, 1, 0}, {50, 3, 0}}, std::nullopt, 99,
       {{1, 9, 10, 40}, {2, 9, 20, 99}, {3, 9, 30, 50}}},
  };
  for (const auto& c : cases) EXPECT_EQ(davud_ui::midi_in::notes_of(c.events, c.range, c.stop), c.notes) << c.name;
}

TEST(MidiInNames, ArraysOfNames) {
  using Json = nlohmann::ordered_json;
  // Blank strings and other types are dropped, but spaces around a real name are kept.
  EXPECT_EQ(davud_ui::midi_in::names_from(Json::parse(R"(["", " ", 5, "a", " b "])")),
            (std::vector<std::string>{"a", " b "}));
  Json many = Json::array();
  // The leading number is not a name and must not use up one of the 64 places, so the last name
  // kept is n63 and not n62.
  many.push_back(1);
  for (int i = 0; i < 70; ++i) many.push_back("n" + std::to_string(i));
  const auto names = davud_ui::midi_in::names_from(many);
  ASSERT_EQ(names.size(), 64u);
  EXPECT_EQ(names.back(), "n63");
  EXPECT_TRUE(davud_ui::midi_in::names_from(Json("a")).empty());
}

}  // namespace notes_test_cases

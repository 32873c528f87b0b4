#pragma once
// Which main window is shown, and the payload a drag from the Clip Library
// carries to a track lane.

#include <array>
#include <cstdint>
#include <string_view>

#include "davud/json/codec.h"
#include "davud/ui/document/reading.h"

namespace davud_ui::state {

// Its words begin with a capital letter, unlike the preferences' words.
enum class MainWindow : std::uint8_t { Edit, Mix };

inline constexpr std::array<std::string_view, 2> main_window_words{"Edit", "Mix"};

std::string_view word(MainWindow window);

// The drag-and-drop payload of a Clip Library row: the id of its entry. The
// toolkit's slot holds one payload at a time, told apart by its type name.
struct DragSource {
  std::uint64_t entry_id = 0;

  static constexpr std::string_view payload_type = "davud.DragSource";
  friend bool operator==(const DragSource&, const DragSource&) = default;
};

}  // namespace davud_ui::state

template <>
struct davud_json::Codec<davud_ui::state::MainWindow> {
  static void write(Writer& writer, davud_ui::state::MainWindow window);
  static Result<davud_ui::state::MainWindow> read(Reader& reader);
};

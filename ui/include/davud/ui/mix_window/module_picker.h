#pragma once
// The module picker: the popup in which the user chooses a processor for an
// insert slot or a track's instrument slot. A search field on top, below it
// a cascading menu of columns (categories, vendors, processors) built anew
// every frame from the session, the built-in table, the house plug-ins and
// the VST3 scan result. A slot offers the picker every frame it is drawn;
// the application shows it once a frame. Its state lives only in the kit's
// memory and is never saved.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/dsp/plugin_info.h"
#include "davud/model/ids.h"
#include "davud/ui/house/house.h"
#include "davud/ui/widgets/region.h"
#include "davud/clap_host/descriptor.h"
#include "davud/vst3_host/descriptor.h"

namespace davud_model::session {
struct Session;
}
namespace davud_ui {
struct AppCore;
}

namespace davud_ui::mix_window::module_picker {

// ---- what the picker fills ----

struct InsertTarget {
  davud_model::TrackId track;
  std::uint64_t slot = 0;
  friend bool operator==(const InsertTarget&, const InsertTarget&) = default;
};
struct InstrumentTarget {
  davud_model::TrackId track;
  friend bool operator==(const InstrumentTarget&, const InstrumentTarget&) = default;
};
using PickerTarget = std::variant<InsertTarget, InstrumentTarget>;
davud_model::TrackId target_track(const PickerTarget& target);

// ---- the tree ----

// Nodes that open one further column.
struct BuiltIn {
  friend bool operator==(const BuiltIn&, const BuiltIn&) = default;
};
struct Kind {
  davud_dsp::Category category = davud_dsp::Category::Other;
  friend bool operator==(const Kind&, const Kind&) = default;
};
// The hosted plug-ins of one format: VST3, or CLAP with `clap`.
struct Vst3 {
  bool instruments = false;
  bool clap = false;
  friend bool operator==(const Vst3&, const Vst3&) = default;
};
struct Maker {
  bool instruments = false;
  std::string maker;  // empty for plug-ins that name no vendor
  bool clap = false;
  friend bool operator==(const Maker&, const Maker&) = default;
};
using Branch = std::variant<BuiltIn, Kind, Vst3, Maker>;
// Distinct branches give distinct texts.
std::string branch_text(const Branch& branch);

// The lines of a column.
struct Heading {
  std::string text;  // English, translated when drawn
  friend bool operator==(const Heading&, const Heading&) = default;
};
struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};
struct Note {
  std::string text;
  friend bool operator==(const Note&, const Note&) = default;
};
struct ScanButton {
  friend bool operator==(const ScanButton&, const ScanButton&) = default;
};
struct Module {
  std::string name;
  std::string id;
  bool instrument = false;
  bool current = false;  // the track's instrument already
  friend bool operator==(const Module&, const Module&) = default;
};
struct BranchRow {
  Branch branch;
  std::string label;  // drawn untranslated
  friend bool operator==(const BranchRow&, const BranchRow&) = default;
};
using Row = std::variant<Heading, Separator, Note, ScanButton, Module, BranchRow>;
// 20 for a heading, 9 for a separator, 22 for every other row.
float row_height(const Row& row);

// What the columns are built from; the program's own lists by default.
struct TreeSources {
  std::vector<house::HousePlugin> house;
  std::optional<std::vector<davud_vst3_host::Vst3Descriptor>> found;  // none before any scan
  std::optional<std::vector<davud_clap_host::ClapDescriptor>> clap_found;  // none before any CLAP scan
  static TreeSources current();
};

struct Triple {
  std::string vendor;
  std::string name;
  std::string id;
  friend bool operator==(const Triple&, const Triple&) = default;
};

// The root column of a target.
// With sources that hold CLAP plug-ins of a kind, that kind gets a CLAP branch.
std::vector<Row> first_column(const PickerTarget& target, const davud_model::session::Session& session,
                              const TreeSources* sources = nullptr);
// The column an open branch shows.
std::vector<Row> rows_of(const Branch& branch, const TreeSources& sources);
// The unshadowed scanned classes of one kind; none without a scan result.
std::optional<std::vector<Triple>> hosted(bool instruments, const TreeSources& sources, bool clap = false);
// The vendor rows of a list of triples, or the note when there are none.
std::vector<Row> makers(const std::vector<Triple>& triples, bool instruments, std::string_view empty_text,
                        bool clap = false);
// The root column followed by one column per branch of the path.
std::vector<std::vector<Row>> columns(const PickerTarget& target, const std::vector<Branch>& path,
                                      const davud_model::session::Session& session, const TreeSources& sources);

// ---- geometry ----

inline constexpr float kColumnWidth = 197.0F;
inline constexpr float kTallest = 370.0F;
inline constexpr float kWidest = 600.0F;

// How many columns wide the picker is: 2 or 3.
int width_in_columns(const std::vector<std::vector<Row>>& columns);
// The tallest of the first `width` columns, within 176 ..= 330.
float column_area_height(const std::vector<std::vector<Row>>& columns, int width);
struct Size {
  float width = 0.0F;
  float height = 0.0F;
  friend bool operator==(const Size&, const Size&) = default;
};
Size picker_size(int width, float area_height);
struct Point {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Bounds {
  float left = 0.0F, top = 0.0F, right = 0.0F, bottom = 0.0F;
};
// Where the picker goes: below the slot when the tallest picker fits, else
// above it, else flush with the bottom; moved left so the widest one fits.
Point placement(Point desired, float anchor_top, Size size, const std::optional<Bounds>& bounds);
// Hovering may open branches unless the pointer heads right toward the
// columns (more than 1.5 points right, and more right than 0.6 times down).
bool hovering_opens(const std::optional<Point>& last, const std::optional<Point>& now);

// ---- the popup ----

// Called by a slot after drawing itself: opens, toggles or closes the picker.
void offer(widgets::Kit& kit, const widgets::Response& response, const PickerTarget& target);
// Draws the open picker and carries out its outcome; once a frame.
void show(AppCore& core, widgets::Kit& kit);
// Whether the pointer lies in the picker drawn in the main window.
bool pressed_in_the_list(widgets::Kit& kit);
void close(widgets::Kit& kit);
// The open picker's target and path, for tests and the control server.
struct OpenView {
  PickerTarget target;
  std::vector<Branch> path;
  Point position;  // top-left corner, main-window coordinates
  Size size;
  widgets::Rect anchor;     // the slot that opened it
  bool own_window = false;  // drawn as an OS window of its own
};
std::optional<OpenView> open_view(widgets::Kit& kit);
// The open picker for the control server, null when closed: its target,
// the slot's and its own rectangles ([left, top, width, height], relative to
// the main window's corner `origin`) and whether it has an OS window.
nlohmann::ordered_json report(widgets::Kit& kit, Point origin);

}  // namespace davud_ui::mix_window::module_picker

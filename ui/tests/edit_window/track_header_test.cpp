/*
 * Checks the track header of the edit window at two levels. Plain tests call the layout, colour,
 * meter, column and menu functions with fixed values and compare the results. The HeaderFrames
 * tests draw the whole main area, send mouse and key events one frame at a time, and read the
 * outcome from the session, the undo list and the announced widgets. They find their click targets
 * through the same layout functions that the plain tests pin down, so a change of geometry shows
 * up in the tables first.
 */
#include "davud/ui/edit_window/track_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/edit_window/header_columns.h"
#include "davud/ui/edit_window/header_keys.h"
#include "davud/ui/edit_window/header_meter.h"
#include "davud/ui/edit_window/key_bar.h"
#include "davud/ui/edit_window/note_menu.h"
#include "davud/ui/edit_window/track_menu.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/selection/track_select.h"
#include "davud/ui/edit_window/view_menu.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "gesture_fixture.h"

namespace track_header_test {

namespace ew = davud_ui::edit_window;
using namespace ew::header;
using davud_model::TrackId;
using davud_model::track::TrackKind;
using ew::layout::Rect;
using gesture_fixture::session_of;
using gesture_fixture::track;

// Runs a body in the dark or the light theme and puts the theme back.
struct ThemeHeld {
  // The old value is stored in the initialiser list, before the body overwrites the global;
  // assigning first would lose it.
  explicit ThemeHeld(bool light) : was(davud_ui::theme::LIGHT_THEME) { davud_ui::theme::LIGHT_THEME = light; }
  // Also runs when a failed ASSERT leaves the test early, so the next test does not inherit the
  // wrong theme.
  ~ThemeHeld() { davud_ui::theme::LIGHT_THEME = was; }
  bool was;
};

// ---- where the elements lie ----

TEST(HeaderLayout, ElementsByKindHeightAndTheIoColumn) {
  const struct {
    const char* name;
    TrackKind kind;
    float height;
    bool io;
    std::vector<int> keys;  // the shown keys
    bool versions;
    // An empty value means that the element is not shown at this height or for this kind.
    std::optional<Rect> view, automation, input;  // relative to the header's corner
  } cases[] = {
      {"audio 16: name row only", TrackKind::Audio, 16, false, {}, true, {}, {}, {}},
      {"audio 24", TrackKind::Audio, 24, false, {}, true, {}, {}, {}},
      {"audio 46: the keys", TrackKind::Audio, 46, false, {0, 1, 2, 3}, true, {}, {}, {}},
      {"aux 46: solo and mute keep their places", TrackKind::Aux, 46, false, {2, 3}, true, {}, {}, {}},
      {"master 46: the view at 20, no keys", TrackKind::Master, 46, false, {}, true, Rect{17, 20, 122, 37}, {}, {}},
      {"master 88: the mode at 39", TrackKind::Master, 88, false, {}, true, Rect{17, 20, 122, 37},
       Rect{17, 39, 122, 56}, {}},
      {"audio 58: the view", TrackKind::Audio, 58, false, {0, 1, 2, 3}, true, Rect{17, 39, 122, 56}, {}, {}},
      {"audio 88: input beside the mode", TrackKind::Audio, 88, false, {0, 1, 2, 3}, true, Rect{17, 39, 122, 56},
       Rect{71, 57, 122, 74}, Rect{17, 57, 69, 74}},
      {"audio 88 with the I/O column: a wide mode", TrackKind::Audio, 88, true, {0, 1, 2, 3}, true,
       Rect{17, 39, 122, 56}, Rect{17, 57, 122, 74}, {}},
      {"midi 88: no input selector", TrackKind::Midi, 88, false, {0, 1, 2, 3}, true, Rect{17, 39, 122, 56},
       Rect{17, 57, 122, 74}, {}},
      {"video 46: no versions button", TrackKind::Video, 46, false, {2, 3}, false, {}, {}, {}},
      {"folder 88", TrackKind::Folder, 88, false, {2, 3}, true, Rect{17, 39, 122, 56}, Rect{17, 57, 122, 74}, {}},
  };
  // A corner away from zero makes a layout that forgets to add the header's position fail.
  const float x0 = 314.0F;
  const float y0 = 60.0F;
  const auto shifted = [&](const std::optional<Rect>& r) -> std::optional<Rect> {
    if (!r) return std::nullopt;
    return Rect{r->left + x0, r->top + y0, r->right + x0, r->bottom + y0};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeaderLayout l = header_layout({x0, y0, x0 + 136.0F, y0 + c.height}, c.kind, 0, c.io);
    for (int i = 0; i < 4; ++i) {
      const bool wanted = std::find(c.keys.begin(), c.keys.end(), i) != c.keys.end();
      // Stops the test on a mismatch, because the key is dereferenced just below.
      ASSERT_EQ(l.keys[i].has_value(), wanted) << "key " << i;
      if (wanted) {
        // The place depends on the key's number and not on how many keys are shown. Keys are 25
        // wide with a gap of 1.5, so key 2 starts at 17 + 53 = 70 even when keys 0 and 1 are
        // absent.
        const float left = x0 + 17.0F + 26.5F * static_cast<float>(i);
        EXPECT_EQ(*l.keys[i], (Rect{left, y0 + 20.0F, left + 25.0F, y0 + 36.0F}));
      }
    }
    EXPECT_EQ(l.versions.has_value(), c.versions);
    EXPECT_EQ(l.view, shifted(c.view));
    EXPECT_EQ(l.automation, shifted(c.automation));
    EXPECT_EQ(l.input, shifted(c.input));
    // The meter takes the last 8 points of the 136 wide header over the full height, whatever the
    // kind. The plate keeps its place in the name row in the same way.
    EXPECT_EQ(l.meter, (Rect{x0 + 128.0F, y0, x0 + 136.0F, y0 + c.height}));
    EXPECT_EQ(l.plate, (Rect{x0 + 16.0F, y0 + 1.5F, x0 + 113.0F, y0 + 16.5F}));
  }
  // The Aux keys at 46: solo from 70 to 95, mute from 96.5 to 121.5.
  const HeaderLayout aux = header_layout({0, 0, 136, 46}, TrackKind::Aux, 0, false);
  EXPECT_EQ(*aux.keys[2], (Rect{70, 20, 95, 36}));
  EXPECT_EQ(*aux.keys[3], (Rect{96.5F, 20, 121.5F, 36}));
}

TEST(HeaderLayout, FolderLevelsIndentThePlate) {
  // 1 <- 2 <- 3 <- 4 ... each track in the folder before it; 20 names a missing folder.
  std::vector<davud_model::track::Track> list;
  for (std::uint64_t id = 1; id <= 9; ++id) {
    auto t = track(id, {}, TrackKind::Folder);
    if (id > 1) t.folder = TrackId{id - 1};
    list.push_back(std::move(t));
  }
  auto lost = track(10);
  lost.folder = TrackId{20};
  list.push_back(std::move(lost));
  const auto session = session_of(std::move(list));
  // Each level moves the left side of the plate 10 points, from 16. The depth stops at 6: track 9
  // sits in eight folders but gets the same 76 as track 7. A track whose folder does not exist
  // still counts as one level deep.
  const struct {
    std::uint64_t id;
    std::size_t depth;
    float plate_left;
  } cases[] = {{1, 0, 16}, {2, 1, 26}, {4, 3, 46}, {7, 6, 76}, {9, 6, 76}, {10, 1, 26}};
  for (const auto& c : cases) {
    const auto& t = *session.track(TrackId{c.id});
    EXPECT_EQ(ew::tracks::folder_depth(session, t), c.depth) << c.id;
    const HeaderLayout l = header_layout({0, 0, 136, 88}, t.kind, ew::tracks::folder_depth(session, t), false);
    EXPECT_EQ(l.plate.left, c.plate_left) << c.id;
    // Only the left side moves, so the name gets narrower with depth: 97 points at the top level,
    // 37 at the deepest.
    EXPECT_EQ(l.plate.right, 113.0F);
  }
}

TEST(NamePlate, NumberedLabelAndTheWidthThatCutsIt) {
  auto session = session_of({track(1), track(2), track(3), track(4)});
  // The number on the plate is the position counted from 1, so index 3 shows as 4. Without the
  // flag the label is the bare name.
  session.tracks.mut(3).name = "Vox";
  const auto& vox = session.tracks[3];
  EXPECT_EQ(plate_label(session, vox), "Vox");
  session.edit.flags.insert("edit_view.track_number");
  EXPECT_EQ(plate_label(session, vox), "4  Vox");

  const Rect plate{16, 1.5F, 113, 16.5F};  // 97 wide at depth 0
  // A plate of 97 holds a text of 94 but not one of 94.5, so some width is kept free beside the
  // name.
  EXPECT_FALSE(plate_text_cut(94.0F, plate));
  EXPECT_TRUE(plate_text_cut(94.5F, plate));
  EXPECT_TRUE(plate_text_cut(40.0F, Rect{76, 1.5F, 113, 16.5F}));  // 37 wide at the deepest level
}

// ---- keys ----

TEST(HeaderKeys, KindsAndImpliedMute) {
  const struct {
    TrackKind kind;
    std::array<bool, 4> shown;
  } kinds[] = {
      {TrackKind::Audio, {true, true, true, true}},     {TrackKind::Midi, {true, true, true, true}},
      {TrackKind::Instrument, {true, true, true, true}}, {TrackKind::Aux, {false, false, true, true}},
      {TrackKind::Vca, {false, false, true, true}},      {TrackKind::Folder, {false, false, true, true}},
      {TrackKind::Video, {false, false, true, true}},    {TrackKind::Master, {false, false, false, false}},
  };
  for (const auto& k : kinds) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(key_shown(k.kind, i), k.shown[i]) << static_cast<int>(k.kind) << i;
  }

  // A track counts as silenced by others when another track is soloed and it is not. Soloing the
  // second track implies mute on the first, and soloing the first as well ends that.
  auto session = session_of({track(1), track(2)});
  EXPECT_FALSE(mute_implied(session, session.tracks[0]));
  session.tracks.mut(1).mixer.solo = true;
  EXPECT_TRUE(mute_implied(session, session.tracks[0]));
  EXPECT_FALSE(mute_implied(session, session.tracks[1]));  // soloed itself
  session.tracks.mut(0).mixer.solo = true;
  EXPECT_FALSE(mute_implied(session, session.tracks[0]));
}

TEST(HeaderKeys, FaceAndLetterInEveryState) {
  using davud_ui::widgets::opaque;
  using davud_ui::widgets::Rgba;
  // The lit mute face is (255, 150, 60). Implied mute mixes it into both parts: the face red is
  // 0.65 * 42 + 0.35 * 255 = 116.55, so 117. The letter mixes towards the lit face, not towards
  // the lit letter: 0.7 * 228 + 0.3 * 255 = 236.1, so 236. Hovering changes the face and leaves
  // the letter.
  const struct {
    bool light;
    std::size_t key;
    bool on, implied, hovered;
    Rgba face, letter;
  } cases[] = {
      {false, 3, false, false, false, opaque(42, 45, 54), opaque(228, 231, 238)},
      {true, 3, false, false, false, opaque(195, 196, 198), opaque(24, 25, 28)},
      {false, 0, true, false, false, opaque(240, 64, 64), opaque(255, 255, 255)},  // record: white letter
      {true, 0, true, false, false, opaque(190, 42, 38), opaque(255, 255, 255)},
      {false, 2, true, false, false, opaque(250, 206, 64), opaque(12, 13, 18)},
      {true, 1, true, false, false, opaque(45, 126, 64), opaque(16, 17, 20)},
      // 0.65 off + 0.35 lit: (0.65*42 + 0.35*255, ...); letter 0.7 off + 0.3 lit
      {false, 3, false, true, false, opaque(117, 82, 56), opaque(236, 207, 185)},
      // hovered: 0.92 c + 20.4
      {false, 3, false, false, true, opaque(59, 62, 70), opaque(228, 231, 238)},
      {false, 3, true, false, true, opaque(255, 158, 76), opaque(12, 13, 18)},
  };
  for (const auto& c : cases) {
    // Held per row, so each row picks its own theme before key_look is called and the old one is
    // back before the next row.
    ThemeHeld theme(c.light);
    const KeyLook look = key_look(c.key, c.on, c.implied, c.hovered);
    EXPECT_EQ(look.face, c.face) << "key " << c.key << " light " << c.light << " on " << c.on << " implied "
                                 << c.implied << " hovered " << c.hovered << " got " << int(look.face.r) << ","
                                 << int(look.face.g) << "," << int(look.face.b);
    EXPECT_EQ(look.letter, c.letter) << "key " << c.key << " got " << int(look.letter.r) << ","
                                     << int(look.letter.g) << "," << int(look.letter.b);
  }
}

TEST(HeaderKeys, AutomationModeWordsAndColours) {
  using Mode = davud_model::automation::AutomationMode;
  using davud_ui::widgets::opaque;
  ThemeHeld dark(false);
  // The colour alone does not identify a mode: Off and Trim share the grey, Touch and Touch/Latch
  // share the amber. The word has to tell them apart.
  const struct {
    Mode mode;
    const char* word;
    davud_ui::widgets::Rgba colour;
  } cases[] = {
      {Mode::Off, "off", opaque(138, 144, 158)},         {Mode::Read, "read", opaque(96, 214, 140)},
      {Mode::Touch, "touch", opaque(244, 182, 60)},      {Mode::Latch, "latch", opaque(170, 130, 240)},
      {Mode::TouchLatch, "touch/latch", opaque(244, 182, 60)}, {Mode::Write, "write", opaque(236, 82, 72)},
      {Mode::Trim, "trim", opaque(138, 144, 158)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(automation_word(c.mode), c.word);
    EXPECT_EQ(automation_colour(c.mode), c.colour) << c.word;
  }
}

// ---- the meter ----

TEST(HeaderMeter, PositionsOfLevels) {
  // The scale is not linear in dB. The range from -80 to -40 fills only the lowest tenth, -20
  // stands at 0.3 and -6 already at 0.79. Levels above 1 are held at the top. Exactly -80 dB,
  // zero, negative and NaN levels give no position, while 0.00011, just above the floor, gives a
  // small one.
  const struct {
    float level;
    std::optional<float> position;
  } cases[] = {
      {1.0F, 1.0F},
      {2.0F, 1.0F},
      {0.1F, 0.3F},                          // -20 dB
      {0.01F, 0.1F},                         // -40 dB
      {0.5011872F, 0.79F},                   // -6 dB
      {0.0001F, std::nullopt},               // -80 dB
      {0.00011F, (20.0F * std::log10(0.00011F) + 80.0F) / 40.0F * 0.1F},
      {0.0F, std::nullopt},
      {-1.0F, std::nullopt},
      {std::nanf(""), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = meter_position(c.level);
    // Both sides must agree on having a value before they are dereferenced.
    ASSERT_EQ(got.has_value(), c.position.has_value()) << c.level;
    if (got) { EXPECT_NEAR(*got, *c.position, 1e-4) << c.level; }
  }
}

TEST(HeaderMeter, BarsSegmentsHoldLinesAndTheClipLight) {
  ThemeHeld dark(false);
  using davud_ui::widgets::opaque;
  // The clip light takes the top 5 points, which leaves 100 for the bars, so a position of 0.58 is
  // simply 58 points up from 205.
  const Rect header{0, 100, 136, 205};  // bars 100 high from 105
  const auto green = opaque(52, 222, 140);
  const auto yellow = opaque(250, 208, 70);
  const auto red = opaque(255, 64, 64);

  const MeterPicture silent = meter_picture(header, 2, nullptr);
  EXPECT_EQ(silent.strip, (Rect{128, 100, 136, 205}));
  EXPECT_EQ(silent.light.colour, (davud_ui::widgets::Rgba{46, 12, 12, 46}));
  EXPECT_TRUE(silent.bars.empty());

  davud_ui::MeterDisplay full;
  // A full first channel is built from three pieces: green to 58, yellow to 89.5 and red to 100
  // points up. The silent second channel adds none, hence three shapes in all.
  full.peak = {1.0F, 0.0F};
  full.clip = true;
  const MeterPicture stereo = meter_picture(header, 2, &full);
  EXPECT_EQ(stereo.light.colour, red);
  ASSERT_EQ(stereo.bars.size(), 3U);  // channel 2 is silent
  EXPECT_EQ(stereo.bars[0], (MeterShape{{129, 205 - 58, 131.5F, 205}, green}));
  EXPECT_EQ(stereo.bars[1].colour, yellow);
  EXPECT_NEAR(stereo.bars[1].rect.top, 205 - 89.5F, 1e-3);
  EXPECT_EQ(stereo.bars[2].colour, red);
  EXPECT_NEAR(stereo.bars[2].rect.top, 105.0F, 1e-3);

  davud_ui::MeterDisplay held;
  held.peak = {0.0F, 0.0F};
  held.hold = {0.01F, 0.000112F};  // -40 dB: a yellow line; -79 dB: no line
  const MeterPicture mono = meter_picture(header, 1, &held);
  ASSERT_EQ(mono.bars.size(), 1U);
  EXPECT_EQ(mono.bars[0].colour, yellow);
  EXPECT_FLOAT_EQ(mono.bars[0].rect.left, 129.0F);
  EXPECT_FLOAT_EQ(mono.bars[0].rect.right, 135.0F);  // one bar 6 wide
  // A level of -40 dB is position 0.1, 10 points up, so the middle of the hold line is at 195.
  EXPECT_NEAR((mono.bars[0].rect.top + mono.bars[0].rect.bottom) / 2.0F, 205 - 10.0F, 1e-3);
  held.hold = {0.0F, 0.01F};
  const MeterPicture second = meter_picture(header, 2, &held);
  ASSERT_EQ(second.bars.size(), 1U);
  // Two bars share the 6 points of the single one: 129 to 131.5, the gap, then 132.5 to 135. The
  // line sits on the second bar because only the second channel holds a level.
  EXPECT_FLOAT_EQ(second.bars[0].rect.left, 132.5F);  // the second bar after a 1-point gap
}

// Every reading draws as many shapes (the lanes after the meter keep their
// places in the window's drawing while the levels move).
TEST(HeaderMeter, EveryReadingDrawsAsManyShapes) {
  ThemeHeld dark(false);
  const Rect header{0, 100, 136, 205};
  // The second channel runs at half the first, so the two bars of one reading can light different
  // numbers of segments.
  const auto reading = [](float peak, float hold) {
    davud_ui::MeterDisplay d;
    d.peak = {peak, peak / 2.0F};
    d.hold = {hold, hold};
    return d;
  };
  const davud_ui::MeterDisplay readings[] = {reading(0.0F, 0.0F), reading(0.001F, 0.0F), reading(0.5F, 0.0F),
                                             reading(0.5F, 0.9F), reading(1.0F, 1.0F), reading(2.0F, 0.2F)};
  for (const int bars : {1, 2}) {
    const MeterPicture silent = meter_picture(header, bars, nullptr);
    // Four shapes per bar are the green, yellow and red segments plus the hold line. Those not
    // drawn are counted in unlit, so the sum stays at 4 or 8 for silence, a missing reading and a
    // level above full scale alike.
    EXPECT_EQ(silent.bars.size() + silent.unlit, 4U * bars);
    for (const auto& r : readings) {
      const MeterPicture p = meter_picture(header, bars, &r);
      EXPECT_EQ(p.bars.size() + p.unlit, 4U * bars) << bars << " " << r.peak[0] << " " << r.hold[0];
    }
  }
}

// ---- the loose-fader key ----

TEST(KeyBar, SlotAndCapByHeightAndState) {
  ThemeHeld dark(false);
  // The rows fit half of the height less 8, kept between 3 and 8: 16 gives 4, 14 gives 3, 12 would
  // give 2 and is raised to 3, 200 is held at 8.
  const struct {
    float height;
    float u;
  } heights[] = {{16, 4}, {12, 3}, {14, 3}, {24, 8}, {200, 8}};
  for (const auto& h : heights) {
    EXPECT_EQ(key_bar_shape({0, 0, 14, h.height}, false, false).slot_half, h.u) << h.height;
  }
  // The y axis grows downwards, so the closed cap sits 1.6 below the centre and the open one 4.4
  // above it.
  const Rect key{0, 0, 14, 46};  // centre 23, u 8
  const KeyBarShape closed = key_bar_shape(key, false, false);
  EXPECT_FLOAT_EQ((closed.cap.top + closed.cap.bottom) / 2.0F, 23.0F + 1.6F);
  EXPECT_EQ(closed.base, (davud_ui::widgets::Rgba{170, 170, 170, 170}));
  EXPECT_EQ(key_bar_shape(key, false, true).base, (davud_ui::widgets::Rgba{235, 235, 235, 235}));
  const KeyBarShape open = key_bar_shape(key, true, true);
  EXPECT_FLOAT_EQ((open.cap.top + open.cap.bottom) / 2.0F, 23.0F - 4.4F);
  EXPECT_EQ(open.base, davud_ui::widgets::opaque(120, 126, 255));
  EXPECT_FLOAT_EQ(open.cap.right - open.cap.left, 7.0F);
  EXPECT_FLOAT_EQ(open.cap.bottom - open.cap.top, 3.5F);
}

// ---- header columns ----

TEST(HeaderColumns, IoPartsSlotRowsAndTexts) {
  // The parts join one by one as the row grows, at heights 20, 39 and 76, and the row just below
  // each limit checks that nothing appears early.
  const struct {
    float h;
    IoParts parts;
  } io[] = {{19.9F, {}}, {20, {true}}, {38, {true}}, {39, {true, true}}, {75, {true, true}}, {76, {true, true, true}}};
  for (const auto& c : io) EXPECT_EQ(io_parts(c.h), c.parts) << c.h;

  // Up to 51 points the five slots stand side by side, with placeholders from 34 on. From 52 they
  // stand in a column, where n slots need 16 + 18 * (n - 1) points: 52 for three, 70 for four, 88
  // for five. Taller rows add no more than five.
  const struct {
    float h;
    std::size_t slots;
    std::size_t placeholders;
    bool column;  // slots one under another
  } slots[] = {{15, 0, 0, false}, {16, 5, 0, false}, {33, 5, 0, false}, {34, 5, 5, false}, {51, 5, 5, false},
               {52, 3, 0, true},  {69, 3, 0, true},  {70, 4, 0, true},  {88, 5, 0, true},  {440, 5, 0, true}};
  for (const auto& c : slots) {
    const Rect cell{100, 10, 175, 10 + c.h};
    const SlotLayout l = slot_layout("inserts_ae", cell);
    // The checks below read the last slot or slot 4, so a wrong count has to end the test here.
    ASSERT_EQ(l.slots.size(), c.slots) << c.h;
    EXPECT_EQ(l.placeholders.size(), c.placeholders) << c.h;
    if (c.slots == 0) continue;
    if (c.column) {
      EXPECT_EQ(l.slots.back().rect, (Rect{104, 11 + 18.0F * (c.slots - 1), 171, 26 + 18.0F * (c.slots - 1)}));
    } else {
      EXPECT_EQ(l.slots[4].rect, (Rect{160, 11, 170, 26}));  // 10 x 15, 14 apart
    }
  }
  // The second insert column carries on the numbering, slots 5 to 9, so a slot's index refers to
  // the whole track and not to its column.
  const SlotLayout later = slot_layout("inserts_fj", {0, 0, 75, 88});
  EXPECT_EQ(later.slots.front().index, 5U);
  EXPECT_EQ(later.slots.back().index, 9U);
  EXPECT_EQ(slot_layout("sends_ae", {0, 0, 75, 88}).slots.front().index, 0U);

  // The switch to "-inf" lies between -143.8 and -143.9 dB. NaN is shown the same way instead of
  // being printed as a number.
  EXPECT_EQ(column_volume_text(-143.9F), "-inf");
  EXPECT_EQ(column_volume_text(-143.8F), "-143.8");
  EXPECT_EQ(column_volume_text(-6.0F), "-6.0");
  EXPECT_EQ(column_volume_text(std::nanf("")), "-inf");
}

// ---- the header in the edit window, driven through the toolkit's event queue ----

class HeaderFrames : public ::testing::Test {
 protected:
  // Three mono tracks at 88 points, tall enough for the view, automation and input selectors to be
  // present. The insert column is turned off, so the I/O column can stand directly after the
  // header when a test shows it. The closing frame gives the tests row positions to click on.
  void SetUp() override {
    for (const char* name : {"Bass", "Keys", "Drums"}) {
      ASSERT_TRUE(app.run("track.new", {{"name", name}, {"format", "mono"}}).has_value());
    }
    auto& session = app.engine.session_mut();
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
      session.tracks.mut(i).height = davud_model::track::TrackHeight::size(4);  // 88
    }
    session.edit.flags.erase("edit_view.inserts_ae");
    frame();
  }
  void frame(const std::function<void()>& input = nullptr) {
    frames.frame(input, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 800));
      ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ew::main_area_content(davud_ui::frame::edit_window_host(app), area);
      ImGui::Dummy(ImVec2(1, 1));
      ImGui::End();
    });
  }
  // The pointer arrives a frame before the button goes down, as a hand moves it.
  void press(float x, float y, bool down) {
    frame([&] { frames.io().AddMousePosEvent(x, y); });
    frame([&] { frames.io().AddMouseButtonEvent(0, down); });
  }
  // Move, press and release each get a frame of their own, so the editor sees every state in turn.
  // The last frame draws what the click caused, such as an opened menu, so that named() can find
  // it.
  void click(float x, float y, int button = 0) {
    frame([&] { frames.io().AddMousePosEvent(x, y); });
    frame([&] { frames.io().AddMouseButtonEvent(button, true); });
    frame([&] { frames.io().AddMouseButtonEvent(button, false); });
    frame();
  }
  // Long enough without a click that the next one is a first click again.
  void pause() {
    for (int i = 0; i < 30; ++i) frame();
  }
  // Waits first: a click shortly before would otherwise count as the first of the pair, and the
  // two clicks here would be taken for the second and third.
  void double_click(float x, float y) {
    pause();
    click(x, y);
    click(x, y);
  }
  // Goes to the target in four equal parts with the button held, so the editor sees a real
  // movement and not one jump. The release comes in a frame after the target is reached.
  void drag(float x, float y, float to_x, float to_y) {
    press(x, y, true);
    for (int i = 1; i <= 4; ++i) {
      frame([&] { frames.io().AddMousePosEvent(x + (to_x - x) * i / 4.0F, y + (to_y - y) * i / 4.0F); });
    }
    frame([&] { frames.io().AddMouseButtonEvent(0, false); });
    frame();
  }
  void key(ImGuiKey k) {
    frame([&] { frames.io().AddKeyEvent(k, true); });
    frame([&] { frames.io().AddKeyEvent(k, false); });
  }
  void type(const std::string& text) {
    // One character per frame. The cast is right for ASCII only; a character above 127 may be
    // negative as a char and would become a huge number.
    for (char c : text) frame([&] { frames.io().AddInputCharacter(static_cast<unsigned>(c)); });
  }
  // Comes from the layout of the latest frame, so call frame() after a change that moves rows. The
  // tests use the same index here and in at(), which fits while all tracks are shown in session
  // order.
  Rect row(std::size_t index) const { return app.edit_layout.rows.at(index).second; }
  TrackId id(std::size_t index) const { return app.engine.session().tracks[index].id; }
  // Looks the track up by position at each call. After a reorder the same index gives another
  // track.
  const davud_model::track::Track& at(std::size_t index) const { return app.engine.session().tracks[index]; }
  // The header rectangle of a row: 14 points in, 136 wide.
  Rect header(std::size_t index) const {
    const Rect r = row(index);
    return {r.left + 14.0F, r.top, r.left + 150.0F, r.bottom};
  }
  std::size_t steps() const { return app.engine.undo_list().size(); }
  std::string last_step() const { return app.engine.undo_list().empty() ? "" : app.engine.undo_list().back().label; }
  // An announced widget by its accessible name.
  std::optional<Rect> named(const std::string& label) {
    for (const auto& node : davud_ui::docking::kit_context(app.core).access().nodes()) {
      if (node.label == label) return Rect{node.rect.left, node.rect.top, node.rect.right, node.rect.bottom};
    }
    return std::nullopt;
  }

  // Declared before the app, so it is constructed first and destroyed last.
  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  Rect area{20, 40, 1020, 740};
};

TEST_F(HeaderFrames, KeysRunTheirCommandsOneStepEach) {
  const struct {
    std::size_t key;
    // A pointer to member lets each row name the flag that its key switches, so one loop serves
    // all four keys.
    bool davud_model::mixer::Mixer::*flag;
    const char* step;  // "" for the live switches that make no undo step
  } cases[] = {
      {3, &davud_model::mixer::Mixer::mute, "Mute"},
      {2, &davud_model::mixer::Mixer::solo, "Solo"},
      {0, &davud_model::mixer::Mixer::record_arm, ""},
      {1, &davud_model::mixer::Mixer::input_monitor, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const HeaderLayout l = header_layout(header(1), TrackKind::Audio, 0, false);
    const Rect k = *l.keys[c.key];
    const std::size_t before = steps();
    click((k.left + k.right) / 2.0F, (k.top + k.bottom) / 2.0F);
    EXPECT_TRUE(at(1).mixer.*c.flag);
    // The neighbour must stay as it was: the key acts on its own track only.
    EXPECT_FALSE(at(0).mixer.*c.flag);
    if (*c.step != '\0') {
      EXPECT_EQ(steps(), before + 1);
      EXPECT_EQ(last_step(), c.step);
    }
    // The same place again switches the flag back, which also leaves the track clean for the next
    // row.
    click((k.left + k.right) / 2.0F, (k.top + k.bottom) / 2.0F);
    EXPECT_FALSE(at(1).mixer.*c.flag);
  }
  // The keys tell their state and whose they are.
  click(header(0).left + 82.0F, header(0).top + 28.0F);  // solo of the first
  ASSERT_TRUE(at(0).mixer.solo);
  EXPECT_TRUE(named("Solo for Bass").has_value());
  // With only the first track soloed, the second one counts as muted by it.
  EXPECT_TRUE(mute_implied(app.engine.session(), at(1)));
}

TEST_F(HeaderFrames, PlateSelectsRenamesAndReorders) {
  const Rect plate = header_layout(header(0), TrackKind::Audio, 0, false).plate;
  const float px = (plate.left + plate.right) / 2.0F;
  const float py = (plate.top + plate.bottom) / 2.0F;
  const std::size_t before = steps();
  click(px, py);
  EXPECT_EQ(app.engine.session().edit.selected_tracks, std::vector<TrackId>{id(0)});
  EXPECT_EQ(steps(), before);  // selecting makes no undo step

  // A double click opens the editor; the same name confirmed runs nothing.
  double_click(px, py);
  key(ImGuiKey_Enter);
  frame();
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(at(0).name, "Bass");

  // A new name, confirmed with Enter: one rename.
  double_click(px, py);
  EXPECT_TRUE(named("Name of Bass").has_value()) << "the editor is open";
  // Ctrl goes down a frame before A, so that A arrives as the shortcut that selects the whole
  // name. What is typed next then replaces the old name.
  frame([&] { frames.io().AddKeyEvent(ImGuiMod_Ctrl, true); });
  frame([&] { frames.io().AddKeyEvent(ImGuiKey_A, true); });
  frame([&] {
    frames.io().AddKeyEvent(ImGuiKey_A, false);
    frames.io().AddKeyEvent(ImGuiMod_Ctrl, false);
  });
  type("Sub");
  key(ImGuiKey_Enter);
  frame();
  EXPECT_EQ(at(0).name, "Sub");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_EQ(last_step(), "Rename Track");

  // Dragging the plate below the last row moves the track to the end.
  drag(px, py, px, row(2).bottom - 2.0F);
  EXPECT_EQ(at(2).name, "Sub");
  EXPECT_EQ(steps(), before + 2);
}

TEST_F(HeaderFrames, ColourStripHeightEdgeAndClipLight) {
  const Rect h = header(2);
  // A plain click on the strip selects; a double click opens the palette.
  click(h.left + 7.0F, h.top + 40.0F);
  EXPECT_EQ(app.engine.session().edit.selected_tracks, std::vector<TrackId>{id(2)});
  EXPECT_FALSE(app.state.show_color_palette);
  double_click(h.left + 7.0F, h.top + 40.0F);
  EXPECT_TRUE(app.state.show_color_palette);

  // The bottom edge sets the height as one step.
  const std::size_t before = steps();
  // Takes hold 1 point above the bottom edge and ends 50 below it, which is 138 from the top of
  // the row.
  drag(h.left + 60.0F, h.bottom - 1.0F, h.left + 60.0F, h.bottom + 50.0F);
  EXPECT_EQ(at(2).height, davud_model::track::TrackHeight::size(5));  // 138 snaps to 132
  EXPECT_EQ(steps(), before + 1);

  // A lit clip light goes out when clicked.
  app.passes->meters.tracks[id(0)].clip = true;
  frame();
  const Rect h0 = header(0);
  // Aims at the middle of the 8 wide meter strip and 2 points down, within the 5 points that the
  // light takes.
  click(h0.right - 4.0F, h0.top + 2.0F);
  EXPECT_FALSE(app.passes->meters.tracks[id(0)].clip);
}

TEST_F(HeaderFrames, AutomationModeChosenFromItsMenu) {
  const Rect selector = *header_layout(header(0), TrackKind::Audio, 0, false).automation;
  click((selector.left + selector.right) / 2.0F, (selector.top + selector.bottom) / 2.0F);
  // The menu entry has no fixed place in the test; its rectangle is looked up after the click has
  // opened the menu.
  const auto write = named("write");
  ASSERT_TRUE(write.has_value());
  click((write->left + write->right) / 2.0F, (write->top + write->bottom) / 2.0F);
  EXPECT_EQ(at(0).mixer.automation_mode, davud_model::automation::AutomationMode::Write);
  EXPECT_TRUE(named("Automation mode for Bass").has_value());
}

TEST_F(HeaderFrames, IoColumnReadoutsAndNoteColumn) {
  auto& edit = app.engine.session_mut().edit;
  edit.flags.insert("edit_view.io");
  edit.flags.insert("edit_view.comments");
  // The columns appear only when drawn, so a frame has to pass before their widgets can be looked
  // up.
  frame();
  // The I/O column follows the header; the note column follows it.
  const Rect io{row(0).left + 150.0F, row(0).top, row(0).left + 244.0F, row(0).bottom};
  ASSERT_TRUE(named("Input for Bass").has_value());
  EXPECT_EQ(*named("Input for Bass"), (Rect{io.left + 7.0F, io.top + 4.0F, io.right - 7.0F, io.top + 19.0F}));
  EXPECT_EQ(*named("Output for Bass"), (Rect{io.left + 7.0F, io.top + 21.0F, io.right - 7.0F, io.top + 38.0F}));
  // With the I/O column shown the header has no input selector of its own.
  EXPECT_FALSE(header_layout(header(0), TrackKind::Audio, 0, true).input.has_value());

  // The volume readout is a quick-mix drag: half its travel up is +12 dB, one step.
  const std::size_t before = steps();
  // Starts 52 below the row's top, under the output selector, which ends at 38, and moves 39
  // points up.
  drag(io.left + 47.0F, io.top + 52.0F, io.left + 47.0F, io.top + 52.0F - 39.0F);
  EXPECT_NEAR(at(0).mixer.volume_db, 12.0F, 1e-3);
  EXPECT_EQ(steps(), before + 1);

  // Typing into the note is one merged step.
  const auto note = named("Note for Bass");
  ASSERT_TRUE(note.has_value());
  click(note->left + 10.0F, note->top + 10.0F);
  type("abc");
  frame();
  EXPECT_EQ(at(0).comments, "abc");
  // One step for the volume and one for the note, although the three letters came in three
  // separate frames.
  EXPECT_EQ(steps(), before + 2);
  EXPECT_EQ(last_step(), "Track Notes");
  const auto undone = app.run("edit.undo", nlohmann::ordered_json::object());
  ASSERT_TRUE(undone.has_value()) << undone.error();
  EXPECT_EQ(at(0).comments, "") << app.engine.undo_list().back().label;
  // The note's editor may still be open. Drawing once more proves that it does not write its old
  // text back over the undone note.
  frame();
  EXPECT_EQ(at(0).comments, "");
}

}  // namespace track_header_test

namespace track_header_test {

TEST(TrackMenu, ItemsFollowTheTrackAndTheSelection) {
  auto mono = track(1);
  mono.format = davud_model::mixer::ChannelFormat::mono();
  auto stereo = track(2);
  auto notes = track(3, {gesture_fixture::midi(30, 0, 1000)}, TrackKind::Midi);
  auto empty_midi = track(4, {}, TrackKind::Midi);
  auto folder = track(5, {}, TrackKind::Folder);
  auto inside = track(6);
  // Makes track 6 differ from the others in two ways at once: it lies in a folder and is inactive,
  // so its menu must offer "Remove from Folder" and "Activate".
  inside.folder = TrackId{5};
  inside.inactive = true;
  auto other_folder = track(7, {}, TrackKind::Folder);
  auto master = track(8, {}, TrackKind::Master);
  auto session = session_of({mono, stereo, notes, empty_midi, folder, inside, other_folder, master});
  {
    // Puts one note into the clip of track 3, which is index 2. Track 4 stays without clips, so
    // the two MIDI tracks show both sides of the rule for converting to audio.
    davud_midi::sequence::Sequence sequence;
    sequence.notes.push_back({});
    auto& clip = session.tracks.mut(2).clipsets.at(0).clips.mut(0);
    clip.content = davud_model::clip::MidiContent{davud_model::Cow<davud_midi::sequence::Sequence>(sequence)};
  }
  // Deliberately not in track order, so that the later check can tell selection order from track
  // order.
  session.edit.selected_tracks = {TrackId{6}, TrackId{2}};

  const auto labels = [&](std::uint64_t id) {
    std::vector<std::string> out;
    for (const auto& item : ew::tracks::track_menu_items(session, TrackId{id})) out.push_back(item.label);
    return out;
  };
  const auto has = [&](std::uint64_t id, const std::string& label) {
    const auto all = labels(id);
    return std::find(all.begin(), all.end(), label) != all.end();
  };
  EXPECT_FALSE(has(1, "Convert to Mono Tracks"));
  EXPECT_TRUE(has(2, "Convert to Mono Tracks"));
  EXPECT_TRUE(has(3, "Convert MIDI to Audio"));
  EXPECT_FALSE(has(4, "Convert MIDI to Audio"));  // no notes to render
  EXPECT_TRUE(has(6, "Activate"));
  EXPECT_FALSE(has(6, "Deactivate"));
  EXPECT_TRUE(has(6, "Remove from Folder"));
  EXPECT_FALSE(has(2, "Remove from Folder"));
  EXPECT_EQ(labels(1).front(), "New...");
  // The Master is offered no folder, which the engine would refuse.
  EXPECT_TRUE(has(1, "Create Folder"));
  EXPECT_FALSE(has(8, "Create Folder"));

  // The selected tracks, in selection order, when the clicked one is among them.
  for (const auto& item : ew::tracks::track_menu_items(session, TrackId{2})) {
    if (item.label == "Delete") {
      EXPECT_EQ(item.params, (nlohmann::ordered_json{{"tracks", {6, 2}}}));
    }
  }
  for (const auto& item : ew::tracks::track_menu_items(session, TrackId{1})) {
    if (item.label == "Delete") {
      EXPECT_EQ(item.params, (nlohmann::ordered_json{{"tracks", {1}}}));
    }
  }
  using Folders = std::vector<std::pair<TrackId, std::string>>;
  // A plain track may go into either folder. Folder 5 is offered only folder 7, and the Master
  // gets an empty list.
  EXPECT_EQ(ew::tracks::folder_choices(session, TrackId{1}), (Folders{{TrackId{5}, "t5"}, {TrackId{7}, "t7"}}));
  EXPECT_EQ(ew::tracks::folder_choices(session, TrackId{5}), (Folders{{TrackId{7}, "t7"}}));  // not into itself
  EXPECT_EQ(ew::tracks::folder_choices(session, TrackId{8}), Folders{});
}

TEST(TrackMenu, CurrentSizeIsTheNearestPreset) {
  // A free height takes the nearest preset: 100 is 12 away from 88 and 32 from 132, so it is size
  // 4. The change from size 2 to 3 lies between 35 and 36. Very small and very large heights take
  // the first and the last size.
  const struct {
    davud_model::track::TrackHeight height;
    std::optional<int> size;
  } cases[] = {
      {davud_model::track::TrackHeight::size(3), 3},     {davud_model::track::TrackHeight::custom(35), 2},
      {davud_model::track::TrackHeight::custom(36), 3},  {davud_model::track::TrackHeight::custom(100), 4},
      {davud_model::track::TrackHeight::fit(1000), 7},   {davud_model::track::TrackHeight::custom(5), 1},
  };
  for (const auto& c : cases) {
    auto session = session_of({track(1)});
    session.tracks.mut(0).height = c.height;
    EXPECT_EQ(ew::tracks::current_size(session, TrackId{1}), c.size) << c.height.points();
  }
  // A track id that the session does not have gives no size.
  EXPECT_EQ(ew::tracks::current_size(session_of({track(1)}), TrackId{9}), std::nullopt);
}

TEST_F(HeaderFrames, TrackMenuFromThePlate) {
  ASSERT_TRUE(app.run("edit.select", ew::tracks::exact_select({id(0), id(1)})).has_value());
  frame();
  const Rect plate = header_layout(header(1), TrackKind::Audio, 0, false).plate;
  // Button 1 is the right one. The pause keeps this click from being joined to an earlier one as a
  // double click.
  const auto open_menu = [&] {
    pause();
    click((plate.left + plate.right) / 2.0F, (plate.top + plate.bottom) / 2.0F, 1);
  };
  open_menu();
  const auto deactivate = named("Deactivate");
  ASSERT_TRUE(deactivate.has_value());
  // Counted while the menu is already open, so the difference of one belongs to the chosen entry
  // alone.
  const std::size_t before = steps();
  click((deactivate->left + deactivate->right) / 2.0F, (deactivate->top + deactivate->bottom) / 2.0F);
  // The right click on an already selected track must keep the selection, otherwise only the
  // second track would change.
  EXPECT_TRUE(at(0).inactive);  // the selection, both
  EXPECT_TRUE(at(1).inactive);
  EXPECT_FALSE(at(2).inactive);
  EXPECT_EQ(steps(), before + 1);

  open_menu();
  const auto rename = named("Rename...");
  ASSERT_TRUE(rename.has_value());
  click((rename->left + rename->right) / 2.0F, (rename->top + rename->bottom) / 2.0F);
  // Gives the name editor, which the entry asks for, a frame to appear in.
  frame();
  EXPECT_TRUE(named("Name of Keys").has_value());
}

}  // namespace track_header_test

namespace track_header_test {

TEST(VersionMenu, CommandsThenEveryVersionTheActiveChecked) {
  auto t = track(4);
  // The first three rows are the commands and the versions start at row 3, so a track with one
  // version has four rows.
  const auto one = version_menu_rows(t);
  ASSERT_EQ(one.size(), 4U);
  EXPECT_EQ(one[0].command, "track.clipset_new");
  EXPECT_EQ(one[1].command, "track.clipset_duplicate");
  EXPECT_EQ(one[2].command, "track.clipset_delete_unused");
  EXPECT_EQ(one[2].params, (nlohmann::ordered_json{{"track", 4}}));
  EXPECT_TRUE(one[3].checked);

  t.clipsets.push_back(davud_model::track::Clipset::create(t.clipsets[0].name));  // the same name twice
  const auto two = version_menu_rows(t);
  ASSERT_EQ(two.size(), 5U);
  // Equal labels are allowed, so a version is chosen by its index: row 4 sends index 1.
  EXPECT_EQ(two[3].label, two[4].label);
  EXPECT_EQ(two[4].params, (nlohmann::ordered_json{{"track", 4}, {"index", 1U}}));
  EXPECT_FALSE(two[4].checked);
}

TEST_F(HeaderFrames, VersionMenuMakesAndChoosesVersions) {
  const Rect button = *header_layout(header(0), TrackKind::Audio, 0, false).versions;
  const auto open_menu = [&] {
    pause();
    click((button.left + button.right) / 2.0F, (button.top + button.bottom) / 2.0F);
  };
  open_menu();
  const auto make = named("New...");
  ASSERT_TRUE(make.has_value());
  click((make->left + make->right) / 2.0F, (make->top + make->bottom) / 2.0F);
  // Exactly two versions are needed below, where 1 - active stands for the other one.
  ASSERT_EQ(at(0).clipsets.size(), 2U);
  const std::size_t active = at(0).active_clipset;

  // Choosing the other version makes it play.
  open_menu();
  const std::string other = at(0).clipsets[1 - active].name;
  std::optional<Rect> entry;
  // Looks for the entry that is not selected. The label alone may also match the active version,
  // and named() would return whichever comes first.
  for (const auto& node : davud_ui::docking::kit_context(app.core).access().nodes()) {
    if (node.label == other && !node.selected) entry = Rect{node.rect.left, node.rect.top, node.rect.right, node.rect.bottom};
  }
  ASSERT_TRUE(entry.has_value()) << other;
  click((entry->left + entry->right) / 2.0F, (entry->top + entry->bottom) / 2.0F);
  EXPECT_EQ(at(0).active_clipset, 1 - active);
}

}  // namespace track_header_test


namespace track_header_test {

TEST(ViewMenu, LabelsKindsChannelAndModules) {
  using ew::tracks::view_label;
  EXPECT_EQ(view_label("clipsets"), "versions");
  EXPECT_EQ(view_label("clip_level"), "clip level");
  EXPECT_EQ(view_label("waveform"), "waveform");
  EXPECT_EQ(view_label("volume"), "volume");
  // An unknown view id is shown as it is, so a label is never empty because of a missing name.
  EXPECT_EQ(view_label("no such view"), "no such view");

  using Views = std::vector<std::string_view>;
  EXPECT_EQ(ew::tracks::kind_views(TrackKind::Midi), (Views{"notes", "blocks", "volume", "pan", "mute"}));
  EXPECT_EQ(ew::tracks::kind_views(TrackKind::Video), (Views{"waveform", "blocks", "volume", "pan", "mute"}));
  EXPECT_EQ(ew::tracks::kind_views(TrackKind::Folder), (Views{"volume", "pan", "mute"}));
  EXPECT_EQ(ew::tracks::kind_views(TrackKind::Vca), (Views{"volume", "pan", "mute"}));

  // The console's parameters: none for MIDI, master-only ones on the Master alone, never the selector.
  EXPECT_TRUE(ew::tracks::channel_views(track(1, {}, TrackKind::Midi)).empty());
  const auto audio_rows = ew::tracks::channel_views(track(1));
  const auto master_rows = ew::tracks::channel_views(track(2, {}, TrackKind::Master));
  ASSERT_FALSE(audio_rows.empty());
  // The Master has all the rows it needs beyond those of an audio track, so its list must be
  // longer.
  EXPECT_GT(master_rows.size(), audio_rows.size());
  EXPECT_EQ(audio_rows.front(), (ew::tracks::ViewEntry{"EQ In", "plugin:253:eq"}));
  for (const auto& row : master_rows) EXPECT_NE(row.view, "plugin:253:desk");
  EXPECT_FALSE(ew::tracks::channel_views(track(3, {}, TrackKind::Instrument)).empty());

  // Inserts in slots 1 and 3: view ids with the keys "a" and "c".
  auto t = track(4);
  // Slots 1 and 3 are filled and slot 2 is left empty. The ids must come out as "a" and "c", taken
  // from the slot and not from the place in the list, which has only two modules.
  t.mixer.inserts[0] = davud_model::mixer::Insert::create("gain");
  t.mixer.inserts[2] = davud_model::mixer::Insert::create("gain");
  const auto info = davud_engine::cmd::clap::plugin_info("gain");
  // Both checks must hold first, because the info and its first parameter are read below.
  ASSERT_TRUE(info.has_value());
  ASSERT_FALSE(info->params.empty());
  const auto modules = ew::tracks::module_views(t);
  ASSERT_EQ(modules.size(), 2U);
  EXPECT_EQ(modules[0].name, info->name);
  EXPECT_EQ(modules[0].params.front().view, "plugin:a:" + info->params.front().id);
  EXPECT_EQ(modules[1].params.front().view, "plugin:c:" + info->params.front().id);
  EXPECT_TRUE(ew::tracks::module_views(track(5)).empty());

  // The selector names a module's parameter after the module.
  const std::string first = info->params.front().id;
  EXPECT_EQ(ew::tracks::view_label_of(t, "plugin:a:" + first), info->name + " " + info->params.front().name);
  // A parameter that the module does not know keeps its id after the module's name. When the slot
  // itself is empty there is no module to name, and the plain label of the id is used.
  EXPECT_EQ(ew::tracks::view_label_of(t, "plugin:a:nothing"), info->name + " nothing");
  EXPECT_EQ(ew::tracks::view_label_of(t, "plugin:b:" + first), view_label("plugin:b:" + first));  // empty slot
  EXPECT_EQ(ew::tracks::view_label_of(t, "volume"), "volume");
}

TEST_F(HeaderFrames, ViewChosenFromTheSelector) {
  const Rect selector = *header_layout(header(0), TrackKind::Audio, 0, false).view;
  click((selector.left + selector.right) / 2.0F, (selector.top + selector.bottom) / 2.0F);
  const auto volume = named("volume");
  ASSERT_TRUE(volume.has_value());
  click((volume->left + volume->right) / 2.0F, (volume->top + volume->bottom) / 2.0F);
  EXPECT_EQ(at(0).view, "volume");
  // The choice applies to the clicked track; the next one keeps its view.
  EXPECT_EQ(at(1).view, "waveform");
  // The announced rectangle equals the computed one, which ties the layout table to what is really
  // drawn.
  EXPECT_EQ(*named("Track view for Bass"), selector);
}

}  // namespace track_header_test

namespace track_header_test {

TEST(NoteMenu, CurrentMarksAndParameters) {
  auto t = track(7);
  // Position 0 stands for no colour. A colour outside the palette matches no entry, so the menu
  // then has nothing to mark.
  EXPECT_EQ(current_swatch(t), 0U);  // no colour: "Default"
  t.note_color = davud_model::Rgb{255, 98, 92};
  EXPECT_EQ(current_swatch(t), 4U);
  t.note_color = davud_model::Rgb{1, 2, 3};
  EXPECT_EQ(current_swatch(t), std::nullopt);

  const struct {
    std::optional<float> size;
    std::optional<std::size_t> step;
  } sizes[] = {{std::nullopt, 0}, {10.5F, 0}, {12.004F, 1}, {12.02F, std::nullopt}, {17.0F, 3}};
  // Sizes are compared with a small tolerance: 12.004 still counts as step 1, 12.02 does not. A
  // size of 10.5 marks the same entry as no size at all.
  for (const auto& c : sizes) {
    t.note_size = c.size;
    EXPECT_EQ(current_note_size(t), c.step) << c.size.value_or(-1.0F);
  }
  using Json = nlohmann::ordered_json;
  // Entry 0 sends null, which clears the setting instead of storing the default as a value of its
  // own.
  EXPECT_EQ(swatch_params(TrackId{7}, 0), (Json{{"track", 7}, {"color", nullptr}}));
  EXPECT_EQ(swatch_params(TrackId{7}, 2), (Json{{"track", 7}, {"color", {250, 214, 92}}}));
  EXPECT_EQ(size_params(TrackId{7}, 0), (Json{{"track", 7}, {"size", nullptr}}));
  EXPECT_EQ(size_params(TrackId{7}, 1), (Json{{"track", 7}, {"size", 12.0F}}));
}

TEST_F(HeaderFrames, NoteStyleFromTheNoteColumn) {
  app.engine.session_mut().edit.flags.insert("edit_view.comments");
  frame();
  const auto note = named("Note for Keys");
  ASSERT_TRUE(note.has_value());
  const auto open_menu = [&] {
    pause();
    // A right click opens the style menu, where a left click would start typing in the note.
    click(note->left + 10.0F, note->top + 10.0F, 1);
  };
  open_menu();
  const auto red = named("Text color Red");
  ASSERT_TRUE(red.has_value());
  click((red->left + red->right) / 2.0F, (red->top + red->bottom) / 2.0F);
  ASSERT_TRUE(at(1).note_color.has_value());
  EXPECT_EQ(*at(1).note_color, (davud_model::Rgb{255, 98, 92}));
  // The colour belongs to the second track's note alone.
  EXPECT_FALSE(at(0).note_color.has_value());

  open_menu();
  const auto medium = named("Medium");
  ASSERT_TRUE(medium.has_value());
  click((medium->left + medium->right) / 2.0F, (medium->top + medium->bottom) / 2.0F);
  // "Medium" is the 12.0 that size_params gives for step 1 in the table above.
  EXPECT_EQ(at(1).note_size, 12.0F);
}

}  // namespace track_header_test

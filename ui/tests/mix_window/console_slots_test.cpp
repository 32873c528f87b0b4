// A strip's insert and instrument slots driven through the toolkit's event
// queue against a real engine: the picker opened by a click, a search and a
// pick, a pick in the tree, moving and copying an insert by drag and drop,
// Command-click bypass, the Bypass and Remove menu and the window toggle.
// Each gesture is its one named undo step.

#include <gtest/gtest.h>

#include <map>

#include "console_fixture.h"
#include "davud/ui/docking/floating.h"
#include "davud/ui/mix_window/module_picker.h"
#include "davud/ui/mix_window/plugin_menu.h"

namespace console_slots_test {

using davud_kit::ui::Role;
using davud_ui::WindowKey;
namespace picker = davud_ui::mix_window::module_picker;
namespace plugin_menu = davud_ui::mix_window::plugin_menu;

// Gives the tests one mono track and helpers that read and fill its insert slots. Clicks and drags
// go to rectangles found by label. Their effect is checked in three places: the session's inserts,
// the undo step count, and the picker and window state, which is no part of the undo history.
// PickerOwnWindow, further down, reuses all of this with the picker in an OS window.
class ConsoleSlots : public console_fixture::Console {
 protected:
  void SetUp() override {
    // The display must be large enough for every point the tests aim at, such as the press at
    // (900, 40) near the end.
    ImGui::GetIO().DisplaySize = ImVec2(1400.0F, 1000.0F);
    vox_ = add("Vox", "audio", "mono");
  }
  // An empty string stands for an empty slot and equally for one past the end of the list, so
  // callers need not tell them apart.
  std::string plugin_at(std::size_t slot) {
    const auto& inserts = track(vox_).mixer.inserts;
    return slot < inserts.size() && inserts[slot] ? inserts[slot]->plugin : std::string();
  }
  // False for an empty slot as well, so expecting true also proves that the plug-in is still
  // there.
  bool bypassed(std::size_t slot) {
    const auto& inserts = track(vox_).mixer.inserts;
    return slot < inserts.size() && inserts[slot] && inserts[slot]->bypass;
  }
  // Fills a slot by command. Unlike a pick in the picker it leaves the plug-in's window closed,
  // and tests read steps() only afterwards so that it does not count.
  void put(std::size_t slot, std::string_view plugin) {
    ASSERT_TRUE(app_.run("mix.insert", {{"track", vox_.value}, {"slot", slot}, {"plugin", plugin}}).has_value());
  }
  // Aims at 70 % of the width instead of the centre: on a slot reaching from x = 100 to x = 200
  // the point is x = 170. The index counts from 0, the label from 1.
  ImVec2 slot(std::size_t n) {
    const auto r = find("Insert " + std::to_string(n + 1) + " for Vox", Role::Button);
    EXPECT_TRUE(r) << "insert " << n;
    return r ? ImVec2(r->left + r->width() * 0.7F, r->center_y()) : ImVec2();
  }
  void right_click(ImVec2 at) {
    move(at.x, at.y);
    frame();
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, false); });
    frame();
  }
  // Reads the picker's state from the interface context: its target, its path in the tree, and its
  // place and size. No value means that it is closed.
  std::optional<picker::OpenView> open() { return picker::open_view(*app_.gui_context); }

  davud_model::TrackId vox_;
};

TEST_F(ConsoleSlots, ClickOpensThePickerBelowTheSlotAndAgainClosesIt) {
  frame();
  const auto at = slot(1);
  click(at);
  frame();
  const auto view = open();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->target, (picker::PickerTarget{picker::InsertTarget{vox_, 1}}));
  // An empty path is the top of the tree. Each category entered adds to it, as
  // TreePickThroughACategory shows.
  EXPECT_TRUE(view->path.empty());
  const auto r = find("Insert 2 for Vox", Role::Button);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(view->position.y, r->bottom + 2.0F);
  EXPECT_FLOAT_EQ(view->size.width, 403.0F);
  // The second click must end with the picker closed, not closed and then opened again by the same
  // slot.
  click(slot(1));
  frame();
  EXPECT_FALSE(open());
}

TEST_F(ConsoleSlots, SearchAndPickIsOneInsertStepAndOpensTheWindow) {
  frame();
  const std::size_t before = steps();
  click(slot(0));
  frame();
  type("room");
  frame();
  // The expected rows come from the search function itself, so the test keeps to whatever plug-ins
  // exist instead of naming one.
  const auto rows = plugin_menu::search_rows("room", false, davud_ui::house::plugins(), std::nullopt);
  ASSERT_FALSE(rows.empty());
  const auto row = find(rows[0].label, Role::Button);
  ASSERT_TRUE(row) << rows[0].label;
  click(centre(*row));
  frame();
  EXPECT_EQ(plugin_at(0), rows[0].id);
  // Picking also opens the plug-in's window, yet there is just the one step for the insert,
  // because open windows are not undoable.
  EXPECT_EQ(steps(), before + 1);
  EXPECT_FALSE(open());
  frame();
  EXPECT_NE(std::find(app_.state.plugin_windows.begin(), app_.state.plugin_windows.end(), WindowKey{vox_.value, 0}),
            app_.state.plugin_windows.end());
}

TEST_F(ConsoleSlots, EnterTakesTheHighlightedSearchRow) {
  frame();
  click(slot(2));
  frame();
  type("reverb");
  key(ImGuiKey_DownArrow);
  const auto rows = plugin_menu::search_rows("reverb", false, davud_ui::house::plugins(), std::nullopt);
  // Down moves the highlight from row 0 to row 1, so the search must give at least two rows for
  // the check to mean something.
  ASSERT_GE(rows.size(), 2U);
  key(ImGuiKey_Enter);
  frame();
  EXPECT_EQ(plugin_at(2), rows[1].id);
}

TEST_F(ConsoleSlots, ReopenedPickerStartsWithAnEmptySearch) {
  frame();
  click(slot(0));
  frame();
  // Had this text survived the closing, the reopened picker would still be searching and would
  // show no category rows.
  type("zzz");
  frame();
  key(ImGuiKey_Escape);
  frame();
  EXPECT_FALSE(open());
  click(slot(0));
  frame();
  frame();
  // The tree shows again: its category rows are there.
  EXPECT_TRUE(find("EQ", Role::Button));
}

TEST_F(ConsoleSlots, TreePickThroughACategory) {
  frame();
  const std::size_t before = steps();
  click(slot(3));
  frame();
  const auto eq = find("EQ", Role::Button);
  ASSERT_TRUE(eq);
  click(centre(*eq));
  frame();
  // Entering a category keeps the picker open and makes the path one long. It adds no undo step,
  // so the pick below is the only one.
  ASSERT_TRUE(open());
  ASSERT_EQ(open()->path.size(), 1U);
  const auto info = plugin_menu::plugin_info("eq_7band");
  ASSERT_TRUE(info);
  const auto row = find(info->name, Role::Button);
  ASSERT_TRUE(row);
  click(centre(*row));
  frame();
  EXPECT_EQ(plugin_at(3), "eq_7band");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_FALSE(open());
}

TEST_F(ConsoleSlots, DragMovesAndCommandDragCopies) {
  put(0, "eq_7band");
  frame();
  std::size_t before = steps();
  const auto from = slot(0);
  const auto to = slot(2);
  // The third slot is empty, so this is a plain move: the first slot ends up empty, in one step.
  drag(from, ImVec2(to.x - from.x, to.y - from.y), 6);
  frame();
  EXPECT_EQ(plugin_at(0), "");
  EXPECT_EQ(plugin_at(2), "eq_7band");
  EXPECT_EQ(steps(), before + 1);

  before = steps();
  // Held for the whole drag, the modifier turns the move into a copy, so the source slot keeps its
  // plug-in.
  with_key(ImGuiMod_Ctrl, [&] {
    const auto a = slot(2);
    const auto b = slot(4);
    drag(a, ImVec2(b.x - a.x, b.y - a.y), 6);
  });
  frame();
  EXPECT_EQ(plugin_at(2), "eq_7band");
  EXPECT_EQ(plugin_at(4), "eq_7band");
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(ConsoleSlots, MoveTakesTheOpenWindowAlong) {
  put(0, "eq_7band");
  // The target slot is occupied, and the dropped plug-in takes its place.
  put(2, "room_reverb");
  app_.state.plugin_windows = {WindowKey{vox_.value, 0}};
  frame();
  const auto from = slot(0);
  const auto to = slot(2);
  drag(from, ImVec2(to.x - from.x, to.y - from.y), 6);
  frame();
  EXPECT_EQ(plugin_at(2), "eq_7band");
  // Windows are keyed by track and slot, so the key has to change from slot 0 to slot 2 with the
  // move. Otherwise the open window would point at the emptied slot.
  EXPECT_EQ(app_.state.plugin_windows, (std::vector<WindowKey>{{vox_.value, 2}}));
}

TEST_F(ConsoleSlots, DropOnItselfDoesNothing) {
  put(1, "eq_7band");
  frame();
  const std::size_t before = steps();
  // Three points to the side end on the same slot, so the gesture must leave no undo step.
  drag(slot(1), ImVec2(3.0F, 0.0F), 4);
  frame();
  EXPECT_EQ(plugin_at(1), "eq_7band");
  EXPECT_EQ(steps(), before);
}

TEST_F(ConsoleSlots, CommandClickBypassesWithoutOpening) {
  put(0, "eq_7band");
  frame();
  const std::size_t before = steps();
  with_key(ImGuiMod_Ctrl, [&] { click(slot(0)); });
  frame();
  EXPECT_TRUE(bypassed(0));
  EXPECT_EQ(steps(), before + 1);
  // A plain click would open the window, so the modifier has to replace that action and not add to
  // it.
  EXPECT_TRUE(app_.state.plugin_windows.empty());
}

TEST_F(ConsoleSlots, ClickTogglesTheWindowAndASmallOneGrows) {
  put(0, "eq_7band");
  frame();
  const std::size_t before = steps();
  click(slot(0));
  frame();
  EXPECT_EQ(app_.state.plugin_windows, (std::vector<WindowKey>{{vox_.value, 0}}));
  click(slot(0));
  frame();
  EXPECT_TRUE(app_.state.plugin_windows.empty());
  // Both lists are set by hand to get a window that is open but small. A click then takes it out
  // of small_windows and leaves it open, where a full-size one would have closed.
  app_.state.plugin_windows = {WindowKey{vox_.value, 0}};
  app_.state.small_windows = {WindowKey{vox_.value, 0}};
  click(slot(0));
  frame();
  EXPECT_EQ(app_.state.plugin_windows, (std::vector<WindowKey>{{vox_.value, 0}}));
  EXPECT_TRUE(app_.state.small_windows.empty());
  EXPECT_EQ(steps(), before);
}

TEST_F(ConsoleSlots, MenuBypassThenRemove) {
  put(1, "eq_7band");
  // The window is open beforehand so that the removal at the end can be seen to close it.
  app_.state.plugin_windows = {WindowKey{vox_.value, 1}};
  frame();
  std::size_t before = steps();
  right_click(slot(1));
  auto entry = find("Bypass", Role::Button);
  ASSERT_TRUE(entry);
  click(centre(*entry));
  frame();
  EXPECT_TRUE(bypassed(1));
  EXPECT_EQ(steps(), before + 1);

  before = steps();
  right_click(slot(1));
  // The entry's label shows the state: a tick stands before "Bypass" once the insert is bypassed,
  // so the menu is opened again to see it.
  EXPECT_TRUE(find("\xE2\x9C\x94 Bypass", Role::Button));
  entry = find("Remove", Role::Button);
  ASSERT_TRUE(entry);
  click(centre(*entry));
  frame();
  EXPECT_EQ(plugin_at(1), "");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(app_.state.plugin_windows.empty());
}

TEST_F(ConsoleSlots, MidiTrackShowsItsInstrumentFirst) {
  const auto keys = add("Keys", "midi", "stereo");
  frame();
  EXPECT_TRUE(find("Instrument for Keys", Role::Button));
  EXPECT_TRUE(find("Insert 1 for Keys", Role::Button));
  EXPECT_FALSE(find("Insert 10 for Keys", Role::Button));
  // A new MIDI track holds the built-in instrument: its dot opens the
  // instrument slot's picker.
  const auto r = find("Change instrument for Keys", Role::Button);
  ASSERT_TRUE(r);
  click(centre(*r));
  frame();
  ASSERT_TRUE(open());
  // The target names only the track, since the instrument has no slot number of its own.
  EXPECT_EQ(open()->target, (picker::PickerTarget{picker::InstrumentTarget{keys}}));
}

TEST_F(ConsoleSlots, PickerClosesWhenItsTrackGoes) {
  frame();
  click(slot(0));
  frame();
  ASSERT_TRUE(open());
  // The picker's target now names a track that no longer exists. A few frames later it must have
  // closed by itself.
  ASSERT_TRUE(app_.run("track.delete", {{"tracks", {vox_.value}}}).has_value());
  frame();
  frame();
  frame();
  EXPECT_FALSE(open());
}

}  // namespace console_slots_test

namespace console_slots_test {

// Where the toolkit opens OS windows: a pretend desktop records each window
// the toolkit asks for (its title, place and size) and which one holds the
// OS focus, which the test hands around as a user's clicks would.
struct Desk {
  // What the desk remembers of one OS window. It counts as shown only once the toolkit asks for
  // that, not from its creation.
  struct OsWindow {
    std::string title;
    ImVec2 pos;
    ImVec2 size;
    bool shown = false;
  };
  // Keyed by the toolkit's viewport id, the main window included.
  std::map<ImGuiID, OsWindow> windows;
  ImGuiID focused = 0;  // 0: another application

  // The toolkit hands the callbacks only the viewport; the desk rides on the context.
  static Desk& of(ImGuiViewport* any) {
    (void)any;
    // Valid only between install and remove, which set and clear this pointer. The callbacks are
    // plain function pointers and cannot capture the desk themselves.
    return *static_cast<Desk*>(ImGui::GetIO().UserData);
  }
  static void install(Desk& desk) {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_ViewportsEnable;
    // The toolkit opens OS windows only if the configuration asks for them and the backend claims
    // both abilities, so all three flags are needed.
    io.BackendFlags |= ImGuiBackendFlags_PlatformHasViewports | ImGuiBackendFlags_RendererHasViewports;
    ImGuiPlatformIO& os = ImGui::GetPlatformIO();
    os.Platform_CreateWindow = [](ImGuiViewport* v) { of(v).windows[v->ID] = {"", v->Pos, v->Size, false}; };
    os.Platform_DestroyWindow = [](ImGuiViewport* v) {
      // The main window is entered by hand below, not by the create callback, so its entry must
      // outlive the moment when the toolkit destroys its platform windows.
      if (v != ImGui::GetMainViewport()) of(v).windows.erase(v->ID);
    };
    os.Platform_ShowWindow = [](ImGuiViewport* v) { of(v).windows[v->ID].shown = true; };
    os.Platform_SetWindowPos = [](ImGuiViewport* v, ImVec2 pos) { of(v).windows[v->ID].pos = pos; };
    // The getters return exactly what was last asked for, so this desktop grants each request for
    // a place or size unchanged.
    os.Platform_GetWindowPos = [](ImGuiViewport* v) { return of(v).windows[v->ID].pos; };
    os.Platform_SetWindowSize = [](ImGuiViewport* v, ImVec2 size) { of(v).windows[v->ID].size = size; };
    os.Platform_GetWindowSize = [](ImGuiViewport* v) { return of(v).windows[v->ID].size; };
    // Focus can change from two sides: the toolkit sets it here, and a test writes the field
    // directly to act as the user.
    os.Platform_SetWindowFocus = [](ImGuiViewport* v) { of(v).focused = v->ID; };
    os.Platform_GetWindowFocus = [](ImGuiViewport* v) { return of(v).focused == v->ID; };
    os.Platform_SetWindowTitle = [](ImGuiViewport* v, const char* title) { of(v).windows[v->ID].title = title; };
    ImGuiPlatformMonitor screen;
    screen.MainPos = screen.WorkPos = ImVec2(0, 0);
    screen.MainSize = screen.WorkSize = ImVec2(1920, 1080);
    // The toolkit needs at least one monitor to place windows on. The list is emptied first so
    // that this is the only one.
    os.Monitors.resize(0);
    os.Monitors.push_back(screen);
    ImGuiViewport* main = ImGui::GetMainViewport();
    io.UserData = &desk;
    // The toolkit insists on a handle for the main viewport when OS windows are enabled, and any
    // pointer other than null will do.
    main->PlatformHandle = &desk;
    // With the main window at (0, 0), desktop coordinates equal its own. That is why the tests can
    // compare an OS window's place directly with a slot's rectangle.
    desk.windows[main->ID] = {"main", ImVec2(0, 0), ImVec2(1920, 1080), true};
    desk.focused = main->ID;
  }
  static void remove() {
    // This has to come first: destroying the windows calls back into the desk, which is found
    // through the UserData cleared below.
    ImGui::DestroyPlatformWindows();
    ImGui::GetMainViewport()->PlatformHandle = nullptr;
    ImGuiIO& io = ImGui::GetIO();
    io.UserData = nullptr;
    io.ConfigFlags &= ~ImGuiConfigFlags_ViewportsEnable;
    io.BackendFlags &= ~(ImGuiBackendFlags_PlatformHasViewports | ImGuiBackendFlags_RendererHasViewports);
  }
  // The OS windows bearing that title.
  std::vector<std::pair<ImGuiID, OsWindow>> titled(std::string_view title) const {
    // The windows are copied, so a result shows the desk at the time of the call and does not
    // follow later frames.
    std::vector<std::pair<ImGuiID, OsWindow>> out;
    for (const auto& [id, window] : windows) {
      if (window.title == title) out.emplace_back(id, window);
    }
    return out;
  }
};

// Runs the picker with OS windows enabled on the pretend desktop. The desk goes in after the base
// fixture has made its track and comes out before the desk itself is destroyed. In between, tests
// compare the picker's own state with the window recorded on the desk, and hand the focus around
// by writing desk_.focused.
class PickerOwnWindow : public ConsoleSlots {
 protected:
  void SetUp() override {
    ConsoleSlots::SetUp();
    // The desk is installed into whichever context is current, so it has to be the one the fixture
    // draws with.
    ImGui::SetCurrentContext(ctx_);
    Desk::install(desk_);
    frame();
    // Asked after a frame has run with the new flags. Without this check the tests could go on
    // with the picker drawn inside the main window and prove nothing about OS windows.
    ASSERT_TRUE(davud_ui::floating::native());
  }
  // The desk is a member of this class and is destroyed before the base fixture, so the context
  // must let go of its pointer here.
  void TearDown() override {
    ImGui::SetCurrentContext(ctx_);
    Desk::remove();
  }
  // Gives a window only when exactly one bears the picker's title, so a second one left behind
  // makes a test that expects it fail.
  std::optional<Desk::OsWindow> picker_window() {
    const auto found = desk_.titled("module-picker");
    if (found.size() != 1) return std::nullopt;
    return found[0].second;
  }
  // 0 means that there is no single picker window. On the desk the same 0 means that another
  // application has the focus, so tests check for it before handing the id to focused.
  ImGuiID picker_window_id() {
    const auto found = desk_.titled("module-picker");
    return found.size() == 1 ? found[0].first : 0;
  }

  Desk desk_;
};

TEST_F(PickerOwnWindow, OpensAsAnOsWindowBelowTheSlotAndASecondClickClosesIt) {
  const auto r = find("Insert 2 for Vox", Role::Button);
  ASSERT_TRUE(r);
  EXPECT_FALSE(picker_window());
  click(slot(1));
  // These tests run two frames before they look at the desk, one more than the tests of the picker
  // inside the main window.
  frame();
  frame();
  const auto view = open();
  ASSERT_TRUE(view);
  const auto window = picker_window();
  ASSERT_TRUE(window) << "one OS window of its own";
  EXPECT_TRUE(window->shown);
  EXPECT_FLOAT_EQ(window->pos.x, r->left);
  EXPECT_FLOAT_EQ(window->pos.y, r->bottom + 2.0F);
  EXPECT_FLOAT_EQ(window->size.x, 403.0F);
  EXPECT_FLOAT_EQ(window->size.y, view->size.height);
  // Its place is the slot's, not one remembered from the last opening.
  EXPECT_EQ(app_.gui_context->memory().get<davud_ui::floating::Size>(davud_ui::floating::place_id("module-picker")),
            (davud_ui::floating::Size{r->left, r->bottom + 2.0F}));
  click(slot(1));
  frame();
  frame();
  EXPECT_FALSE(open());
  EXPECT_FALSE(picker_window());
  // Closing drops the stored place, so the next opening is free to follow its own slot.
  EXPECT_FALSE(app_.gui_context->memory().get<davud_ui::floating::Size>(davud_ui::floating::place_id("module-picker")));
}

TEST_F(PickerOwnWindow, AnotherSlotMovesTheWindowThere) {
  // The slots below the open one lie under the picker: the one above is clicked.
  click(slot(3));
  frame();
  frame();
  ASSERT_TRUE(picker_window());
  // With the picker open for the fourth slot, a click on the first retargets it instead of just
  // closing it. The last check makes sure that no second window was left behind.
  click(slot(0));
  frame();
  frame();
  const auto r = find("Insert 1 for Vox", Role::Button);
  ASSERT_TRUE(r);
  const auto window = picker_window();
  ASSERT_TRUE(window);
  EXPECT_FLOAT_EQ(window->pos.y, r->bottom + 2.0F);
  ASSERT_TRUE(open());
  EXPECT_EQ(open()->target, (picker::PickerTarget{picker::InsertTarget{vox_, 0}}));
  EXPECT_EQ(desk_.titled("module-picker").size(), 1U);
}

TEST_F(PickerOwnWindow, SearchAndTreePicksPutTheProcessor) {
  click(slot(0));
  frame();
  frame();
  type("room");
  frame();
  const auto rows = plugin_menu::search_rows("room", false, davud_ui::house::plugins(), std::nullopt);
  ASSERT_FALSE(rows.empty());
  auto row = find(rows[0].label, Role::Button);
  ASSERT_TRUE(row) << rows[0].label;
  click(centre(*row));
  frame();
  EXPECT_EQ(plugin_at(0), rows[0].id);
  EXPECT_FALSE(open());

  // The first slot is filled by now, and a click there would toggle the plug-in's window, so the
  // tree pick uses an empty slot.
  click(slot(3));
  frame();
  frame();
  const auto eq = find("EQ", Role::Button);
  ASSERT_TRUE(eq);
  click(centre(*eq));
  frame();
  const auto info = plugin_menu::plugin_info("eq_7band");
  ASSERT_TRUE(info);
  row = find(info->name, Role::Button);
  ASSERT_TRUE(row);
  click(centre(*row));
  frame();
  EXPECT_EQ(plugin_at(3), "eq_7band");
  EXPECT_FALSE(open());
}

TEST_F(PickerOwnWindow, LeavingForAnotherApplicationClosesItOnlyAfterItHadFocus) {
  struct Case {
    std::string name;
    bool gains_focus;
    bool stays_open;
  };
  // Only a picker that once had the focus may close on losing it. Otherwise one that the desktop
  // never focused would vanish right after opening.
  const std::vector<Case> cases{
      {"focused, then another application", true, false},
      {"never focused", false, true},
  };
  for (const auto& c : cases) {
    click(slot(0));
    frame();
    frame();
    ASSERT_TRUE(open()) << c.name;
    const ImGuiID own = picker_window_id();
    ASSERT_NE(own, 0U) << c.name;
    desk_.focused = c.gains_focus ? own : desk_.windows.begin()->first;
    // The picker has to see who holds the focus in a frame of its own before the focus goes away,
    // or the two cases would look alike.
    frame();
    frame();
    ASSERT_TRUE(open()) << c.name;
    desk_.focused = 0;
    frame();
    frame();
    EXPECT_EQ(open().has_value(), c.stays_open) << c.name;
    // The case that stays open is closed by hand and the focus goes back to the main window, so
    // the next round starts from the same state.
    if (open()) key(ImGuiKey_Escape);
    frame();
    ASSERT_FALSE(open()) << c.name;
    desk_.focused = ImGui::GetMainViewport()->ID;
  }
}

TEST_F(PickerOwnWindow, SecondClickOnTheSlotClosesItAlsoAfterItHadFocus) {
  click(slot(1));
  frame();
  frame();
  desk_.focused = picker_window_id();
  ASSERT_NE(desk_.focused, 0U);
  frame();
  frame();
  ASSERT_TRUE(open());
  // The press on the slot brings the main window to the front.
  const auto at = slot(1);
  move(at.x, at.y);
  frame();
  // Two things that close the picker meet here: it loses the focus to the main window, and its own
  // slot is clicked. Together they must leave it closed. If the loss of focus closed it first and
  // the click then counted as a fresh one, it would open again.
  desk_.focused = ImGui::GetMainViewport()->ID;
  button(true);
  button(false);
  frame();
  frame();
  EXPECT_FALSE(open());
  EXPECT_FALSE(picker_window());
}

TEST_F(PickerOwnWindow, EscapeClosesItAndItReopensWithAnEmptySearch) {
  click(slot(0));
  frame();
  type("zzz");
  frame();
  key(ImGuiKey_Escape);
  frame();
  frame();
  EXPECT_FALSE(open());
  EXPECT_FALSE(picker_window());
  click(slot(0));
  frame();
  frame();
  // Closing and reopening must also give a new OS window, not just new picker state.
  EXPECT_TRUE(picker_window());
  EXPECT_TRUE(find("EQ", Role::Button));
}

TEST_F(PickerOwnWindow, ItsWindowGoesWhenItsTrackGoes) {
  click(slot(0));
  frame();
  frame();
  ASSERT_TRUE(picker_window());
  ASSERT_TRUE(app_.run("track.delete", {{"tracks", {vox_.value}}}).has_value());
  // The toolkit drops an OS window only some frames after its content is no longer drawn, so this
  // takes longer than the closing of the picker itself.
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_FALSE(open());
  EXPECT_FALSE(picker_window());
}

TEST_F(PickerOwnWindow, PressOverTheMainWindowClosesIt) {
  click(slot(0));
  frame();
  frame();
  ASSERT_TRUE(open());
  // The point lies in the main window, off the picker. The test leaves desk_.focused alone, so it
  // is the press that has to close the picker.
  click(ImVec2(900.0F, 40.0F));
  frame();
  EXPECT_FALSE(open());
}

}  // namespace console_slots_test

// The Welcome screen's card and what its actions do to the application:
// Create asks for the new project, Clear empties the recent list, a recent
// project that cannot be opened says so, and the demo song is opened from
// its copy in the Music folder, never in place.

#include "davud/ui/welcome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/frame/hosts_welcome.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/welcome/screen_parts.h"

namespace screen_test {

namespace fs = std::filesystem;
namespace welcome = davud_ui::welcome;
using davud_ui::SoundApp;

// The card is the window less 96 across and 72 down, held to 760..1160 by 520..760. For 1100x700
// that gives 1004x628; for 700x500 it would give 604x428, so the lower limits apply.
TEST(WelcomeCard, SizeFollowsTheWindowWithinItsLimits) {
  struct Case {
    float w, h;
    float card_w, card_h;
  };
  const Case cases[] = {
      {1280, 720, 1160, 648},  // wide: held to 1160
      {1100, 700, 1004, 628},  // in between
      {700, 500, 760, 520},    // small: the least card, overflowing the window
      {2560, 1440, 1160, 760},
  };
  for (const auto& c : cases) {
    // The window starts at (10, 20) rather than the origin, so a card centred without the window's
    // offset would fail the two centre checks.
    const welcome::Card card = welcome::card_in({10, 20, 10 + c.w, 20 + c.h});
    EXPECT_FLOAT_EQ(card.right - card.left, c.card_w) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(card.bottom - card.top, c.card_h) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ((card.left + card.right) / 2, 10 + c.w / 2);
    EXPECT_FLOAT_EQ((card.top + card.bottom) / 2, 20 + c.h / 2);
    // Two equal columns share what is left after 56 points: a 1160 card has columns of 552.
    EXPECT_FLOAT_EQ(card.column, (c.card_w - 56) / 2);
  }
}

// times scales the alpha together with the channels and rounds: 0x40 is 64, 64 * 0.9 = 57.6 gives
// 58, and 255 becomes 230. faint does the same at 0.7, so 138 becomes 97. brighter leaves alpha
// alone and stops at 255: 240 * 1.12 would be 268.8.
TEST(WelcomeColours, ThemeColoursAndTheirFainterForms) {
  const auto dark = welcome::colours_of(false);
  const auto light = welcome::colours_of(true);
  EXPECT_EQ(dark.strong, (davud_kit::ui::Color{0xE4, 0xE7, 0xEE, 255}));
  EXPECT_EQ(dark.muted, (davud_kit::ui::Color{0x8A, 0x90, 0x9E, 255}));
  EXPECT_EQ(dark.accent, (davud_kit::ui::Color{0x40, 0x34, 0xA0, 255}));
  // The backdrop stays near-black in the light theme: its texts stay light.
  EXPECT_EQ(light.strong, dark.strong);
  EXPECT_EQ(light.muted, dark.muted);
  EXPECT_EQ(light.accent, (davud_kit::ui::Color{0x4B, 0x9E, 0x58, 255}));
  // The card outline while hovered: the accent at 0.9.
  EXPECT_EQ(davud_ui::widgets::times(dark.accent, 0.9F), (davud_kit::ui::Color{58, 47, 144, 230}));
  EXPECT_EQ(davud_ui::widgets::times(light.accent, 0.9F), (davud_kit::ui::Color{68, 142, 79, 230}));
  EXPECT_EQ(welcome::faint(dark.muted), (davud_kit::ui::Color{97, 101, 111, 179}));
  EXPECT_EQ(welcome::brighter(dark.accent, 1.12F), (davud_kit::ui::Color{72, 58, 179, 255}));
  EXPECT_EQ(welcome::brighter({240, 250, 10, 255}, 1.12F), (davud_kit::ui::Color{255, 255, 11, 255}));
}

// Runs actions through carry_out against a whole SoundApp. Each test has a folder named after it,
// with a home folder inside where the demo's copy lands, and starts with the screen open. The app
// is a member, so it is built before SetUp changes HOME; only what runs later sees the new one.
class WelcomeActions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / ("welcome actions " + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers of an earlier run would otherwise pass for this run's demo copy.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    welcome::Welcome::open(*app_.welcome);
  }
  // The environment belongs to the whole process, so a demo path left here would reach the next
  // test.
  void TearDown() override { ::unsetenv("DAVUD_DEMO"); }
  void act(const welcome::WelcomeAction& action) {
    // Links are recorded instead of being handed to the system, so a test can check them without
    // starting a browser or mail program.
    welcome::carry_out(app_.core, davud_ui::frame::welcome_host(app_), action,
                       [this](const std::string& url) { opened_.push_back(url); });
  }
  fs::path dir_;
  SoundApp app_{davud_engine::Engine{}, nullptr, {}};
  std::vector<std::string> opened_;
};

TEST_F(WelcomeActions, WhichActionsCloseTheScreen) {
  struct Case {
    const char* what;
    welcome::WelcomeAction action;
    bool stays;
  };
  // OpenRecent closes the screen even though the file is missing; the failure shows in the status
  // line instead.
  const std::vector<Case> cases = {
      {"close", welcome::action::Close{}, false},
      {"create", welcome::action::Create{}, false},
      {"clear", welcome::action::ClearRecent{}, true},
      {"a link", welcome::action::OpenUrl{"mailto:x"}, true},
      {"the tour", welcome::action::SetPage{{welcome::WelcomePage::Kind::Tour, 3}}, true},
      {"a missing recent project", welcome::action::OpenRecent{(dir_ / "gone.kelx").string()}, false},
  };
  for (const auto& c : cases) {
    // Close, Create and OpenRecent hide the screen and Create leaves a question pending, so both
    // are put back before each case.
    welcome::Welcome::open(*app_.welcome);
    app_.dialogs->pending.reset();
    act(c.action);
    EXPECT_EQ(app_.welcome->showing, c.stays) << c.what;
  }
  // Checked after the loop: over all six actions the opener was called once, with the address
  // unchanged.
  EXPECT_EQ(opened_, std::vector<std::string>{"mailto:x"});
}

TEST_F(WelcomeActions, CreateAsksForTheTrimmedNameOrUntitled) {
  for (const auto& [typed, expected] : std::vector<std::pair<std::string, std::string>>{
           {"  Song for Ana  ", "Song for Ana"}, {"   ", "Untitled"}, {"", "Untitled"}}) {
    welcome::Welcome::open(*app_.welcome);
    // Set after open, which puts the name back to Untitled.
    app_.welcome->name = typed;
    act(welcome::action::Create{});
    // pending is an optional holding one of several dialog types: it must be filled before it is
    // dereferenced, and get_if gives null when another dialog was asked for.
    ASSERT_TRUE(app_.dialogs->pending.has_value());
    const auto* asked = std::get_if<davud_ui::dialogs::NewSession>(&*app_.dialogs->pending);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->name, expected) << typed;
    EXPECT_EQ(asked->bit_depth, "24");
    EXPECT_EQ(asked->sample_rate, 48000U);
  }
}

TEST_F(WelcomeActions, ClearEmptiesTheRecentListAndAsksForASave) {
  app_.state.recent_sessions = {"/a.kelx", "/b.kelx"};
  act(welcome::action::ClearRecent{});
  EXPECT_TRUE(app_.state.recent_sessions.empty());
  // Clearing changes the state in memory and raises this flag; the test checks the request, not a
  // written file.
  EXPECT_TRUE(app_.prefs_save_requested);
}

TEST_F(WelcomeActions, ARecentProjectThatCannotBeOpenedSaysWhy) {
  const std::string path = (dir_ / "gone.kelx").string();
  act(welcome::action::OpenRecent{path});
  // Only the start is compared, since the reason after the colon comes from the failed open.
  EXPECT_TRUE(app_.status.starts_with("Could not open " + path + ": ")) << app_.status;
}

TEST_F(WelcomeActions, PagesDropTheTourAnimation) {
  act(welcome::action::SetPage{{welcome::WelcomePage::Kind::Tour, 2}});
  EXPECT_EQ(app_.welcome->page, (welcome::WelcomePage{welcome::WelcomePage::Kind::Tour, 2}));
  // A default WelcomePage is the Start page. Leaving the tour must also let go of its player,
  // which is checked two lines down.
  act(welcome::action::SetPage{{}});
  EXPECT_EQ(app_.welcome->page.kind, welcome::WelcomePage::Kind::Start);
  EXPECT_EQ(app_.welcome->player.player, nullptr);
  // Opening again resets the name and the page.
  app_.welcome->name = "x";
  welcome::Welcome::open(*app_.welcome);
  EXPECT_EQ(app_.welcome->name, "Untitled");
  EXPECT_TRUE(app_.welcome->showing);
}

TEST_F(WelcomeActions, DemoMissingSaysSo) {
  ::setenv("DAVUD_DEMO", (dir_ / "nowhere").c_str(), 1);
  // The folder was emptied in SetUp and nowhere was never made, so the lookup fails. The screen
  // still closes, leaving the status line to tell why.
  act(welcome::action::OpenDemo{});
  EXPECT_FALSE(app_.welcome->showing);
  EXPECT_EQ(app_.status, "The demo song is not in this copy of DAVUD");
}

TEST_F(WelcomeActions, DemoOpensItsCopyInTheMusicFolder) {
  // A real project as the demo: saved by an engine of its own.
  const fs::path demo = dir_ / "Demo" / "Sample";
  fs::create_directories(demo);
  {
    // The inner block ends the maker before app_ opens the project, so two engines never hold it
    // at once.
    SoundApp maker{davud_engine::Engine{}, nullptr, {}};
    ASSERT_TRUE(maker.run("session.new", {{"name", "Sample"}, {"path", (demo / "Sample.kelx").string()}}).has_value())
        << maker.status;
    ASSERT_TRUE(maker.run("track.new", {{"name", "Keys"}}).has_value());
    ASSERT_TRUE(maker.run("session.save", nlohmann::ordered_json::object()).has_value()) << maker.status;
  }
  ASSERT_TRUE(fs::is_regular_file(demo / "Sample.kelx"));
  // A file the project knows nothing of: finding it in the copy shows that the folder is copied,
  // not just the project file.
  std::ofstream(demo / "notes.txt") << "kept";
  ::setenv("DAVUD_DEMO", demo.c_str(), 1);
  act(welcome::action::OpenDemo{});
  const fs::path copy = dir_ / "home" / "Music" / "DAVUD" / "Sample";
  EXPECT_TRUE(fs::is_regular_file(copy / "Sample.kelx"));
  EXPECT_TRUE(fs::is_regular_file(copy / "notes.txt"));
  ASSERT_TRUE(app_.engine.path().has_value()) << app_.status;
  // The engine must hold the copy's path, because a later save goes where the engine's path points
  // and the original has to stay as it is.
  EXPECT_EQ(fs::path(*app_.engine.path()), copy / "Sample.kelx");
}

TEST_F(WelcomeActions, DemoAsksToSaveUnsavedWorkFirst) {
  const fs::path demo = dir_ / "Demo";
  fs::create_directories(demo);
  // An empty object is enough, as the test ends at the question, before the demo is opened.
  std::ofstream(demo / "Sample.kelx") << "{}";
  ::setenv("DAVUD_DEMO", demo.c_str(), 1);
  // A new track makes the session dirty, which is what brings up the question; the next check
  // makes sure of it.
  ASSERT_TRUE(app_.run("track.new", {{"name", "Unsaved"}}).has_value());
  ASSERT_TRUE(app_.engine.is_dirty());
  act(welcome::action::OpenDemo{});
  ASSERT_TRUE(app_.dialogs->pending.has_value());
  const auto* question = std::get_if<davud_ui::dialogs::SaveChanges>(&*app_.dialogs->pending);
  ASSERT_NE(question, nullptr);
  // The open command waits inside the question under its id. The single track left in the session
  // shows it has not run yet.
  EXPECT_EQ(question->held.id, "session.open");
  EXPECT_EQ(app_.engine.session().tracks.size(), 1U) << "nothing opened yet";
}

}  // namespace screen_test

#pragma once
// The Welcome screen: a full-window overlay shown at a start without files
// to open and after a project is closed. It offers a new project, the
// recent projects, the Open Project dialog, the Feature Tour, the user
// guide, a support mail and, while no project was opened yet, the demo song.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/layout/rect.h"
#include "davud/ui/tour/page.h"
#include "davud/ui/welcome/rows.h"

namespace davud_ui {
struct AppCore;
class Window;
}  // namespace davud_ui

namespace davud_ui::welcome {

struct WelcomePage {
  enum class Kind : std::uint8_t { Start, Tour };
  Kind kind = Kind::Start;
  std::uint32_t clip = 0;  // Tour
  friend bool operator==(const WelcomePage&, const WelcomePage&) = default;
};

struct Welcome {
  bool showing = false;
  WelcomePage page;
  tour::Stage player;  // runs only on the Tour page
  std::string name = "Untitled";
  RecentRows recent;
  SessionWatch watch;
  // The controls of the last frame drawn, by their accessible labels.
  struct Drawn {
    std::string label;
    davud_kit::layout::Rect rect;
    bool selected = false;
  };
  std::vector<Drawn> drawn;

  // Opens the screen: the start page, "Untitled", the rows rebuilt and the
  // session path seen afresh.
  static void open(Welcome& state);
  // Closes it; the name and the rows stay until the next opening.
  void close();
};

// What the user did during one frame; the last control drawn wins.
namespace action {
struct Close {};
struct Create {};
struct Browse {};
struct OpenRecent {
  std::string path;
};
struct ClearRecent {};
struct OpenUrl {
  std::string url;
};
struct SetPage {
  WelcomePage page;
};
struct OpenDemo {};
}  // namespace action
using WelcomeAction = std::variant<action::Close, action::Create, action::Browse, action::OpenRecent,
                                   action::ClearRecent, action::OpenUrl, action::SetPage, action::OpenDemo>;

// The card inside a content rectangle: its sides and its column width.
struct Card {
  float left = 0, top = 0, right = 0, bottom = 0;
  float column = 0;
};
Card card_in(const davud_kit::layout::Rect& content);

// What the screen needs of the application beyond its core: its own state,
// the request to save the settings, and the features its doors open.
struct Host {
  Welcome& welcome;
  bool& prefs_save_requested;
  // Asks for a new project of that name in the New Project dialog.
  std::function<void(const std::string& name)> new_project;
  // Runs the pick of the menu item `path` whose command is `id`.
  std::function<void(std::string_view id, std::string_view path)> invoke_menu;
  // Before a command that replaces the open project: true when the question
  // whether to save took it over (the caller must not run it).
  std::function<bool(std::string_view id, const nlohmann::ordered_json& params)> ask_to_save;
  // Opens the project named by the parameters of "session.open"; a failure
  // warns with `refusal` and its error.
  std::function<void(const nlohmann::ordered_json& params, const std::string& refusal)> open_project;
  // The folder the file dialogs start in, shown under the name box.
  std::function<std::string()> home_folder;
};

// Carries out an action after the frame was drawn; `open_url` hands a
// link to the desktop.
void carry_out(AppCore& core, const Host& host, const WelcomeAction& action,
               const std::function<void(const std::string&)>& open_url);

// What the screen shows, for programs that drive the window: null while
// closed, else its page, the chosen clip and the controls of the last frame,
// their rectangles less `origin` (the main window's corner: window points).
nlohmann::ordered_json report(const Welcome& welcome, std::array<float, 2> origin = {0.0F, 0.0F});

// The per-frame entry: nothing while the screen is closed.
void show(AppCore& core, const Host& host, Window& window);

// Opens the demo song's copy in the user's Music folder, copying it first;
// failures land in the status area.
void open_demo(AppCore& core, const Host& host);

}  // namespace davud_ui::welcome

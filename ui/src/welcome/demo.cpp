// Opening the demo song: never in place, always its copy in the user's
// Music folder, so that the installed demo stays as it came.

#include <string>

#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/welcome.h"
#include "davud/ui/welcome/files.h"

namespace davud_ui::welcome {

void open_demo(AppCore& core, const Host& host) {
  const auto source = demo();
  if (!source) {
    core.warn(std::string(i18n::tr("The demo song is not in this copy of DAVUD")));
    return;
  }
  const auto path = copy_demo(*source, demo_copy());
  if (!path) {
    core.warn(std::string(i18n::tr("The demo song could not be copied")) + ": " + path.error());
    return;
  }
  // Invalid characters are replaced so that the path always travels as text.
  const std::string text = nlohmann::json::parse(nlohmann::json(path->string())
                                                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                               .get<std::string>();
  const nlohmann::ordered_json params{{"path", text}};
  if (host.ask_to_save("session.open", params)) return;
  if (auto opened = core.run("session.open", params); !opened)
    core.warn("Could not open " + text + ": " + opened.error());
}

}  // namespace davud_ui::welcome

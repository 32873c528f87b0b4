/*
 * Gathers the services, the audio opener and the control server starter that the application runs
 * on into one Platform value.
 */
#include <memory>

#include "davud/studio/app.h"
#include "davud/studio/control_server.h"
#include "davud/studio/dialogs.h"
#include "davud/studio/midi_ports.h"
#include "davud/studio/net.h"

namespace davud_studio {

Platform system_platform(std::shared_ptr<control_server::OwedReplies> owed) {
  Platform platform;
  services::add_dialogs(platform.services);
  platform.services.fetch_text =
      std::make_shared<const std::function<std::optional<std::string>(std::string_view)>>(&net::read_text);
  if (system_panel::available()) platform.services.sound_panel = [] { system_panel::open(); };
  platform.services.midi = midi_ports::service();
  platform.open_audio = &open_player;
  // The closure keeps its own share of the owed count, so each server it starts works with the
  // same one.
  platform.start_control = [owed = std::move(owed)](std::uint16_t port) {
    return control_server::start(port, &window::wake, owed);
  };
  return platform;
}

}  // namespace davud_studio

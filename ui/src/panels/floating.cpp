#include "davud/ui/panels/floating.h"

#include "davud/ui/panels/about.h"
#include "davud/ui/panels/transport/big_counter.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/toolbar/dock.h"

namespace davud_ui::panels {

void floating(SoundApp& app, davud_kit::ui::Context& kit) {
  transport::big_counter(app, kit);
  toolbar::loose_transport(app, kit, app.toolbar);
  about::about(app, kit);
  about::session_info(app, kit);
}

}  // namespace davud_ui::panels

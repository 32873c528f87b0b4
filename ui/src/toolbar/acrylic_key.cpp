// The transport key face and its lamp.

#include "davud/ui/toolbar/acrylic_key.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::toolbar {

namespace {

using widgets::Rgba;

// The lamp colour behind each key's acrylic.
Rgba lamp_colour(KeyArt::Key key) {
  switch (key) {
    case KeyArt::Key::Play:
      return widgets::opaque(70, 220, 110);
    case KeyArt::Key::Record:
      return widgets::opaque(255, 64, 64);
    // The keys without a colour of their own share a near-white lamp.
    default:
      return widgets::opaque(236, 238, 246);
  }
}

// The painted key: a metal bezel, an acrylic cap that glows with the lamp
// level, brighter while held, lighter while hovered. The face's rectangle is returned.
Rect paint_key(ImDrawList& painter, const Rect& square, KeyArt art, bool lit, bool held, bool hovered, float lamp) {
  const Rgba bezel_top = widgets::opaque(150, 154, 162);
  const Rgba bezel_bottom = widgets::opaque(62, 64, 70);
  widgets::rounded_vgradient(painter, square, 7.0F, bezel_top, bezel_bottom);
  // A held key's face shrinks by one more unit on each side: on a 48-unit square it goes from 42
  // to 40, which makes the cap look pushed in.
  const float inset = held ? 4.0F : 3.0F;
  const Rect face{square.left + inset, square.top + inset, square.right - inset, square.bottom - inset};
  Rgba cap_top = hovered ? widgets::opaque(214, 216, 222) : widgets::opaque(198, 200, 206);
  Rgba cap_bottom = widgets::opaque(150, 152, 160);
  if (lit || art.active) {
    cap_top = widgets::mix(cap_top, lamp_colour(art.key), 0.45F);
    cap_bottom = widgets::mix(cap_bottom, lamp_colour(art.key), 0.45F);
  }
  // This tint goes over the lit one, so a key that is already lit still shows a flash. Its weight
  // follows the lamp level: 0.75 at full level, 0.375 halfway through the fade.
  if (lamp > 0.0F) {
    cap_top = widgets::mix(cap_top, lamp_colour(art.key), 0.75F * lamp);
    cap_bottom = widgets::mix(cap_bottom, lamp_colour(art.key), 0.75F * lamp);
  }
  widgets::rounded_vgradient(painter, face, 5.0F, cap_top, cap_bottom);
  painter.AddRect(ImVec2(face.left, face.top), ImVec2(face.right, face.bottom),
                  widgets::packed(Rgba{0, 0, 0, 110}), 5.0F, 1.0F);
  return face;
}

}  // namespace

std::string_view icon_of(KeyArt::Key key) {
  switch (key) {
    case KeyArt::Key::ReturnToZero:
      return "rtz";
    case KeyArt::Key::End:
      return "end";
    case KeyArt::Key::Stop:
      return "stop";
    case KeyArt::Key::Play:
      return "play";
    case KeyArt::Key::Record:
      return "record";
  }
  // A value outside the cases above falls back to the stop icon.
  return "stop";
}

// Works out the lamp for one frame from the two stored times. A tap starts a flash that counts as
// held for kFlashSeconds. Each held frame moves times.lamp up to now, so the fade runs from the
// last held frame: half of kFadeSeconds later the level is 0.5. With neither time set and no
// press, the level stays 0.
Lamp lamp_step(LampTimes& times, double now, bool tap, bool pointer_held) {
  if (tap) times.tap = now;
  const bool flashing = times.tap && now - *times.tap < kFlashSeconds;
  Lamp lamp;
  lamp.held = flashing || pointer_held;
  if (lamp.held) {
    times.lamp = now;
    lamp.level = 1.0F;
  } else if (times.lamp) {
    lamp.level = static_cast<float>(std::clamp(1.0 - (now - *times.lamp) / kFadeSeconds, 0.0, 1.0));
  }
  // A flash and a fade run on the clock alone and need further frames without any input. A steady
  // pointer hold keeps the level at 1 and asks for none.
  lamp.repaint = flashing || (!lamp.held && lamp.level > 0.0F);
  return lamp;
}

KeyOutcome acrylic_key(davud_kit::ui::Context& kit, KeyArt art, bool lit, std::string_view hover, bool tap) {
  // The icon name doubles as the key's identity: the tap and lamp times below are stored under ids
  // derived from it, so two keys must not share a name.
  const widgets::Id id = widgets::region_id(icon_of(art.key));
  KeyOutcome outcome;
  // The transport runs also from beneath a menu held open for riding a control.
  outcome.response = widgets::allocate(kit, 48.0F, 48.0F, id, widgets::Sense::clicks().passing_popups());
  const widgets::Response& response = outcome.response;
  widgets::announce(kit, id, davud_kit::ui::Role::Button, hover, response.rect, {}, lit);

  const double now = ImGui::GetTime();
  const widgets::Id tap_id = davud_kit::ui::derive(id, "tap");
  const widgets::Id lamp_id = davud_kit::ui::derive(id, "lamp");
  // The times live in the kit's memory between frames, and either is empty until its first tap or
  // hold.
  LampTimes times{kit.memory().get<double>(tap_id), kit.memory().get<double>(lamp_id)};
  const Lamp lamp = lamp_step(times, now, tap, response.held);
  if (times.tap) kit.memory().insert(tap_id, *times.tap);
  if (times.lamp) kit.memory().insert(lamp_id, *times.lamp);
  outcome.wants_frame = lamp.repaint;

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The face takes lamp.held, not response.held, so a tap passed in by the caller also shows the
  // key pressed for the length of the flash.
  const Rect face = paint_key(painter, response.rect, art, lit, lamp.held, response.hovered, lamp.level);
  const float half = 19.2F / 2.0F;
  icons::draw(painter, {{face.center_x() - half, face.center_y() - half}, {face.center_x() + half, face.center_y() + half}},
              icon_of(art.key), widgets::packed(widgets::opaque(26, 26, 28)), widgets::kept_icon(kit, id));
  widgets::tooltip(kit, response, i18n::tr(hover));
  return outcome;
}

}  // namespace davud_ui::toolbar

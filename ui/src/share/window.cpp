/*
 * Draws the share window, carries out what its buttons asked for and reports what was drawn. While
 * the list is walked, the rows just note clicks in a WindowRequests, and window passes it to
 * carry_out after drawing, because removing a share inside the loop would break the iteration. The
 * rectangles of the frame go into the kit's memory under one key, from which report builds its
 * JSON.
 */
#include "davud/ui/share/window.h"

#include <imgui.h>

#include <array>
#include <cmath>
#include <utility>

#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/share/links.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::share {

namespace {

constexpr float kWidth = 460.0F;

// Where the window and each link's buttons lay in the last frame drawn.
struct DrawnLink {
  std::uint64_t id = 0;
  std::vector<std::pair<std::string, std::array<float, 4>>> buttons;  // English label, screen rectangle
};
struct Drawn {
  std::array<float, 4> window{};
  std::vector<DrawnLink> links;
};
davud_kit::ui::Id drawn_key() { return davud_kit::ui::derive(0, "share_window_drawn"); }

std::array<float, 4> last_item() {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  return {min.x, min.y, max.x - min.x, max.y - min.y};
}

std::string_view state_name(ShareState state) {
  switch (state) {
    case ShareState::Preparing: return "preparing";
    case ShareState::Ready: return "ready";
    case ShareState::Stopped: return "stopped";
    case ShareState::Failed: return "failed";
  }
  return "";
}

std::string tr_text(std::string_view english) { return std::string(i18n::tr(english)); }

void coloured_text(widgets::Rgba colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(colour));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

void wrapped_text(widgets::Rgba colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(colour));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// A circle with a gap turning with the frame clock, `size` across.
void spinner(float size, widgets::Rgba colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float r = size / 2.0F;
  const ImVec2 centre(at.x + r, at.y + r);
  // At 6 radians a second a turn takes a little over one second. The arc covers 4.5 of about 6.28
  // radians, and the rest is the gap.
  const float turn = static_cast<float>(ImGui::GetTime()) * 6.0F;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The radius is one less so that the stroke, 2 wide, stays inside the box: for a size of 12 the
  // arc has radius 5 and the stroke reaches from 4 to 6.
  painter.PathArcTo(centre, r - 1.0F, turn, turn + 4.5F, 16);
  painter.PathStroke(widgets::packed(colour), 2.0F);
  // Drawing on the draw list does not move the cursor, so this reserves the space for the layout.
  ImGui::Dummy(ImVec2(size, size));
}

void state_part(const Share& share, const WindowColours& colours) {
  switch (share.state) {
    case ShareState::Preparing:
      spinner(12.0F, colours.secondary);
      ImGui::SameLine();
      coloured_text(colours.secondary, tr_text("Preparing the link..."));
      break;
    case ShareState::Ready: {
      ImGui::PushFont(ImGui::GetFont(), 11.0F);
      ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(colours.accent));
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
      ImGui::TextUnformatted(share.copy_text().value_or(std::string()).c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      ImGui::PopFont();
      coloured_text(colours.secondary, ready_line(share));
      break;
    }
    case ShareState::Stopped:
      coloured_text(colours.secondary, tr_text("Stopped. The link no longer works."));
      break;
    case ShareState::Failed:
      coloured_text(colours.error, tr_text("The link could not be made."));
      wrapped_text(colours.secondary, share.message);
      break;
  }
}

void link_rows(const Share& share, const WindowColours& colours, WindowRequests& requests, DrawnLink& drawn) {
  ImGui::PushID("share");
  // Rows repeat the same button labels, and ImGui tells widgets apart by id, so the share's id
  // goes on the stack. The mask keeps the low 31 bits, which fit an int without turning negative.
  // Both pushes need their PopID at the end.
  ImGui::PushID(static_cast<int>(share.id & 0x7FFFFFFF));
  const theme::FontId bold = theme::bold(13.0F);
  ImGui::PushFont(bold.font, bold.size);
  ImGui::TextUnformatted(share.name.c_str());
  ImGui::PopFont();
  if (share.size) {
    ImGui::SameLine();
    coloured_text(colours.secondary, *share.size);
  }
  state_part(share, colours);
  bool first = true;
  for (const LinkButton button : buttons_for(share.state)) {
    if (!first) ImGui::SameLine();
    first = false;
    const bool clicked = ImGui::Button(tr_text(button_label(button)).c_str());
    // The rectangle belongs to the item drawn last, so it must be read before anything else is
    // drawn. The label is stored in English, which keeps the keys in report the same in every
    // language.
    drawn.buttons.emplace_back(std::string(button_label(button)), last_item());
    if (!clicked) continue;
    switch (button) {
      case LinkButton::CopyLink:
        if (auto text = share.copy_text()) requests.copy = std::move(text);
        break;
      case LinkButton::StopSharing:
        requests.stop = share.id;
        break;
      case LinkButton::Remove:
        requests.remove = share.id;
        break;
    }
  }
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  ImGui::Separator();
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace

WindowColours window_colours(bool light) {
  if (light) return {widgets::opaque(68, 70, 76), widgets::opaque(62, 116, 180), widgets::opaque(195, 42, 35)};
  return {widgets::opaque(138, 144, 158), widgets::opaque(120, 126, 255), widgets::opaque(255, 64, 64)};
}

// Running links can be stopped and ended ones removed, so in this window a link has to end before
// its row can go.
std::vector<LinkButton> buttons_for(ShareState state) {
  switch (state) {
    case ShareState::Preparing:
      return {LinkButton::StopSharing};
    case ShareState::Ready:
      return {LinkButton::CopyLink, LinkButton::StopSharing};
    case ShareState::Stopped:
    case ShareState::Failed:
      return {LinkButton::Remove};
  }
  return {};
}

std::string_view button_label(LinkButton button) {
  switch (button) {
    case LinkButton::CopyLink:
      return "Copy Link";
    case LinkButton::StopSharing:
      return "Stop Sharing";
    case LinkButton::Remove:
      return "Remove";
  }
  return {};
}

std::string ready_line(const Share& share) {
  if (share.sending) {
    return tr_text("Sending") + " " + megabytes(share.sent) + " / " + megabytes(share.total);
  }
  if (share.received == 0) return tr_text("Ready. It works while DAVUD stays open on this computer.");
  if (share.received == 1) return tr_text("Received once.");
  return tr_text("Times received:") + " " + std::to_string(share.received);
}

// A missing helper outranks the setting, since no link can be made either way. The text is
// returned in English and translated by window.
std::string_view note_for(bool share_after_export, bool helper) {
  if (!helper) return "This copy of DAVUD has no transfer helper.";
  return share_after_export ? "A link is made for every export. Change it in Settings › quist."
                            : "Links are not made on their own. Change it in Settings › quist.";
}

// Reaches the clipboard and the status line through callbacks, either of which may be empty, so it
// needs no ImGui itself.
void carry_out(Shares& shares, const WindowRequests& requests, const std::function<void(const std::string&)>& clipboard,
               const std::function<void(std::string)>& status, Clock::time_point now) {
  if (requests.copy) {
    if (clipboard) clipboard(*requests.copy);
    if (status) status(tr_text("Link copied"));
  }
  if (requests.stop) {
    // The id may have left the list, in which case nothing is stopped. For a running helper the
    // row changes state only after poll has seen the exit.
    if (Share* share = shares.find(*requests.stop)) share->stop(now);
    shares.keep_awake();
  }
  if (requests.remove) shares.forget(*requests.remove);  // keeps the machine awake as the list now needs
}

void window(AppCore& core, Shares* listed, davud_kit::ui::Context& kit) {
  if (listed == nullptr || !listed->open) return;
  Shares& shares = *listed;
  const WindowColours colours = window_colours(theme::LIGHT_THEME);
  const bool after_export = core.state.share_after_export;
  WindowRequests requests;
  Drawn drawn;
  bool open = true;
  const std::string title = tr_text("Share Link");
  widgets::Window frame = widgets::window_with_id(kit, title, davud_kit::ui::derive(0, std::string_view(title)))
                              .default_width(kWidth);
  frame.open = &open;
  std::move(frame).show(kit, [&] {
    // An invisible item of full width keeps the window from shrinking to short rows or an empty
    // list.
    ImGui::Dummy(ImVec2(kWidth, 0.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0F));
    drawn.window = {ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowSize().x, ImGui::GetWindowSize().y};
    for (const auto& share : shares.list()) {
      // The reference is good for this pass only, because the next emplace_back may move the
      // elements.
      DrawnLink& link = drawn.links.emplace_back();
      link.id = share->id;
      link_rows(*share, colours, requests, link);
    }
    if (shares.list().empty()) {
      wrapped_text(colours.secondary,
                                  tr_text("No link yet. Export the mix and its link shows here."));
    }
    wrapped_text(colours.secondary, tr_text(note_for(after_export, shares.available())));
    ImGui::PopStyleVar();
  });
  carry_out(
      shares, requests, [](const std::string& text) { ImGui::SetClipboardText(text.c_str()); },
      [&core](std::string text) { core.warn(std::move(text)); });
  // Closing only hides the window: the shares stay listed and their helpers keep running. From the
  // next call on, the check at the top returns early.
  shares.open = open;
  kit.memory().insert(drawn_key(), std::move(drawn));
}

// Gives null while the window is closed. The list is current but the rectangles are from the last
// drawn frame, so a share added since then has an empty buttons object and a removed one is left
// out.
nlohmann::ordered_json report(davud_kit::ui::Context& kit, const Shares* shares, float corner_x, float corner_y) {
  if (shares == nullptr || !shares->open) return nullptr;
  const Drawn drawn = kit.memory().get<Drawn>(drawn_key()).value_or(Drawn{});
  auto in_window = [&](const std::array<float, 4>& r) {
    // Only the position is shifted: with the corner at (100, 50), a rectangle of 120, 80, 60, 20
    // becomes 20, 30, 60, 20.
    return nlohmann::ordered_json::array({r[0] - corner_x, r[1] - corner_y, r[2], r[3]});
  };
  nlohmann::ordered_json links = nlohmann::ordered_json::array();
  for (const auto& share : shares->list()) {
    nlohmann::ordered_json buttons = nlohmann::ordered_json::object();
    for (const auto& link : drawn.links) {
      if (link.id != share->id) continue;
      for (const auto& [label, rect] : link.buttons) buttons[label] = in_window(rect);
    }
    links.push_back({{"buttons", std::move(buttons)},
                     {"name", share->name},
                     {"received", share->received},
                     {"state", state_name(share->state)}});
  }
  return {{"links", std::move(links)}, {"window", in_window(drawn.window)}};
}

}  // namespace davud_ui::share

// The quist page (the share-link service and its one preference) and the
// About page (the running version, the update state and its switch).

#include <imgui.h>

#include <algorithm>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/plugins/preset_names.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/settings/page_values.h"
#include "davud/ui/settings/pages.h"
#include "davud/ui/share/link_command.h"
#include "davud/ui/app_core.h"
#include "davud/ui/updates/check.h"
#include "davud/ui/updates/in_app.h"
#include "davud/ui/records/updates/known.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::settings {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::packed;
using widgets::white_at;

// Used both as the logo's tooltip and as the link it opens.
constexpr std::string_view kQuistSite = "https://quist.example";
// The footer of the About page writes its visible text out separately, so a change here has to be
// made there too.
constexpr std::string_view kMakerSite = "https://brask.example";

// Hands an https address to the desktop's browser; anything else is refused.
void open_link(AppCore& core, std::string_view link) {
  // The one place where links are checked before they are opened. That matters most for the
  // download link, which comes from the update data and is not a constant in this file.
  if (!opens_safely(link)) {
    core.warn("Only secure web links can be opened.");
    return;
  }
  // A returned value is the message of a failure and is shown as a warning; an empty result shows
  // nothing.
  if (auto failed = app::preset_bar::open_folder(std::string(link))) core.warn(*failed);
}

void paragraph(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, packed(muted_colour()));
  ImGui::PushTextWrapPos(0.0F);
  // The end pointer is passed because a string_view need not end in a zero byte. Start and end
  // come from separate tr calls, so tr must return the same storage each time for the same text.
  ImGui::TextUnformatted(i18n::tr(text).data(), i18n::tr(text).data() + i18n::tr(text).size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace

// The header is painted straight onto the window's draw list, which does not move ImGui's layout.
// The cards below it use the share list that the host holds.
void quist(AppCore& core, const Host& host, davud_kit::ui::Context& kit) {
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // Half of the 26 pixels that the dummy below reserves, so logo, rule and text share one centre
    // line. The two numbers must change together.
    const float mid = p.y + 13.0F;
    // The measured width places everything to the right of it: at w = 40 the click area ends at
    // p.x + 42, the rule stands at p.x + 52 and the text starts at p.x + 64.
    const auto [w, h] = widgets::draw_text(painter, Family::Bold, 15.0F, p.x + 1.0F, mid, Anchor::LeftCenter,
                                           text_colour(), "quist");
    (void)h;
    const Rect logo{p.x, mid - 10.0F, p.x + w + 2.0F, mid + 10.0F};
    const davud_kit::ui::Id id = davud_kit::ui::derive(0, "quist_logo");
    // The same ID serves the mouse handling and the announced button, so both stand for one
    // element.
    const auto r = widgets::sense(kit, logo, id, widgets::Sense::clicks());
    widgets::announce(kit, id, davud_kit::ui::Role::Button, "quist website", logo);
    if (r.hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      widgets::tooltip(r, kQuistSite);
    }
    if (r.clicked) open_link(core, kQuistSite);
    painter.AddRectFilled(ImVec2(p.x + w + 12.0F, mid - 7.0F), ImVec2(p.x + w + 13.0F, mid + 7.0F),
                          packed(white_at(30)));
    widgets::draw_text(painter, Family::Proportional, 11.0F, p.x + w + 24.0F, mid, Anchor::LeftCenter, muted_colour(),
                       i18n::tr("Included in DAVUD under license"));
    // Reserves the header's space in the layout. Without it the first card would be drawn over the
    // header.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 26.0F));
  }
  // A reference to the shared object, so setting links.open further down reaches the code that
  // shows the list.
  share::Shares& links = share::shares_of(host.shares);
  const bool helper = links.available();
  const std::size_t shares = links.list().size();
  // Counts only live links, while shares above counts all of them. The cast is needed because
  // count_if returns a signed number.
  const auto active = static_cast<std::size_t>(
      std::ranges::count_if(links.list(), [](const auto& link) { return link->live(); }));
  card(kit, "LINK", [&](Card& c) {
    // A missing helper is explained first, whatever the preference says. The switch itself still
    // shows the stored value.
    const std::string_view explanation = !helper ? "This copy of DAVUD has no transfer helper"
                                         : core.state.share_after_export
                                             ? "When an export finishes, the link for the client is made at once"
                                             : "Exports finish without a link";
    c.switch_row(core, "Link after export", explanation, core.state.share_after_export, "ui.share_after_export");
    const std::string count = active_links_text(active);
    c.row_said("Active links", count, "", [&](RowControls& controls) {
      const float w = widgets::text_size(Family::Bold, 11.5F, i18n::tr("Show Links")).first + 26.0F;
      controls.place(w, 28.0F);
      // Depends on all shares and not on the live ones: with three links that have ended, the row
      // says "No active links" but the list can still be opened.
      ImGui::BeginDisabled(shares == 0);
      if (key(kit, "Show Links", false).clicked) links.open = true;
      ImGui::EndDisabled();
    });
  });
  card(kit, "ABOUT", [&](Card&) {
    ImGui::Dummy(ImVec2(0, 9.0F));
    paragraph(
        "Peer-to-peer delivery by Brask Labs: the file goes from this computer straight to the client, encrypted "
        "end to end, with no cloud in between.");
    paragraph(
        "Included with DAVUD, with no monthly fee, for the files exported from within DAVUD. It is not a "
        "subscription to quist on its own.");
    paragraph(
        "The link works while DAVUD is open; the client receives the file with the quist app, free for receiving.");
    ImGui::Dummy(ImVec2(0, 4.0F));
  });
}

// Works on a local copy of the update state. Buttons and switches change that copy and set
// changed, and updates::keep hands it back once after the card; a change made without setting
// changed would be lost.
void about(AppCore& core, const Host& host, davud_kit::ui::Context& kit) {
  updates::Known known = updates::known(core, host.update_run);
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    // The banner is painted at fixed offsets from this rectangle. Its height of 176 must match the
    // dummy that reserves the space afterwards.
    const Rect banner{p.x, p.y, p.x + w, p.y + 176.0F};
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled(ImVec2(banner.left, banner.top), ImVec2(banner.right, banner.bottom),
                          packed(widgets::opaque(1, 2, 4)), 10.0F);
    ImFont* brand = fonts::family_in_atlas("brand-bold");
    // The brand font may be missing from the atlas, and the pointer is used right below, so the
    // ordinary bold font takes its place.
    if (brand == nullptr) brand = widgets::font_of(Family::Bold);
    const std::string_view word = "DAVUD";
    const ImVec2 size = brand->CalcTextSizeA(15.0F, FLT_MAX, 0.0F, word.data(), word.data() + word.size());
    // AddText takes the top left corner, so half the text height is taken off to centre the word
    // 23 pixels above the banner's bottom edge.
    painter.AddText(brand, 15.0F, ImVec2(banner.left + 18.0F, banner.bottom - 23.0F - size.y / 2.0F),
                    packed(widgets::white), word.data(), word.data() + word.size());
    const std::string version = std::string(i18n::tr("Version")) + " " + std::string(updates::kRunningVersion);
    const float vw = widgets::text_size(Family::Proportional, 11.5F, version).first;
    // Right-aligned by measuring first: with the banner's right edge at 600 and a width of 70, the
    // text starts at 512 and ends 18 pixels before the edge. The tagline below is placed in the
    // same way.
    widgets::draw_text(painter, Family::Proportional, 11.5F, banner.right - 18.0F - vw, banner.bottom - 30.0F,
                       Anchor::LeftCenter, white_at(219), version);
    const std::string_view tagline = "Built for What\u2019s Next.";
    const float tw = widgets::text_size(Family::Proportional, 10.0F, tagline).first;
    widgets::draw_text(painter, Family::Proportional, 10.0F, banner.right - 18.0F - tw, banner.bottom - 15.0F,
                       Anchor::LeftCenter, white_at(127), tagline);
    ImGui::Dummy(ImVec2(w, 176.0F));
  }
  ImGui::Dummy(ImVec2(0, 6.0F - ImGui::GetStyle().ItemSpacing.y));
  // Worked out before the buttons are drawn, as is newer below. A click on this page therefore
  // shows in the status no earlier than the next frame.
  const VersionStatus status = version_status(known, updates::now_seconds());
  const auto newer = known.newer();
  bool changed = false;
  card(kit, "UPDATES", [&](Card& c) {
    c.row_said("Version status", status.title, status.line, [&](RowControls& controls) {
      // Placed before the check button, so it takes the outer right position when there is a
      // version to download.
      if (newer) {
        const float w = widgets::text_size(Family::Bold, 11.5F, i18n::tr("Download")).first + 26.0F;
        controls.place(w, 28.0F);
        if (key(kit, "Download", true).clicked) open_link(core, newer->link);
      }
      const float w = widgets::text_size(Family::Bold, 11.5F, i18n::tr("Check for Updates")).first + 26.0F;
      controls.place(w, 28.0F);
      // A second check cannot be asked for while one is running. BeginDisabled must be matched by
      // the EndDisabled below, or later widgets would be disabled too.
      ImGui::BeginDisabled(known.status == updates::CheckStatus::Checking);
      if (key(kit, "Check for Updates", false).clicked) {
        // Only marks the wish for a check in the copy; nothing is started at this point.
        known.check_now = true;
        changed = true;
      }
      ImGui::EndDisabled();
    });
    if (newer) {
      // Asks for the notes with the code of the current interface language. Without notes the
      // separator and the heading are left out as well.
      if (auto notes = updates::notes_of(*newer, i18n::code(i18n::lang()))) {
        c.separator_only();
        ImGui::Dummy(ImVec2(0, 9.0F - ImGui::GetStyle().ItemSpacing.y));
        heading("WHAT\u2019S NEW");
        ImGui::PushTextWrapPos(0.0F);
        ImGui::TextUnformatted(notes->c_str());
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 10.0F));
      }
    }
    bool flipped = false;
    c.row_said("Check automatically", i18n::tr("Check automatically"),
               shown_explanation("Once a day. Only the version is read: nothing about you or your projects is sent"),
               [&](RowControls& controls) {
                 controls.place(38.0F, 22.0F);
                 flipped = switch_widget(kit, known.automatic, "Check automatically").clicked;
               });
    // The switch is drawn from known.automatic and does not change it, so the value is turned over
    // here.
    if (flipped) {
      known.automatic = !known.automatic;
      changed = true;
    }
  });
  // Through this run's state: a check asked for here is not saved in ui.json.
  if (changed) updates::keep(core, host.update_run, known);
  {
    // The footer mixes painted text with a real ImGui link, so the starting position is kept in p
    // and restored after the link has moved the cursor.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const float mid = p.y + 13.0F;
    widgets::draw_text(painter, Family::Bold, 10.5F, p.x + 2.0F, mid, Anchor::LeftCenter, muted_colour(), "BRASK");
    widgets::draw_text(painter, Family::Proportional, 10.5F, p.x + 2.0F + 159.524F + 12.0F, mid, Anchor::LeftCenter,
                       muted_colour(), "\u00a9 2026 Brask Audio");
    const std::string_view site = "brask.example";
    const float sw = widgets::text_size(Family::Proportional, 11.0F, site).first;
    // Moves the cursor so that the link ends near the right edge, half a text line above the
    // centre line that the painted words use.
    ImGui::SetCursorScreenPos(ImVec2(p.x + w - sw, mid - ImGui::GetTextLineHeight() / 2.0F));
    if (ImGui::TextLink("brask.example##maker_site")) open_link(core, kMakerSite);
    // Back to the start of the row, so that the dummy covers the full width and 26 pixels of
    // height. The layout then goes on from there and not from wherever the link left the cursor.
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(ImVec2(w, 26.0F));
  }
}

}  // namespace davud_ui::settings

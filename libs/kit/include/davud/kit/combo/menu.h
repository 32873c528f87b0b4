#pragma once
// The kit's popup list: an optional header, scrolled (optionally
// virtualised) rows and an optional footer below an anchor widget, with its
// side kept while open and its footer re-measured at most twice in a row.

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "davud/kit/combo/side.h"

namespace davud_kit::combo {

enum class CloseBehavior : std::uint8_t { CloseOnClick, CloseOnClickOutside, IgnoreClicks };

using StyleModifier = std::function<void()>;  // pushes style changes; the list pops what it pushed

struct RowsView {
  std::size_t first = 0;
  std::size_t last = 0;  // one past the last visible row
};

class Menu {
public:
  // The list of `anchor`'s popup id (anchor id with "popup").
  static Menu create(ui::Context& kit, const ui::Response& anchor);
  static Menu with_popup(ui::Context& kit, Popup popup, const ui::Response& anchor);

  Menu& max_height(float h) {
    max_height_ = h;
    return *this;
  }
  Menu& close_behavior(CloseBehavior b) {
    close_ = b;
    return *this;
  }
  Menu& style(std::optional<StyleModifier> s) {
    style_ = std::move(s);
    return *this;
  }
  ui::Id id() const { return popup_.id; }

  // The body result and the footer's (absent without a footer); nothing when
  // the list is not open.
  template <class H, class B>
  auto show(const std::function<H()>& header, const std::function<B(const H&)>& body,
            const std::function<void()>& footer = {}) -> std::optional<B> {
    std::optional<B> result;
    std::optional<H> head;
    const bool shown = run([&] { head.emplace(header()); }, [&] { result.emplace(body(*head)); }, footer);
    if (!shown) return std::nullopt;
    return result;
  }

  std::optional<bool> show_ui(const std::function<void()>& contents) {
    return show<bool, bool>([] { return true; }, [&](const bool&) {
      contents();
      return true;
    });
  }

  // Equal-height rows of which only the visible ones are built.
  template <class H, class R>
  std::optional<R> show_rows_with_header_footer(const std::function<H()>& header, float row_height,
                                                const std::function<std::size_t(const H&)>& row_count,
                                                const std::function<R(const H&, RowsView)>& rows,
                                                const std::function<void()>& footer) {
    std::optional<R> result;
    std::optional<H> head;
    bool footer_ran = false;
    const bool shown = run([&] { head.emplace(header()); },
                           [&] { result = rows_body<H, R>(*head, row_height, row_count(*head), rows); },
                           [&] {
                             footer();
                             footer_ran = true;
                           });
    if (!shown || !footer_ran) return std::nullopt;
    return result;
  }

  // The pass's list height (after `run` chose the side).
  float list_height() const { return list_height_; }
  const Alignment& alignment() const { return alignment_; }

private:
  Menu(ui::Context& kit, Popup popup) : kit_(&kit), popup_(std::move(popup)) {}
  bool run(const std::function<void()>& header, const std::function<void()>& body,
           const std::function<void()>& footer);
  template <class H, class R>
  std::optional<R> rows_body(const H& head, float row_height, std::size_t count,
                             const std::function<R(const H&, RowsView)>& rows);

  ui::Context* kit_;
  Popup popup_;
  float max_height_ = 200.0F;
  CloseBehavior close_ = CloseBehavior::CloseOnClick;
  std::optional<StyleModifier> style_;
  float list_height_ = 0.0F;
  Alignment alignment_;
};

template <class H, class R>
std::optional<R> Menu::rows_body(const H& head, float row_height, std::size_t count,
                                 const std::function<R(const H&, RowsView)>& rows) {
  std::optional<R> r;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(count), row_height + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    if (clipper.DisplayEnd <= clipper.DisplayStart) continue;
    r = rows(head, RowsView{static_cast<std::size_t>(clipper.DisplayStart), static_cast<std::size_t>(clipper.DisplayEnd)});
  }
  if (!r) r = rows(head, RowsView{0, 0});
  return r;
}

// Keys in the list's memory.
inline ui::Id footer_height_key(ui::Id list) { return ui::derive(list, "davud-footer-height"); }
inline ui::Id remeasure_key(ui::Id list) { return ui::derive(list, "davud-remeasure"); }
inline ui::Id remeasures_key(ui::Id list) { return ui::derive(list, "davud-remeasures"); }
inline ui::Id side_key(ui::Id list) { return ui::derive(list, "davud-side"); }
inline ui::Id popup_id(ui::Id button) { return ui::derive(button, "popup"); }

}  // namespace davud_kit::combo

#include "davud/ui/docking/main_area.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <imgui.h>

#include "davud/kit/docking/show.h"
#include "davud/kit/imgui/stack_mark.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/commands.h"
#include "davud/ui/docking/permissions.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::docking {

davud_kit::ui::Context& kit_context(AppCore& core) {
  ImGuiContext* current = ImGui::GetCurrentContext();
  if (!core.gui_context || core.gui_context->imgui() != current) {
    core.gui_context = std::make_shared<davud_kit::ui::Context>(current);
  }
  return *core.gui_context;
}

namespace {

namespace ds = davud_kit::docking::surface;
using davud_kit::ui::Color;

// The visuals of the theme in force, as the toolkit's style holds them.
davud_kit::ui::Visuals visuals() {
  auto colour = [](ImGuiCol which) {
    const ImVec4 c = ImGui::GetStyleColorVec4(which);
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F); };
    return Color{byte(c.x * c.w), byte(c.y * c.w), byte(c.z * c.w), byte(c.w)};
  };
  davud_kit::ui::Visuals v;
  v.window_fill = colour(ImGuiCol_WindowBg);
  v.panel_fill = colour(ImGuiCol_WindowBg);
  v.window_stroke = {1.0F, colour(ImGuiCol_Border)};
  return v;
}

// Puts the user's workspace back under its key when the frame fails between
// taking it out and storing it, so that the factory stand-in never outlives
// the frame: the workspace once it is read, else the stored value as taken.
// The toolkit's window stack is unwound to where the area began.
class PutBack {
 public:
  PutBack(Json& slot, const Json& taken) : slot_(slot), taken_(taken), uncaught_(std::uncaught_exceptions()) {}
  PutBack(const PutBack&) = delete;
  PutBack& operator=(const PutBack&) = delete;
  ~PutBack() {
    if (done_ || std::uncaught_exceptions() <= uncaught_) return;
    try {
      slot_ = workspace_ != nullptr ? stored_json(*workspace_) : taken_;
    } catch (...) {
      // Nothing better is left than the stand-in; the next frame reads it.
    }
    unwind();
  }
  void hold(const Workspace& workspace) { workspace_ = &workspace; }
  void done() { done_ = true; }

 private:
  void unwind() { mark_.unwind_quietly(); }

  Json& slot_;
  const Json& taken_;
  const Workspace* workspace_ = nullptr;
  int uncaught_;
  bool done_ = false;
  // The toolkit's window stack is unwound to where the area began.
  davud_kit::imgui::StackMark mark_;
};

// The stored value of a layout as the last frame left it, the workspace it
// reads as, and the factory stand-in's stored value: kept in the toolkit's
// memory so that a frame whose stored value is unchanged neither parses nor
// writes it again.
struct StoredWorkspace {
  Json stored;
  Workspace workspace;
  Json stand_in;
  // `workspace` passed the layout's checks, which read nothing else: it is
  // not checked again until it changes.
  bool valid = false;
};

}  // namespace

davud_kit::docking::surface::DockStyle dock_style(bool light) {
  auto style = davud_kit::docking::surface::DockStyle::from_visuals(visuals());
  style.font.size = 11.5F;
  style.min_panel_size = 96.0F;
  style.header_height = 26.0F;
  style.border = {1.0F, light ? Color{100, 103, 109, 255} : Color{9, 10, 12, 255}};
  style.accent = light ? Color{62, 116, 180, 255} : Color{120, 126, 255, 255};
  style.weak_text = light ? Color{68, 70, 76, 255} : Color{138, 144, 158, 255};
  style.body_fill = light ? Color{204, 206, 210, 255} : Color{20, 21, 25, 255};
  style.header_fill = light ? Color{216, 218, 222, 255} : Color{26, 28, 33, 255};
  style.active_fill = light ? Color{174, 196, 226, 255} : Color{42, 45, 84, 255};
  style.text = light ? Color{24, 25, 28, 255} : Color{228, 231, 238, 255};
  return style;
}

void show(AppCore& core, bool console, const PanelViews& views) {
  const bool edit = !console;
  davud_kit::ui::Context& kit = kit_context(core);
  const bool light = theme::is_light();

  // Until it is stored again, the factory workspace stands in the settings.
  Json& slot = edit ? core.state.docking : core.state.mix_docking;
  Json taken = std::exchange(slot, Json());
  Workspace workspace;  // outlives the guard below, which may read it
  PutBack put_back(slot, taken);
  const davud_kit::ui::Id cache_id = area_id(edit);
  StoredWorkspace cache = kit.memory().take<StoredWorkspace>(cache_id).value_or(StoredWorkspace{});
  if (cache.stand_in.is_null()) cache.stand_in = stored_json(factory(edit));
  slot = cache.stand_in;
  // The stored value is read only when it is not the one the last frame
  // left; one read afresh is stored again in the written form.
  Check read;
  if (cache.stored.is_null() || cache.stored != taken) {
    auto fresh = stored_workspace(taken, edit);
    if (fresh) {
      cache = StoredWorkspace{Json(), std::move(*fresh), std::move(cache.stand_in)};
    } else {
      cache = StoredWorkspace{Json(), Workspace{}, std::move(cache.stand_in)};
      read = std::unexpected(std::move(fresh.error()));
    }
  }
  workspace = read ? cache.workspace : factory(edit);
  put_back.hold(workspace);

  Check checked = read;
  if (checked && !cache.valid) {
    checked = edit ? layouts::validate(workspace) : layouts::validate_mix(workspace);
    cache.valid = checked.has_value();
  }
  if (checked) checked = sync(workspace, core, edit);
  if (!checked) {
    core.status = "Panel layout could not be restored: " + checked.error();
    workspace = factory(edit);
    (void)sync(workspace, core, edit);
  }
  if (!read || workspace != cache.workspace) cancel_drag(core, edit);

  const auto style = dock_style(light);
  if (edit) kit.memory().remove<davud_kit::layout::Rect>(midi_body_id());
  Content content(document_fill(light), edit, views);
  davud_kit::docking::surface::DockArea<Panel> area;
  area.id = area_id(edit);
  const std::function<std::string(const Panel&)> titles = [](const Panel& panel) { return title(panel); };
  const std::function<davud_kit::docking::model::Permissions(const Panel&)> allowed = [](const Panel& panel) {
    return permissions(panel);
  };
  const std::function<PanelLimits(const Panel&)> limits = [](const Panel& panel) { return panel_limits(panel); };
  const auto out = davud_kit::docking::surface::show_customized(std::move(area), kit, workspace.layout, style, titles,
                                                                 allowed, limits, content);

  (void)sync(workspace, core, edit);
  flags_from(core, workspace, edit);
  if (!cache.stored.is_null() && workspace == cache.workspace) {
    slot = std::move(taken);  // the value the cache was read from
  } else {
    store(core.state, edit, workspace);
    cache.stored = slot;
    cache.workspace = workspace;
    cache.valid = false;
  }
  put_back.done();
  kit.memory().insert(cache_id, std::move(cache));

  for (const auto& action : out.actions) {
    const DockCommand command{DockCommand::Layout{action}};
    if (auto ran = command_for(core, command, edit); !ran) core.status = "Panel move was not applied: " + ran.error();
  }
}

}  // namespace davud_ui::docking

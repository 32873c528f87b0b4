// A window showing the docking widget over a layout with a split, tab groups,
// a stack, side docks on both sides (one column iconic, its flyout open) and
// two floating windows. Scripted gestures go through ImGui's event queue; the
// actions the widget returns are checked, applied, and each result is
// captured and compared pixel for pixel with a reference image (both decoded
// by ffmpeg).
//
// dock_gallery <reference-dir> <output-dir> [--update]

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "davud/kit/docking/show.h"
#include "docking/render/renderer/definitions.h"

namespace gallery {

namespace dm = davud_kit::docking::model;
namespace ds = davud_kit::docking::surface;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;

// The values index names and feed the swatch colours, so a new panel needs its name at the same
// position in the array below.
enum class Pane : std::uint8_t { editor, mixer, browser, inspector, notes, meter, history, files, console, help, keys };
constexpr const char* names[] = {"Editor", "Mixer", "Browser", "Inspector", "Notes", "Meter",
                                 "History", "Files", "Console", "Help", "Keys"};

}  // namespace gallery

// The specialization has to be declared before anything hashes a Pane, which is why the gallery
// namespace is closed and reopened around it.
template <>
struct std::hash<gallery::Pane> {
  std::size_t operator()(gallery::Pane p) const noexcept { return static_cast<std::size_t>(p); }
};

namespace gallery {

using Act = dm::Action<Pane>;

// Supplies the panels' bodies, labels and rules. Each body is only a swatch and a name, so a panel
// that lands in the wrong place shows up in the image comparison.
class Content : public ds::DockContent<Pane> {
public:
  void body(davud_kit::ui::Region& region, const Pane& panel) override {
    const auto i = static_cast<std::uint8_t>(panel);
    // Each channel has to stay within 0 to 255. Keys, the last panel with i = 10, gives 210, 170,
    // 40; red would pass 255 from i = 13.
    const ImU32 colour = IM_COL32(40 + 17 * i, 60 + 11 * i, 90 - 5 * i, 255);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(region.rect.left + 6, region.rect.top + 6),
                        ImVec2(region.rect.left + 6 + 40, region.rect.top + 6 + 16), colour);
    ImGui::SetCursorScreenPos(ImVec2(region.rect.left + 52, region.rect.top + 8));
    ImGui::TextUnformatted(names[i]);
  }
  std::string logical_label(const Pane& panel) override { return names[static_cast<std::size_t>(panel)]; }
  dm::Permissions permissions(const Pane&) override { return {}; }
  ds::PanelLimits limits(const Pane&) override { return {}; }
};

dm::Node<Pane> tabs(std::vector<Pane> panels, std::uint64_t active = 0) { return dm::Tabs<Pane>{std::move(panels), active}; }
dm::Node<Pane> split(SplitAxis axis, SplitSize size, dm::Node<Pane> a, dm::Node<Pane> b) {
  return dm::Split<Pane>{axis, size, std::move(a), std::move(b)};
}

// Places each of the eleven panels exactly once. The gestures in run() rely on this arrangement:
// they look elements up by panel, and the divider by its path through the nested splits, so a
// change here can break steps and reference images alike.
dm::Layout<Pane> starting_layout() {
  dm::Column<Pane> left;
  left.groups = {{{Pane::browser}, 0, false, std::nullopt}, {{Pane::files}, 0, false, std::nullopt}};
  left.width = 180;
  dm::Column<Pane> iconic;
  iconic.groups = {{{Pane::history}, 0, false, std::nullopt}, {{Pane::keys}, 0, false, std::nullopt}};
  iconic.width = 220;
  iconic.iconic = true;
  dm::Stack<Pane> stack;
  stack.entries = {{Pane::meter, true, std::nullopt}, {Pane::notes, true, std::nullopt}};
  dm::Layout<Pane> layout;
  // The root's second child holds the centre and the right dock; that child's first child divides
  // the editor area from the stack at 0.62.
  layout.root = split(
      SplitAxis::Horizontal, SplitSize::ratio(0.5F), dm::Dock<Pane>{dm::Side::Start, {left}},
      split(SplitAxis::Horizontal, SplitSize::ratio(0.5F),
            split(SplitAxis::Horizontal, SplitSize::ratio(0.62F),
                  split(SplitAxis::Vertical, SplitSize::ratio(0.6F), tabs({Pane::editor, Pane::mixer}),
                        tabs({Pane::inspector})),
                  dm::Node<Pane>(std::move(stack))),
            dm::Dock<Pane>{dm::Side::End, {iconic}}));
  layout.floating.push_back(dm::single_floating<Pane>({Pane::console}, {700, 460, 300, 200}));
  layout.floating.push_back(dm::single_floating<Pane>({Pane::help}, {860, 120, 260, 180}));
  return layout;
}

struct Failure {
  std::string what;
};

// Drives one widget through a script and counts what goes wrong. All input and drawing pass
// through frame(), which also applies the returned actions to layout_, so each step starts from
// the layout that the steps before it left behind.
class Gallery {
public:
  Gallery(std::filesystem::path reference, std::filesystem::path output, bool update)
      : reference_(std::move(reference)), output_(std::move(output)), update_(update) {}

  int run();

private:
  void frame(const std::function<void(ImGuiIO&)>& input = {});
  // Only stores the position; the next frame() sends it to ImGui.
  void move(float x, float y) { pointer_ = {x, y}; }
  // The press and the release each take a whole frame, so the widget sees the button down before
  // it sees it up.
  void press() { frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); }); }
  void release() { frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); }); }
  // The frame before the press lets the widget see the pointer hovering there first; the one after
  // the release draws the result.
  void click(float x, float y) {
    move(x, y);
    frame();
    press();
    release();
    frame();
  }
  // Moves in equal steps with a frame for each, so 120 pixels in 8 steps is 15 a frame, and the
  // last step lands exactly on the target. With let_go false the button stays down, and the caller
  // has to release it.
  void drag_to(float x0, float y0, float x1, float y1, bool let_go = true, int steps = 8) {
    move(x0, y0);
    frame();
    press();
    for (int i = 1; i <= steps; ++i) {
      move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
      frame();
    }
    if (let_go) {
      release();
      frame();
      frame();
    }
  }
  template <class V>
  const V* last_of() const {
    // Searches the whole run from the newest action back, so a match may come from an earlier
    // step; callers compare the size of taken_ to rule that out. The pointer leads into taken_ and
    // may dangle once another frame adds an action.
    for (auto it = taken_.rbegin(); it != taken_.rend(); ++it) {
      if (const auto* v = it->template as<V>()) return v;
    }
    return nullptr;
  }
  // A failure is counted and the script goes on, so one run reports as many problems as it can.
  void expect(bool ok, const std::string& what) {
    if (!ok) {
      std::cerr << "FAILED: " << what << "\n";
      ++failures_;
    }
  }
  void capture(const std::string& name);
  // Where the widget drew one of its elements last frame.
  davud_kit::layout::Rect hit(davud_kit::ui::Id element) {
    // The rectangles come from the last frame drawn, so look an element up again after the layout
    // has changed.
    const auto hits = kit_->memory().get<ds::hits::HitRects<Pane>>(ds::hits::key(area_.id));
    if (hits) {
      for (const auto& [id, rect] : hits->rects) {
        if (id == element) return rect;
      }
    }
    // The caller still gets an empty rectangle, so its gesture goes on at a meaningless place and
    // may cause further failures.
    expect(false, "an element was not drawn");
    return {};
  }

  std::filesystem::path reference_;
  std::filesystem::path output_;
  bool update_ = false;
  GLFWwindow* window_ = nullptr;
  // Built in run(), because it needs an ImGui context that does not exist when the Gallery is
  // constructed.
  std::unique_ptr<davud_kit::ui::Context> kit_;
  Content content_;
  ds::DockStyle style_;
  dm::Layout<Pane> layout_ = starting_layout();
  ds::DockArea<Pane> area_;
  std::vector<Act> taken_;
  // Starts outside the window so that nothing is hovered in the first frames.
  std::pair<float, float> pointer_{-1, -1};
  int failures_ = 0;
  int width_ = 1280;
  int height_ = 800;
  // Set by capture() and cleared by the frame that has read the pixels into captured_.
  bool want_capture_ = false;
  std::vector<unsigned char> captured_;
  std::pair<int, int> captured_size_{0, 0};
};

// Runs one full frame: queue the input, let the widget draw layout_, apply the actions it returns,
// then render. Since the actions are applied after the drawing, their effect is first visible in
// the next frame, which is why gestures end with extra frames.
void Gallery::frame(const std::function<void(ImGuiIO&)>& input) {
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.AddMouseViewportEvent(ImGui::GetMainViewport()->ID);
  // Queued after the backend's NewFrame, so the scripted position is the last one ImGui reads.
  // Button and key events follow it and so take effect at the new place.
  io.AddMousePosEvent(pointer_.first, pointer_.second);
  if (input) input(io);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width_), static_cast<float>(height_)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground);
  // Begin has already read the padding, so it is restored here and does not reach windows opened
  // by the widget.
  ImGui::PopStyleVar();
  const auto out = ds::show_content(area_, *kit_, layout_, style_, content_);
  ImGui::End();
  if (out.error) expect(false, "the frame was refused");
  for (const auto& a : out.actions) {
    // Applies the action under the same permissions the widget was given, so an action the widget
    // offers but the model refuses counts as a failure. It is recorded in either case.
    auto applied = dm::apply_with_permissions(layout_, a, dm::PermissionFunction<Pane>([this](const Pane& p) {
                                                 return content_.permissions(p);
                                               }));
    expect(applied.has_value(), std::string("the model refused ") + std::string(dm::action_names[a.value.index()]));
    taken_.push_back(a);
  }
  ImGui::Render();
  int fw = 0;
  int fh = 0;
  glfwGetFramebufferSize(window_, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(0.1F, 0.1F, 0.12F, 1.0F);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (want_capture_) {
    // Read the back buffer before it is swapped.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(fw) * static_cast<std::size_t>(fh) * 3);
    glReadBuffer(GL_BACK);
    // By default OpenGL pads rows to 4 bytes. At a width of 1278 a row of 3834 bytes would take
    // 3836 and overrun the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fw, fh, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    captured_ = std::move(pixels);
    captured_size_ = {fw, fh};
    want_capture_ = false;
  }
  ImGui::UpdatePlatformWindows();
  ImGui::RenderPlatformWindowsDefault();
  // Drawing the other viewports may leave another window's context current, and the next frame's
  // OpenGL calls need this one.
  glfwMakeContextCurrent(window_);
  glfwSwapBuffers(window_);
}

}  // namespace gallery

namespace gallery {

namespace dock_gallery_detail {

// Runs a command with `input` on its standard input; its standard output.
std::optional<std::vector<unsigned char>> run_ffmpeg(const std::string& args, const std::vector<unsigned char>* input) {
  const std::string command = "ffmpeg -v error -nostdin " + args;
  // A popen pipe goes one way only. With input the bytes are fed to ffmpeg and success is an empty
  // vector, so callers have to test the optional and not its contents.
  if (input) {
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return std::nullopt;
    fwrite(input->data(), 1, input->size(), pipe);
    if (pclose(pipe) != 0) return std::nullopt;
    return std::vector<unsigned char>{};
  }
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::vector<unsigned char> out;
  unsigned char buffer[65536];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  // A nonzero exit status discards whatever was read, so a partly decoded image is never compared.
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

std::optional<std::vector<unsigned char>> decode(const std::filesystem::path& png) {
  // Yields bare pixels, 3 bytes each, because two PNG files can differ in bytes and still show the
  // same image.
  return run_ffmpeg("-i '" + png.string() + "' -f rawvideo -pix_fmt rgb24 -", nullptr);
}

}  // namespace dock_gallery_detail
using namespace dock_gallery_detail;

void Gallery::capture(const std::string& name) {
  // The flag makes the next frame keep its pixels. That frame sends no button event, so a drag in
  // progress stays held while it is captured.
  want_capture_ = true;
  frame();
  const auto [w, h] = captured_size_;
  // OpenGL rows run bottom to top.
  std::vector<unsigned char> flipped(captured_.size());
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  // With h = 800, output row 0 is taken from row 799 of the capture.
  for (int y = 0; y < h; ++y) {
    std::copy_n(captured_.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(h - 1 - y)), row,
                flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  }
  const auto produced = output_ / (name + ".png");
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  // Raw pixels carry no header, so ffmpeg has to be told their size and format.
  if (!run_ffmpeg("-y -f rawvideo -pix_fmt rgb24 -s " + size + " -i - '" + produced.string() + "'", &flipped)) {
    expect(false, "ffmpeg could not write " + produced.string());
    return;
  }
  const auto reference = reference_ / (name + ".png");
  // In update mode the new image becomes the reference and nothing is compared. The reference
  // directory has to exist already, since run() creates only the output directory.
  if (update_) {
    std::filesystem::copy_file(produced, reference, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  const auto ours = decode(produced);
  const auto theirs = decode(reference);
  expect(ours.has_value(), "ffmpeg could not read " + produced.string());
  expect(theirs.has_value(), "ffmpeg could not read " + reference.string());
  if (ours && theirs) {
    std::size_t differing = 0;
    // Only the common length is walked, so images of different sizes fail through the size check
    // even if no byte differed. There is no tolerance: one differing byte fails the image.
    for (std::size_t i = 0; i < std::min(ours->size(), theirs->size()); ++i) differing += (*ours)[i] != (*theirs)[i];
    expect(ours->size() == theirs->size() && differing == 0,
           name + ": " + std::to_string(differing) + " bytes differ from the reference");
  }
}

// Returns 2 if no window can be opened, 1 if an expectation failed and 0 otherwise. Each numbered
// step builds on the layout of the one before, so steps cannot be reordered or dropped without new
// reference images.
int Gallery::run() {
  if (glfwInit() != GLFW_TRUE) {
    std::cerr << "no window system\n";
    return 2;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  window_ = glfwCreateWindow(width_, height_, "dock gallery", nullptr, nullptr);
  if (!window_) {
    std::cerr << "no window\n";
    return 2;
  }
  // With viewports enabled ImGui uses desktop coordinates. A window at the origin makes them equal
  // to window coordinates, which the fixed positions in frame() rely on.
  glfwSetWindowPos(window_, 0, 0);
  glfwMakeContextCurrent(window_);
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // No settings file is read or written, so an earlier run cannot change the images.
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_ViewportsEnable;
  // All queued events take effect in the same frame; otherwise ImGui may spread a move and a press
  // over several and upset the script's timing.
  io.ConfigInputTrickleEventQueue = false;
  ImGui::StyleColorsDark();
  // The false leaves GLFW's callbacks uninstalled, so real clicks and keys do not mix with the
  // scripted ones.
  ImGui_ImplGlfw_InitForOpenGL(window_, false);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  kit_ = std::make_unique<davud_kit::ui::Context>(ImGui::GetCurrentContext());
  // The root of the element ids: hit() finds an element only if derive gets this id with the same
  // label and key as the widget used.
  area_.id = davud_kit::ui::derive(0, "davud-docking");
  davud_kit::ui::Visuals visuals;
  style_ = ds::DockStyle::from_visuals(visuals);
  std::filesystem::create_directories(output_);

  // Elements can be looked up only after a frame has drawn them, so the layout gets three frames
  // to settle.
  for (int i = 0; i < 3; ++i) frame();
  using davud_kit::ui::derive;
  const auto id = area_.id;
  // Open the flyout of the first icon of the iconic column (right edge).
  auto icon = hit(derive(id, "icon", Pane::history));
  click(icon.center_x(), icon.center_y());
  frame();
  expect(kit_->memory().get<davud_kit::docking::render::Flyout<Pane>>(derive(id, "flyout")).has_value(),
         "an icon opens its flyout");
  capture("start");

  // 1. A tab dropped on a group's centre, with its preview captured mid-drag.
  auto mixer = hit(derive(id, "tab", Pane::mixer));
  auto inspector = hit(derive(id, "tab", Pane::inspector));
  auto inspector_bar = hit(derive(id, "drag-bar", Pane::inspector));
  // Aims at the middle of the group's width, 140 pixels below its tab, and keeps the button down
  // so that the preview is still showing for the capture.
  drag_to(mixer.center_x(), mixer.center_y(), (inspector.left + inspector_bar.right) / 2, inspector.bottom + 140,
          false);
  capture("drag_preview");
  release();
  frame();
  frame();
  const auto* joined = last_of<Act::Move>();
  expect(joined && joined->panel == Pane::mixer && joined->anchor == Pane::inspector &&
             joined->placement == dm::Placement<Pane>{dm::Placement<Pane>::Split{dm::Zone::Center}},
         "a tab dropped on a group's centre joins it");
  capture("tab_on_centre");

  // 2. The same tab dropped on the right edge zone of the editor group.
  mixer = hit(derive(id, "tab", Pane::mixer));
  const auto editor_bar = hit(derive(id, "drag-bar", Pane::editor));
  // Step 1 already recorded a Move, so only a longer list proves that this drag produced one too.
  std::size_t before = taken_.size();
  drag_to(mixer.center_x(), mixer.center_y(), editor_bar.right - 12, editor_bar.bottom + 120);
  const auto* edged = last_of<Act::Move>();
  expect(taken_.size() > before && edged && edged->anchor == Pane::editor &&
             edged->placement == dm::Placement<Pane>{dm::Placement<Pane>::Split{dm::Zone::Right}},
         "a tab dropped on an edge zone splits the group");
  capture("tab_on_edge");

  // 3. The divider between the editor area and the stack dragged left.
  const auto divider = hit(derive(id, "split", std::vector<bool>{true, false}));
  before = taken_.size();
  drag_to(divider.center_x(), divider.center_y(), divider.center_x() - 120, divider.center_y());
  expect(taken_.size() > before && last_of<Act::ResizeSplit>(), "a divider dragged resizes its split");
  capture("divider");

  // 4. A tab torn out to float: dropped with Ctrl held on the title strip of
  // a floating window (without Ctrl the strip keeps it where it was).
  const auto editor = hit(derive(id, "tab", Pane::editor));
  const auto help_title = hit(derive(id, "move-group", Pane::help));
  before = taken_.size();
  // Ctrl stays down until its own release event, so it is held throughout the drag and has to be
  // let go before the next step.
  frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Ctrl, true); });
  drag_to(editor.center_x(), editor.center_y(), help_title.center_x(), help_title.center_y());
  frame([](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Ctrl, false); });
  const auto* floated = last_of<Act::Float>();
  expect(taken_.size() > before && floated && floated->panel == Pane::editor, "a tab torn out floats");
  capture("torn_out");

  // 5. A dock group minimised by a double click on its drag bar.
  const auto files_bar = hit(derive(id, "drag-bar", Pane::files));
  move(files_bar.center_x(), files_bar.center_y());
  frame();
  // Nothing runs between the two clicks and the pointer stays still, so the second press can fall
  // within ImGui's double-click time and distance.
  for (int i = 0; i < 2; ++i) {
    press();
    release();
  }
  frame();
  frame();
  const auto* minimized = last_of<Act::SetMinimized>();
  expect(minimized && minimized->minimized && minimized->panel == Pane::files, "a double click minimises a dock group");
  capture("minimized");

  // 6. A floating window dragged out of the main window opens a second viewport.
  const auto console_title = hit(derive(id, "move-group", Pane::console));
  // x = 1500 lies beyond the 1280-pixel main window, so the floating window can no longer fit
  // inside it.
  drag_to(console_title.center_x(), console_title.center_y(), 1500, 700);
  for (int i = 0; i < 3; ++i) frame();
  expect(last_of<Act::MoveFloating>() != nullptr, "a floating window follows its title strip");
  // The list includes the main viewport, so 2 means one extra window. The capture below reads only
  // the main window's pixels.
  expect(ImGui::GetPlatformIO().Viewports.Size >= 2, "a window past the main window gets its own viewport");
  capture("window_out");

  // The backends go first, while the ImGui and OpenGL contexts they use still exist; the window
  // and GLFW go last.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window_);
  glfwTerminate();
  if (failures_ == 0) std::cout << "all gestures gave their actions and every image matched\n";
  return failures_ == 0 ? 0 : 1;
}

}  // namespace gallery

// The gallery's own panels are drawn by a renderer compiled here.
template class davud_kit::docking::render::Renderer<gallery::Pane>;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: dock_gallery <reference-dir> <output-dir> [--update]\n";
    return 2;
  }
  // The flag counts only as the third argument; with anything else there the images are compared.
  gallery::Gallery g(argv[1], argv[2], argc > 3 && std::string(argv[3]) == "--update");
  return g.run();
}

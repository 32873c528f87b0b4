#include "davud/mix/editor_guard.h"

#include <utility>

#include "davud/mix/instances.h"
#include "davud/mix/throw_reasons.h"
#include "davud/plugin_guard/guardian.h"

namespace davud_mix::editor_guard {

namespace {

using davud_plugin_guard::Step;

// The editor of a plug-in set aside while it runs (it stopped answering) is
// never called again, not even to be destroyed: a call stuck inside the
// plug-in may hold what every other call waits for.
class GuardedEditor final : public davud_dsp::PluginEditor {
 public:
  GuardedEditor(std::unique_ptr<davud_dsp::PluginEditor> inner, davud_plugin_guard::Guardian& guardian, std::string id,
                SetAsideWords words)
      : inner_(std::move(inner)),
        guardian_(guardian),
        id_(std::move(id)),
        words_(words),
        marks_(&guardian_, guardian_.process_name(id_)) {}
  ~GuardedEditor() override {
    if (gone()) (void)inner_.release();
  }
  GuardedEditor(const GuardedEditor&) = delete;
  GuardedEditor& operator=(const GuardedEditor&) = delete;

  // Opening runs on the window's thread, watched there: one that never comes
  // back is given up, the thread taken back and the plug-in set aside at
  // once; one that throws is set aside too.
  std::expected<void, std::string> open() override {
    if (gone()) return std::unexpected(words_(id_, SetAside::Window));
    const davud_plugin_guard::Watch watch = guardian_.watch(true, id_);
    std::expected<void, std::string> opened;
    auto* inner = inner_.get();
    try {
      const bool answered = marks_.run(davud_plugin_guard::Step::Editor, [&] { opened = inner->open(); });
      if (answered) return opened;
    } catch (...) {
      guardian_.note_hang(id_, throw_reasons::kEditorThrew);
      return std::unexpected(std::string("this plug-in failed with an error while it was opening its window"));
    }
    return std::unexpected(std::string("this plug-in stopped answering while it was opening its window"));
  }
  // The window's other calls into the plug-in run on the same thread, once
  // a frame (its idle serves its timers, descriptors and callback requests)
  // or as the user works: each is watched there, as one of its window or of
  // its parameters, so that one that never comes back or asks to end the
  // process is taken back and sets the plug-in aside while the program
  // goes on. The rest only read what the host holds.
  void close() override {
    if (!gone()) watched(Step::Window, [inner = inner_.get()] { inner->close(); });
  }
  bool is_open() const override { return !gone() && inner_->is_open(); }
  std::vector<davud_dsp::ParamEdit> idle() override {
    std::vector<davud_dsp::ParamEdit> edits;
    if (!gone()) watched(Step::Window, [&edits, inner = inner_.get()] { edits = inner->idle(); });
    return edits;
  }
  bool state_changed() override { return !gone() && inner_->state_changed(); }
  void set_param(std::string_view id, float value) override {
    if (!gone()) watched(Step::Params, [inner = inner_.get(), id, value] { inner->set_param(id, value); });
  }
  std::optional<std::string> value_text(std::string_view id, float value) override {
    std::optional<std::string> text;
    if (!gone()) watched(Step::Params, [&text, inner = inner_.get(), id, value] { text = inner->value_text(id, value); });
    return text;
  }
  void set_key() override {
    if (!gone()) inner_->set_key();
  }
  bool take_key() override { return !gone() && inner_->take_key(); }
  void set_bar(const davud_dsp::EditorBar& bar) override {
    if (!gone()) inner_->set_bar(bar);
  }
  std::vector<davud_dsp::BarAction> take_bar_actions() override {
    return gone() ? std::vector<davud_dsp::BarAction>{} : inner_->take_bar_actions();
  }
  bool load_state(std::span<const std::uint8_t> state) override {
    bool loaded = false;
    if (!gone()) watched(Step::StateLoad, [&loaded, inner = inner_.get(), state] { loaded = inner->load_state(state); });
    return loaded;
  }

 private:
  bool gone() const { return marks_.left_behind() || guardian_.is_blocked(id_); }
  // A call left behind is left for good: the guardian notes it (left_behind)
  // and sets the plug-in aside.
  template <class Call>
  void watched(davud_plugin_guard::Step step, Call&& call) {
    (void)marks_.run(step, std::forward<Call>(call));
  }

  std::unique_ptr<davud_dsp::PluginEditor> inner_;
  davud_plugin_guard::Guardian& guardian_;
  std::string id_;
  SetAsideWords words_;
  davud_plugin_guard::ProcessWatch marks_;
};

}  // namespace

std::unique_ptr<davud_dsp::PluginEditor> guard_editor(std::unique_ptr<davud_dsp::PluginEditor> editor,
                                                      davud_plugin_guard::Guardian* guardian, std::string id,
                                                      SetAsideWords words) {
  if (!editor || guardian == nullptr || !instances::is_third_party(id)) return editor;
  return std::make_unique<GuardedEditor>(std::move(editor), *guardian, std::move(id), words);
}

}  // namespace davud_mix::editor_guard

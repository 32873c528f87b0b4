#include "davud/mix/editor_guard.h"

#include "davud/mix/instances.h"
#include "davud/mix/throw_reasons.h"
#include "davud/plugin_guard/guardian.h"

namespace davud_mix::editor_guard {

namespace {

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
  void close() override {
    if (!gone()) inner_->close();
  }
  bool is_open() const override { return !gone() && inner_->is_open(); }
  std::vector<davud_dsp::ParamEdit> idle() override {
    return gone() ? std::vector<davud_dsp::ParamEdit>{} : inner_->idle();
  }
  bool state_changed() override { return !gone() && inner_->state_changed(); }
  void set_param(std::string_view id, float value) override {
    if (!gone()) inner_->set_param(id, value);
  }
  std::optional<std::string> value_text(std::string_view id, float value) override {
    if (gone()) return std::nullopt;
    return inner_->value_text(id, value);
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
  bool load_state(std::span<const std::uint8_t> state) override { return !gone() && inner_->load_state(state); }

 private:
  bool gone() const { return guardian_.is_blocked(id_); }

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

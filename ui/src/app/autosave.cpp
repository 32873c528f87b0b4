#include "davud/ui/app/autosave.h"

#include <initializer_list>
#include <utility>

#include "davud/engine/engine.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::app::autosave {

namespace {

// Commands after which the open document is another one.
bool switches_document(std::string_view id) {
  return id == "session.new" || id == "session.open" || id == "session.close" || id == "session.revert";
}

// The writer deletes the document's autosave folder; the next job starts a new
// one. A running recording keeps it even when the document is clean: the plan in
// it is what finds the takes again after a crash.
void discard(State& autosave) {
  if (autosave.writer && !autosave.recording_plan) autosave.writer->close(false);
}

}  // namespace

bool unsaved_work(const davud_engine::Engine& engine, const State& autosave) {
  return engine.is_dirty() || !autosave.pending_plugin_states.empty();
}

void schedule(const Host& host) {
  if (host.autosave.writer) {
    if (auto failure = host.autosave.writer->failure()) host.status = failed_text(*failure);
  }
  if (!host.folder || host.engine.revision() == host.autosave.autosaved_revision) return;
  host.autosave.autosaved_revision = host.engine.revision();
  // A running recording's plan goes with every new state of the document.
  if (host.engine.is_dirty() || host.autosave.recording_plan) {
    host.queue(*host.folder);
  } else {
    // Undone back to the saved state: nothing is left to recover.
    discard(host.autosave);
  }
}

void timed(const Host& host) {
  if (!host.folder) return;
  auto& autosave = host.autosave;
  const auto now = autosave.now();
  if (!autosave.last_periodic) autosave.last_periodic = now;
  if (now - *autosave.last_periodic < autosave.period) return;
  if (!unsaved_work(host.engine, autosave) || host.engine.transport().recording) return;
  autosave.last_periodic = now;
  host.capture_plugin_states();
  (void)host.write_to(*host.folder);
}

void after_command(const Host& host, std::string_view id) {
  if (switches_document(id)) discard(host.autosave);
}

void SaveSteps::hold_audio() {
  const Host host = host_();
  auto& hold = holds_.emplace_back();
  if (host.autosave.writer) hold.emplace(host.autosave.writer->hold_audio());
}

void SaveSteps::release_audio() {
  if (!holds_.empty()) holds_.pop_back();
}

void SaveSteps::make_whole() {
  const Host host = host_();
  // The copies the save takes in are the autosave's own, whole and named by
  // its session before the save begins: what the document holds now is
  // recoverable at every instant of the save.
  if (host.autosave.writer && host.folder && unsaved_work(host.engine, host.autosave)) (void)host.write_to(*host.folder);
}

void SaveSteps::saved_clean() {
  const Host host = host_();
  discard(host.autosave);
  // Gone before the save answers. The save still holds the autosave's
  // audio, so the writer has no write to finish first.
  if (host.autosave.writer && !host.autosave.recording_plan) (void)host.autosave.writer->flush();
}

namespace {

// The text of `english` in the interface language, each placeholder given its value.
std::string autosave_words(std::string_view english,
                           std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string text(i18n::tr(english));
  for (const auto& [mark, value] : values) {
    if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
  }
  return text;
}

}  // namespace

std::string failed_text(std::string_view error) {
  return autosave_words("Autosave failed: %E", {{"%E", std::string(error)}});
}

std::string recovered_text(std::string_view name, std::size_t missing) {
  const std::string quoted = "\u201C" + std::string(name) + "\u201D";
  if (missing == 0) return autosave_words("Recovered %N. Save it to keep the changes.", {{"%N", quoted}});
  return autosave_words("Recovered %N, but %C audio file(s) are missing. Save it to keep the changes.",
                        {{"%N", quoted}, {"%C", std::to_string(missing)}});
}

std::string not_recovered_text(std::string_view name, std::string_view error) {
  return autosave_words("Couldn't recover %N: %E",
                        {{"%N", "\u201C" + std::string(name) + "\u201D"}, {"%E", std::string(error)}});
}

}  // namespace davud_ui::app::autosave

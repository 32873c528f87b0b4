// The file dialogs beside the window, one at a time: what a second one asked
// for while the first is open does and says.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/services.h"
#include "davud/ui/sound_app.h"

namespace file_dialogs_test {

namespace services = davud_ui::services;
namespace i18n = davud_ui::i18n;
using Path = std::filesystem::path;

// Each of the three dialogs asked for while one is open shows nothing, never
// answers, and the status line says why in the interface's language; once the
// first has answered, the next is shown again.
TEST(FileDialogs, OneAskedForWhileAnotherIsOpenIsRefusedInWords) {
  std::promise<void> close_first;
  std::shared_future<void> closed = close_first.get_future().share();
  int started = 0;
  services::Services given;
  const auto answers = given.answers;
  // Every dialog program stays open until the test closes the first.
  const auto shown = [answers, closed, &started](services::Chosen then) {
    if (services::show_beside(answers, [closed]() -> std::optional<Path> { closed.wait(); return Path("/a.wav"); },
                              std::move(then))) {
      ++started;
    }
  };
  given.open_file = [shown](std::string_view, const std::vector<std::string>&, services::Chosen then) { shown(then); };
  given.save_file = [shown](std::string_view, const Path&, services::Chosen then) { shown(then); };
  given.pick_folder = [shown](const Path&, services::Chosen then) { shown(then); };
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, std::move(given)};

  int answered = 0;
  const auto count = [&answered](const std::optional<Path>&) { ++answered; };
  app.services.open_file("session.open", {}, count);
  ASSERT_EQ(started, 1);
  EXPECT_EQ(app.status, "");
  for (const auto lang : {i18n::Lang::En, i18n::Lang::De, i18n::Lang::Ru}) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(lang));
    const std::string said(i18n::tr("A file dialog is already open"));
    SCOPED_TRACE(said);
    app.status.clear();
    app.services.open_file("file.import_audio", {}, count);
    EXPECT_EQ(app.status, said);
    app.status.clear();
    app.services.save_file("file.bounce_mix", "/mix.wav", count);
    EXPECT_EQ(app.status, said);
    app.status.clear();
    app.services.pick_folder("/", count);
    EXPECT_EQ(app.status, said);
  }
  i18n::CURRENT.store(0);
  EXPECT_EQ(started, 1);

  close_first.set_value();
  while (!app.services.answers->deliver()) std::this_thread::yield();
  EXPECT_EQ(answered, 1) << "only the dialog shown answers";
  app.status.clear();
  app.services.save_file("file.bounce_mix", "/mix.wav", count);
  EXPECT_EQ(started, 2);
  EXPECT_EQ(app.status, "");
  while (!app.services.answers->deliver()) std::this_thread::yield();
}

}  // namespace file_dialogs_test

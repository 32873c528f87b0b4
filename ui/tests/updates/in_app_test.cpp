// The update check inside the application object: the saved part of the
// state stays in ui.json, this run's part on the object, and a check asked
// for by the command or the About page reaches the next frame.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "davud/ui/sound_app.h"
#include "davud/ui/updates/in_app.h"

namespace in_app_test {

namespace updates = davud_ui::updates;
using updates::CheckStatus;

// A fixed time handed to each tick keeps the schedule independent of the machine's clock.
constexpr std::uint64_t kNow = 1'800'000'000;

// Answers the same text whatever address is asked for; an empty optional plays a fetch without an
// answer.
davud_ui::services::FetchText answering(std::optional<std::string> text) {
  return std::make_shared<const std::function<std::optional<std::string>(std::string_view)>>(
      [text](std::string_view) { return text; });
}

// Frames until the running check's answer has been taken in.
void settle(davud_ui::SoundApp& app) {
  // Sleeps before each tick, up to 1000 times 2 ms, and keeps the time at kNow so that waiting
  // does not move the schedule.
  for (int i = 0; i < 1000 && app.update_run->check.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    updates::tick(app.core, *app.update_run, app.services.fetch_text, kNow);
  }
  ASSERT_FALSE(app.update_run->check.running());
}

class InApp : public ::testing::Test {
 protected:
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

TEST_F(InApp, TheCommandAsksForACheckOpensAboutAndAnswersTheVersion) {
  // Automatic checks are off here, so what follows can come from the command alone.
  app.state.updates = updates::to_json(updates::Known{.automatic = false});
  // A copy taken before the command, to compare the saved part with afterwards.
  const auto saved = app.state.updates;
  const auto answer = updates::command(app.core, *app.update_run);
  EXPECT_EQ(answer, (nlohmann::ordered_json{{"version", std::string(updates::kRunningVersion)}}));
  EXPECT_TRUE(app.state.show_settings);
  // The request is held on the run's object and waits there until a tick picks it up.
  EXPECT_TRUE(app.update_run->check_now);
  // Asking is not a saved fact: ui.json is left as it was.
  EXPECT_EQ(app.state.updates, saved);
}

TEST_F(InApp, AskedCheckRunsAtTheNextFrameAndItsReleaseIsSaved) {
  app.state.updates = updates::to_json(updates::Known{.automatic = false});
  // A version far above the running one, so that the outcome is Newer.
  app.services.fetch_text = answering(R"({"version": "9.0.1", "url": "https://davud.audio/get"})");
  (void)updates::command(app.core, *app.update_run);
  updates::tick(app.core, *app.update_run, app.services.fetch_text, kNow);
  EXPECT_FALSE(app.update_run->check_now);
  // The try is dated when the check starts, before there is an answer.
  EXPECT_EQ(app.update_run->tried_at, kNow);
  settle(app);
  EXPECT_EQ(app.update_run->status, CheckStatus::Newer);
  // Puts the saved part and this run's part back together into one state.
  const auto known = updates::known(app.core, *app.update_run);
  ASSERT_TRUE(known.release.has_value());
  EXPECT_EQ(known.release->version, "9.0.1");
  EXPECT_EQ(known.checked_at, kNow);
  // What was found survives the run.
  EXPECT_EQ(updates::known_from_json(app.state.updates).release, known.release);
}

// Each case gets an application of its own, so no earlier try or answer can influence the next
// one.
TEST_F(InApp, EndStates) {
  struct Case {
    const char* name;
    bool has_fetch;
    std::optional<std::string> text;
    CheckStatus status;
  };
  const Case cases[] = {
      {"no fetch", false, std::nullopt, CheckStatus::Failed},
      {"no answer", true, std::nullopt, CheckStatus::Failed},
      {"not a manifest", true, "<html>maintenance</html>", CheckStatus::Failed},
      {"same version", true, R"({"version": "v1.2.32"})", CheckStatus::UpToDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    davud_ui::SoundApp one{davud_engine::Engine{}, nullptr, {}};
    one.state.updates = updates::to_json(updates::Known{.automatic = false});
    if (c.has_fetch) one.services.fetch_text = answering(c.text);
    (void)updates::command(one.core, *one.update_run);
    updates::tick(one.core, *one.update_run, one.services.fetch_text, kNow);
    // Returns at once in the case without a fetch, where the tick itself has already ended in
    // Failed.
    settle(one);
    EXPECT_EQ(one.update_run->status, c.status);
    EXPECT_EQ(one.update_run->tried_at, kNow);
    // A failed check is recorded as a try but leaves no time of success, so checked_at is present
    // for UpToDate alone.
    EXPECT_EQ(updates::known(one.core, *one.update_run).checked_at.has_value(), c.status == CheckStatus::UpToDate);
  }
}

TEST_F(InApp, AutomaticCheckStartsInTheFirstFrameAndNotAgainTheSameDay) {
  // Captured by reference, so the checks have to be settled before this test's body ends.
  int calls = 0;
  app.services.fetch_text = std::make_shared<const std::function<std::optional<std::string>(std::string_view)>>(
      [&calls](std::string_view) -> std::optional<std::string> {
        ++calls;
        return R"({"version": "1.2.32"})";
      });
  // Nobody asks here: a state that has no earlier check is due at once.
  updates::tick(app.core, *app.update_run, app.services.fetch_text, kNow);
  settle(app);
  // The second time is one second short of a day after the answer was taken in, so neither tick
  // may fetch again.
  for (std::uint64_t later : {kNow + 10, kNow + 86'399})
    updates::tick(app.core, *app.update_run, app.services.fetch_text, later);
  EXPECT_EQ(calls, 1);
  // Exactly 86400 seconds later the next check is due.
  updates::tick(app.core, *app.update_run, app.services.fetch_text, kNow + 86'400);
  settle(app);
  EXPECT_EQ(calls, 2);
}

TEST_F(InApp, KeepWritesUiJsonOnlyWhenItsSavedPartChanged) {
  app.state.updates = nlohmann::ordered_json::object();  // as an older version wrote it
  auto known = updates::known(app.core, *app.update_run);
  // Status and tried_at belong to this run, so storing them must not touch the saved object. It
  // stays an empty object and is not filled up with the default values.
  known.status = CheckStatus::Checking;
  known.tried_at = kNow;
  updates::keep(app.core, *app.update_run, known);
  EXPECT_EQ(app.state.updates, nlohmann::ordered_json::object());
  EXPECT_EQ(app.update_run->status, CheckStatus::Checking);
  // Automatic is part of the saved form, so this time keep has to write it.
  known.automatic = false;
  updates::keep(app.core, *app.update_run, known);
  EXPECT_FALSE(updates::known_from_json(app.state.updates).automatic);
  EXPECT_EQ(app.update_run->tried_at, kNow);
}

}  // namespace in_app_test

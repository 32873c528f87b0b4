// Finding a project's movies again when it is opened: where the stored path
// leads, beside the project file, or in its "Video Files" folder; what is
// reported for movies found nowhere.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../autosave_fixture.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/open_videos.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/session.h"

namespace movie_relink_test {

namespace fs = std::filesystem;
using davud_model::session::Session;

using MovieRelinkTest = autosave_test::ScratchTest;

TEST_F(MovieRelinkTest, FindsMoviesWhereTheProjectKeepsThem) {
  // The project lies one folder down, so "../elsewhere" in the first case leads out of it:
  // relative paths count from the project's folder, not from where the test runs.
  const fs::path project = base_ / "song" / "song.kelx";
  fs::create_directories(project.parent_path() / "Video Files");
  fs::create_directories(base_ / "elsewhere");
  // A single letter is enough, here and below: relinking finds movies by path and name and must
  // not need them to be playable.
  autosave_test::write_text(base_ / "elsewhere" / "stays.mp4", "m");
  autosave_test::write_text(project.parent_path() / "Video Files" / "moved.mp4", "m");
  autosave_test::write_text(project.parent_path() / "beside.mp4", "m");
  autosave_test::write_text(project.parent_path() / "Video Files" / "null", "m");  // a device path's name

  struct Case {
    std::string stored;
    std::string path;                    // after relinking
    // Compared as a beginning only, so a reason may go on after "not opened: ".
    std::optional<std::string> offline;  // the reason left on the movie
    std::optional<std::string> warning;
  };
  // Stored path and expected path are the same here: a movie found nowhere keeps the path it had.
  // It gets a warning but no offline reason, unlike "/dev/zero", which gets both.
  const std::string gone = (base_ / "old" / "gone.mp4").string();
  const Case cases[] = {
      {"../elsewhere/stays.mp4", (base_ / "elsewhere" / "stays.mp4").string(), std::nullopt, std::nullopt},
      {(base_ / "old" / "moved.mp4").string(), (project.parent_path() / "Video Files" / "moved.mp4").string(), std::nullopt,
       std::nullopt},
      {"/old/place/beside.mp4", (project.parent_path() / "beside.mp4").string(), std::nullopt, std::nullopt},
      {gone, gone, std::nullopt, gone + " (video)"},
      // A stored path that may not be opened is still looked for by its name.
      {"/dev/null", (project.parent_path() / "Video Files" / "null").string(), std::nullopt, std::nullopt},
      {"/dev/zero", "/dev/zero", "not opened: ", "/dev/zero (video): not opened: "},
  };
  Session session = Session::create("Song", 48'000);
  for (const Case& c : cases) {
    davud_model::source::VideoSource movie;
    movie.id = session.alloc();
    movie.path = c.stored;
    // Each movie starts with a stale reason, so one that ends without any proves that relinking
    // cleared it, for the missing movie too.
    movie.offline = "left from an earlier open";
    session.videos.push_back(movie);
  }
  const std::vector<std::string> warnings = davud_engine::io::import::relink_videos(session, project);
  std::vector<std::string> expected_warnings;
  // Walks cases and movies side by side, which relies on relinking leaving the movies in their
  // order.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto& movie = session.videos[i];
    EXPECT_EQ(movie.path, c.path) << c.stored;
    if (c.offline) {
      ASSERT_TRUE(movie.offline.has_value()) << c.stored;
      // rfind from position 0 can match only at the very start, so this asks whether the text
      // begins with the expected reason.
      EXPECT_EQ(movie.offline->rfind(*c.offline, 0), 0U) << *movie.offline;
    } else {
      EXPECT_FALSE(movie.offline.has_value()) << c.stored << ": " << movie.offline.value_or("");
    }
    if (c.warning) expected_warnings.push_back(*c.warning);
  }
  // Must stop the test on a difference, as the loop below indexes both lists by the length of one.
  // Two warnings are expected, in the order of their movies: gone.mp4, then /dev/zero.
  ASSERT_EQ(warnings.size(), expected_warnings.size());
  for (std::size_t i = 0; i < warnings.size(); ++i) EXPECT_EQ(warnings[i].rfind(expected_warnings[i], 0), 0U) << warnings[i];
}

TEST_F(MovieRelinkTest, OpeningAMovedProjectReportsOnlyWhatIsMissing) {
  const fs::path project = base_ / "moved" / "film.kelx";
  fs::create_directories(project.parent_path() / "Video Files");
  autosave_test::write_text(project.parent_path() / "Video Files" / "scene.mp4", "m");
  Session session = Session::create("Film", 48'000);
  // Both stored paths lead nowhere, but only scene.mp4 has a file of its name in "Video Files", so
  // one movie is found and the other reported.
  for (const std::string stored : {"/gone/away/scene.mp4", "/gone/away/lost.mp4"}) {
    davud_model::source::VideoSource movie;
    movie.id = session.alloc();
    movie.path = stored;
    session.videos.push_back(movie);
  }
  // The project file is the session's JSON, written only once both movies are in it.
  autosave_test::write_text(project, *session.to_json());
  davud_engine::Engine engine;
  auto missing = davud_engine::io::session::open_session(engine, project);
  // A missing movie does not make opening fail: the call succeeds and its value is the list of
  // what was not found.
  ASSERT_TRUE(missing.has_value()) << missing.error().display();
  EXPECT_EQ(*missing, std::vector<std::string>{"/gone/away/lost.mp4 (video)"});
  EXPECT_EQ(engine.session().videos[0].path, (project.parent_path() / "Video Files" / "scene.mp4").string());
  // Expects the report to be the last message, so a message added later in opening would break
  // this line.
  EXPECT_EQ(engine.messages().back(), "missing media: /gone/away/lost.mp4 (video)");
}

}  // namespace movie_relink_test

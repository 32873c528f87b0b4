/*
 * Checks how names become safe file names, how opening a session treats missing media and refused
 * files, and how file keys are formed. The name cases work on strings alone, while the others use
 * the scratch folder at base_. The open test runs in two halves on one engine: the session opened
 * first is the state that a refused open must leave unchanged.
 */
#include <string>

#include <gtest/gtest.h>

#include "autosave_fixture.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/render_name.h"
#include "davud/engine/io/session_open.h"

namespace io_test_detail {

using davud_engine::io::render::sanitize_name;

TEST(SanitizeNameTest, SafeFileNames) {
  struct Case {
    std::string name;
    std::string safe;
  };
  // In the first case the leading spaces and dots and the last space go, then ':' and '/' each
  // become '_'. "..." has nothing left after trimming, so it takes the same fallback as an empty
  // name.
  const Case cases[] = {
      {"  ..Mix: 1/2 ", "Mix_ 1_2"},
      {"...", "untitled"},
      {"", "untitled"},
      {"a/b:c", "a_b_c"},
      {"/:\\?*", "_____"},
      {"Caf\xC3\xA9 \xE9\x9F\xB3\xE6\xA5\xBD \xD9\xA3", "Caf\xC3\xA9 \xE9\x9F\xB3\xE6\xA5\xBD \xD9\xA3"},  // é, CJK, Arabic-Indic 3
      {"tab\there", "tab_here"},
      {"bad \xFF byte", "bad _ byte"},
      {"keep-._ it", "keep-._ it"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_name(c.name), c.safe) << c.name;
  EXPECT_EQ(sanitize_name(std::string(150, 'x')), std::string(100, 'x'));
  // Each é is two bytes, so the 300-byte name must keep 200 bytes; a limit of 100 bytes would
  // leave only 50 characters.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "\xC3\xA9";
  EXPECT_EQ(sanitize_name(wide), hundred);  // characters, not bytes
}

using SessionOpenTest = autosave_test::ScratchTest;

TEST_F(SessionOpenTest, MissingMediaIsAWarningAndABrokenFileLeavesTheEngine) {
  using namespace autosave_test;
  Session session = Session::create("Opened", 48'000);
  // The source has no audio and nothing is written at its path, so the open succeeds with a
  // warning that holds the path resolved against the session file's folder.
  add_source(session, "Gone", "Audio Files/gone.wav", nullptr);
  write_text(base_ / "song.kelx", *session.to_json());
  davud_engine::Engine engine;
  auto warnings = davud_engine::io::session::open_session(engine, base_ / "song.kelx");
  ASSERT_TRUE(warnings.has_value()) << warnings.error().display();
  EXPECT_EQ(*warnings, std::vector<std::string>{(base_ / "Audio Files" / "gone.wav").string()});
  EXPECT_EQ(engine.messages().back(), "missing media: " + (base_ / "Audio Files" / "gone.wav").string());
  EXPECT_EQ(engine.session().name, "Opened");
  EXPECT_EQ(engine.path(), (base_ / "song.kelx").string());
  EXPECT_FALSE(engine.is_dirty());

  // The text holds only a version, so the error must name the version and not the absent fields.
  write_text(base_ / "new.kelx", R"({"format_version": 2})");
  const auto before = engine.snapshot();
  auto refused = davud_engine::io::session::open_session(engine, base_ / "new.kelx");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "session file version 2 is newer than this DAVUD supports");
  EXPECT_EQ(engine.snapshot(), before);
  EXPECT_FALSE(davud_engine::io::session::open_session(engine, base_).has_value());  // a folder
}

TEST_F(SessionOpenTest, FileKeysAreCanonicalWhenPossible) {
  autosave_test::write_text(base_ / "a.wav", "x");
  // Paths compare element by element, so the "." must really be resolved for this to match. The
  // next path does not exist and comes back with its ".." kept.
  EXPECT_EQ(davud_engine::io::file_key(base_ / "." / "a.wav"), base_ / "a.wav");
  EXPECT_EQ(davud_engine::io::file_key(base_ / "missing" / ".." / "b.wav"), base_ / "missing" / ".." / "b.wav");
}

}  // namespace io_test_detail

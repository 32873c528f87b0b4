// Where stem separation looks for its runtime library and model.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "davud/ui/stems_files.h"

namespace stems_files_test {

namespace fs = std::filesystem;
namespace stems_ui = davud_ui::stems_ui;

TEST(StemsFilesTest, FirstExistingCandidateElseTheFirst) {
  const fs::path root = fs::path(DAVUD_TEST_TMP) / "stems files";
  const fs::path dir = root / "bin";
  fs::remove_all(root);
  fs::create_directories(dir / "stems");
  ::unsetenv("DAVUD_STEMS_RUNTIME");
  ::unsetenv("DAVUD_STEMS_MODEL");
  const auto touch = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  };
  // Nothing there: the first candidate of each.
  auto files = stems_ui::engine_files_in(dir);
  EXPECT_EQ(files.runtime, dir / "../Frameworks" / "libonnxruntime.so.1");
  EXPECT_EQ(files.model, dir / "../Resources/Models/stems.onnx");
  // A folder of the right name is not a file.
  fs::create_directories(dir / "libonnxruntime.so.1");
  touch(dir / "stems" / "libonnxruntime.so.1");
  touch(dir / "stems" / "stems.onnx");
  files = stems_ui::engine_files_in(dir);
  EXPECT_EQ(files.runtime, dir / "stems" / "libonnxruntime.so.1");
  EXPECT_EQ(files.model, dir / "stems/stems.onnx");
  // Earlier candidates win.
  touch(dir / "Models/stems.onnx");
  EXPECT_EQ(stems_ui::engine_files_in(dir).model, dir / "Models/stems.onnx");
  // Set variables are taken as given.
  ::setenv("DAVUD_STEMS_RUNTIME", "/nowhere/ort.so", 1);
  ::setenv("DAVUD_STEMS_MODEL", "relative.onnx", 1);
  files = stems_ui::engine_files_in(dir);
  EXPECT_EQ(files.runtime, "/nowhere/ort.so");
  EXPECT_EQ(files.model, "relative.onnx");
  ::unsetenv("DAVUD_STEMS_RUNTIME");
  ::unsetenv("DAVUD_STEMS_MODEL");

  ::setenv("DAVUD_STEMS_WORKER", "/opt/worker", 1);
  EXPECT_EQ(stems_ui::worker_program(), fs::path("/opt/worker"));
  ::unsetenv("DAVUD_STEMS_WORKER");
  const auto self = stems_ui::worker_program();
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->filename(), "davud_ui_tests");
}

}  // namespace stems_files_test

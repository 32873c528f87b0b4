// The Browser window: which entries it keeps, their order, the folder it
// shows and its parent, a listing of a real folder, and a double-click on a
// folder row going into it, driven through the toolkit's event queue.

#include <fstream>
#include <string>
#include <vector>

#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/panels/windows/browser.h"
#include "../panel_frames.h"

namespace browser_test {

namespace wn = davud_ui::panels::windows;
namespace fs = std::filesystem;

// Reduces the entries to their names, so an expected order can be written as a plain list of
// strings.
std::vector<std::string> names(const std::vector<wn::BrowserEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(BrowserFilter, KeepsFoldersAudioMidiAndProjects) {
  struct Case {
    std::string name;
    bool folder;
    bool kept;
  };
  // The extension is compared without regard to case, and a folder passes whatever its name looks
  // like. A leading dot excludes both files and folders, which is why ".wav" is out. An extension
  // that isn't valid UTF-8 drops the file as well.
  const std::vector<Case> cases = {
      {"TAKE.WAV", false, true},   {"song.MID", false, true},    {"Demo.KELX", false, true},
      {"old.klx", false, true},    {"groove.midi", false, true}, {"mix.flac", false, true},
      {"drums.wav", true, true},   {"Stems", true, true},        {"notes.txt", false, false},
      {"x.kelxz", false, true},   {".hidden.wav", false, false}, {".git", true, false},
      {"noextension", false, false}, {".wav", false, false},     {"trailing.", false, false},
      {"bad.\xff\xfe", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(wn::browser_keeps(c.name, c.folder), c.kept) << c.name;
}

TEST(BrowserOrder, FoldersFirstThenLowerCasedNamesStable) {
  struct Case {
    std::vector<wn::BrowserEntry> in;
    std::vector<std::string> out;
  };
  // Entries are written as path, name and folder flag. In the last case "Äpfel.wav" lowers to a
  // name starting with the bytes C3 A4, which are greater than the 7A of "z", so it lands after
  // "zebra.wav".
  const std::vector<Case> cases = {
      {{{"c.wav", "c.wav", false}, {"b", "b", true}, {"B.wav", "B.wav", false}, {"A", "A", true}},
       {"A", "b", "B.wav", "c.wav"}},
      // A folder whose name looks like a file still goes above every file.
      {{{"a.wav", "a.wav", false}, {"z.wav", "z.wav", true}}, {"z.wav", "a.wav"}},
      // Equal lowered names keep the listing order.
      {{{"x1", "Take.wav", false}, {"x2", "take.wav", false}, {"x3", "TAKE.wav", false}},
       {"Take.wav", "take.wav", "TAKE.wav"}},
      // Full Unicode lower-casing: Ä sorts with ä, after plain letters by bytes.
      {{{"1", "Äpfel.wav", false}, {"2", "zebra.wav", false}, {"3", "apfel.wav", false}},
       {"apfel.wav", "zebra.wav", "Äpfel.wav"}},
  };
  // Each case is copied because sort_browser works in place and the table is const.
  for (Case c : cases) {
    wn::sort_browser(c.in);
    EXPECT_EQ(names(c.in), c.out);
  }
}

TEST(BrowserFolder, ShownFolderAndParent) {
  EXPECT_EQ(wn::browser_folder("/music", "/home/u"), fs::path("/music"));
  EXPECT_EQ(wn::browser_folder("", "/home/u"), fs::path("/home/u"));
  EXPECT_EQ(wn::browser_folder("", std::nullopt), fs::path("."));
  // The byte FF never occurs in UTF-8, so this home is passed over just like a missing one and the
  // current folder is used.
  EXPECT_EQ(wn::browser_folder("", std::string_view("/home/\xff")), fs::path("."));  // HOME that is not text

  struct Case {
    fs::path folder;
    std::optional<fs::path> parent;
  };
  // A trailing slash makes no difference, although std::filesystem's own parent_path would turn
  // "/music/takes/" into "/music/takes". The root has no parent, which is nullopt; a bare relative
  // name has an empty path as its parent, and that is still a value.
  const std::vector<Case> cases = {
      {"/music/takes", fs::path("/music")},
      {"/music/takes/", fs::path("/music")},
      {"/music", fs::path("/")},
      {"/", std::nullopt},
      {"", std::nullopt},
      {".", fs::path("")},
      {"takes", fs::path("")},
  };
  for (const Case& c : cases) EXPECT_EQ(wn::parent_folder(c.folder), c.parent) << c.folder;
}

class BrowserFolderOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders of tests running at the same time apart.
    dir_ = fs::temp_directory_path() / ("davud_browser_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run may have left a folder under a process id that is now reused, so the old
    // contents go before the folder is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary, so the file is written and closed by the end of the statement and a
  // listing right after it sees the file.
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  fs::path dir_;
};

TEST_F(BrowserFolderOnDisk, ListsAndSortsARealFolder) {
  for (const char* file : {"c.wav", "B.wav", "notes.txt", ".hidden.wav", "song.MID"}) touch(file);
  for (const char* folder : {"b", "A", ".git", "drums.wav"}) fs::create_directory(dir_ / folder);
  // Links to folders count as files: kept only with a listed extension.
  fs::create_directory_symlink(dir_ / "A", dir_ / "linked");
  // Both links point to the same folder "A"; only this one's name passes the extension check.
  fs::create_directory_symlink(dir_ / "A", dir_ / "linked.wav");
  auto entries = wn::list_browser(dir_);
  wn::sort_browser(entries);
  // The three folders come first. The files follow by lowered name (b, c, l, s), so the capitals
  // in "B.wav" and "song.MID" don't affect the order.
  EXPECT_EQ(names(entries), (std::vector<std::string>{"A", "b", "drums.wav", "B.wav", "c.wav", "linked.wav", "song.MID"}));
  // Index 5 is "linked.wav", after three folders and two files.
  EXPECT_FALSE(entries[5].is_folder);
  // A missing folder and a path that is a plain file both give an empty list instead of throwing.
  EXPECT_TRUE(wn::list_browser(dir_ / "missing").empty());
  EXPECT_TRUE(wn::list_browser(dir_ / "c.wav").empty());
}

TEST_F(BrowserFolderOnDisk, NamesThatAreNotTextAreReplacedAndReported) {
  touch("bad\xff.wav");
  const auto entries = wn::list_browser(dir_);
  ASSERT_EQ(entries.size(), 1U);
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, which stands in for the one
  // bad byte.
  EXPECT_EQ(entries[0].name, "bad\xEF\xBF\xBD.wav");
  // Only the shown name is repaired. The path keeps its raw bytes, so it still leads to the file,
  // and valid_text is how a caller notices that it can't be stored as text.
  EXPECT_FALSE(wn::valid_text(entries[0].path));
  EXPECT_EQ(wn::path_text(fs::path("a\xff")), "a\xEF\xBF\xBD");
}

class BrowserWindow : public panel_frames::PanelFrames {
 protected:
  BrowserWindow()
      : PanelFrames(
            [](davud_ui::SoundApp& app) { wn::workspace(app.core, davud_ui::frame::tool_windows_host(app).open_path); },
            ImVec2(460, 420)) {
    // The name has no test part, so the tests of this fixture share one path within a process. The
    // removal below gives each of them a fresh folder.
    dir_ = fs::temp_directory_path() / ("davud_browser_window_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Drums");
    std::ofstream(dir_ / "kick.wav") << "x";
    app_.state.workspace_dir = dir_.string();
  }
  ~BrowserWindow() override { fs::remove_all(dir_); }
  ImVec2 row(int i) {
    ImGuiWindow* list = child("browser_rows");
    EXPECT_NE(list, nullptr);
    // One row is a text line plus the style's item spacing. The scroll offset is not added, so the
    // position is right only while the list is at its top.
    const float pitch = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    return list == nullptr ? ImVec2() : ImVec2(list->Pos.x + 60.0F, list->Pos.y + pitch * i + 6.0F);
  }
  fs::path dir_;
};

TEST_F(BrowserWindow, DoubleClickGoesIntoAFolderSingleClickDoesNothing) {
  frames(2);
  // Row 0 is "Drums", because folders sort above "kick.wav".
  click(row(0));
  EXPECT_EQ(app_.state.workspace_dir, dir_.string());
  double_click(row(0));
  // The state takes the full path of the folder, not only its name.
  EXPECT_EQ(app_.state.workspace_dir, (dir_ / "Drums").string());
}

TEST_F(BrowserWindow, ParentButtonGoesUp) {
  // Starts one level down, so that going up has a known result: the fixture's own folder.
  app_.state.workspace_dir = (dir_ / "Drums").string();
  frames(2);
  // The "⬆" button opens the header row.
  click(ImVec2(ImGui::GetStyle().WindowPadding.x + 8.0F, ImGui::GetStyle().WindowPadding.y + 8.0F));
  EXPECT_EQ(app_.state.workspace_dir, dir_.string());
}

}  // namespace browser_test

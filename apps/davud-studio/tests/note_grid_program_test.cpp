// The NoteGrid in the real program, driven only through the control server:
// notes drawn with the Pencil, moved by a drag and by a key, each one undo
// step with its command's label, a rubber band, a resize and a velocity
// stroke; the clip exported as a Standard MIDI File
// reads back through python3-mido as the same notes, and so does its MusicXML
// score once MuseScore has played it back as MIDI; the panel is drawn in
// both themes (pixels read by ImageMagick). The Articulations window, opened
// from the toolbar, is edited by clicks and typing.

#include "program_fixture.h"

namespace note_grid_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
using program_test::ui;
namespace fs = std::filesystem;

class NoteGridProgram : public program_test::LiveProgram {
 protected:
  // "r,g,b" of one pixel.
  std::string pixel(const fs::path& image, float fx, float fy) {
    const int x = static_cast<int>(fx);
    const int y = static_cast<int>(fy);
    const fs::path out = dir_ / "pixel.txt";
    const std::string at = std::to_string(x) + "," + std::to_string(y);
    const std::string command = "/usr/bin/convert '" + image.string() + "' -format '%[fx:int(255*p{" + at +
                                "}.r)],%[fx:int(255*p{" + at + "}.g)],%[fx:int(255*p{" + at + "}.b)]' info: > '" +
                                out.string() + "'";
    if (std::system(command.c_str()) != 0) return "convert failed";
    return read_file(out);
  }

  // The editor's place and view as the program reports them.
  struct Grid {
    float left = 0, top = 0, right = 0, bottom = 0, ppt = 0, scroll_y = 0;
    float x(double tick) const { return left + 48.0F + static_cast<float>(tick) * ppt; }
    float row(int pitch) const { return top + 22.0F + 9.0F * static_cast<float>(127 - pitch) - scroll_y + 4.5F; }
  };
  Grid grid() {
    const json report = result(ui("ui.inspect"))["midi_editor"];
    Grid g;
    if (!report["area"].is_array()) {
      ADD_FAILURE() << report.dump();
      return g;
    }
    g.left = report["area"][0].get<float>();
    g.top = report["area"][1].get<float>();
    g.right = report["area"][2].get<float>();
    g.bottom = report["area"][3].get<float>();
    g.ppt = report["ppt"].get<float>();
    g.scroll_y = report["scroll_y"].get<float>();
    return g;
  }
  json undo_labels() { return result(call("engine.history"))["undo"]; }
  // The middle of a control the NoteGrid's toolbar or the Articulations
  // window drew in the last frame, after one more frame is drawn.
  std::optional<std::pair<float, float>> place(const std::string& label) {
    ask({ui("ui.screenshot")});
    const json report = result(ui("ui.inspect"))["midi_editor"];
    std::vector<json> lists{report["toolbar"]};
    if (report["articulations"].is_object()) lists.push_back(report["articulations"]["controls"]);
    for (const auto& list : lists) {
      for (const auto& control : list) {
        if (control["label"] != label) continue;
        const auto& r = control["rect"];
        return std::pair{(r[0].get<float>() + r[2].get<float>()) / 2.0F, (r[1].get<float>() + r[3].get<float>()) / 2.0F};
      }
    }
    ADD_FAILURE() << label << " is not drawn: " << report.dump();
    return std::nullopt;
  }
  void press(const std::string& label) {
    if (const auto at = place(label)) ask({ui("ui.click", {{"x", at->first}, {"y", at->second}})});
  }
};

TEST_F(NoteGridProgram, NotesDrawnMovedAndExportedAsTheSameNotes) {
  ASSERT_EQ(std::system("command -v convert >/dev/null"), 0) << "ImageMagick's convert is needed";
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null"), 0) << "python3-mido is needed";
  ASSERT_EQ(std::system("command -v musescore3 >/dev/null"), 0) << "musescore3 is needed";
  start();
  const auto track = result(call("track.new", {{"name", "Keys"}, {"kind", "midi"}}))["tracks"][0].get<std::uint64_t>();
  const json made = result(call("midi.new_clip", {{"track", track}, {"start", 0}, {"end", 384000}}));
  const auto clip = made["clip"].get<std::uint64_t>();
  ask({call("edit.select", {{"clips", json::array({clip})}}), call("edit.tool", {{"tool", "pencil"}}),
       ui("ui.set", {{"show_midi_editor", true}, {"theme", "dark"}}), ui("ui.screenshot")});
  Grid g = grid();
  ASSERT_GT(g.ppt, 0.0F);
  ASSERT_GT(g.bottom - g.top, 200.0F);
  const std::size_t before = undo_labels().size();

  // Three notes with the Pencil, each clicked a little after its grid line.
  for (const auto& [tick, pitch] : std::vector<std::pair<int, int>>{{0, 60}, {960, 64}, {1920, 67}}) {
    ask({ui("ui.click", {{"x", g.x(tick + 60)}, {"y", g.row(pitch)}})});
  }
  // With the Smart tool, drag the middle note two rows up, then one more by key.
  ask({call("edit.tool", {{"tool", "smart"}}), ui("ui.screenshot")});
  g = grid();
  ask({ui("ui.drag", {{"x", g.x(1000)}, {"y", g.row(64)}, {"to_x", g.x(1000)}, {"to_y", g.row(66)}}),
       ui("ui.move", {{"x", g.x(3000)}, {"y", g.row(50)}}), ui("ui.key", {{"key", "UpArrow"}}), ui("ui.screenshot")});
  const json labels = undo_labels();
  ASSERT_EQ(labels.size(), before + 5) << labels.dump();
  EXPECT_EQ(json(std::vector<json>(labels.end() - 5, labels.end())),
            json::array({"Add Note", "Add Note", "Add Note", "Move Notes", "Move Notes"}));

  // Pixels of both themes: the header strip, the panel beside the keys, the selected note (white).
  g = grid();
  const fs::path dark = dir_ / "home" / "dark.png";
  const fs::path light = dir_ / "home" / "light.png";
  ask({ui("ui.screenshot", {{"path", dark.string()}}), ui("ui.set", {{"theme", "light"}}), ui("ui.screenshot"),
       ui("ui.screenshot", {{"path", light.string()}})});
  const float mid_y = g.top + 22.0F + 100.0F;
  EXPECT_EQ(pixel(dark, g.left + 100.0F, g.top + 3.0F), "26,28,33");
  EXPECT_EQ(pixel(light, g.left + 100.0F, g.top + 3.0F), "216,218,222");
  EXPECT_EQ(pixel(dark, g.left + 47.0F, mid_y), "20,21,25");
  EXPECT_EQ(pixel(light, g.left + 47.0F, mid_y), "204,206,210");
  for (const auto& image : {dark, light}) EXPECT_EQ(pixel(image, g.x(1100), g.row(67)), "255,255,255");

  // The export read back by mido: the same pitches at the same places.
  const fs::path smf = dir_ / "home" / "notes.mid";
  ask({call("file.export_midi", {{"path", smf.string()}})});
  const fs::path listed = dir_ / "notes.txt";
  const std::string read_back =
      "/usr/bin/python3 -c \"import mido\nm = mido.MidiFile('" + smf.string() +
      "')\nfor t in m.tracks:\n    now = 0\n    for e in t:\n        now += e.time\n"
      "        if e.type == 'note_on' and e.velocity > 0:\n"
      "            print(now * 960 // m.ticks_per_beat, e.note, e.velocity)\n\" > '" + listed.string() + "'";
  ASSERT_EQ(std::system(read_back.c_str()), 0);
  EXPECT_EQ(read_file(listed), "0 60 100\n960 67 100\n1920 67 100\n");

  // The same notes as a score: MuseScore reads our MusicXML and plays it back
  // as MIDI, which mido lists as the same pitches at the same beats.
  const fs::path score = dir_ / "home" / "notes.musicxml";
  const fs::path played = dir_ / "home" / "score.mid";
  ask({call("file.export_notation", {{"path", score.string()}})});
  ASSERT_TRUE(fs::exists(score));
  // At most two minutes: a converter that hangs fails the check (124) instead of holding the test.
  const std::string convert = "QT_QPA_PLATFORM=offscreen timeout 120 musescore3 -o '" + played.string() + "' '" +
                              score.string() + "' > '" + (dir_ / "musescore.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0) << read_file(dir_ / "musescore.log");
  const fs::path scored = dir_ / "scored.txt";
  const std::string score_back =
      "/usr/bin/python3 -c \"import mido\nm = mido.MidiFile('" + played.string() +
      "')\nfor t in m.tracks:\n    now = 0\n    for e in t:\n        now += e.time\n"
      "        if e.type == 'note_on' and e.velocity > 0:\n"
      "            print(now * 960 // m.ticks_per_beat, e.note)\n\" > '" + scored.string() + "'";
  ASSERT_EQ(std::system(score_back.c_str()), 0);
  EXPECT_EQ(read_file(scored), "0 60\n960 67\n1920 67\n");

  // A rubber band from empty grid over the first note selects it alone; its
  // right edge dragged lengthens it, a stroke up the lane at its start makes
  // it loudest: each of the two changes one step named "Edit Note".
  g = grid();
  ask({ui("ui.drag", {{"x", g.x(3000)}, {"y", g.row(57)}, {"to_x", g.x(100)}, {"to_y", g.row(61)}})});
  EXPECT_EQ(result(ui("ui.inspect"))["midi_editor"]["selected"], json::array({0}));
  const std::size_t edits = undo_labels().size();
  const float edge = g.x(240) - 2.0F;
  ask({ui("ui.drag", {{"x", edge}, {"y", g.row(60)}, {"to_x", edge + 480.0F * g.ppt}, {"to_y", g.row(60)}}),
       ui("ui.drag", {{"x", g.x(0) + 1.0F}, {"y", g.bottom - 8.0F}, {"to_x", g.x(0) + 1.0F}, {"to_y", g.bottom - 80.0F}})});
  const json edited = undo_labels();
  ASSERT_EQ(edited.size(), edits + 2) << edited.dump();
  EXPECT_EQ(json(std::vector<json>(edited.end() - 2, edited.end())), json::array({"Edit Note", "Edit Note"}));
  ask({call("file.export_midi", {{"path", smf.string()}})});
  ASSERT_EQ(std::system(read_back.c_str()), 0);
  EXPECT_EQ(read_file(listed), "0 60 127\n960 67 100\n1920 67 100\n");
}

// The Articulations window opened from the NoteGrid's toolbar by clicks:
// two rows added, the first named by typing, the second left blank, and
// "Done" writes the named one as one "Articulations" step, saved with the
// project; Cancel after more edits writes nothing.
TEST_F(NoteGridProgram, ArticulationsEditedByClicksAreOneNamedStep) {
  start();
  const auto track = result(call("track.new", {{"name", "Strings"}, {"kind", "midi"}}))["tracks"][0].get<std::uint64_t>();
  const auto clip = result(call("midi.new_clip", {{"track", track}, {"start", 0}, {"end", 384000}}))["clip"];
  ask({call("edit.select", {{"clips", json::array({clip})}}), ui("ui.set", {{"show_midi_editor", true}})});
  const std::size_t before = undo_labels().size();

  press("Articulation");
  press("Edit Articulations...");
  press("Add Articulation");
  press("Add Articulation");
  press("Articulation 1");
  ask({ui("ui.text", {{"text", " Legato "}})});
  press("Done");
  ask({ui("ui.screenshot")});
  EXPECT_TRUE(result(ui("ui.inspect"))["midi_editor"]["articulations"].is_null()) << "Done closes the window";
  const json labels = undo_labels();
  ASSERT_EQ(labels.size(), before + 1) << labels.dump();
  EXPECT_EQ(labels.back(), "Articulations");

  // Edits dropped by Cancel leave the list alone.
  press("Articulation");
  press("Edit Articulations...");
  press("Remove 1");
  press("Cancel");
  EXPECT_EQ(undo_labels().size(), before + 1);

  const fs::path saved_path = dir_ / "home" / "articulations.dvd";
  ask({call("session.save_copy", {{"path", saved_path.string()}})});
  const json saved = json::parse(read_file(saved_path));
  json articulations;
  for (const auto& t : saved["tracks"]) {
    if (t["name"] == "Strings") articulations = t["articulations"];
  }
  EXPECT_EQ(articulations, json::array({json{{"name", "Legato"}, {"key", 24}}})) << saved.dump().substr(0, 2000);
}

}  // namespace note_grid_program_test

/*
 * Checks the menu catalogue, a list of paths with optional command ids, and the coverage report
 * counted from it. The built-in rows come from cat::entries(), while cat::parse() and hand-made
 * entries give short lists whose results can be worked out on paper. Several tests repeat the same
 * totals as literals, so a change to the built-in list has to be carried through them together.
 * Adding one row with a new id, for example, moves 207 to 208, 151 to 152, 118 to 119 and the
 * percentage from 72.9 to 73.1. No test changes the catalogue, so they can run in any order.
 */
#include "davud/engine/catalog.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cat = davud_engine::catalog;

namespace catalog_test_detail {

// Counts the rows in three ways: distinct paths, rows that have an id, and distinct ids. The two
// sets drop repeats while the counter does not, and the gaps between the three numbers are what is
// being tested.
TEST(CatalogTest, BuiltInCatalogueHasItsEntries) {
  const auto& list = cat::entries();
  // ASSERT rather than EXPECT, because front() and back() below need a list that is not empty.
  ASSERT_EQ(list.size(), 207U);
  std::set<std::string> paths;
  std::set<std::string> ids;
  std::size_t bound = 0;
  for (const auto& entry : list) {
    paths.insert(entry.path);
    if (entry.id) {
      ++bound;
      ids.insert(*entry.id);
    }
  }
  // As many distinct paths as rows means that no path occurs twice. Lookup by path depends on
  // this, since a repeated path could give back one id at most.
  EXPECT_EQ(paths.size(), 207U);
  EXPECT_EQ(bound, 151U);
  // Fewer ids than bound rows is correct, because menu items may share a command. The shared ones
  // are render_fx.process on 22 rows, track.height on 7, view.ruler and mix.console on 3 each, and
  // track.change_width and view.main_counter on 2 each. That is 33 repeats, and 151 - 33 = 118.
  EXPECT_EQ(ids.size(), 118U);
  EXPECT_EQ(list.front().path, "File > New Project...");
  EXPECT_EQ(list.front().id, "session.new");
  EXPECT_EQ(list.back().path, "AI Session > Play Again in the Selection");
  // catalog() gives the bare paths. Its size and second element are compared to show that it keeps
  // the length and order of entries().
  EXPECT_EQ(cat::catalog().size(), 207U);
  EXPECT_EQ(cat::catalog()[1], "File > Open Project...");
}

// Every menu path with the command it runs, in menu order: a renamed item, a
// changed id or a moved row shows here by its path.
TEST(CatalogTest, EveryRowNamesItsPathAndCommand) {
  struct Row {
    const char* path;
    // Holds nullopt for a menu item that has no command bound to it. Such a row still counts
    // towards the total and is listed as missing in the coverage report.
    std::optional<std::string> id;
  };
  // The order matters, because the loop below compares by position. A row inserted in the
  // catalogue but not here shifts the rows after it, though the length check reports that first.
  const std::vector<Row> rows = {
      {"File > New Project...", "session.new"},
      {"File > Open Project...", "session.open"},
      {"File > Close Project", "session.close"},
      {"File > Save Project", "session.save"},
      {"File > Save Project As...", "session.save_as"},
      {"File > Save a Copy...", "session.save_copy"},
      {"File > Save As Template...", "session.save_template"},
      {"File > Revert to Saved...", "session.revert"},
      {"File > Export Mix...", "file.bounce_mix"},
      {"File > Share Link...", std::nullopt},
      {"File > Import > DAVUD Project...", "file.import_session_data"},
      {"File > Import > Audio...", "file.import_audio"},
      {"File > Import > Video...", "file.import_video"},
      {"File > Import > MIDI...", "file.import_midi"},
      {"File > Export > MIDI...", "file.export_midi"},
      {"File > Project Info", std::nullopt},
      {"Edit > Undo", "edit.undo"},
      {"Edit > Redo", "edit.redo"},
      {"Edit > Cut", "edit.cut"},
      {"Edit > Copy", "edit.copy"},
      {"Edit > Paste", "edit.paste"},
      {"Edit > Clear", "edit.clear"},
      {"Edit > Select All", "edit.select_all"},
      {"Edit > Selection > Playback Range from Selection", "edit.selection_to_timeline"},
      {"Edit > Selection > Selection from Playback Range", "edit.timeline_to_selection"},
      {"Edit > Selection > Play Selection", "transport.play_selection"},
      {"Edit > Selection > Play Playback Range", "edit.play_timeline"},
      {"Edit > Selection > Select Between Markers", "edit.select_between_markers"},
      {"Edit > Selection > Go to Selection Start", "edit.go_to_selection_start"},
      {"Edit > Selection > Go to Selection End", "edit.go_to_selection_end"},
      {"Edit > Duplicate", "edit.duplicate"},
      {"Edit > Repeat...", "edit.repeat"},
      {"Edit > Move in Time...", "edit.shift"},
      {"Edit > Trim > To Selection", "edit.trim_to_selection"},
      {"Edit > Trim > Start to Cursor", "edit.trim_start_to_insertion"},
      {"Edit > Trim > End to Cursor", "edit.trim_end_to_insertion"},
      {"Edit > Split > At Selection", "edit.separate"},
      {"Edit > Split > On Grid", "edit.separate_on_grid"},
      {"Edit > Split > At Transients", "edit.separate_at_transients"},
      {"Edit > Rejoin Split", "edit.rejoin"},
      {"Edit > Merge into One Clip", "edit.consolidate"},
      {"Edit > Mute", "edit.mute_clips"},
      {"Edit > Separate Stems...", std::nullopt},
      {"View > Console Sections > VU Meters", std::nullopt},
      {"View > Console Sections > Channel", std::nullopt},
      {"View > Console Sections > Preamps", std::nullopt},
      {"View > Console Sections > Instruments", std::nullopt},
      {"View > Console Sections > Modules 1-5", std::nullopt},
      {"View > Console Sections > Modules 6-10", std::nullopt},
      {"View > Console Sections > Sends 1-5", std::nullopt},
      {"View > Console Sections > Sends 6-10", std::nullopt},
      {"View > Console Sections > EQ Curve", std::nullopt},
      {"View > Console Sections > Routing", std::nullopt},
      {"View > Console Sections > Meters and Faders", std::nullopt},
      {"View > Console Sections > Track Color", std::nullopt},
      {"View > Console Sections > Full", std::nullopt},
      {"View > Console Sections > Essential", std::nullopt},
      {"View > Narrow Console", std::nullopt},
      {"View > Timeline Sections > Preamps", "view.edit_mic_preamps"},
      {"View > Timeline Sections > Instruments", "view.edit_instruments"},
      {"View > Timeline Sections > Modules 1-5", "view.edit_inserts_ae"},
      {"View > Timeline Sections > Modules 6-10", "view.edit_inserts_fj"},
      {"View > Timeline Sections > Sends 1-5", "view.edit_sends_ae"},
      {"View > Timeline Sections > Sends 6-10", "view.edit_sends_fj"},
      {"View > Timeline Sections > I/O", "view.edit_io"},
      {"View > Timeline Sections > Note", "view.edit_comments"},
      {"View > Timeline Sections > Track Color", "view.edit_track_color"},
      {"View > Timeline Sections > Full", "view.edit_all"},
      {"View > Timeline Sections > Essential", "view.edit_minimal"},
      {"View > Rulers > Bars & Beats", "view.ruler"},
      {"View > Rulers > Time", "view.ruler"},
      {"View > Rulers > BPM > BPM Editor", "view.ruler_tempo_editor"},
      {"View > Rulers > Meter", "view.ruler"},
      {"View > Rulers > Full", "view.ruler_all"},
      {"View > Rulers > Essential", "view.ruler_minimal"},
      {"View > More Panels > Overview", std::nullopt},
      {"View > More Panels > Clip Library", std::nullopt},
      {"View > Clip > Name", "view.clip_name"},
      {"View > Clip > Clip Level Line", "view.clip_level_line"},
      {"View > Waveforms > Peak", "view.waveform_peak"},
      {"View > Waveforms > RMS", "view.waveform_power"},
      {"View > Waveforms > Folded", "view.waveform_rectified"},
      {"View > Waveforms > Outline", "view.waveform_outlines"},
      {"View > Track Size > 1", "track.height"},
      {"View > Track Size > 2", "track.height"},
      {"View > Track Size > 3", "track.height"},
      {"View > Track Size > 4", "track.height"},
      {"View > Track Size > 5", "track.height"},
      {"View > Track Size > 6", "track.height"},
      {"View > Track Size > 7", "track.height"},
      {"View > Track Number", "view.track_number"},
      {"View > Main Time Display > Bars & Beats", "view.main_counter"},
      {"View > Main Time Display > Time", "view.main_counter"},
      {"View > Navigate > Show Cursor", "view.show_cursor"},
      {"View > Navigate > Show Playhead", "view.show_playhead"},
      {"View > Navigate > Previous View", "view.back"},
      {"View > Navigate > Next View", "view.forward"},
      {"Track > New...", "track.new"},
      {"Track > Group...", "track.group"},
      {"Track > Duplicate...", "track.duplicate"},
      {"Track > Notes...", std::nullopt},
      {"Track > Convert to Mono Tracks", "track.split_into_mono"},
      {"Track > Convert MIDI to Audio", "track.midi_to_audio"},
      {"Track > Deactivate", "track.make_inactive"},
      {"Track > Create Folder", "track.move_to_new_folder"},
      {"Track > Change Channel Format > Mono", "track.change_width"},
      {"Track > Change Channel Format > Stereo", "track.change_width"},
      {"Track > Delete", "track.delete"},
      {"Track > Export Track...", "track.bounce"},
      {"Track > Save Track Preset...", "track.save_preset"},
      {"Track > Bypass Modules > All", "track.bypass_inserts"},
      {"Track > Bypass Modules > Modules 1-5", "track.bypass_inserts_ae"},
      {"Track > Bypass Modules > Modules 6-10", "track.bypass_inserts_fj"},
      {"Track > Mute Sends > All", "track.mute_sends"},
      {"Track > Mute Sends > Sends 1-5", "track.mute_sends_ae"},
      {"Track > Mute Sends > Sends 6-10", "track.mute_sends_fj"},
      {"Track > Add Metronome Track", "track.create_click"},
      {"Track > Select Next Track", "track.select_next"},
      {"Track > Select Previous Track", "track.select_previous"},
      {"Clip > New MIDI Clip", "midi.new_clip"},
      {"Clip > Lock/Unlock Editing", "clip.edit_lock"},
      {"Clip > Lock/Unlock Position", "clip.time_lock"},
      {"Clip > Group", "clip.group"},
      {"Clip > Ungroup", "clip.ungroup"},
      {"Clip > Loop Clip...", "clip.loop"},
      {"Clip > Remove Loop...", "clip.unloop"},
      {"Clip > New Clip from Selection...", "clip.capture"},
      {"Clip > Rename...", "clip.rename"},
      {"Clip > Remove Unused...", std::nullopt},
      {"Clip > Clip Level > Bypass", "clip.level_bypass"},
      {"Clip > Clip Level > Render", "clip.level_render"},
      {"Clip > Polyphonic Re-time", "clip.retime_polyphonic"},
      {"Clip > Remove Stretch", "clip.remove_warp"},
      {"Clip > Remove Re-time", "clip.retime_clear"},
      {"Render > EQ > Desk Strip", "render_fx.process"},
      {"Render > EQ > Zazu EQ", "render_fx.process"},
      {"Render > EQ > Zedav EQ", "render_fx.process"},
      {"Render > Dynamics > Diro Zovidazudu", "render_fx.process"},
      {"Render > Dynamics > Desk Strip", "render_fx.process"},
      {"Render > Dynamics > Silk De-Esser", "render_fx.process"},
      {"Render > Dynamics > Zova Vuro", "render_fx.process"},
      {"Render > Dynamics > Vudava Limiter", "render_fx.process"},
      {"Render > Pitch & Time > Glide Pitch", "render_fx.process"},
      {"Render > Pitch & Time > Time Stretch", "render_fx.process"},
      {"Render > Pitch & Time > Speed Ramp", "render_fx.process"},
      {"Render > Reverb > Cove Room", "render_fx.process"},
      {"Render > Delay > Drift Delay", "render_fx.process"},
      {"Render > Modulation > Halo Ring Mod", "render_fx.process"},
      {"Render > Harmonic > Warm Saturator", "render_fx.process"},
      {"Render > Harmonic > Grit Crusher", "render_fx.process"},
      {"Render > Harmonic > Edge Rectifier", "render_fx.process"},
      {"Render > Other > Zero DC", "render_fx.process"},
      {"Render > Other > Lift Gain", "render_fx.process"},
      {"Render > Other > Flip Polarity", "render_fx.process"},
      {"Render > Other > Normalize", "render_fx.process"},
      {"Render > Other > Reverse", "render_fx.process"},
      {"Studio > Settings...", std::nullopt},
      {"Studio > Mixing Console > Console Kestra", "mix.console"},
      {"Studio > Mixing Console > Console Zenk6", "mix.console"},
      {"Studio > Mixing Console > Console Coriel", "mix.console"},
      {"Studio > Console Snapshots > Save Snapshot", "mix.snapshot_save"},
      {"Studio > Console Snapshots > Next Snapshot", "mix.snapshot_next"},
      {"Studio > Console Snapshots > Previous Snapshot", "mix.snapshot_previous"},
      {"Studio > MIDI > MIDI Setup...", "setup.midi_studio"},
      {"Studio > MIDI > MIDI Input Devices...", "setup.midi_input_devices"},
      {"Studio > Click and Count-In...", "setup.click_countoff"},
      {"Window > Layouts > Layout List", std::nullopt},
      {"Window > Layouts > New Layout...", std::nullopt},
      {"Window > Layouts > Update Current Layout", std::nullopt},
      {"Window > Console", std::nullopt},
      {"Window > Timeline", std::nullopt},
      {"Window > Console in Separate Window", std::nullopt},
      {"Window > Tracks", std::nullopt},
      {"Window > NoteGrid", std::nullopt},
      {"Window > MIDI Keyboard", std::nullopt},
      {"Window > Clip Library", std::nullopt},
      {"Window > Video", std::nullopt},
      {"Window > Large Time Display", std::nullopt},
      {"Window > Loudness", std::nullopt},
      {"Window > Automation", std::nullopt},
      {"Window > Color Palette", std::nullopt},
      {"Window > Undo History", std::nullopt},
      {"Window > Disk Space", std::nullopt},
      {"Assist > DAVUD Assist...", std::nullopt},
      {"Assist > Analyze Mix", std::nullopt},
      {"Assist > Auto Gain Staging", std::nullopt},
      {"Assist > Smart Mix", std::nullopt},
      {"Assist > Instant Routing", std::nullopt},
      {"Assist > Smart Session", std::nullopt},
      {"Assist > Audio to MIDI", std::nullopt},
      {"Assist > Match Tempo", std::nullopt},
      {"Assist > Smart Master > Spotify (-14 LUFS)", std::nullopt},
      {"Assist > Smart Master > Apple Music (-16 LUFS)", std::nullopt},
      {"Assist > Smart Master > YouTube (-14 LUFS)", std::nullopt},
      {"Assist > Smart Master > CD / Loud (-9 LUFS)", std::nullopt},
      {"Assist > Smart Master > Club (-8 LUFS)", std::nullopt},
      {"Assist > Smart Master > Podcast (-16 LUFS)", std::nullopt},
      {"Assist > Smart Master > Broadcast (-23 LUFS)", std::nullopt},
      {"AI Session > Open AI Session...", std::nullopt},
      {"AI Session > Follow the Session", "band.listen"},
      {"AI Session > Add Drummer", "band.drummer"},
      {"AI Session > Add Bassist", "band.bassist"},
      {"AI Session > Add Keys Player", "band.keys"},
      {"AI Session > Add Guitarist", "band.guitarist"},
      {"AI Session > Add String Section", "band.strings"},
      {"AI Session > Play Again", "band.play"},
      {"AI Session > Play Again in the Selection", "band.play_selection"},
  };
  const auto& list = cat::entries();
  // Has to stop the test on a mismatch, since the loop indexes list with the size of rows and
  // would read past the end of a shorter list.
  ASSERT_EQ(list.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(list[i].path, rows[i].path) << "row " << i;
    EXPECT_EQ(list[i].id, rows[i].id) << rows[i].path;
    // Looks the same row up by its path instead of its position, with no extra bindings, so the
    // lookup must agree with the list. For an unbound row both sides are nullopt.
    EXPECT_EQ(cat::implemented_by(rows[i].path, {}), rows[i].id) << rows[i].path;
  }
}

// Checks the report for the built-in list with no extra bindings, both its numbers and the layout
// of its JSON text.
TEST(CatalogTest, CoverageOfTheBuiltInCatalogue) {
  const nlohmann::ordered_json report = cat::coverage_json();
  // The first 15 characters are the opening brace, the quoted key and the colon, so this fixes
  // which key is written first without depending on its value.
  EXPECT_EQ(report.dump().substr(0, 15), R"({"implemented":)");
  // The report is const, so operator[] cannot add a key that is absent. A renamed key would
  // therefore not read as null here but break the library's precondition for const access.
  EXPECT_EQ(report["total"], 207);
  EXPECT_EQ(report["implemented"], 151);
  // Compares doubles exactly, which works because the report rounds to one decimal place: 151 of
  // 207 is 72.946... percent and becomes 72.9. An unrounded value would fail.
  EXPECT_EQ(report["percent"].get<double>(), 72.9);
  // 207 rows less the 151 bound ones leaves 56. The missing paths keep menu order, so the first
  // two unbound File items lead the array.
  ASSERT_EQ(report["missing"].size(), 56U);
  EXPECT_EQ(report["missing"][0], "File > Share Link...");
  EXPECT_EQ(report["missing"][1], "File > Project Info");
  const auto& menus = report["per_menu"];
  ASSERT_EQ(menus.size(), 10U);
  // The menus are sorted by name and not by their place in the menu bar: AI Session comes last in
  // the catalogue but first here, and Window comes last. Eight of the nine AI Session rows are
  // bound, the exception being the one that opens it.
  EXPECT_EQ(menus.front().dump(), R"({"implemented":8,"menu":"AI Session","total":9})");
  EXPECT_EQ(menus.back().dump(), R"({"implemented":0,"menu":"Window","total":17})");
  // ordered_json keeps keys in the order they were inserted, so walking the items shows the order
  // in which they are written. The expected order is alphabetical by byte, which puts per_menu
  // before percent because an underscore sorts before a lowercase c.
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"implemented", "missing", "per_menu", "percent", "total"}));
}

// Extra bindings come from the caller and are consulted for paths that the built-in list leaves
// without an id. The four entries cover a gap that is filled, a path already bound, a path outside
// the catalogue and a repeated path.
TEST(CatalogTest, ExtraBindingsFillOnlyUnboundPaths) {
  const std::vector<cat::ExtraBinding> extra = {
      {"File > Share Link...", "ui.share"},
      {"Edit > Undo", "ui.other"},
      {"Nowhere > Item", "ui.nowhere"},
      {"File > Share Link...", "ui.second"},
  };
  struct Case {
    const char* path;
    std::optional<std::string> id;
  };
  // The first binding for a path wins, so Share Link gives ui.share and not ui.second, and the
  // built-in edit.undo beats ui.other. A path outside the catalogue is still found among the
  // extras. Matching is exact in letter case and spacing, so the three altered spellings of Edit >
  // Undo find nothing.
  const Case cases[] = {
      {"File > Share Link...", "ui.share"},
      {"Edit > Undo", "edit.undo"},
      {"Nowhere > Item", "ui.nowhere"},
      {"edit > Undo", std::nullopt},
      {"Edit >  Undo", std::nullopt},
      {"Edit>Undo", std::nullopt},
      {"Window > Console", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cat::implemented_by(c.path, extra), c.id) << c.path;
  // With no extras passed the same path is unbound again, so the lookups above left nothing
  // behind.
  EXPECT_EQ(cat::implemented_by("File > Share Link...", {}), std::nullopt);

  const auto report = cat::coverage_with(extra);
  // Four extras raise the count by just one, from 151 to 152. Undo was bound already, Nowhere >
  // Item is not a catalogue row and so is not counted, and the second Share Link entry adds
  // nothing to the first.
  EXPECT_EQ(report["implemented"], 152);
  EXPECT_EQ(report["missing"].size(), 55U);
}

TEST(CatalogTest, ParsingRules) {
  // Covers Windows and Unix line ends, a line of spaces, an empty line, padding around both fields
  // and a last line with no line end. Seven lines go in and five entries come out, as the two
  // blank ones are skipped.
  const auto list = cat::parse("A > One\tx.one\r\n   \n\nA > Two\t\r\nB >  Three  \n  B > Four \t  y.four  \nC");
  ASSERT_EQ(list.size(), 5U);
  EXPECT_EQ(list[0].path, "A > One");
  EXPECT_EQ(list[0].id, "x.one");
  EXPECT_EQ(list[1].path, "A > Two");
  // The tab decides whether a row has an id, even when nothing but a carriage return follows it.
  // Trimming the whole line before splitting at the tab would lose that tab and turn this into
  // nullopt.
  EXPECT_EQ(list[1].id, std::optional<std::string>(""));  // present and empty
  // Spaces at the ends are trimmed but the double space inside the path stays, so parsing does not
  // tidy a path into one that would match another spelling.
  EXPECT_EQ(list[2].path, "B >  Three");
  EXPECT_EQ(list[2].id, std::nullopt);
  EXPECT_EQ(list[3].path, "B > Four");
  EXPECT_EQ(list[3].id, "y.four");
  EXPECT_EQ(list[4].path, "C");

  const auto report = cat::coverage_of(list, {});
  // Comparing the whole text fixes key order, number format and grouping together. One, Two and
  // Four have ids, so 3 of 5 gives 60.0, written with its decimal because it is stored as a
  // floating-point number. The menu is the part before the first separator, and C, which has none,
  // is its own menu.
  EXPECT_EQ(report.dump(),
            R"({"implemented":3,"missing":["B >  Three","C"],"per_menu":[{"implemented":2,"menu":"A","total":2},)"
            R"({"implemented":1,"menu":"B","total":2},{"implemented":0,"menu":"C","total":1}],"percent":60.0,"total":5})");
}

TEST(CatalogTest, PercentRoundsHalvesAwayFromZeroAndIsZeroWhenEmpty) {
  // An empty list has a total of zero, so the percentage has to be set to 0.0 without dividing.
  EXPECT_EQ(cat::coverage_of({}, {})["percent"].get<double>(), 0.0);
  // 1 of 8 is 12.5 exactly; 1 of 16 is 6.25 -> 6.3.
  std::vector<cat::Entry> eight;
  // Eight rows with one bound give a value that already fits one decimal place, so rounding must
  // leave it unchanged.
  for (int i = 0; i < 8; ++i) eight.push_back(cat::Entry{"M > " + std::to_string(i), std::nullopt});
  eight[0].id = "a.b";
  EXPECT_EQ(cat::coverage_of(eight, {})["percent"].get<double>(), 12.5);
  std::vector<cat::Entry> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(cat::Entry{"M > " + std::to_string(i), std::nullopt});
  sixteen[0].id = "a.b";
  // 6.25 can be held exactly in binary, so this is a true half and not a value slightly off it.
  // Rounding halves to even would give 6.2, which makes this the case that tells the two rules
  // apart.
  EXPECT_EQ(cat::coverage_of(sixteen, {})["percent"].get<double>(), 6.3);
}

}  // namespace catalog_test_detail

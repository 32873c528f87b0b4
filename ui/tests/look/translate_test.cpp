// Looking texts up in the interface language, the table parser, and the
// language codes and names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/catalog.h"
#include "davud/engine/cmd/command.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/model/session.h"
#include "davud/ui/panels/about.h"
#include "davud/ui/records/surface/actions.h"
#include "davud/ui/settings/page_values.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/toolbar/tools.h"
#include "source_literals.h"

namespace translate_test_detail {

using davud_ui::i18n::CURRENT;
using davud_ui::i18n::Lang;
namespace i18n = davud_ui::i18n;

// Sets the interface language for one test and puts English back after it.
class InLanguage : public ::testing::Test {
protected:
  void TearDown() override { CURRENT.store(0); }
  static void use(Lang lang) { CURRENT.store(static_cast<std::uint8_t>(lang)); }
};

TEST_F(InLanguage, TrAndTrOrNone) {
  struct Case {
    Lang lang;
    std::string_view english;
    std::string_view tr;
    std::string_view tr_or_none;
  };
  const Case cases[] = {
      {Lang::De, "File", "Datei", "Datei"},
      {Lang::En, "File", "File", "File"},
      {Lang::Ja, "File", "ファイル", "ファイル"},
      {Lang::Ru, "Stop recording first", "Сначала остановите запись", "Сначала остановите запись"},
      {Lang::Pt, "Clip", "Clip", "Clip"},  // the same word, still a translation
      {Lang::Fr, "No row has this text", "No row has this text", ""},
      {Lang::En, "No row has this text", "No row has this text", "No row has this text"},
      {Lang::Zh, "Found %N new plug-ins", "发现 %N 个新插件", "发现 %N 个新插件"},
      {Lang::Fr, "file", "file", ""},  // case counts
  };
  for (const auto& c : cases) {
    use(c.lang);
    EXPECT_EQ(i18n::tr(c.english), c.tr) << c.english << " in " << i18n::code(c.lang);
    EXPECT_EQ(i18n::tr_or_none(c.english), c.tr_or_none) << c.english << " in " << i18n::code(c.lang);
  }
}

TEST_F(InLanguage, NearlyEqualTextsAreSeparateRows) {
  use(Lang::De);
  EXPECT_EQ(i18n::tr("%K was the key of %C: it has no key now"), "%K war der Kurzbefehl von %C: jetzt ohne Kurzbefehl");
  EXPECT_NE(i18n::tr("Count-in"), i18n::tr("Count-In"));
  EXPECT_NE(i18n::tr("Automatic"), i18n::tr("automatic"));
  EXPECT_NE(i18n::tr("Export MIDI…"), "Export MIDI…");
  EXPECT_NE(i18n::tr("Export MIDI..."), "Export MIDI...");
  EXPECT_EQ(i18n::tr("Export MIDI ..."), "Export MIDI ...");  // not a row
  EXPECT_EQ(i18n::tr("Streaming   -14 LUFS"), "Streaming   -14 LUFS");  // the same in German, blanks kept
  use(Lang::Ru);
  EXPECT_EQ(i18n::tr("Streaming   -14 LUFS"), "Стриминг   -14 LUFS");
}

TEST_F(InLanguage, OutOfRangeLanguageReadsAsEnglish) {
  CURRENT.store(9);
  EXPECT_EQ(i18n::lang(), Lang::En);
  EXPECT_EQ(i18n::tr("File"), "File");
  CURRENT.store(255);
  EXPECT_EQ(i18n::tr_or_none("No row has this text"), "No row has this text");
}

TEST_F(InLanguage, TheTableIsBuiltOnceAcrossSwitches) {
  use(Lang::Ja);
  i18n::tr("File");
  use(Lang::En);
  i18n::tr("File");
  use(Lang::Fr);
  i18n::tr("File");
  EXPECT_EQ(i18n::table::build_count(), 1u);
}

TEST_F(InLanguage, LabelsOfChineseAndJapaneseFollowTheCurrentLanguage) {
  use(Lang::De);
  EXPECT_EQ(i18n::label(Lang::Zh), "Chinese");
  EXPECT_EQ(i18n::label(Lang::Ja), "Japanese");
  EXPECT_EQ(i18n::label(Lang::Pt), "Português");
  for (Lang cjk : {Lang::Ja, Lang::Zh}) {
    use(cjk);
    EXPECT_EQ(i18n::label(Lang::Zh), "中文");
    EXPECT_EQ(i18n::label(Lang::Ja), "日本語");
    EXPECT_EQ(i18n::label(Lang::Ru), "Русский");
  }
}

TEST(LangParse, CodesFromUsersAndCommands) {
  struct Case {
    std::string_view text;
    std::optional<Lang> expected;
  };
  const Case cases[] = {
      {" De ", Lang::De},       {"PT", Lang::Pt},    {"ja", Lang::Ja},  {"\t\nzh\u3000", Lang::Zh},
      {"\u00a0fr", Lang::Fr},   {"pt-BR", std::nullopt}, {"eng", std::nullopt}, {"", std::nullopt},
      {"e n", std::nullopt},    {"xx", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(i18n::parse_lang(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TranslationTable, ParsingRules) {
  const std::string_view text =
      "# English\tPortuguês\n"
      "Yes\tSim\tSí\tJa\t是\tはい\tOui\tДа\r\n"
      "\n"
      "Three\tTrês\tTres\n"
      "# a note in the middle\n"
      "Lonely\n"
      "Many\t1\t2\t3\t4\t5\t6\t7\textra\tcells\n"
      "Yes\tSim!\tSí!\tJa!\t是!\tはい!\tOui!\tДа!";
  auto map = i18n::table::parse(text);
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at("Yes")[2], "Ja!");  // the later row counts
  EXPECT_EQ(map.at("Three")[1], "Tres");
  EXPECT_EQ(map.at("Three")[2], "");
  EXPECT_EQ(map.at("Lonely")[0], "");
  EXPECT_EQ(map.at("Many")[6], "7");
  EXPECT_FALSE(map.contains("# a note in the middle"));

  auto crlf = i18n::table::parse("Yes\tSim\tSí\tJa\t是\tはい\tOui\tДа\r\n");
  EXPECT_EQ(crlf.at("Yes")[6], "Да");
}

// A text handed to the toolkit as a C string ends where its cell ends.
TEST(TranslationTable, EveryTextIsFollowedByANul) {
  std::string text = "# English\tPortuguês\nYes\tSim\tSí\r\nNo\tNão\nLast\tÚltimo";
  const auto map = i18n::table::parse_terminated(text);
  struct Case {
    std::string_view key;
    std::size_t column;
    std::string_view cell;
  };
  const Case cases[] = {{"Yes", 0, "Sim"}, {"Yes", 1, "Sí"}, {"No", 0, "Não"}, {"Last", 0, "Último"}};
  for (const auto& c : cases) {
    const auto cell = map.at(c.key)[c.column];
    EXPECT_EQ(cell, c.cell);
    EXPECT_STREQ(cell.data(), std::string(c.cell).c_str()) << c.key << " column " << c.column;
  }
  for (const auto& [english, cells] : i18n::table::TABLE()) {
    EXPECT_EQ(english.data()[english.size()], '\0') << english;
    for (const auto cell : cells) {
      if (!cell.empty()) {
        EXPECT_EQ(cell.data()[cell.size()], '\0') << english << ": " << cell;
      }
    }
  }
}

TEST(TranslationTable, EmbeddedTableIsWellFormed) {
  auto text = i18n::table::embedded_text();
  ASSERT_TRUE(text.starts_with("# English\tPortuguês\tEspañol\tDeutsch\t中文\t日本語\tFrançais\tРусский\n"));
  EXPECT_TRUE(text.ends_with("\n"));
  const auto& table = i18n::table::TABLE();
  // One row a line: no English text written twice.
  const auto rows = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
  EXPECT_EQ(table.size(), rows);
  for (const auto& [english, cells] : table)
    for (auto cell : cells) EXPECT_FALSE(cell.empty()) << english;
}

}  // namespace translate_test_detail
using namespace translate_test_detail;

namespace translations_coverage {

// The words a header follows with "(": the functions other sources can call.
std::set<std::string> named_in_headers(const std::vector<Source>& codes) {
  std::set<std::string> names;
  static const std::regex call(R"(([A-Za-z_]\w*)\s*\()");
  for (const auto& source : codes) {
    if (!source.header) continue;
    for (std::sregex_iterator it(source.code.begin(), source.code.end(), call), end; it != end; ++it) {
      names.insert((*it)[1].str());
    }
  }
  return names;
}

// For each source: tr(), tr_or_none() and every function it can call that
// hands a parameter on to one of them, however many helpers deep. A helper
// of a source file that no header names is that file's own; a function a
// file defines itself hides another file's helper of that name.
std::vector<std::vector<Translating>> translating(const std::vector<Source>& codes) {
  const auto shared_names = named_in_headers(codes);
  std::map<Translating, std::set<std::size_t>> shared{{{"tr", 0, 1, 1, false}, {}},
                                                      {{"tr_or_none", 0, 1, 1, false}, {}}};
  std::vector<std::set<Translating>> own(codes.size());
  std::vector<std::set<std::string>> defined;
  for (const auto& source : codes) {
    const auto names = defined_functions(source.code);
    defined.emplace_back(names.begin(), names.end());
  }
  const auto known_in = [&](std::size_t i) {
    std::vector<Translating> list(own[i].begin(), own[i].end());
    for (const auto& [helper, files] : shared) {
      if (!defined[i].contains(helper.name) || files.contains(i)) list.push_back(helper);
    }
    return list;
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      for (auto& found : translating_functions(codes[i].code, known_in(i))) {
        if (codes[i].header || shared_names.contains(found.name)) {
          grew = shared[found].insert(i).second || grew;
        } else {
          grew = own[i].insert(std::move(found)).second || grew;
        }
      }
    }
  }
  std::vector<std::vector<Translating>> out;
  for (std::size_t i = 0; i < codes.size(); ++i) out.push_back(known_in(i));
  return out;
}

// Every literal the sources hand to tr() or to a helper that translates it.
std::set<std::string> literal_texts(const std::vector<Source>& codes) {
  std::set<std::string> texts;
  const auto calls = translating(codes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (auto& text : literal_arguments_at(codes[i].code, calls[i])) {
      if (!text.empty()) texts.insert(std::move(text));  // tr("") is "" in every language
    }
  }
  return texts;
}

// A text given to a helper counts as given to tr(), through any number of helpers.
TEST(TranslationCoverage, TextsPassedThroughHelpersAreFound) {
  struct Case {
    const char* what;
    const char* code;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"a function's parameter", R"(void caption(std::string_view text) { show(upper(tr(text))); }
                                   void f() { caption("Applies to"); })",
       {"Applies to"}},
      {"the second parameter, defaults and qualifiers",
       R"(Clicked soft_button(Kit& kit, std::string_view label, int n = f(1, 2)) const -> Clicked { tr(label); }
          void g() { soft_button(kit, "Hold Current Value"); soft_button(kit, name); })",
       {"Hold Current Value"}},
      {"templates in the parameter list", R"(void row(std::pair<int, int> at, std::string_view text) { tr(text); }
                                            void h() { row({1, 2}, "Curves"); })",
       {"Curves"}},
      {"a named lambda", R"(auto label_cell = [&](const char* text) { ImGui::Text(tr(text).data()); };
                           label_cell("Duration");)",
       {"Duration"}},
      {"two helpers deep", R"(void inner(std::string_view t) { tr(t); }
                             void outer(int a, std::string_view t) { inner(t); }
                             void k() { outer(1, "Write to Clip"); })",
       {"Write to Clip"}},
      {"a choice of two literals", R"(void k() { tr(on ? "On" : "Off"); })", {"On", "Off"}},
      {"a parameter used otherwise, a member, a keyword",
       R"(void plain(std::string_view t) { draw(t); } void m(std::string_view t) { o.tr(t); }
          void k() { plain("a"); m("b"); if (x) { tr(x); } })",
       {}},
      {"a namesake of another shape", R"(void show(std::string_view t) { tr(t); }
                                        void k() { show(app, "id"); show("Shown"); })",
       {"Shown"}},
      {"a choice of a literal and a name", R"(void k() { tr(on ? "On" : name); })", {}},
      {"a named constant", R"(constexpr std::string_view kHint = "click to open, " "drag to move"; const int kMax = 4;
                             std::string_view kOther = "Not for tr"; void f() { tr(kHint); tr(kMax); tr(hint); })",
       {"click to open, drag to move"}},
      {"a member of a record", R"(Item make() { Item item{.tooltip = "Lane " "tip", .id = "x"}; item.tooltip = "Other tip";
                                  other.tooltip = name; return item; }
                                  void draw(const Item& item) { tr(item.tooltip); tr(item.id + 1); })",
       {"Lane tip", "Other tip"}},
      {"a member function called through an object",
       R"(void Card::switch_row(AppCore& app, std::string_view label) { row(i18n::tr(label)); }
          void k(Card& c, Card* p) { c.switch_row(app, "MIDI thru"); p->switch_row(app, "MIDI merge"); })",
       {"MIDI thru", "MIDI merge"}},
  };
  for (const auto& c : cases) {
    const auto found = literal_texts({{false, c.code}});
    EXPECT_EQ(found, std::set<std::string>(c.texts.begin(), c.texts.end())) << c.what;
  }
}

// The reader finds a call's text as the compiler builds it.
TEST(TranslationCoverage, CallTextsReadAsTheCompilerJoinsThem) {
  struct Case {
    const char* what;
    const char* code;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"one literal", R"(f(tr("Play"));)", {"Play"}},
      {"adjacent literals across lines and comments",
       "tr(\"No object tracks. \"  // why\n   \"Use the \" /* a */ \"Console.\")",
       {"No object tracks. Use the Console."}},
      {"space before the parenthesis", "tr (\n \"Cut\" )", {"Cut"}},
      {"escapes", R"(tr("a\u00b7b\x41\t\"q\"\\\101\U0001F3B5"))", {"a\u00b7bA\t\"q\"\\A\U0001F3B5"}},
      {"raw and prefixed literals", "tr(R\"x(a\"b)x\" u8\"c\")", {"a\"bc"}},
      {"a text with a call-like body", R"x(tr("tr(\"x\")"))x", {"tr(\"x\")"}},
      {"names that end in tr and members", R"(str("a"); attr("b"); o.tr("c"); p->tr("d"); i18n::tr("e"))", {"e"}},
      {"arguments that are not only literals", R"(tr(name); tr("a" + b); tr("a", 2); tr())", {}},
      {"literals in comments and other strings", "// tr(\"a\")\n/* tr(\"b\") */ s = \"tr(\\\"c\\\")\";", {}},
      {"digit separators and character literals", "int n = 1'000; char c = '\"'; tr(\"d\")", {"d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(literal_arguments(c.code, "tr"), c.texts) << c.what;
}

// The texts of `texts` that some language of the table lacks.
std::vector<std::string> untranslated(const std::set<std::string>& texts) {
  const auto& table = i18n::table::TABLE();
  std::vector<std::string> missing;
  for (const auto& text : texts) {
    const auto row = table.find(text);
    bool complete = row != table.end();
    if (complete) {
      for (const auto cell : row->second) complete = complete && !cell.empty();
    }
    if (!complete) missing.push_back(text);
  }
  return missing;
}

std::string listed(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += "\n  \"" + text + "\"";
  return out;
}

// Every text the interface passes to tr(), itself or through a helper, as it
// stands in the code has its row, with all seven translations.
TEST(TranslationCoverage, EveryLiteralTheInterfaceTranslatesHasARow) {
  const std::filesystem::path ui = std::filesystem::path(DAVUD_UI_TEST_SCRIPTS).parent_path();
  const std::set<std::string> texts = literal_texts(sources({ui / "src", ui / "include"}));
  ASSERT_GT(texts.size(), 300U);
  ASSERT_TRUE(texts.contains("Add 4 stereo tracks; lower the bass 3 dB; solo the vocal"));
  ASSERT_TRUE(texts.contains("Hold Current Value")) << "a text given to a helper that translates it";
  const auto missing = untranslated(texts);
  EXPECT_TRUE(missing.empty()) << missing.size() << " texts without a translation:" << listed(missing);
}

// The Undo History shows each step by its command's label through tr().
TEST(TranslationCoverage, EveryUndoStepNameHasARow) {
  std::set<std::string> steps;
  for (const auto& spec : davud_engine::cmd::command_specs()) {
    if (spec.undoable) steps.emplace(spec.label);
  }
  ASSERT_TRUE(steps.contains("Loop Clip"));
  const auto missing = untranslated(steps);
  EXPECT_TRUE(missing.empty()) << missing.size() << " step names without a translation:" << listed(missing);
}

// The Shortcuts page of Settings names every command, engine and UI alike,
// by its label and its menu path, each piece through tr().
TEST(TranslationCoverage, EveryCommandTheShortcutsPageNamesHasARow) {
  std::set<std::string> labels;
  std::set<std::string> pieces;
  for (const auto& command : davud_ui::shortcuts::key_commands()) {
    labels.insert(command.label);
    pieces.insert(command.path.begin(), command.path.end());
  }
  ASSERT_TRUE(labels.contains("Play")) << "an engine command";
  ASSERT_TRUE(labels.contains("Toggle Mix/Edit")) << "a UI command";
  const auto missing_labels = untranslated(labels);
  EXPECT_TRUE(missing_labels.empty()) << missing_labels.size() << " command labels without a translation:"
                                      << listed(missing_labels);
  const auto missing_pieces = untranslated(pieces);
  EXPECT_TRUE(missing_pieces.empty()) << missing_pieces.size() << " menu names without a translation:"
                                      << listed(missing_pieces);
}

// The sections menu of the Timeline's corner names each header column by its
// label through tr(); the column headings themselves are drawn as they stand.
TEST(TranslationCoverage, EveryHeaderColumnLabelHasARow) {
  std::set<std::string> labels;
  for (const auto& column : davud_ui::edit_window::layout::header_columns()) labels.emplace(column.label);
  ASSERT_TRUE(labels.contains("Modules 1\u20135"));
  const auto missing = untranslated(labels);
  EXPECT_TRUE(missing.empty()) << missing.size() << " column labels without a translation:" << listed(missing);
}

// The Settings rows whose options come from a table show each option, and
// the current one, through tr().
TEST(TranslationCoverage, EverySettingsOptionFromATableHasARow) {
  std::set<std::string> labels;
  for (const auto& options : {davud_ui::settings::solo_options(false), davud_ui::settings::scrolling_options()}) {
    for (const auto& option : options) labels.emplace(option.first);
  }
  ASSERT_TRUE(labels.contains("Centered playhead"));
  const auto missing = untranslated(labels);
  EXPECT_TRUE(missing.empty()) << missing.size() << " options without a translation:" << listed(missing);
}

// Texts kept in tables and translated where they are shown: the edit tools'
// names in their keys' hover texts, and the actions a controller's key or a
// learned control runs, named in the Controllers page and its lists.
TEST(TranslationCoverage, EveryToolAndControllerActionNameHasARow) {
  using davud_model::session::Tool;
  std::set<std::string> names;
  for (const Tool tool : {Tool::Zoom, Tool::Trim, Tool::Selector, Tool::HandTool, Tool::ScrubTool, Tool::Pencil,
                          Tool::Smart, Tool::Split}) {
    names.emplace(davud_ui::toolbar::tool_label(tool));
  }
  for (const auto& action : davud_ui::surface::actions::table()) names.emplace(action.label);
  ASSERT_TRUE(names.contains("Scrub"));
  ASSERT_TRUE(names.contains("Automation Latch"));
  const auto missing = untranslated(names);
  EXPECT_TRUE(missing.empty()) << missing.size() << " names without a translation:" << listed(missing);
}

// The status line shows the application's status text through tr(): every
// message the interface sets there whole, as it stands in the code, has its row.
TEST(TranslationCoverage, EveryStatusMessageHasARow) {
  const std::filesystem::path ui = std::filesystem::path(DAVUD_UI_TEST_SCRIPTS).parent_path();
  std::set<std::string> messages;
  for (const auto& source : sources({ui / "src", ui / "include"})) {
    for (auto& text : member_texts(source.code, "status")) {
      if (!text.empty()) messages.insert(std::move(text));
    }
  }
  ASSERT_TRUE(messages.contains("Conversion cancelled") || messages.contains("Export cancelled"));
  const auto missing = untranslated(messages);
  EXPECT_TRUE(missing.empty()) << missing.size() << " status messages without a translation:" << listed(missing);
}

// The Project Info overview heads each figure with its label through tr().
TEST(TranslationCoverage, EveryProjectInfoFigureLabelHasARow) {
  const auto session = davud_model::session::Session::create("Song", 48000);
  std::set<std::string> labels;
  for (const auto& figure : davud_ui::panels::about::overview_figures(session)) labels.emplace(figure.label);
  ASSERT_TRUE(labels.contains("Sample rate"));
  const auto missing = untranslated(labels);
  EXPECT_TRUE(missing.empty()) << missing.size() << " figure labels without a translation:" << listed(missing);
}

// The menu bar is built from the engine's menu catalogue: every piece of
// every path ("Edit", "Trim", "Trim Start to Cursor") is a menu or an item
// shown through tr(). The processors and consoles the Render and Mixing
// Console menus name are studio terms that read the same in every language,
// and the track sizes are numbers.
TEST(TranslationCoverage, EveryMenuOfTheCatalogueHasARow) {
  std::set<std::string> pieces;
  for (const std::string& path : davud_engine::catalog::catalog()) {
    const bool names_a_processor = path.starts_with("Render > ") || path.starts_with("Studio > Mixing Console > ");
    for (std::size_t start = 0;;) {
      const std::size_t at = path.find(" > ", start);
      const std::string piece = path.substr(start, at == std::string::npos ? std::string::npos : at - start);
      const bool number = std::ranges::all_of(piece, [](unsigned char c) { return std::isdigit(c) != 0; });
      if (!number && !(at == std::string::npos && names_a_processor)) pieces.insert(piece);
      if (at == std::string::npos) break;
      start = at + 3;
    }
  }
  ASSERT_TRUE(pieces.contains("File"));
  const auto missing = untranslated(pieces);
  EXPECT_TRUE(missing.empty()) << missing.size() << " menus and items without a translation:" << listed(missing);
}

}  // namespace translations_coverage

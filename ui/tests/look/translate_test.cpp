// Looking texts up in the interface language, the table parser, and the
// language codes and names.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/cmd/command.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "source_literals.h"

namespace {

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

TEST(TranslationTable, EmbeddedTableIsWellFormed) {
  auto text = i18n::table::embedded_text();
  ASSERT_TRUE(text.starts_with("# English\tPortuguês\tEspañol\tDeutsch\t中文\t日本語\tFrançais\tРусский\n"));
  EXPECT_TRUE(text.ends_with("\n"));
  const auto& table = i18n::table::TABLE();
  EXPECT_EQ(table.size(), 1587u);
  for (const auto& [english, cells] : table)
    for (auto cell : cells) EXPECT_FALSE(cell.empty()) << english;
}

}  // namespace

namespace translations_coverage {

// Every literal the interface's sources hand straight to tr() or tr_or_none().
std::set<std::string> literal_texts(const std::filesystem::path& root) {
  std::set<std::string> texts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string code = buffer.str();
    for (const std::string_view call : {"tr", "tr_or_none"}) {
      for (auto& text : literal_arguments(code, call)) texts.insert(std::move(text));
    }
  }
  return texts;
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

// Every text the interface passes to tr() as it stands in the code has its
// row, with all seven translations.
TEST(TranslationCoverage, EveryLiteralTheInterfaceTranslatesHasARow) {
  const std::filesystem::path ui = std::filesystem::path(DAVUD_UI_TEST_SCRIPTS).parent_path();
  std::set<std::string> texts = literal_texts(ui / "src");
  texts.merge(literal_texts(ui / "include"));
  ASSERT_GT(texts.size(), 300U);
  ASSERT_TRUE(texts.contains("Add 4 stereo tracks; lower the bass 3 dB; solo the vocal"));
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

}  // namespace translations_coverage

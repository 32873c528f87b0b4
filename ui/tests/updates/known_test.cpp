// The update state and manifest: versions, the manifest reader with its
// links and notes, the announcement rules, the release-notes markup and the
// saved form in ui.json.

#include <gtest/gtest.h>

#include "davud/ui/records/updates/known.h"

namespace known_test {

namespace updates = davud_ui::updates;
using updates::GroupKind;
using updates::Known;
using updates::Release;
using Json = nlohmann::ordered_json;

// Versions become four numbers, which makes spelling variants equal and lets them be compared as
// numbers.
TEST(UpdateVersionsTest, ParsingAndComparison) {
  struct Case {
    const char* text;
    std::optional<updates::Version> numbers;
  };
  // One to four parts are accepted and missing ones count as zero, so "1.2" gives {1, 2, 0, 0}.
  // Outer white space and one small v are dropped, a capital V is not. A part of six digits passes
  // and one of seven is refused, as are empty parts, signs, inner spaces and suffixes.
  const Case cases[] = {
      {"1.2.32", updates::Version{1, 2, 32, 0}},
      {"v1.2.32", updates::Version{1, 2, 32, 0}},
      {" \t1.2\n", updates::Version{1, 2, 0, 0}},
      {"\xE3\x80\x80" "1.10", updates::Version{1, 10, 0, 0}},  // ideographic space trimmed
      {"1.2.32.0", updates::Version{1, 2, 32, 0}},
      {"999999.0", updates::Version{999999, 0, 0, 0}},
      {"V1.3", std::nullopt},
      {"1..2", std::nullopt},
      {"1.2.", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1234567", std::nullopt},
      {"1.2-beta", std::nullopt},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"+1.2", std::nullopt},
      {"1. 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(updates::numbers(c.text), c.numbers) << c.text;

  struct Newer {
    const char* release;
    const char* running;
    bool newer;
  };
  // Parts compare as numbers: 1.10 is newer than 1.9 because 10 > 9, although plain text order
  // says the opposite. If either side cannot be read, nothing counts as newer.
  const Newer newer[] = {
      {"1.2.33", "1.2.32", true}, {"v1.2.32", "1.2.32", false}, {"1.2.32.0", "1.2.32", false},
      {"1.10", "1.9", true},      {"1.9", "1.10", false},        {"bad", "1.2.32", false},
      {"2.0", "garbage", false},
  };
  for (const auto& c : newer) {
    Known known;
    known.release = Release{.version = c.release};
    EXPECT_EQ(known.newer(c.running).has_value(), c.newer) << c.release << " vs " << c.running;
  }
}

// A release is announced when it is newer than the running version, was not dismissed and no
// reminder time lies ahead.
TEST(UpdateVersionsTest, AnnouncementRules) {
  struct Case {
    const char* version;
    const char* dismissed;
    std::optional<std::uint64_t> later_until;
    std::uint64_t now;
    bool announced;
  };
  // Dismissing is tied to the exact text: "1.3" and "1.3.0" are equal as numbers, yet dismissing
  // one leaves the other announced. With later_until at 200 the release is silent at 100 and back
  // at 200 itself.
  const Case cases[] = {
      {"1.3", "", std::nullopt, 100, true},
      {"1.3", "1.3", std::nullopt, 100, false},
      {"1.3.0", "1.3", std::nullopt, 100, true},  // byte for byte
      {"1.3", "", 200, 100, false},
      {"1.3", "", 200, 200, true},
      {"1.2.32", "", std::nullopt, 100, false},
  };
  for (const auto& c : cases) {
    Known known;
    known.release = Release{.version = c.version};
    known.dismissed = c.dismissed;
    known.later_until = c.later_until;
    EXPECT_EQ(known.announces(c.now).has_value(), c.announced) << c.version << " " << c.dismissed << " " << c.now;
  }
  // With no release stored there is nothing to announce.
  EXPECT_FALSE(Known{}.announces(100).has_value());
}

TEST(UpdateManifestTest, Shapes) {
  struct Case {
    std::string text;
    // Empty means the whole manifest is refused, not just its version.
    std::optional<std::string> version;
  };
  // The version is looked for at the top level first and then inside "davud-free"; other wrappers
  // are not searched. It has to be a string that parses as a version, and it is stored without
  // white space and v. Broken JSON or a byte that is not UTF-8 refuses the text, even when it sits
  // in an unrelated field.
  const Case cases[] = {
      {R"({"version": "1.3"})", "1.3"},
      {R"({"version": " v1.3.1 "})", "1.3.1"},
      {R"({"davud-free": {"version": "1.3"}})", "1.3"},
      {R"({"version": "1.4", "davud-free": {"version": "1.3"}})", "1.4"},
      {R"({"version": "1.4", "version": "1.5"})", "1.5"},  // the later key counts
      {R"({"davud-free": "1.3"})", std::nullopt},
      {R"({"version": 13})", std::nullopt},
      {R"({"version": "V1.3"})", std::nullopt},
      {R"({"other": {"version": "1.3"}})", std::nullopt},
      {R"([{"version": "1.3"}])", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"version": "1.3")", std::nullopt},
      {"{\"version\": \"1.3\", \"x\": \"\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto release = updates::read(c.text);
    EXPECT_EQ(release ? std::optional<std::string>(release->version) : std::nullopt, c.version) << c.text;
  }
  // The size limit counts the whole text, padding included.
  std::string big = R"({"version": "1.3", "pad": ")";
  // The 2 leaves room for the closing quote and brace, which brings the text to exactly
  // kManifestLimit bytes.
  big += std::string(updates::kManifestLimit - big.size() - 2, 'x') + "\"}";
  EXPECT_TRUE(updates::read(big).has_value());
  // The extra character goes in before the closing quote, so the JSON stays valid and the length
  // is the one reason for the refusal.
  big.insert(big.size() - 2, "x");
  EXPECT_EQ(big.size(), updates::kManifestLimit + 1);
  EXPECT_FALSE(updates::read(big).has_value());
}

// A link that is not accepted does not cost the manifest: the next candidate is tried, and the
// home page is used when none is left.
TEST(UpdateManifestTest, Links) {
  struct Case {
    Json candidates;
    std::string link;
  };
  const std::string home(updates::kHomePage);
  const Case cases[] = {
      {{{"win", "https://davud.audio/get"}}, "https://davud.audio/get"},
      {{{"win", "http://davud.audio/get"}, {"url", "https://dl.davud.audio/x"}}, "https://dl.davud.audio/x"},
      {{{"win", "https://user@davud.audio/"}, {"url", "https://davud.audio:8443/"}, {"page", "https://github.com/d/r"}},
       "https://github.com/d/r"},
      {{{"page", "https://DL.DAVUD.AUDIO/Free"}}, "https://DL.DAVUD.AUDIO/Free"},
      {{{"win", "https://evildavud.audio/"}}, home},
      {{{"win", "https://davud.audio.evil.com/"}}, home},
      {{{"win", "https://gist.github.com/x"}}, home},
      {{{"win", "https://davud.audio/a b"}}, home},
      {{{"win", "https://davud.audio/\"x"}}, home},
      {{{"win", "https://davud.audio/\xC2\x85"}}, home},  // a C1 control
      {{{"win", "https://?x"}}, home},
      {{{"win", 5}, {"url", "https://davud.audio/" + std::string(281, 'a')}}, home},
      {{{"url", "https://davud.audio/" + std::string(280, 'a')}}, "https://davud.audio/" + std::string(280, 'a')},
      {Json::object(), home},
  };
  for (const auto& c : cases) {
    Json manifest = c.candidates;
    // Added to each case because a manifest without a readable version gives no release to look
    // at.
    manifest["version"] = "1.3";
    const auto release = updates::read(manifest.dump());
    ASSERT_TRUE(release.has_value()) << manifest.dump();
    EXPECT_EQ(release->link, c.link) << manifest.dump();
  }
}

TEST(UpdateManifestTest, DatesNotesAndHistory) {
  struct Case {
    Json field;
    std::string date;
    updates::Notes notes;
  };
  Json twenty = Json::object();
  // The keys run from "ax" to "tx", and the first 16 of them, "ax" to "px", are expected to be
  // kept.
  for (char c = 'a'; c < 'a' + 20; ++c) twenty[std::string(1, c) + "x"] = std::string("notes ") + c;
  updates::Notes first16;
  for (char c = 'a'; c < 'a' + 16; ++c) first16[std::string(1, c) + "x"] = std::string("notes ") + c;
  // A date keeps its digits and hyphens and is cut to ten characters: the second row leaves
  // 202515-0199999, cut to 202515-019. Plain text notes count as English. Language keys are
  // lowered, so "EN" and "en" meet and the later one wins. Overlong keys, values that are not text
  // and notes that are empty after tidying are dropped.
  const Case cases[] = {
      {{{"date", "2025-01-15T10:00:00Z"}}, "2025-01-15", {}},
      {{{"date", "Jan 2025 / 15 - 01 / 99999"}}, "202515-019", {}},
      {{{"date", 20250115}}, "", {}},
      {{{"notes", "  Plain text\t\r\n "}}, "", {{"en", "Plain text"}}},
      {{{"notes", {{"EN", "upper"}, {"en", "lower"}, {"pt-BR", "brasil"}, {"toolongkey", "x"}, {"de", 5}}}},
       "",
       {{"en", "lower"}, {"pt-br", "brasil"}}},
      {{{"notes", {{"en", " \x01\t\x7f "}, {"fr", "Salut"}}}}, "", {{"fr", "Salut"}}},
      {{{"notes", twenty}}, "", first16},
      {{{"notes", Json::array({"x"})}}, "", {}},
  };
  for (const auto& c : cases) {
    Json manifest = c.field;
    manifest["version"] = "1.3";
    const auto release = updates::read(manifest.dump());
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(release->date, c.date) << manifest.dump();
    EXPECT_EQ(release->notes, c.notes) << manifest.dump();
  }

  // History: the first 12 elements are looked at; failing ones are skipped.
  Json history = Json::array();
  history.push_back({{"version", "1.2.31"}, {"date", "2026-01-01"}, {"notes", "old"}});
  history.push_back({{"version", "bad"}});
  history.push_back("not an object");
  // These bring the array to 15 elements. Of the first 12, three are the ones above and nine are
  // 1.0.0 to 1.0.8; two of the three fail, which leaves 1 + 9 = 10 entries.
  for (int i = 0; i < 12; ++i) history.push_back({{"version", "1.0." + std::to_string(i)}});
  const auto release = updates::read(Json{{"version", "1.3"}, {"history", history}}.dump());
  ASSERT_TRUE(release.has_value());
  ASSERT_EQ(release->history.size(), 10U);
  EXPECT_EQ(release->history[0], (updates::Past{"1.2.31", "2026-01-01", {{"en", "old"}}}));
  EXPECT_EQ(release->history[9].version, "1.0.8");
  // A history that is not an array is ignored while the rest of the manifest is still read.
  EXPECT_TRUE(updates::read(R"({"version": "1.3", "history": {"version": "1.2"}})")->history.empty());
}

TEST(UpdateNotesTest, TidyAndLanguage) {
  // Control characters, the carriage return among them, are removed; line feeds inside the text
  // stay and the ends are trimmed.
  EXPECT_EQ(updates::tidy("\t Line one\r\nLine\x02 two \xC2\x9F "), "Line one\nLine two");
  // 4,000 characters, not bytes.
  std::string long_text;
  // Each of the 4100 characters takes two bytes, so a cut at 4000 characters leaves 8000 bytes.
  for (int i = 0; i < 4100; ++i) long_text += "\xC3\xA9";
  EXPECT_EQ(updates::tidy(long_text).size(), 8000U);

  const updates::Notes notes{{"en", "English"}, {"pt", "Portugues"}, {"pt-br", "Brasil"}, {"zh", "Chinese"}};
  struct Case {
    const char* language;
    std::optional<std::string> chosen;
  };
  // English is the fallback for a language that is not served. The last row pins that asking for
  // "pt-br" gives English even though notes under that key exist.
  const Case cases[] = {{"pt", "Portugues"}, {"zh", "Chinese"}, {"de", "English"}, {"xx", "English"}, {"pt-br", "English"}};
  for (const auto& c : cases) EXPECT_EQ(updates::notes_from(notes, c.language), c.chosen) << c.language;
  // Without English notes there is no answer; another language is not put in its place.
  EXPECT_EQ(updates::notes_from({{"de", "Deutsch"}}, "fr"), std::nullopt);
}

TEST(UpdateNotesTest, Groups) {
  using updates::Group;
  struct Case {
    std::string text;
    std::vector<Group> groups;
  };
  // A heading is New, Fixed or Improved in any letter case with a colon, and the rest of its line
  // is the title. Lines before the first heading form a plain group. One run of bullet signs is
  // stripped together with the space after it: "•*- Y" becomes "Y", but "* - Z" keeps "- Z"
  // because the space ended the run. Lines left empty are skipped.
  const Case cases[] = {
      {"NEW: Editing\n- A\n- B\nFixed:\n* C",
       {{"Editing", {"A", "B"}, GroupKind::New}, {"", {"C"}, GroupKind::Fixed}}},
      {"- X\nimproved:Faster\r\n\xE2\x80\xA2*- Y \n\n  \n-\n* - Z",
       {{"", {"X"}, GroupKind::Plain}, {"Faster", {"Y", "- Z"}, GroupKind::Improved}}},
      {"News: not a heading\nFIXED", {{"", {"News: not a heading", "FIXED"}, GroupKind::Plain}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(updates::groups(c.text), c.groups) << c.text;
}

TEST(UpdateStateTest, SavedForm) {
  Known known;
  known.automatic = false;
  known.checked_at = 1'700'000'000;
  known.release = Release{"1.3", "2026-11-02", {{"en", "Notes"}}, "https://davud.audio/", {{"1.2.33", "", {}}}};
  known.dismissed = "1.2.40";
  known.tried_at = 5;
  known.status = updates::CheckStatus::Newer;
  const Json saved = updates::to_json(known);
  // Compares the whole text, so the order of the keys and the null for an absent time are fixed
  // too. Status and tried_at do not appear in it.
  EXPECT_EQ(saved.dump(),
            R"({"automatic":false,"checked_at":1700000000,"release":{"version":"1.3","date":"2026-11-02",)"
            R"("notes":{"en":"Notes"},"link":"https://davud.audio/","history":[{"version":"1.2.33","date":"",)"
            R"("notes":{}}]},"dismissed":"1.2.40","later_until":null})");
  Known back = updates::known_from_json(saved);
  EXPECT_EQ(back.release, known.release);
  EXPECT_EQ(back.checked_at, known.checked_at);
  EXPECT_FALSE(back.automatic);
  EXPECT_EQ(back.status, updates::CheckStatus::Idle);  // not saved
  EXPECT_FALSE(back.tried_at.has_value());

  struct Case {
    Json saved;
    bool automatic;
    std::optional<std::uint64_t> later_until;
    std::string dismissed;
  };
  // Absent values fall back to their defaults, unknown keys are ignored and the later of two equal
  // keys counts. The state may also come as an array read by position, in the order of the saved
  // keys: automatic first, dismissed fourth, later_until fifth. A short array leaves the remaining
  // values at their defaults.
  const Case cases[] = {
      {Json::object(), true, std::nullopt, ""},
      {nullptr, true, std::nullopt, ""},
      {{{"later_until", 99}, {"unknown", 1}}, true, 99, ""},
      {Json::parse(R"({"automatic": false, "automatic": true})"), true, std::nullopt, ""},
      {Json::array({false, nullptr, nullptr, "1.9"}), false, std::nullopt, "1.9"},
      {Json::array({true, 1, nullptr, "", 7}), true, 7, ""},
  };
  for (const auto& c : cases) {
    const auto k = updates::known_from_json(c.saved);
    EXPECT_EQ(k.automatic, c.automatic) << c.saved.dump();
    EXPECT_EQ(k.later_until, c.later_until) << c.saved.dump();
    EXPECT_EQ(k.dismissed, c.dismissed) << c.saved.dump();
  }
}

// One value of the wrong kind empties that value and leaves its neighbours alone.
TEST(UpdateStateTest, ASavedReleaseIsReadAsFarAsItIsOfItsKind) {
  const Json saved = Json::parse(R"({
    "checked_at": -5,
    "release": {"version": "1.4", "date": 20261102, "link": null,
                "notes": {"en": "New", "de": 3},
                "history": [{"version": "1.3", "notes": "old"}, "1.2", {"date": "2026-01-01", "version": 12}]}})");
  const Known known = updates::known_from_json(saved);
  EXPECT_EQ(known.checked_at, std::nullopt);
  // The negative time is dropped, and so are the numeric date, the null link and the "de" note.
  // History elements stay in place even when nothing in them fits, so three go in and three come
  // out. The plain text "old" is not taken as English notes here, unlike in the manifest reader.
  EXPECT_EQ(known.release,
            (Release{"1.4", "", {{"en", "New"}}, "", {{"1.3", "", {}}, {"", "", {}}, {"", "2026-01-01", {}}}}));
  // A release that is not an object is absent altogether; the array form is accepted for the state
  // but not for the release in it.
  for (const Json& other : {Json("1.4"), Json::array({"1.4"}), Json(nullptr)}) {
    Json with = saved;
    with["release"] = other;
    EXPECT_EQ(updates::known_from_json(with).release, std::nullopt) << other.dump();
  }
  Json flat = saved;
  // A history of the wrong kind becomes empty while the release around it is kept.
  flat["release"]["history"] = Json::object();
  EXPECT_TRUE(updates::known_from_json(flat).release->history.empty());
}

}  // namespace known_test

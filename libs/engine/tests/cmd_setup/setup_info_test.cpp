// The project info fields: the table the panel shows, filling in and
// clearing fields, and the checks that refuse a whole call.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "davud/engine/cmd/setup/setup.h"
#include "setup_fixture.h"

namespace setup_info_test {

using namespace setup_fixture;
namespace sm = davud_engine::cmd::setup_more;

// Checks the table of project info fields on its own, then drives the command that reads and fills
// those fields. The first test uses the table alone, while the fixture tests go through `run` and
// `fail` and then look at the reply, the stored `info` map and the undo history. Some tests first
// write a title straight into the session, so that a cleared, kept or replaced value can be told
// from one that was never there.
constexpr std::string_view kId = "session.info";

// One running index crosses the group borders, so a field moved to another group or place fails at
// its key: `key`, the first of the song group, must sit at index 12. The assertion inside the loop
// stops before reading past a table that is too short, and the count after it catches one that is
// too long.
TEST(SetupInfoFields, GroupsKeysAndLabelsInDisplayOrder) {
  struct Group {
    std::string name;
    std::vector<std::string> keys;
  };
  const std::vector<Group> groups = {
      {"credits",
       {"title", "artist", "featuring", "album", "producer", "recording_engineer", "mix_engineer", "mastering_engineer",
        "songwriters", "publisher", "label", "copyright"}},
      {"song", {"key", "genre", "mood", "version", "language", "studio", "recorded"}},
      {"release", {"isrc", "upc", "iswc", "catalog", "release_date", "explicit", "distributor"}},
      {"contacts", {"producer_contact", "producer_email", "producer_phone", "artist_contact", "label_contact", "website"}},
      {"storage", {"archive", "backup", "delivery", "notes"}},
  };
  std::size_t i = 0;
  for (const Group& group : groups) {
    for (const std::string& key : group.keys) {
      ASSERT_LT(i, sm::kProjectInfoFields.size());
      EXPECT_EQ(sm::kProjectInfoFields[i].group, group.name) << key;
      EXPECT_EQ(sm::kProjectInfoFields[i].key, key);
      ++i;
    }
  }
  EXPECT_EQ(i, sm::kProjectInfoFields.size());

  // Lookup goes by key because a label need not be unique: `producer` and `producer_contact` both
  // show as Producer.
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"copyright", "Copyright (\u2117)"}, {"recorded", "Recording Date"},     {"upc", "UPC / EAN"},
      {"catalog", "Catalog Number"},      {"explicit", "Explicit Content"},   {"producer_contact", "Producer"},
      {"producer", "Producer"},           {"artist_contact", "Artist / Management"}, {"archive", "Archive Location"},
      {"isrc", "ISRC"},                   {"notes", "Notes"},
  };
  for (const auto& [key, label] : labels) {
    const auto found = std::find_if(sm::kProjectInfoFields.begin(), sm::kProjectInfoFields.end(),
                                    [&](const sm::InfoField& f) { return f.key == key; });
    // Must stop the test here, since the next line reads through the iterator.
    ASSERT_NE(found, sm::kProjectInfoFields.end()) << key;
    EXPECT_EQ(found->label, label);
  }
}

class SetupInfo : public SetupTest {};

TEST_F(SetupInfo, ReadingRecordsNoStep) {
  engine.session_mut().info["title"] = "Song";
  // Only an object under `set` writes. Text, null, or parameters that are no object at all count
  // as a plain read.
  for (const Json& params : {Json::object(), Json{{"set", "title"}}, Json{{"set", nullptr}}, Json::array()}) {
    EXPECT_EQ(run(kId, params), (Json{{"info", {{"title", "Song"}}}})) << params.dump();
  }
  EXPECT_EQ(undo_steps(), 0U);
}

TEST_F(SetupInfo, SettingTrimsTheEndCutsAndClears) {
  struct Case {
    Json value;
    std::optional<std::string> stored;  // none: the field is not filled in
  };
  const std::string long_text(5000, 'w');
  // The last case holds 4001 characters, one over the limit, so one of the two accented letters
  // goes. Each takes two bytes in UTF-8, so a cut at 4000 bytes would split the first in half.
  const std::vector<Case> cases = {
      {"Night Drive", "Night Drive"},
      {"Night Drive  ", "Night Drive"},
      {"  Night Drive", "  Night Drive"},  // leading white space stays
      {"Line\n\t\u00a0", "Line"},          // Unicode white space counts
      {"", std::nullopt},
      {"   ", std::nullopt},
      {nullptr, std::nullopt},
      {long_text, std::string(4000, 'w')},
      {std::string(3999, 'w') + "\u00e9\u00e9", std::string(3999, 'w') + "\u00e9"},  // characters, not bytes
  };
  for (const Case& c : cases) {
    // Refilled for each case, so that a blank or null value has something to remove.
    engine.session_mut().info["title"] = "before";
    const Json reply = run(kId, Json{{"set", {{"title", c.value}}}});
    const auto& info = engine.session().info;
    if (c.stored) {
      ASSERT_TRUE(info.contains("title")) << c.value.dump();
      EXPECT_EQ(info.at("title"), *c.stored);
      EXPECT_EQ(reply["info"]["title"], *c.stored);
    } else {
      EXPECT_FALSE(info.contains("title")) << c.value.dump();
      EXPECT_FALSE(reply["info"].contains("title"));
    }
  }
}

TEST_F(SetupInfo, SeveralFieldsInOneUndoStepAndTheReplyInKeyOrder) {
  // Clearing `isrc`, which was never filled in, is no error and does not show in the reply.
  const Json reply = run(kId, Json{{"set", {{"upc", "0123"}, {"artist", "Band"}, {"notes", "mix 3"}, {"isrc", nullptr}}}});
  EXPECT_EQ(reply.dump(), R"({"info":{"artist":"Band","notes":"mix 3","upc":"0123"}})");
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Project Info"});
  // An empty set changes nothing and leaves nothing to undo.
  EXPECT_EQ(run(kId, Json{{"set", Json::object()}}), reply);
  EXPECT_EQ(undo_steps(), 1U);
  // A single undo empties all three fields, which shows that the call was recorded as a whole.
  ASSERT_TRUE(engine.undo());
  EXPECT_TRUE(engine.session().info.empty());
}

TEST_F(SetupInfo, OneBadEntryRefusesTheWholeCall) {
  engine.session_mut().info["title"] = "Kept";
  struct Case {
    Json set;
    std::string message;
  };
  // Several calls pair a valid title with a bad entry. The title must not be written even though
  // nothing is wrong with it, so checking has to finish before the first write.
  const std::vector<Case> cases = {
      {{{"Title", "x"}}, "unknown field `Title`"},
      {{{"bpm", "120"}, {"title", 5}}, "unknown field `bpm`"},  // bpm sorts first
      {{{"title", "New"}, {"artist", 5}}, "`artist` must be text"},
      {{{"title", "New"}, {"notes", {"a"}}}, "`notes` must be text"},
      {{{"title", "New"}, {"zzz", "x"}}, "unknown field `zzz`"},
      {{{"genre", true}, {"album", "x"}}, "`genre` must be text"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail(kId, Json{{"set", c.set}}), bad(kId, c.message)) << c.set.dump();
  EXPECT_EQ(engine.session().info, (std::map<std::string, std::string>{{"title", "Kept"}}));
}

// The table itself supplies the input, so a field added later is covered without a change here.
// Labels serve as values because they are not blank; a blank one would clear its field and lower
// the count.
TEST_F(SetupInfo, EveryFieldOfTheTableIsAccepted) {
  Json set = Json::object();
  for (const auto& field : sm::kProjectInfoFields) set[std::string(field.key)] = std::string(field.label);
  EXPECT_EQ(run(kId, Json{{"set", set}})["info"].size(), sm::kProjectInfoFields.size());
}

}  // namespace setup_info_test

/*
 * Runs trusted_real_path over a table of cases, each planting links below a fresh base and
 * resolving one path through them. Links of the user are followed, and a link of another user
 * stops the walk with a refusal naming it, unless it is the last name and the caller allows any
 * owner there. Missing parts and loops come back as system error numbers instead, with an empty
 * refusal.
 */
#include "davud/anchored/trusted_path.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trusted_path_test {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;

struct Link {
  std::string where;  // below the base
  std::string target;  // as stored in the link
  bool theirs = false;  // made by another user
};

// The test looks at `real`, then `refused`, then `error`, and the first one filled in decides what
// is expected, so a case sets just one of them.
struct Case {
  std::string name;
  std::vector<Link> links;
  std::string path;  // below the base
  davud_anchored::LastName last = davud_anchored::LastName::Trusted;
  std::string real;     // below the base, when it resolves
  std::string refused;  // the link named by the refusal, below the base
  int error = 0;        // the system error otherwise
};

class TrustedPath : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // The base is canonical so that no link above it takes part in the walk or makes the expected
    // paths differ.
    base = fs::canonical(DAVUD_TEST_TMP) / ("trusted_path_" + std::to_string(::getpid()));
    fs::remove_all(base);
    for (const char* folder : {"home/Documents", "shared", "other"}) fs::create_directories(base / folder);
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base;
};

TEST_P(TrustedPath, FollowsOnlyTheLinksOfTheUserOrTheSystem) {
  const Case& c = GetParam();
  for (const Link& link : c.links) {
    // A target starting with a slash is moved below the base: "/home/Documents" is stored as the
    // base followed by home/Documents. Other targets are stored unchanged and count from the
    // folder holding the link.
    const std::string target = link.target.starts_with('/') ? (base / link.target.substr(1)).string() : link.target;
    fs::create_symlink(target, base / link.where);
    if (link.theirs) {
      // Skipping here leaves the links already made to TearDown, which still runs.
      if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
      ASSERT_EQ(::lchown((base / link.where).c_str(), kOther, kOther), 0);
    }
  }
  const auto real = davud_anchored::trusted_real_path(base / c.path, c.last);
  if (!c.real.empty()) {
    ASSERT_TRUE(real) << real.error().refusal << " " << real.error().error;
    EXPECT_EQ(*real, base / c.real);
  } else if (!c.refused.empty()) {
    ASSERT_FALSE(real);
    // The whole text is compared, so the refusal must give the place where the link really lies
    // and its owner's id.
    EXPECT_EQ(real.error().refusal, "write refused: " + (base / c.refused).string() + " is a link of another user (uid " +
                                        std::to_string(kOther) + ")");
  } else {
    ASSERT_FALSE(real);
    EXPECT_TRUE(real.error().refusal.empty()) << real.error().refusal;
    EXPECT_EQ(real.error().error, c.error);
  }
}

// Some cases depend on walking part by part. "shared/mine/.." gives "home", since ".." applies
// after the link has led to home/Documents; shortening the text first would give "shared".
// "home/mine/inner" passes the user's link into "other" and is refused at "other/inner", not at
// the path asked for. AnyOwner excuses only the last name, so "shared/exchange/Documents" is still
// refused at "shared/exchange".
INSTANTIATE_TEST_SUITE_P(
    Cases, TrustedPath,
    ::testing::Values(
        Case{"no_link", {}, "home/Documents", {}, "home/Documents"},
        Case{"own_link", {{"shared/mine", "/home/Documents"}}, "shared/mine", {}, "home/Documents"},
        Case{"own_relative_link", {{"shared/mine", "../home/Documents"}}, "shared/mine/..", {}, "home"},
        Case{"their_link", {{"shared/exchange", "/home/Documents", true}}, "shared/exchange", {}, "", "shared/exchange"},
        Case{"their_link_inside_where_an_own_link_leads",
             {{"other/inner", "/home/Documents", true}, {"home/mine", "/other"}},
             "home/mine/inner",
             {},
             "",
             "other/inner"},
        Case{"their_link_at_the_last_name_when_any_owner_may",
             {{"shared/exchange", "/home/Documents", true}},
             "shared/exchange",
             davud_anchored::LastName::AnyOwner,
             "home/Documents"},
        Case{"their_link_above_the_last_name_when_any_owner_may",
             {{"shared/exchange", "/home", true}},
             "shared/exchange/Documents",
             davud_anchored::LastName::AnyOwner,
             "",
             "shared/exchange"},
        Case{"a_link_that_leads_nowhere", {{"shared/gone", "/missing"}}, "shared/gone", {}, "", "", ENOENT},
        Case{"a_missing_part", {}, "home/none/x", {}, "", "", ENOENT},
        Case{"a_link_loop", {{"shared/a", "b"}, {"shared/b", "a"}}, "shared/a", {}, "", "", ELOOP}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace trusted_path_test

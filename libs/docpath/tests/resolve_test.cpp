/*
 * Tables of stored paths and expected outcomes pin down how docpath turns a path kept in a session
 * file into a usable one. Most rows go through check(), which resolves each against an optional
 * base file and compares the two outcomes as text; a refusal counts as an expected outcome just
 * like a path. The later tests call the lower layers directly: plain resolution, parsing into root
 * and components, the name screens and percent decoding. The tests share no state, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "davud/docpath/resolve.h"

namespace resolve_test_detail {

using davud_docpath::Refused;
using Expect = std::variant<std::string, Refused>;

struct Case {
  const char* stored;
  // A string literal selects the std::string alternative and a Refused enumerator the other, so a
  // table row needs no wrapper.
  Expect expect;
};

// Both overloads put the same prefix before a refusal's display text, so a result and an
// expectation compare as plain strings and a mismatch prints readably.
std::string shown(const davud_docpath::Result<std::string>& result) {
  return result ? *result : "refused: " + std::string(davud_docpath::display(result.error()));
}

std::string shown(const Expect& expect) {
  if (const auto* text = std::get_if<std::string>(&expect)) return *text;
  return "refused: " + std::string(davud_docpath::display(std::get<Refused>(expect)));
}

void check(const std::optional<std::string>& base, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the later rows run after a mismatch; the stored text is
    // streamed because every row reports this same source line.
    EXPECT_EQ(shown(davud_docpath::resolve_absolute(c.stored, base)), shown(c.expect)) << "stored: " << c.stored;
  }
}

// A project saved at /Music/Song/song.kelx, holding paths written here and
// on other systems.
TEST(DocpathResolve, AgainstAPosixSessionFile) {
  // The base is the session file itself, not its folder: its last component is dropped first, so
  // "..\Other\snare.wav" climbs from /Music/Song to /Music/Other/snare.wav. Three climbs from
  // these two levels pass the root and are refused.
  const std::optional<std::string> base = "/Music/Song/song.kelx";
  // Percent escapes are decoded before names are screened, so "%09" is refused just like a literal
  // tab. The split literals are needed: a hex escape takes in every hex digit after it, so an
  // unsplit "\x95b" would swallow the "b" of the file name.
  check(base, {
                  {"Audio Files\\kick.wav", "/Music/Song/Audio Files/kick.wav"},
                  {"Audio Files/kick.wav", "/Music/Song/Audio Files/kick.wav"},
                  {"./Audio Files//kick.wav", "/Music/Song/Audio Files/kick.wav"},
                  {"..\\Other\\snare.wav", "/Music/Other/snare.wav"},
                  {"..\\..\\..\\x.wav", Refused::Invalid},
                  {"\\Samples\\hat.wav", "/Samples/hat.wav"},
                  {"/Samples/hat.wav", "/Samples/hat.wav"},
                  {"c:Loops\\a.wav", Refused::Invalid},
                  {"D:/Loops/a.wav", Refused::OtherComputer},
                  {"C:\\Music\\Song\\Audio Files\\kick.wav", Refused::OtherComputer},
                  {"\\\\?\\D:\\Loops\\a.wav", Refused::OtherComputer},
                  {"\\\\?\\D:\\Loops\\..\\a.wav", Refused::Invalid},
                  {"\\\\nas\\media\\a.wav", Refused::OtherComputer},
                  {"//nas/media/a.wav", Refused::OtherComputer},
                  {"\\\\\\media\\a.wav", Refused::OtherComputer},
                  {"\\\\.\\COM1", Refused::Device},
                  {"\\??\\C:\\x.wav", Refused::Device},
                  {"Audio Files\\nul.wav", Refused::Device},
                  {"Audio Files/CON .txt", Refused::Device},
                  {"Audio Files\\a:b.wav", Refused::Invalid},
                  {"Audio Files\\...", Refused::Invalid},
                  {"COM1:foo", Refused::Device},
                  {"https://example.com/a.wav", Refused::NotAFilePath},
                  {"mailto:someone@example.com", Refused::NotAFilePath},
                  {"file:///home/me/a%20b.wav", "/home/me/a b.wav"},
                  {"file:///C:/Music/a%20b.wav", Refused::OtherComputer},
                  {"file://localhost/x.wav", "/x.wav"},
                  {"file://c%7C/x.wav", Refused::OtherComputer},
                  {"file://server/share/x.wav", Refused::OtherComputer},
                  {"file:///x.wav?v=1#t", "/x.wav"},
                  {"file://localhost", Refused::Invalid},
                  {"file:Audio%20Files/a.wav", "/Music/Song/Audio Files/a.wav"},
                  {"file:Audio%09Files/a.wav", Refused::Invalid},
                  {"a\tb.wav", Refused::Invalid},
                  {"a\xE2\x88\x95" "b.wav", Refused::Invalid},
                  {"a\xC2\x85" "b.wav", Refused::Invalid},
                  {"", Refused::Invalid},
              });
}

// Nothing resolves into the kernel's device and process trees, however it is
// spelled; the users' files of /dev/shm do.
TEST(DocpathResolve, NeverIntoDeviceTrees) {
  const std::optional<std::string> base = "/Music/Song/song.kelx";
  // The verdict falls on the path after ".." is folded: "../../dev/sda" becomes /dev/sda, which a
  // look at the stored text's start would miss. Whole components are compared, so /devices passes
  // while /dev/shmem does not count as /dev/shm.
  check(base, {
                  {"/dev/zero", Refused::Device},
                  {"../../dev/sda", Refused::Device},
                  {"/proc/self/environ", Refused::Device},
                  {"file:///sys/kernel/notes", Refused::Device},
                  {"/home/../proc/1/mem", Refused::Device},
                  {"/devices/a.wav", "/devices/a.wav"},
                  {"/dev/shmem/a.wav", Refused::Device},
                  {"/dev/../dev/sda", Refused::Device},
                  // The tmpfs below /dev that holds users' files.
                  {"/dev/shm/Song/Audio Files/a.wav", "/dev/shm/Song/Audio Files/a.wav"},
              });
}

TEST(DocpathResolve, WithoutABaseOnlyAbsolutePathsResolve) {
  // A missing base turns relative paths into Invalid, but a network share still reports
  // OtherComputer, the same reason as with a base.
  check(std::nullopt, {
                          {"Audio Files/kick.wav", Refused::Invalid},
                          {"/srv/audio/kick.wav", "/srv/audio/kick.wav"},
                          {"c:a.wav", Refused::Invalid},
                          {"\\\\nas\\media\\a.wav", Refused::OtherComputer},
                      });
}

// The plain resolution keeps the forms of other systems, so a caller can see
// what a stored path named there.
TEST(DocpathResolve, TextFormsOfOtherSystems) {
  // resolve_absolute refuses this kind of drive path as OtherComputer; here it comes back
  // normalised, with "\" separators and the "." removed.
  EXPECT_EQ(davud_docpath::resolve("D:/Loops/./a.wav", std::nullopt).value(), "D:\\Loops\\a.wav");
  EXPECT_EQ(davud_docpath::resolve("\\\\?\\UNC\\nas\\m\\a.wav", std::nullopt).error(), Refused::OtherComputer);
  // The first ".." cancels "a"; the second has nothing left to cancel and, with no root to stop
  // at, is kept.
  EXPECT_EQ(davud_docpath::resolve("a/../../b", std::nullopt).value(), "../b");
  EXPECT_EQ(davud_docpath::resolve("a/..", std::nullopt).value(), ".");
}

TEST(DocpathParse, RootsAndComponents) {
  using Kind = davud_docpath::Root::Kind;
  auto share = davud_docpath::parse("\\\\?\\UNC\\Srv\\Media\\a\\b.wav", true);
  // ASSERT, because the lines below dereference the result.
  ASSERT_TRUE(share);
  EXPECT_EQ(share->root.kind, Kind::Share);
  EXPECT_TRUE(share->root.verbatim);
  EXPECT_EQ(share->root.server, "Srv");
  // Server and share name belong to the root, so "Media" is not among the components.
  EXPECT_EQ(share->components, (std::vector<std::string>{"a", "b.wav"}));
  EXPECT_EQ(davud_docpath::parse("//./UNC/srv/m/x", true)->root.kind, Kind::Share);
  EXPECT_EQ(davud_docpath::parse("\\\\?\\D:\\a/b", true).error(), Refused::Invalid);  // "/" inside verbatim
  EXPECT_TRUE(davud_docpath::parse("\\\\?\\D:\\a\\", true));                      // a trailing "\" is allowed
  // An empty component is an error in a verbatim path, whereas the ordinary "a//b" below merely
  // collapses to two.
  EXPECT_EQ(davud_docpath::parse("\\\\?\\D:\\a\\\\b", true).error(), Refused::Invalid);
  EXPECT_EQ(davud_docpath::parse("a//b", true)->components.size(), 2U);
  EXPECT_EQ(davud_docpath::parse("C:x", true)->root.kind, Kind::DriveRelative);
}

TEST(DocpathNames, DeviceDotAndColonScreens) {
  // Case, an extension, a trailing space or a colon does not hide a device name, and the
  // superscript three (C2 B3 in UTF-8) counts as a digit.
  for (const char* name : {"con.txt", "CON ", "com1:", "LPT\xC2\xB3", "nul", "Aux.wav", "conin$"}) {
    EXPECT_TRUE(davud_docpath::is_dos_device(name)) << name;
  }
  // The port names need exactly one digit, and a longer word that merely starts with a device name
  // is an ordinary file name.
  for (const char* name : {"COM", "COM10", "console", "lpt", "prn_x"}) {
    EXPECT_FALSE(davud_docpath::is_dos_device(name)) << name;
  }
  EXPECT_TRUE(davud_docpath::is_dot_name("..."));
  EXPECT_TRUE(davud_docpath::is_dot_name(". ."));
  // ".." is left out because it is a step to the parent folder, not a name.
  EXPECT_FALSE(davud_docpath::is_dot_name(".."));
  EXPECT_FALSE(davud_docpath::is_dot_name(".a"));
}

TEST(DocpathPercent, Utf8RunsAndWindows1252Fallback) {
  EXPECT_EQ(davud_docpath::percent_decode("%C3%A9"), "\xC3\xA9");
  // A lone E9 is not valid UTF-8, so it is read as Windows-1252 and re-encoded, giving the same
  // bytes as the line above.
  EXPECT_EQ(davud_docpath::percent_decode("%E9"), "\xC3\xA9");
  // 80 is the euro sign in Windows-1252; 81 has no character there and becomes U+0081.
  EXPECT_EQ(davud_docpath::percent_decode("%80%81"), "\xE2\x82\xAC\xC2\x81");
  // Incomplete or non-hex escapes stay as literal text instead of failing the whole string.
  EXPECT_EQ(davud_docpath::percent_decode("100%"), "100%");
  EXPECT_EQ(davud_docpath::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(davud_docpath::percent_decode("a%20b%2fc"), "a b/c");
}

// A project folder whose name is not UTF-8: relative stored paths still land
// in that very folder, byte for byte.
TEST(DocpathResolve, NonUnicodeBaseKeepsItsBytes) {
  // E9 followed by "/" is not valid UTF-8, so any round trip through Unicode text would change the
  // folder's name.
  const std::string base = "/music/caf\xE9/song.kelx";
  EXPECT_EQ(davud_docpath::resolve_absolute("Audio Files\\a.wav", base).value(), "/music/caf\xE9/Audio Files/a.wav");
  EXPECT_EQ(davud_docpath::resolve_absolute("../x/a.wav", base).value(), "/music/x/a.wav");
  EXPECT_EQ(davud_docpath::resolve_absolute("../../../a.wav", base).error(), Refused::Invalid);
  EXPECT_EQ(davud_docpath::resolve_absolute("/srv/a.wav", base).value(), "/srv/a.wav");
}

}  // namespace resolve_test_detail

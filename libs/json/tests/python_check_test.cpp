// An independent reader judges what the writer writes: Python's json module
// must read both layouts, see the same strings and the same 64-bit floats.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "davud/json/writer.h"

namespace davud_json {
namespace python_check_test_detail {

constexpr const char* python = "/usr/bin/python3";

// Strings covering every escape and every UTF-8 length.
std::vector<std::string> sample_strings() {
  // The fixed strings hold an empty text, a quote, a backslash and a slash, characters of two,
  // three and four bytes, a byte order mark, DEL and a line break.
  std::vector<std::string> strings{"", "plain", "q\"b\\s/", "caf\xC3\xA9", "\xE2\x82\xAC\xF0\x9F\x8E\xB5",
                                   "\xEF\xBB\xBF", "\x7F", "line\r\nbreak"};
  // One string with all 32 control characters. It starts with a zero byte, so it is built by
  // `push_back`, which does not stop there as a C string would.
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  strings.push_back(controls);
  // The fixed seed gives the same strings on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    std::string text;
    for (int j = 0; j < 20; ++j) {
      const std::uint32_t pick = random() % 4;
      // Each of the four picks stands for one UTF-8 length: below 0x80, 0x80 to 0x7FF, 0x800 to
      // 0xFFFF and 0x10000 to 0x10FFFF. Choosing the length first keeps the short forms from being
      // rare.
      std::uint32_t code = pick == 0 ? random() % 0x80 : pick == 1 ? 0x80 + random() % 0x780
                         : pick == 2 ? 0x800 + random() % 0xF800 : 0x10000 + random() % 0x100000;
      // Surrogates fall inside the three-byte range but have no valid UTF-8 form, so an `x` takes
      // their place.
      if (code >= 0xD800 && code <= 0xDFFF) code = 'x';
      if (code < 0x80) {
        text.push_back(static_cast<char>(code));
      } else if (code < 0x800) {
        // The lead byte carries the high bits and each following byte six more: 0xE9 gives 0xC3,
        // then 0xA9.
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      } else {
        text.push_back(static_cast<char>(0xF0 | (code >> 18)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
      }
    }
    strings.push_back(text);
  }
  return strings;
}

std::vector<double> sample_doubles() {
  std::vector<double> values{0.0, -0.0, 1.0, 0.1, 1e20, 1e-7, 5e-324, 1.7976931348623157e308, 48000.0};
  std::mt19937_64 random(11);
  while (values.size() < 2000) {
    // Random bits, not random numbers, so that tiny, huge and negative values all turn up.
    // Infinities and NaN are dropped because JSON cannot write them.
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

std::string document(Layout layout, const std::vector<std::string>& strings, const std::vector<double>& doubles) {
  std::string out;
  StringSink sink(out);
  TextWriter w(sink, layout);
  w.begin_object();
  w.key("strings");
  w.begin_array();
  for (const auto& s : strings) w.string(s);
  w.end_array();
  w.key("doubles");
  w.begin_array();
  for (double d : doubles) w.number(d);
  w.end_array();
  w.key("nested");
  w.begin_object();
  w.key("empty_object");
  w.begin_object();
  w.end_object();
  w.key("empty_array");
  w.begin_array();
  w.end_array();
  w.key("ints");
  w.begin_array();
  w.integer(std::numeric_limits<std::int64_t>::min());
  w.integer(std::numeric_limits<std::uint64_t>::max());
  w.boolean(false);
  w.null();
  w.end_array();
  w.end_object();
  w.end_object();
  // Comes before the return, so that the string holds the whole document whatever the writer still
  // had in hand.
  w.flush();
  return out;
}

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  // A failed command adds a line to its output, so it cannot pass for the expected text even if
  // everything before the failure matched.
  if (status != 0) output += "\nexit status " + std::to_string(status);
  return output;
}

std::string hex_of(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Taken as unsigned, since a negative `char` would give a negative index into `digits`.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0xF]);
  }
  return out;
}

TEST(PythonReadsOurText, BothLayouts) {
  ASSERT_TRUE(std::filesystem::exists(python)) << python << " is needed for this test";
  const auto strings = sample_strings();
  const auto doubles = sample_doubles();

  std::string expected;
  for (const auto& s : strings) expected += hex_of(s) + "\n";
  for (double d : doubles) {
    char bits[17];
    // Sixteen digits with leading zeros, highest byte first, as Python's `>d` packing prints it:
    // 1.0 is 3ff0000000000000. Comparing bits also tells -0.0 from 0.0.
    std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(d)));
    expected += std::string(bits) + "\n";
  }
  // Python's own spelling of the nested values. The script prints the members of `ints` first,
  // then the empty object and the empty array.
  expected += "-9223372036854775808 18446744073709551615 False None {} []\n";

  const std::string script = std::string(DAVUD_TEST_TMP) + "/read_back.py";
  // The unnamed stream closes at the end of the statement, so the script is complete on disk
  // before Python starts. Strings are printed as hex so that line breaks inside them cannot upset
  // the comparison by lines.
  std::ofstream(script) << "import json, struct, sys\n"
                           "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                           "for s in d['strings']: print(s.encode('utf-8').hex())\n"
                           "for x in d['doubles']: print(struct.pack('>d', x).hex())\n"
                           "n = d['nested']\n"
                           "print(*n['ints'], n['empty_object'], n['empty_array'])\n";
  for (Layout layout : {Layout::Pretty, Layout::Compact}) {
    const std::string path = std::string(DAVUD_TEST_TMP) + (layout == Layout::Pretty ? "/pretty.json" : "/compact.json");
    std::ofstream(path, std::ios::binary) << document(layout, strings, doubles);
    // Error output is joined in, so a Python traceback shows up in the failure message.
    EXPECT_EQ(run(std::string(python) + " " + script + " " + path + " 2>&1"), expected);
  }
}

}  // namespace python_check_test_detail
}  // namespace davud_json

// Reads each line of a payload corpus ("kind<TAB>json[<TAB>note]") with the
// docking readers and prints "ok" or "error: <message>", one line per case,
// in the form the serde_json harness beside it prints.

#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/kit/docking/command.h"
#include "davud/kit/docking/reading.h"
#include "../test_panel.h"

namespace probe_detail {

using kit_test::Pane;
using Value = nlohmann::ordered_json;

// Works for the result type of each reader used below: it needs a test for success and an error
// that can give its text.
template <class R>
std::string verdict(const R& read) {
  return read ? std::string("ok") : "error: " + read.error().text();
}

std::string judge(const std::string& kind, const Value& value) {
  namespace dk = davud_kit::docking;
  if (kind == "command") return verdict(dk::command::read_command<Pane>(value));
  if (kind == "operation") return verdict(dk::command::read_operation<Pane>(value));
  if (kind == "workspace") return verdict(dk::read_workspace<Pane>(value));
  if (kind == "layout") return verdict(dk::read_layout<Pane>(value));
  // An unknown kind still yields a line of output, so the results stay in step with the corpus
  // lines.
  return "unknown kind " + kind;
}

}  // namespace probe_detail
using namespace probe_detail;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " corpus.tsv\n";
    return 2;
  }
  std::ifstream corpus(argv[1]);
  if (!corpus) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 2;
  }
  std::string line;
  while (std::getline(corpus, line)) {
    const auto tab = line.find('\t');
    const std::string kind = line.substr(0, tab);
    const auto end = line.find('\t', tab + 1);
    // In "layout<TAB>{}<TAB>note" the tabs are at 6 and 9, so the JSON is 9 - 6 - 1 = 2 characters
    // from position 7. Without a second tab it runs to the end of the line.
    const std::string text = line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
    // The last argument turns exceptions off. Malformed JSON then comes back as a discarded value,
    // and the loop can report it and go on to the next line.
    const Value value = Value::parse(text, nullptr, false);
    if (value.is_discarded()) {
      std::cout << "unparsable\n";
      continue;
    }
    std::cout << judge(kind, value) << "\n";
  }
  return 0;
}

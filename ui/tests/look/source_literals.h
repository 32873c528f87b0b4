// The texts a C++ source hands to a call as a string literal, read the way the
// compiler reads them: comments skipped, adjacent literals joined across
// lines, escapes and raw strings decoded.

#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace translations_coverage {

// A source of the interface, read once.
struct Source {
  bool header = false;
  std::string code;
};

// Every .cpp and .h file below the roots.
std::vector<Source> sources(const std::vector<std::filesystem::path>& roots);

// The text of every string literal in `code`, adjacent literals joined.
std::vector<std::string> string_literals(std::string_view code);

// The text of every call `name(...)` in `code` whose whole argument is one or
// more string literals (a call of that name itself, not of a name that merely
// ends in it, nor a member's). Calls with any other argument are left out.
std::vector<std::string> literal_arguments(std::string_view code, std::string_view name);

// A function that hands one of its parameters to a translating call.
// Calls are matched by name and by how many arguments they take, so that a
// function of the same name and another shape elsewhere is not taken for it.
struct Translating {
  std::string name;
  std::size_t parameter = 0;  // from 0
  std::size_t fewest = 1;     // arguments: those without a default
  std::size_t most = 1;       // and all of them
  // Whether `x.name(...)` and `x->name(...)` count: a helper may be a member
  // function (`c.switch_row(app, "MIDI thru", ...)`); tr itself may not, so
  // that some object's own `tr` is not taken for it.
  bool member_calls = true;
  auto operator<=>(const Translating&) const = default;
};

// The functions and named lambdas defined in `code` that pass a parameter, as
// the whole argument, to a call of one of `known` (tr itself is parameter 0
// of "tr"), so that texts given to a helper are translated as given to tr.
std::vector<Translating> translating_functions(std::string_view code, const std::vector<Translating>& known);

// The names of the functions and named lambdas `code` defines (with a body).
std::vector<std::string> defined_functions(std::string_view code);

// The texts of calls in `code` of any of `calls` whose argument at its
// `parameter` is one or more string literals, or a choice
// `c ? literals : literals` (both texts).
std::vector<std::string> literal_arguments_at(std::string_view code, const std::vector<Translating>& calls);

// The texts `code` puts whole into a member `field` of a record
// (`.field = "..."`, `x.field = "...";`, `x->field = "...";`).
std::vector<std::string> member_texts(std::string_view code, std::string_view field);

}  // namespace translations_coverage

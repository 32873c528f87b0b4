#pragma once
// The menu catalogue: every menu path of the menu bar with the command that
// its item runs, where one is bound, and the coverage report built from it.
// Parsed once on first use and shared read-only by every thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace davud_engine::catalog {

struct Entry {
  std::string path;               // menu levels joined by " > "
  std::optional<std::string> id;  // the bound command; present even when empty
};

// A binding that the menu layer supplies for items it carries out itself.
using ExtraBinding = std::pair<std::string, std::string>;  // (menu path, command id)

// Parses a catalogue text: one entry per line, blank lines skipped, "path"
// or "path<TAB>id", both trimmed; "\r\n" line breaks allowed.
std::vector<Entry> parse(std::string_view text);

// The catalogue built into the program, in text order.
const std::vector<Entry>& entries();

// Every menu path, in catalogue order.
std::vector<std::string> catalog();

// The command bound to `path` by the catalogue, else by the first pair of
// `extra` with that path, else none.
std::optional<std::string> implemented_by(std::string_view path, std::span<const ExtraBinding> extra);

// The coverage report of `list`: implemented, missing, per_menu, percent, total.
nlohmann::ordered_json coverage_of(const std::vector<Entry>& list, std::span<const ExtraBinding> extra);

// The report of the built-in catalogue.
nlohmann::ordered_json coverage_with(std::span<const ExtraBinding> extra);
nlohmann::ordered_json coverage_json();

}  // namespace davud_engine::catalog

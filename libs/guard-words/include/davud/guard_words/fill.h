#pragma once
// How a text of the guard's is made: its English form passed through the
// caller's translation, then its marks ("%N", "%T", ...) filled in.

#include <initializer_list>
#include <string>
#include <string_view>

namespace davud_guard_words {

// The caller's translation of an English text; the answer lives as long as
// the program (or the caller's constant).
using Translate = std::string_view (*)(std::string_view english);

// No translation: the engine's replies and notes are written as they stand.
std::string_view as_written(std::string_view english) noexcept;

// `text` with every `mark` in it replaced by `with` (never again in what was put in).
std::string replace_all(std::string text, std::string_view mark, std::string_view with);

// A mark of a text and what it stands for there.
struct Mark {
  std::string_view mark;
  std::string_view with;
};

// `text` with each of `marks` filled in, all in one pass: what a mark is
// filled with (a plug-in's or a track's name, which may hold "%T" itself)
// is never looked at for another mark.
std::string fill(std::string_view text, std::initializer_list<Mark> marks);

}  // namespace davud_guard_words

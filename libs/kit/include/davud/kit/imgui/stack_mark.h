#pragma once
// A mark in the toolkit's window, id and style stacks: a frame that fails
// part way unwinds them to where the mark was made.

#include <memory>

namespace davud_kit::imgui {

class StackMark {
 public:
  // Marks the current context's stacks (nothing when there is none).
  StackMark();
  ~StackMark();
  StackMark(const StackMark&) = delete;
  StackMark& operator=(const StackMark&) = delete;

  // Ends what was begun since the mark, reporting nothing: the failure is
  // told by whoever caught it, and what it left open is no error of its own.
  void unwind_quietly();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace davud_kit::imgui

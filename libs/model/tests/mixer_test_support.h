#pragma once
// Small helpers of the mixer-model tests: compact text of a record, the
// message of a failed read, and a read that must succeed.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "davud/json/codec.h"

namespace davud_mixer_test {

template <class T>
std::string compact(const T& value) {
  return davud_json::to_text(value, davud_json::Layout::Compact);
}

// The message of a failed read (without the place), or "(read)".
template <class T>
std::string error_of(std::string_view text) {
  const auto value = davud_json::from_text<T>(text);
  return value ? std::string("(read)") : value.error().message;
}

template <class T>
T read_ok(std::string_view text) {
  auto value = davud_json::from_text<T>(text);
  EXPECT_TRUE(value) << text << ": " << (value ? std::string() : value.error().text());
  return value ? std::move(*value) : T{};
}

}  // namespace davud_mixer_test

/*
 * Two macros evaluate an expression once and return its error from the enclosing function, or
 * carry on if it succeeded. That function must itself return a std::expected that can take the
 * error.
 */
#pragma once

// Early return of the error of a std::expected, for the parsers of this library.

#include <expected>
#include <utility>

// lhs must name a variable declared beforehand, as a declaration would end with the block. It
// stays untouched on error. The do/while form makes the macro one statement, so it works under an
// unbraced if.
#define DAVUD_MEDIA_TRY(lhs, expr)                                              \
  do {                                                                          \
    auto davud_media_try_result = (expr);                                       \
    if (!davud_media_try_result) {                                              \
      return std::unexpected(std::move(davud_media_try_result.error()));        \
    }                                                                           \
    lhs = std::move(*davud_media_try_result);                                   \
  } while (0)

// Does not touch the value, so it also suits std::expected<void>.
#define DAVUD_MEDIA_CHECK(expr)                                                 \
  do {                                                                          \
    auto davud_media_check_result = (expr);                                     \
    if (!davud_media_check_result) {                                            \
      return std::unexpected(std::move(davud_media_check_result.error()));      \
    }                                                                           \
  } while (0)

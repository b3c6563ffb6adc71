// Assertions on the one run-time failure type.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/errors.h"

namespace tarnwell::testing {

// The error number `call` fails with; nothing when it returns. Other exceptions pass through.
template <typename Call>
std::optional<int> runtime_error_number(Call&& call) {
  try {
    call();
  } catch (const platform::RuntimeError& e) {
    return e.number();
  }
  return std::nullopt;
}

}  // namespace tarnwell::testing

// `statement` raises platform::RuntimeError with error `number`.
#define EXPECT_RUNTIME_ERROR(statement, number)                            \
  EXPECT_EQ(::tarnwell::testing::runtime_error_number([&] { statement; }), \
            std::optional<int>(number))                                    \
      << "from: " #statement

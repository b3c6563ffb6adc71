#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace tarnwell::shell {
namespace {

TEST(CommandTail, PlaceholderUntilTheTableLands) { EXPECT_EQ(upper_case_tail("ab"), "AB"); }

}  // namespace
}  // namespace tarnwell::shell

// SPDX-License-Identifier: MIT
#include "platform/command_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quaylot {
namespace {

enum { kDryRun, kDate, kLog, kJson };

constexpr KnownOption kOptions[] = {
    {"dry-run", 'n', "", kDryRun},
    {"date", '\0', "", kDate},
    {"log", '\0', "a file name", kLog},
    {"json", '\0', "", kJson},
};

// The options as "id=value as_given" and the operands, or the error.
std::string Shown(const std::vector<std::string>& arguments, bool operands_end_options = false) {
  const ParsedOptions parsed = ParseOptions(arguments, kOptions, operands_end_options);
  if (!parsed.error.empty()) return "error: " + parsed.error;
  std::string text;
  for (const GivenOption& option : parsed.options) {
    text += std::to_string(option.id) + "=" + option.value + " " + option.as_given + "; ";
  }
  for (const std::string& operand : parsed.operands) text += "[" + operand + "]";
  return text;
}

TEST(CommandOptionsTest, OptionsOperandsAndRefusals) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;
  };
  const std::vector<Case> cases = {
      // Operands keep their order among the options; "--" makes the rest operands.
      {{"utils", "--json", "games"}, "3= --json; [utils][games]"},
      {{"--json", "--", "--dry-run", "-n"}, "3= --json; [--dry-run][-n]"},
      {{"-n", "-"}, "0= -n; [-]"},
      // Any unambiguous prefix of a long name; values glued or apart.
      {{"--dry", "--l=run.log", "--log", "b.log"}, "0= --dry; 2=run.log --l; 2=b.log --log; "},
      {{"--js"}, "3= --js; "},
      {{"--d"}, "error: option '--d' is ambiguous (--dry-run, --date)"},
      {{"--dat"}, "1= --dat; "},
      {{"--force"}, "error: unknown option '--force'"},
      {{"-x", "utils"}, "error: unknown option '-x'"},
      {{"--json=yes"}, "error: option '--json' takes no value"},
      {{"--log"}, "error: option '--log' needs a file name"},
      {{"--log="}, "error: option '--log=' needs a file name"},
      {{"--"}, ""},
      {{"---"}, "error: unknown option '---'"},
  };
  for (const Case& c : cases) {
    std::string arguments;
    for (const std::string& argument : c.arguments) arguments += argument + " ";
    EXPECT_EQ(Shown(c.arguments), c.shown) << arguments;
  }
}

TEST(CommandOptionsTest, TheFirstOperandCanEndTheOptions) {
  EXPECT_EQ(Shown({"-n", "check", "--json", "--", "x"}, true), "0= -n; [check][--json][--][x]");
  EXPECT_EQ(Shown({"--", "-n"}, true), "[-n]");
}

// Each parse starts afresh, whatever an earlier one left behind, and an environment that
// asks for strict POSIX order still lets options follow operands.
TEST(CommandOptionsTest, EveryParseStartsAfresh) {
  EXPECT_EQ(Shown({"-nx"}), "error: unknown option '-x'");
  EXPECT_EQ(Shown({"-n", "a"}), "0= -n; [a]");
  setenv("POSIXLY_CORRECT", "1", 1);
  const std::string strict = Shown({"a", "--json"});
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(strict, "3= --json; [a]");
}

}  // namespace
}  // namespace quaylot

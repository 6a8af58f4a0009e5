// SPDX-License-Identifier: MIT
#include "console/present_pace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaylot {
namespace {

// A key handed out at `key_at` (when >= 0), then calls at the given times with keys
// waiting or not; what each call answers.
struct Call {
  std::int64_t at;
  bool keys_waiting;
};

std::vector<bool> Answers(PresentPace& pace, std::int64_t key_at, const std::vector<Call>& calls) {
  if (key_at >= 0) pace.KeyHandedOut(key_at);
  std::vector<bool> answers;
  for (const Call& call : calls) answers.push_back(pace.Due(call.at, [&] { return call.keys_waiting; }));
  return answers;
}

TEST(PresentPaceTest, FirstAfterAKeyAtOnceThenAboutThirtyASecond) {
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<bool> due;
  };
  const std::vector<Case> cases = {
      {"a fast walk paints once", {{1000, false}, {1000, false}, {1001, false}, {1032, false}}, {true, false, false, false}},
      {"a long walk paints on", {{1000, false}, {1020, false}, {1033, false}, {1050, false}, {1066, false}},
       {true, false, true, false, true}},
      {"short work with keys waiting paints nothing", {{1000, true}, {1010, true}, {1032, true}}, {false, false, false}},
      {"long work paints even with keys waiting", {{1000, true}, {1033, true}, {1040, true}, {1066, true}},
       {false, true, false, true}},
      {"keys gone, the work shows", {{1000, true}, {1005, false}, {1010, false}}, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentPace pace;
    EXPECT_EQ(Answers(pace, 1000, c.calls), c.due);
  }
}

TEST(PresentPaceTest, EveryKeyStartsAfresh) {
  PresentPace pace;
  EXPECT_EQ(Answers(pace, 1000, {{1001, false}, {1002, false}}), (std::vector<bool>{true, false}));
  // The next key's work is shown at once, however close to the last paint.
  EXPECT_EQ(Answers(pace, 1003, {{1004, false}, {1005, false}}), (std::vector<bool>{true, false}));
  // Before any key at all (start-up), work is shown.
  PresentPace fresh;
  EXPECT_EQ(Answers(fresh, -1, {{5000, true}, {5001, false}, {5040, false}}), (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace quaylot

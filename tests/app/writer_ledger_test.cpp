// SPDX-License-Identifier: MIT
// The key storm's verdict on the second writer's lines: what counts as lost, doubled or
// kept, and which texts read as a token.
#include "writer_ledger.h"

#include <gtest/gtest.h>

#include "writer_token.h"

namespace quaylot::testing {
namespace {

// Checks how tokens are read from text and how the ledger judges lines, without a real board or
// writer. The ledger tests feed it a written record and the storm's touches, then hand Check
// made-up counts per list and look at how each fault's text begins. Order matters in them: a touch
// may come before its log line, and a token settled by one Check is judged differently by the
// next.
TEST(WriterToken, ReadsWholeTokensOnlyAndNoTokenChangedByACharacter) {
  const std::string token = WriterToken(4711);
  ASSERT_EQ(token.size(), kWriterTokenLength);
  EXPECT_EQ(WriterTokensIn("W0004711.ZIP upload " + token + " and " + WriterToken(12)),
            (std::vector<unsigned>{4711, 12}));
  std::vector<std::string> spoilt = {"x" + token, token + "A", token.substr(1), token.substr(0, 10)};
  // Starts at 1, so the first character stays and each later one is changed or dropped in turn.
  // '9' and 'Z' wrap to '0' to stay among digits and capitals, and the added blank keeps the full
  // length.
  for (std::size_t at = 1; at < token.size(); ++at) {
    std::string changed = token;
    changed[at] = changed[at] == '9' || changed[at] == 'Z' ? '0' : static_cast<char>(changed[at] + 1);
    spoilt.push_back(changed);
    spoilt.push_back(token.substr(0, at) + token.substr(at + 1) + " ");
  }
  for (const std::string& text : spoilt) EXPECT_TRUE(WriterTokensIn(text).empty()) << text;
}

struct Case {
  const char* what;
  int removed, added;  // by the storm's keys
  BoardTokens lists;
  const char* fault;  // the start of the fault reported, or "" for none
};

TEST(WriterLedger, FaultsOnlyWhatTheStormDidNotDo) {
  // Each case is serial 7, written to a1. "sold, and lost in SALE" needs at least 1 + 1 - 1 = 1
  // line and finds 0; "copied, three in all" allows 1 + 1 = 2 and finds 3.
  const std::vector<Case> cases = {
      {"in its list once", 0, 0, {{"a1", {{7, 1}}}}, ""},
      {"missing", 0, 0, {{"a1", {}}}, "lost"},
      {"twice in its list", 0, 0, {{"a1", {{7, 2}}}}, "doubled"},
      {"in another list only", 0, 0, {{"a2", {{7, 1}}}}, "left its list"},
      {"removed by the storm", 1, 0, {}, ""},
      {"removed, but the save went to a rescue file", 1, 0, {{"a1", {{7, 1}}}}, ""},
      {"sold", 1, 1, {{"sale", {{7, 1}}}}, ""},
      {"sold, and lost in SALE", 1, 1, {{"sale", {}}}, "lost"},
      {"copied", 0, 1, {{"a1", {{7, 1}}}, {"t1", {{7, 1}}}}, ""},
      {"copied, one copy lost", 0, 1, {{"t1", {{7, 1}}}}, "lost"},
      {"copied, three in all", 0, 1, {{"a1", {{7, 2}}}, {"t1", {{7, 1}}}}, "doubled"},
  };
  for (const Case& c : cases) {
    // A fresh ledger for each case, since a fault or a settled removal closes the serial.
    WriterLedger ledger;
    ledger.Written(WriterRecord{"lockf", 7, true, "a1", "-", "12@1.0", 300});
    if (c.removed > 0) ledger.RemovedByStorm(7, c.removed, false);
    if (c.added > 0) ledger.AddedByStorm(7, c.added);
    const std::vector<std::string> faults = ledger.Check(c.lists);
    if (std::string(c.fault).empty()) {
      EXPECT_TRUE(faults.empty()) << c.what << ": " << faults.front();
    } else {
      // Must stop the test here, as front() on an empty vector is undefined.
      ASSERT_EQ(faults.size(), 1u) << c.what;
      EXPECT_TRUE(faults.front().starts_with(c.fault)) << c.what << ": " << faults.front();
    }
  }
}

TEST(WriterLedger, WhatTheStormDidBeforeTheLogLineCameCounts) {
  WriterLedger ledger;
  // The storm read and sold the line before the writer had logged it.
  ledger.RemovedByStorm(9, 1, false);
  ledger.AddedByStorm(9, 1);
  ledger.Written(WriterRecord{"append", 9, true, "a1", "-", "12@1.0", 300});
  // Had the early touches been lost, serial 9 would count as untouched and its line in sale would
  // be reported as having left its list.
  EXPECT_TRUE(ledger.Check({{"sale", {{9, 1}}}}).empty());
}

TEST(WriterLedger, ALineGoneByTheStormsHandIsSettledAndMayNotComeBack) {
  WriterLedger ledger;
  ledger.Written(WriterRecord{"flock", 3, false, "a2", "-", "12@1.0", 300});
  ledger.RemovedByStorm(3, 1, false);
  // One removal allows zero lines, so this first Check finds no fault but retires the token, which
  // the second Check depends on.
  EXPECT_TRUE(ledger.Check({}).empty());
  EXPECT_FALSE(ledger.Live(3));
  const std::vector<std::string> faults = ledger.Check({{"a2", {{3, 1}}}});
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_TRUE(faults.front().starts_with("came back")) << faults.front();
}

}  // namespace
}  // namespace quaylot::testing

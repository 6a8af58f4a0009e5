// SPDX-License-Identifier: MIT
#include "board/journal_record.h"

#include <gtest/gtest.h>

#include <string>

#include "board/journal_json.h"

namespace quaylot {
namespace {

// Checks that journal records survive encoding and decoding, and that the journal as a whole tells
// which acts can still be undone. SellAct builds the sample act: a line taken from one list,
// appended to another, and the file moved with it. The tests encode such acts with EncodeAct, add
// EncodeDone marks, and pass the text to ReadJournal, whose entries pair acts with their marks and
// undos. UndoableActs and CutJournal are then judged by those entries, so the order of lines in
// the text matters.
JournalAct SellAct(std::string id, std::string area = "C:\\BBS\\UTILS") {
  JournalAct act;
  act.id = std::move(id);
  act.time = "2027-01-03T04:12:43Z";
  act.user = "sysop";
  act.host = "node1";
  act.area = std::move(area);
  act.act = "sell";
  act.names = {"FOO.ZIP"};
  JournalHunk hunk;
  hunk.dir = act.area;
  hunk.line = 3;
  hunk.before = {"FOO.ZIP      the foo"};
  hunk.above = " Header";
  act.lists = {hunk, JournalHunk{"C:\\SALE", 1, {}, {"FOO.ZIP      the foo"}, std::nullopt, std::nullopt, true}};
  JournalFile file;
  file.from = act.area + "\\FOO.ZIP";
  file.to = "C:\\SALE\\FOO.ZIP";
  file.size = 1234;
  // Too large for a double to hold exactly, so a decoder that went through floating point would
  // lose the last digits and fail the round trip.
  file.time_ns = 668'131'200'123'456'789;
  act.files = {file};
  return act;
}

// Ends each record with a line feed, the last one too, as the journal holds one record a line.
std::string Journal(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(JournalRecord, EveryByteOfALineComesBackAsItWas) {
  std::string all;
  // The counter is an int because an unsigned char would wrap at 255 and never end the loop.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  JournalAct act = SellAct("id-1");
  act.names = {all, "\"quoted\" \\ back"};
  act.lists[0].before = {all, ""};
  act.lists[0].below = std::string("\xB3 \x1B[31m", 7);
  act.files[0].how = JournalFile::How::kTrash;
  act.files[0].info = "/home/u/.local/share/Trash/info/FOO.ZIP.trashinfo";
  const std::string line = EncodeAct(act);
  // One line of valid UTF-8: jq and other JSON readers take it.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const auto decoded = DecodeJournalLine(line);
  // A fatal check, since the next line dereferences both optionals.
  ASSERT_TRUE(decoded && decoded->act);
  const JournalAct& back = *decoded->act;
  EXPECT_EQ(back.names, act.names);
  EXPECT_EQ(back.lists[0].before, act.lists[0].before);
  EXPECT_EQ(back.lists[0].above, act.lists[0].above);
  EXPECT_EQ(back.lists[0].below, act.lists[0].below);
  EXPECT_FALSE(back.lists[0].appended);
  EXPECT_TRUE(back.lists[1].appended);
  // A missing context line must stay missing and not come back as an empty string, which would be
  // a real blank line.
  EXPECT_FALSE(back.lists[1].above.has_value());
  EXPECT_EQ(back.files[0].how, JournalFile::How::kTrash);
  EXPECT_EQ(back.files[0].info, act.files[0].info);
  EXPECT_EQ(back.files[0].time_ns, act.files[0].time_ns);
  EXPECT_EQ(back.files[0].size, 1234);
  // Encoding the decoded act again also covers the encoded fields not compared one by one above.
  EXPECT_EQ(EncodeAct(back), line);
}

TEST(JournalRecord, HighBytesAreWrittenAsTheirGlyphs) {
  // 0xB3 is the vertical line of box drawing, 0x81 u with diaeresis.
  EXPECT_EQ(json::Quote("\xB3\x81"), "\"\u2502\u00fc\"");
  // The length is given because the text starts with a NUL, at which a plain literal would end.
  EXPECT_EQ(json::Quote(std::string("\0\x1b", 2)), "\"\\u0000\\u001b\"");
}

TEST(JournalRecord, LinesThatAreNotRecordsArePassedOver) {
  const std::string good = EncodeAct(SellAct("id-1"));
  // Being valid JSON is not enough: an act needs an id, an undo needs the act it undoes, a done
  // mark needs a non-empty id, and dir must be a string. A lone surrogate, deep nesting and
  // anything after the closing brace are refused too.
  for (const std::string& bad : {std::string(), std::string("{"), good.substr(0, good.size() / 2), std::string("[1,2]"),
                                std::string("{\"act\":\"sell\"}"), std::string("{\"id\":\"x\",\"act\":\"undo\"}"),
                                std::string("{\"done\":\"\"}"), std::string("{\"id\":\"x\",\"act\":\"sell\",\"lists\":[{\"dir\":1}]}"),
                                std::string("\"\\u2502\" trailing"), std::string("{\"id\":\"\\ud800\",\"act\":\"x\"}"),
                                std::string(50, '[') + std::string(50, ']'), good + "x"}) {
    EXPECT_FALSE(DecodeJournalLine(bad)) << bad;
  }
}

TEST(JournalRecord, ActsAreDoneUndoneOrCutShort) {
  JournalAct undo = SellAct("id-3");
  undo.act = "undo";
  undo.undoes = "id-1";
  JournalAct failed_undo = undo;
  failed_undo.id = "id-5";
  // This undo gets a done mark with the failed flag below, so id-2 must still count as not undone.
  failed_undo.undoes = "id-2";
  const std::string text =
      Journal({EncodeAct(SellAct("id-1")), EncodeDone("id-1"), EncodeAct(SellAct("id-2")), EncodeDone("id-2"),
               EncodeAct(undo), "{\"cut by a cra", EncodeDone("id-3"), EncodeAct(SellAct("id-4", "C:\\BBS\\GAMES")),
               EncodeAct(failed_undo), EncodeDone("id-5", true), EncodeAct(SellAct("id-6")), EncodeDone("id-6", true)});
  const std::vector<JournalEntry> entries = ReadJournal(text);
  // Twelve lines give six entries: the five done marks are folded into their acts and the cut line
  // is passed over.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_TRUE(entries[0].done && entries[0].undone);
  EXPECT_TRUE(entries[1].done && !entries[1].undone);  // its undo changed nothing
  EXPECT_FALSE(entries[3].done);                       // cut short
  EXPECT_TRUE(entries[5].failed);
  // The act cut short is undone as far as it was made.
  const auto undoable = UndoableActs(entries);
  // Newest first. Left out are id-1, which is undone, id-6, which failed, and the two undos
  // themselves.
  ASSERT_EQ(undoable.size(), 2u);
  EXPECT_EQ(undoable[0]->act.id, "id-4");
  EXPECT_EQ(undoable[1]->act.id, "id-2");
  // The area is matched in any letter case; only id-2 is left there.
  EXPECT_EQ(UndoableActs(entries, "c:\\bbs\\utils").size(), 1u);
  EXPECT_EQ(UndoableActs(entries, "C:\\BBS\\GAMES").size(), 1u);
}

TEST(JournalRecord, CutKeepsTheLastActsWithTheirMarks) {
  std::string text;
  for (int i = 1; i <= 9; ++i) {
    const std::string id = "id-" + std::to_string(i);
    text += EncodeAct(SellAct(id)) + "\n";
    // id-8 gets no mark, so that the cut can be seen not to make one up.
    if (i != 8) text += EncodeDone(id) + "\n";
  }
  JournalAct undo = SellAct("undo-of-1");
  undo.act = "undo";
  undo.undoes = "id-1";
  JournalAct undo9 = undo;
  undo9.id = "undo-of-9";
  undo9.undoes = "id-9";
  text += EncodeAct(undo) + "\n" + EncodeDone("undo-of-1") + "\n" + EncodeAct(undo9) + "\n" + EncodeDone("undo-of-9") + "\n";
  EXPECT_FALSE(CutJournal(text, 6));  // 11 acts: not past twice 6
  // 11 acts are past twice 4, so the last four stay: id-8, id-9 and the two undos. undo-of-1 then
  // goes as well, since id-1 was cut, which leaves three.
  const auto cut = CutJournal(text, 4);
  ASSERT_TRUE(cut);
  const std::vector<JournalEntry> entries = ReadJournal(*cut);
  std::vector<std::string> ids;
  for (const JournalEntry& entry : entries) ids.push_back(entry.act.id);
  // The undo of a cut act has nothing left to undo.
  EXPECT_EQ(ids, (std::vector<std::string>{"id-8", "id-9", "undo-of-9"}));
  EXPECT_FALSE(entries[0].done);
  EXPECT_TRUE(entries[1].undone);
}

TEST(JournalRecord, SummaryNamesTheActAndItsFile) {
  EXPECT_EQ(ActSummary(SellAct("a")), "Sell FOO.ZIP");
  JournalAct del;
  del.act = "del";
  // With no names to show, the summary falls back on the line number of the hunk, here 4.
  del.lists = {JournalHunk{"C:\\X", 4, {"line"}, {}, std::nullopt, std::nullopt, false}};
  EXPECT_EQ(ActSummary(del), "Del line 4");
  JournalAct clean = SellAct("b");
  clean.act = "clean";
  clean.names = {"A.ZIP", "B.ZIP", "C.ZIP"};
  // The first name is shown and the others counted: three names give "and 2 more".
  EXPECT_EQ(ActSummary(clean), "Clean A.ZIP and 2 more");
}

}  // namespace
}  // namespace quaylot

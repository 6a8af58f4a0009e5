// SPDX-License-Identifier: MIT
// quaylot undo and quaylot trash on a real board, with import and prune as the acts.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/board_commands.h"
#include "support/board.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

namespace fs = std::filesystem;
using testing::Entry;

// Runs board commands inside the test process against a small board on disk, then compares exit
// codes, printed text and the lists' contents. The fixture sets up two areas, and the tests change
// them through import, prune or sell before asking undo to reverse that, by default, by number or
// by area. Every command goes through RunCaught and works on the same board, so the order of calls
// within a test decides which act a number means. For undo, 0 is success, 1 means no act is left
// to undo under that request, and 2 means refused arguments.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// A board command run in this process, its output caught.
template <typename Command>
Outcome RunCaught(Command command, const std::vector<std::string>& args, const std::string& config) {
  char *out_text = nullptr, *err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  Outcome run;
  run.code = command(args, config, out, err);
  // A memory stream's pointer and size are only dependable after a flush or close, so both streams
  // close before the text is copied. The buffers then belong to this function and must be freed.
  std::fclose(out);
  std::fclose(err);
  run.out.assign(out_text, out_size);
  run.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return run;
}

// A list's lines without the blanks a save pads them with.
std::vector<std::string> TrimmedLines(const std::string& text) {
  // Splits at CR LF and strips blanks at line ends: "A  \r\nB" gives "A" and "B". A final line
  // without a line end is kept, and a final line end adds no empty line, because the step of two
  // moves past the text's size.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

class UndoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.WriteConfig({"a", "b"});
    // HERE.ZIP gets a file below and GONE.ZIP does not, which gives prune --missing something to
    // find. NEW.ZIP is the reverse, a file in b that its list lacks, so import has work.
    board.WriteList("a", {" Area A", Entry("HERE.ZIP", "present"), Entry("GONE.ZIP", "missing"), "  | gone's more"});
    board.WriteList("b", {" Area B"});
    board.WriteFile("a/HERE.ZIP", 10);
    board.WriteFile("b/NEW.ZIP", 20);
  }
  Outcome Undo(const std::vector<std::string>& args) { return RunCaught(RunUndoCommand, args, board.Path("QLT.DAT")); }
  Outcome Import(const std::vector<std::string>& args) {
    // The lambda calls RunImportCommand by name, so overloads and default arguments would still
    // apply; a plain function pointer carries neither.
    return RunCaught([](auto&&... a) { return RunImportCommand(a...); }, args, board.Path("QLT.DAT"));
  }
  Outcome Prune(const std::vector<std::string>& args) { return RunCaught(RunPruneCommand, args, board.Path("QLT.DAT")); }

  testing::TestBoard board;
};

TEST_F(UndoCommandTest, ImportAndPruneAreUndoneNewestFirstKeepingOtherWritersLines) {
  const std::string a_before = board.Read("a/FILES.BBS");
  const std::string b_before = board.Read("b/FILES.BBS");
  ASSERT_EQ(Import({"--names-only", "b"}).code, 0);
  ASSERT_EQ(Prune({"--missing", "a"}).code, 0);
  // Without this check, a prune that changed nothing would let the later comparison with a_before
  // pass without proving any undo.
  ASSERT_NE(board.Read("a/FILES.BBS"), a_before);

  const Outcome listed = Undo({"--list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  // Newest first, numbered.
  EXPECT_NE(listed.out.find("1\t"), std::string::npos);
  const std::size_t prune = listed.out.find("Prune GONE.ZIP");
  const std::size_t import = listed.out.find("Import NEW.ZIP");
  ASSERT_NE(prune, std::string::npos) << listed.out;
  ASSERT_NE(import, std::string::npos) << listed.out;
  EXPECT_LT(prune, import);
  EXPECT_EQ(Undo({"--list", "a"}).out.find("Import"), std::string::npos);  // only a's acts

  // A dry run changes nothing.
  const std::string pruned = board.Read("a/FILES.BBS");
  // The pruned text is read just before, so the comparison shows that a dry run names the act yet
  // leaves the list as it was.
  const Outcome dry = Undo({"--dry-run"});
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_NE(dry.out.find("would undo Prune GONE.ZIP"), std::string::npos) << dry.out;
  EXPECT_EQ(board.Read("a/FILES.BBS"), pruned);

  // An upload processor appends to both lists meanwhile: its lines stay.
  for (const char* list : {"a/FILES.BBS", "b/FILES.BBS"}) {
    std::FILE* file = std::fopen(board.Path(list).c_str(), "ab");
    std::fputs("LATE.ZIP     appended\r\n", file);
    std::fclose(file);
  }
  // Act 2 is the import: undone first, out of order, by its number.
  const Outcome second = Undo({"2"});
  EXPECT_EQ(second.code, 0) << second.err;
  // Compared byte for byte: undo must take out its own change and keep the appended line, so
  // putting back a saved copy of the whole list would fail here.
  EXPECT_EQ(board.Read("b/FILES.BBS"), b_before + "LATE.ZIP     appended\r\n");
  // With no argument the newest act not yet undone is taken. The undo of the import is more recent
  // than the prune, but it is passed over and the prune is reversed.
  const Outcome first = Undo({});
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(board.Read("a/FILES.BBS"), a_before + "LATE.ZIP     appended\r\n");

  // Two undos have been made by now, and neither counts as an act to undo; otherwise this call
  // would bring a change back.
  const Outcome none = Undo({});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "quaylot: nothing to undo\n");
  const Outcome again = Undo({"3"});  // the numbers count the undos too: 3 is the import again
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("is undone already"), std::string::npos) << again.err;
}

TEST_F(UndoCommandTest, TheBatchCommandsAreUndoneToo) {
  const std::string a_before = board.Read("a/FILES.BBS");
  const Outcome sold =
      RunCaught([](auto&&... a) { return RunEntryCommand("sell", a...); }, {"a", "HERE.ZIP"}, board.Path("QLT.DAT"));
  ASSERT_EQ(sold.code, 0) << sold.err;
  // Selling moves the file as well as the list entry, so the undo has to reverse both, and the
  // checks below look at each.
  ASSERT_TRUE(fs::exists(board.Path("sale/HERE.ZIP")));
  const Outcome undone = Undo({"a"});
  EXPECT_EQ(undone.code, 0) << undone.err;
  EXPECT_TRUE(fs::exists(board.Path("a/HERE.ZIP")));
  EXPECT_FALSE(fs::exists(board.Path("sale/HERE.ZIP")));
  // Trimmed because a save may pad lines with blanks; the text must match, the padding need not.
  EXPECT_EQ(TrimmedLines(board.Read("a/FILES.BBS")), TrimmedLines(a_before));
}

TEST_F(UndoCommandTest, ArgumentsItDoesNotTakeAreRefused) {
  // The first element names its type because nested braces alone give the loop nothing to deduce;
  // the others convert to it. Numbers start at 1, so "0" is refused, as are two areas at once.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"0"}, {"a", "b"}, {"--bogus"}, {"nosucharea"}}) {
    const Outcome run = Undo(args);
    EXPECT_EQ(run.code, 2) << args.front();
    EXPECT_NE(run.err, "") << args.front();
  }
  // A well-formed number with no act behind it gives 1, unlike the malformed arguments above,
  // which give 2.
  EXPECT_EQ(Undo({"7"}).code, 1);  // no seventh act
}

TEST_F(UndoCommandTest, TrashReportsAndEmptiesWhatCameFromTheAreas) {
  testing::TempDir data;
  // Points the trash at a temporary directory, so the test neither counts nor empties the trash of
  // the user running it.
  testing::ScopedEnvironment home_trash{"XDG_DATA_HOME", data.Path()};
  fs::create_directories(data.Path("Trash/files"));
  fs::create_directories(data.Path("Trash/info"));
  // Builds a trash entry as the freedesktop layout has it: the file under files, and a matching
  // .trashinfo holding its old path and deletion date. The path lies in area a, which makes it
  // count as the board's. Each file is 5 bytes, hence 10 for two.
  auto trashed = [&](const std::string& name, const std::string& date) {
    std::FILE* file = std::fopen(data.Path("Trash/files/" + name).c_str(), "wb");
    std::fputs("12345", file);
    std::fclose(file);
    std::FILE* info = std::fopen(data.Path("Trash/info/" + name + ".trashinfo").c_str(), "wb");
    std::fprintf(info, "[Trash Info]\nPath=%s/%s\nDeletionDate=%s\n", board.Path("a").c_str(), name.c_str(), date.c_str());
    std::fclose(info);
  };
  trashed("OLD.ZIP", "2001-01-01T00:00:00");
  // A date far ahead can't be older than 30 days and 2001 always is, so one file goes and one
  // stays without depending on today's date.
  trashed("NEW.ZIP", "2100-01-01T00:00:00");
  Outcome run = RunCaught(RunTrashCommand, {}, board.Path("QLT.DAT"));
  EXPECT_EQ(run.out, "trash: 2 files, 10 bytes from the board's areas\n");
  run = RunCaught(RunTrashCommand, {"--empty", "--older-than", "30"}, board.Path("QLT.DAT"));
  EXPECT_EQ(run.out, "trash: 1 file removed, 5 bytes\n");
  EXPECT_FALSE(fs::exists(data.Path("Trash/files/OLD.ZIP")));
  run = RunCaught(RunCheckCommand, {}, board.Path("QLT.DAT"));
  EXPECT_NE(run.out.find("\ntrash: 1 file, 5 bytes from the board's areas\n"), std::string::npos) << run.out;
  EXPECT_EQ(RunCaught(RunTrashCommand, {"--older-than", "x"}, board.Path("QLT.DAT")).code, 2);
  EXPECT_EQ(RunCaught(RunTrashCommand, {"a"}, board.Path("QLT.DAT")).code, 2);
}

}  // namespace
}  // namespace quaylot

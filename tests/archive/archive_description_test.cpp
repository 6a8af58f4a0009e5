// SPDX-License-Identifier: MIT
#include "archive/archive_description.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/archives.h"
#include "support/temp_dir.h"

namespace quaylot {
namespace {

using testing::ArchiveItem;
using testing::MakeArchive;
using Kind = ArchiveItem::Kind;

// The CR LF pairs are part of the fixture: tests compare the text that comes back with these very
// bytes, so a reader that tidied line ends would fail them.
const std::string kDiz = "COOL GAME v1.0\r\nA game of skill\r\n";

// The description stands between two other entries, so a reader going through in order has to pass
// over GAME.EXE to reach it.
std::vector<ArchiveItem> Upload(const std::string& diz_name = "FILE_ID.DIZ") {
  return {{"GAME.EXE", std::string(5000, 'x')}, {diz_name, kDiz}, {"README.TXT", "read me\r\n"}};
}

TEST(ArchiveDescriptionTest, ReadsFileIdDizFromEveryWrittenFormat) {
  // An empty filter or options string leaves that part of the archive writer at its default.
  struct Case {
    const char* format;
    const char* filter;
    const char* options;
  };
  for (const Case& c : {Case{"zip", "", ""}, Case{"zip", "", "zip:compression=store"}, Case{"ustar", "", ""},
                        Case{"pax", "gzip", ""}, Case{"ustar", "bzip2", ""}, Case{"gnutar", "xz", ""},
                        Case{"7zip", "", ""}, Case{"7zip", "", "7zip:compression=lzma2"}}) {
    SCOPED_TRACE(std::string(c.format) + " " + c.filter + " " + c.options);
    const ArchiveDescription description = ReadArchiveDescription(MakeArchive(Upload(), c.format, c.filter, c.options));
    EXPECT_EQ(description.source, DescriptionSource::kFileIdDiz);
    EXPECT_EQ(description.text, kDiz);
    EXPECT_EQ(description.problem, "");
  }
}

TEST(ArchiveDescriptionTest, TakesDescSdiOnlyWhenThereIsNoFileIdDiz) {
  struct Case {
    std::vector<ArchiveItem> items;
    DescriptionSource source;
    std::string text;
  };
  // In the second case DESC.SDI comes first, so a reader that settled for the first name it knew
  // would return "sdi text" and fail. The third and fourth cases allow another letter case and a
  // leading "./" in the name.
  const std::vector<Case> cases = {
      {{{"DESC.SDI", "sdi text"}}, DescriptionSource::kDescSdi, "sdi text"},
      {{{"DESC.SDI", "sdi text"}, {"FILE_ID.DIZ", "diz text"}}, DescriptionSource::kFileIdDiz, "diz text"},
      {{{"file_id.diz", "lower case"}}, DescriptionSource::kFileIdDiz, "lower case"},
      {{{"./FILE_ID.DIZ", "as tar writes it"}}, DescriptionSource::kFileIdDiz, "as tar writes it"},
      {{{"GAME.EXE", "x"}}, DescriptionSource::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.front().name);
    const ArchiveDescription description = ReadArchiveDescription(MakeArchive(c.items, "ustar"));
    EXPECT_EQ(description.source, c.source);
    EXPECT_EQ(description.text, c.text);
  }
}

// Only a plain file at the top of the archive counts: no path, no link, no directory.
TEST(ArchiveDescriptionTest, NeverFollowsPathsOrLinksInsideTheArchive) {
  testing::TempDir dir;
  // This is the symlink's target: its text would turn up in the description if the link were
  // followed. It is also the one file the count at the end of the test expects, so another file
  // put in this directory would break that check.
  dir.Write("secret", "not for the list");
  // The entry posing as the description has to be the last of its case, since the loop reads name,
  // target and kind from items.back(). The hard link therefore comes after the entry it points to.
  const std::vector<std::vector<ArchiveItem>> cases = {
      {{"../FILE_ID.DIZ", "outside"}},
      {{"sub/FILE_ID.DIZ", "in a folder"}},
      {{"/FILE_ID.DIZ", "absolute"}},
      {{"sub/../FILE_ID.DIZ", "climbs back"}},
      {{"FILE_ID.DIZ", "", Kind::kSymlink, dir.Path("secret")}},
      {{"secret", "inside"}, {"FILE_ID.DIZ", "", Kind::kHardlink, "secret"}},
      {{"FILE_ID.DIZ", "", Kind::kDirectory}},
  };
  for (const auto& items : cases) {
    SCOPED_TRACE(items.back().name + " " + items.back().target);
    for (const char* format : {"ustar", "zip"}) {
      // ZIP has no hard link entry of tar's kind, so that case runs as ustar only.
      if (items.back().kind == Kind::kHardlink && std::string(format) == "zip") continue;
      const ArchiveDescription description = ReadArchiveDescription(MakeArchive(items, format));
      EXPECT_EQ(description.source, DescriptionSource::kNone) << format;
      EXPECT_EQ(description.text, "") << format;
    }
  }
  // Nothing was written beside the archive or anywhere else in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ArchiveDescriptionTest, ADescriptionThatInflatesHugelyIsReadOnlyToItsBound) {
  // 256 MiB of blanks deflate to a few hundred kilobytes.
  const std::string archive = MakeArchive({{"FILE_ID.DIZ", std::string(256u << 20, ' ')}});
  // The archive itself has to be small, under 2 MiB against 268435456 bytes unpacked, so that the
  // bound met below is the one on unpacked text and not one on input.
  ASSERT_LT(archive.size(), 2u << 20);
  const ArchiveDescription description = ReadArchiveDescription(archive);
  EXPECT_EQ(description.source, DescriptionSource::kFileIdDiz);
  // Reaching the bound cuts the text but is no failure: the source is still FILE_ID.DIZ. The
  // expected size comes from the default limits, so it follows a change to them.
  EXPECT_EQ(description.text.size(), ArchiveLimits{}.max_description);
}

TEST(ArchiveDescriptionTest, PassingOverEntriesIsBounded) {
  ArchiveLimits limits;
  // 1048576 bytes, half of the 2097152 that BIG.DAT puts in front of the description.
  limits.max_passed_over = 1 << 20;
  // A tar (compressed or not) must be read through to reach a late description.
  const std::vector<ArchiveItem> big_first = {{"BIG.DAT", std::string(2u << 20, 'b')}, {"FILE_ID.DIZ", "late"}};
  // Gzip shrinks the 2 MiB of one letter to far less than the limit, so the second round passes
  // only if unpacked bytes are counted, not those of the archive.
  for (const char* filter : {"", "gzip"}) {
    const ArchiveDescription description = ReadArchiveDescription(MakeArchive(big_first, "ustar", filter), limits);
    EXPECT_EQ(description.source, DescriptionSource::kNone) << filter;
    EXPECT_EQ(description.problem, "too large to look through") << filter;
  }
  // A ZIP's central directory leads straight to the description: nothing big is read.
  limits.max_input = 1 << 20;
  // Stored without compression, the archive is over 2 MiB, more than either limit of 1 MiB. It can
  // succeed only if BIG.DAT is neither read nor counted as passed over.
  const ArchiveDescription zip =
      ReadArchiveDescription(MakeArchive(big_first, "zip", "", "zip:compression=store"), limits);
  EXPECT_EQ(zip.source, DescriptionSource::kFileIdDiz);
  EXPECT_EQ(zip.text, "late");
}

TEST(ArchiveDescriptionTest, TheNumberOfEntriesLookedAtIsBounded) {
  std::vector<ArchiveItem> items;
  for (int i = 0; i < 50; ++i) items.push_back({"F" + std::to_string(i) + ".TXT", "x"});
  items.push_back({"FILE_ID.DIZ", "after fifty"});
  ArchiveLimits limits;
  // The description is entry 51, well behind the tenth. The last check reads the same archive with
  // default limits, which shows that the bound alone hid it.
  limits.max_entries = 10;
  const ArchiveDescription description = ReadArchiveDescription(MakeArchive(items), limits);
  EXPECT_EQ(description.source, DescriptionSource::kNone);
  EXPECT_EQ(description.problem, "too many entries to look through");
  EXPECT_EQ(ReadArchiveDescription(MakeArchive(items)).text, "after fifty");
}

TEST(ArchiveDescriptionTest, BrokenArchivesAndOtherFilesGiveNoDescription) {
  const std::string zip = MakeArchive(Upload());
  std::string bad_data = zip;
  // Damage the compressed bytes of the description, behind its local header.
  const std::size_t at = bad_data.find("FILE_ID.DIZ") + 11;
  // Inverting all bits changes every byte touched, whatever its value was.
  for (std::size_t i = at; i < at + 20 && i < bad_data.size(); ++i) bad_data[i] = static_cast<char>(~bad_data[i]);
  // The half ZIP has lost the end record that a ZIP keeps last, and 30 bytes are just the fixed
  // part of a local header, without the name.
  for (const std::string& bytes : {std::string(), std::string("plain text, no archive\r\n"), zip.substr(0, zip.size() / 2),
                                   zip.substr(0, 30), bad_data, std::string(100000, '\0'), std::string("PK\x03\x04", 4)}) {
    const ArchiveDescription description = ReadArchiveDescription(bytes);
    EXPECT_EQ(description.source, DescriptionSource::kNone) << bytes.size();
    EXPECT_EQ(description.text, "");
  }
}

TEST(ArchiveDescriptionTest, AnEncryptedDescriptionIsReportedAsSuch) {
  // This ZIP encryption covers the contents and leaves entry names readable, so the reader can
  // still find the description and say why it gives none.
  const std::string archive = MakeArchive(Upload(), "zip", "", "zip:encryption=zipcrypt", "secret");
  const ArchiveDescription description = ReadArchiveDescription(archive);
  EXPECT_EQ(description.source, DescriptionSource::kNone);
  EXPECT_EQ(description.problem, "encrypted");
}

TEST(ArchiveDescriptionTest, ReadsThroughTheFileServicesAndRefusesWhatIsNoFile) {
  testing::TempDir dir;
  dir.Write("UPLOAD.ZIP", MakeArchive(Upload()));
  // Nobody opens the other end, so a reader that waited on the pipe would hang the test. Were the
  // pipe not made, its case below would pass merely as an absent file, hence the assertion.
  ASSERT_EQ(mkfifo(dir.Path("PIPE.ZIP").c_str(), 0644), 0);
  dir.MakeDir("FOLDER.ZIP");
  FileServices files;
  // The name is asked for in lower case while the file on disk is UPLOAD.ZIP, so the lookup has to
  // ignore letter case.
  EXPECT_EQ(ReadArchiveDescription(files, FilePath::Entry(dir.Path(), "upload.zip")).text, kDiz);
  // A pipe would block the reader for ever; a folder or a name that climbs out is no archive.
  for (const char* name : {"PIPE.ZIP", "FOLDER.ZIP", "..", "../UPLOAD.ZIP", "ABSENT.ZIP"}) {
    EXPECT_EQ(ReadArchiveDescription(files, FilePath::Entry(dir.Path(), name)).source, DescriptionSource::kNone) << name;
  }
}

TEST(ArchiveDescriptionTest, WithoutAnArchiveReaderNothingIsReadAndTheReportSaysWhy) {
  testing::TempDir dir;
  dir.Write("UPLOAD.ZIP", MakeArchive(Upload()));
  FileServices files;
  // A library that is not there, and one that loads but is no libarchive.
  for (const char* name : {"libquaylot-no-such-archive-reader.so.13", "libz.so.1"}) {
    SCOPED_TRACE(name);
    const ArchiveLibrary library(name);
    EXPECT_EQ(library.Functions(), nullptr);
    EXPECT_NE(library.Problem().find(name), std::string::npos) << library.Problem();
    // Both ways in, by file and by bytes, must give the same report. The braced list keeps the two
    // results alive for the whole loop.
    for (const ArchiveDescription& description :
         {ReadArchiveDescription(files, FilePath::Entry(dir.Path(), "UPLOAD.ZIP"), {}, library),
          ReadArchiveDescription(MakeArchive(Upload()), {}, library)}) {
      EXPECT_EQ(description.source, DescriptionSource::kNone);
      EXPECT_EQ(description.text, "");
      // The library's own message is handed on unchanged.
      EXPECT_EQ(description.reader_missing, library.Problem());
    }
  }
}

// Without the reader, a file counts as an archive by its bytes, whatever its name: the
// signature of a format the reader opens, or of a compression around a tar, at its
// start; a self-extracting archive's inside a program.
TEST(ArchiveDescriptionTest, WithoutAnArchiveReaderAnArchiveIsKnownByItsSignature) {
  const ArchiveLibrary missing("libquaylot-no-such-archive-reader.so.13");
  // A program starts with "MZ"; the filler puts whatever is appended at byte 5002, so its
  // signature is not at the start of the file.
  const std::string program = "MZ" + std::string(5000, '\x90');
  // With the program before it, what follows starts at byte 1053578, past the first MiB. There a
  // ZIP must still be recognised, but a RAR signature no longer counts.
  const std::string far(1 << 20, '\0');
  // The length is given because the second byte is NUL, which would otherwise end the string after
  // one character.
  const std::string lha = std::string("\x24\x00-lh5-", 7) + std::string(30, 'x');
  const struct {
    const char* name;
    // Literals with a NUL inside carry their length for the same reason: without it the RAR 4
    // signature would lose its seventh byte.
    std::string bytes;
    // Whether the missing reader has to be reported for these bytes.
    bool archive;
  } cases[] = {
      {"zip", MakeArchive(Upload()), true},
      {"7z", MakeArchive(Upload(), "7zip"), true},
      {"tar", MakeArchive(Upload(), "ustar"), true},
      {"tar.gz", MakeArchive(Upload(), "ustar", "gzip"), true},
      {"tar.bz2", MakeArchive(Upload(), "ustar", "bzip2"), true},
      {"tar.xz", MakeArchive(Upload(), "ustar", "xz"), true},
      {"tar.zst", MakeArchive(Upload(), "ustar", "zstd"), true},
      {"tar.Z", MakeArchive(Upload(), "ustar", "compress"), true},
      {"an empty zip", "PK\x05\x06" + std::string(18, '\0'), true},
      {"rar 4", std::string("Rar!\x1a\x07\x00", 7) + "rest", true},
      {"rar 5", std::string("Rar!\x1a\x07\x01\x00", 8) + "rest", true},
      {"lha", lha, true},
      {"cabinet", std::string("MSCF\0\0\0\0", 8) + "rest", true},
      {"a self-extracting zip", program + MakeArchive(Upload()), true},
      {"a self-extracting zip past the first MiB", program + far + MakeArchive(Upload()), true},
      {"a self-extracting rar", program + std::string("Rar!\x1a\x07\x00", 7) + "rest", true},
      {"a self-extracting lha", program + lha, true},
      {"text", "A game of skill\r\n", false},
      {"no bytes", "", false},
      {"a program", program, false},
      {"a program with a rar signature past its first MiB", program + far + "Rar!\x1a\x07", false},
      {"a zip signature inside a text", "see PK\x03\x04 here", false},
  };
  testing::TempDir dir;
  FileServices files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, whose name has no extension, so only the bytes can tell
    // what it is.
    dir.Write("UPLOAD", c.bytes);
    for (const ArchiveDescription& description :
         {ReadArchiveDescription(files, FilePath::Entry(dir.Path(), "UPLOAD"), {}, missing),
          ReadArchiveDescription(c.bytes, {}, missing)}) {
      // The two sides are negated alike: reader_missing is filled for an archive and empty for
      // anything else. The problem field stays empty in both cases, as a missing reader is no
      // fault of the file.
      EXPECT_EQ(description.reader_missing.empty(), !c.archive);
      EXPECT_EQ(description.source, DescriptionSource::kNone);
      EXPECT_EQ(description.problem, "");
    }
  }
}

}  // namespace
}  // namespace quaylot

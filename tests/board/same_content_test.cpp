// SPDX-License-Identifier: MIT
#include "board/same_content.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quaylot {
namespace {

using Groups = std::vector<std::vector<std::size_t>>;

// Checks that files with equal bytes are grouped, while empty files, further paths to one file and
// unreadable files are left out. Add makes a file if needed and records its path, size, device and
// inode; FindSameContent then answers with groups of positions in files_, so the order of the Add
// calls fixes the expected numbers.
class SameContentTest : public ::testing::Test {
 protected:
  void Add(const std::string& name, const std::string& bytes) {
    // An existing file is left alone and the bytes are ignored, which lets a test add links it
    // made itself.
    if (!dir_.Exists(name)) dir_.Write(name, bytes);
    struct stat st {};
    // stat follows symbolic links, so a link is recorded with the inode of its target.
    ASSERT_EQ(stat(dir_.Path(name).c_str(), &st), 0);
    files_.push_back(ContentFile{FilePath::Entry(dir_.Path(), name), static_cast<std::int64_t>(st.st_size),
                                 static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  }
  FileServices services_;
  testing::TempDir dir_;
  std::vector<ContentFile> files_;
};

TEST_F(SameContentTest, GroupsEqualContentsOnly) {
  const std::string big(100000, 'q');
  std::string late_difference = big;
  late_difference[99999] = 'r';  // same size, same first block: only the whole hash tells
  std::string early_difference = big;
  early_difference[10] = 'r';
  Add("A", big);                  // 0
  Add("B", late_difference);      // 1
  Add("C", big);                  // 2
  Add("D", early_difference);     // 3
  Add("E", "small");              // 4
  Add("F", "small");              // 5
  Add("G", "other");              // 6: same size as E and F
  Add("H", "");                   // 7: empty files are no duplicates
  Add("I", "");                   // 8
  Add("J", big + "x");            // 9: one byte longer
  EXPECT_EQ(FindSameContent(services_, files_), (Groups{{0, 2}, {4, 5}}));
}

TEST_F(SameContentTest, ASecondPathToTheSameFileIsNoCopy) {
  Add("A", "contents");
  ASSERT_EQ(link(dir_.Path("A").c_str(), dir_.Path("B").c_str()), 0);
  ASSERT_EQ(symlink(dir_.Path("A").c_str(), dir_.Path("C").c_str()), 0);
  Add("B", "");
  Add("C", "");
  Add("A", "");  // the same path given twice
  EXPECT_EQ(FindSameContent(services_, files_), Groups{});
  // D is at position 4, after four paths to one file; only the first of those, 0, stands in the
  // group.
  Add("D", "contents");
  EXPECT_EQ(FindSameContent(services_, files_), (Groups{{0, 4}}));
}

TEST_F(SameContentTest, AFileThatCannotBeReadIsLeftOut) {
  Add("A", "contents");
  Add("B", "contents");
  Add("C", "contents");
  // Changed after Add, so the size still matches the others and only reading the file fails.
  files_[1].path = FilePath::Entry(dir_.Path(), "GONE");
  EXPECT_EQ(FindSameContent(services_, files_), (Groups{{0, 2}}));
}

}  // namespace
}  // namespace quaylot

// SPDX-License-Identifier: MIT
#include "support/temp_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace quaylot::testing {

// Learns the hidden name of a file written aside by listing the directory before and after
// CreateAside and taking the name that is new, so nothing else may create files there meanwhile.
// The other functions cut the host tag out of such a name and build names of the same form.
LiveTempFile::LiveTempFile(FileServices& files, const std::string& dir) {
  std::set<std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) before.insert(entry.path().filename().string());
  // Unnamed files have no name to show.
  setenv("QUAYLOT_NO_TMPFILE", "1", 1);
  EXPECT_EQ(file_.CreateAside(files, FilePath::Entry(dir, "live.zip")), dos::kOk);
  unsetenv("QUAYLOT_NO_TMPFILE");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (before.count(name) == 0) name_ = name;
  }
  EXPECT_EQ(name_.rfind(".quaylot-", 0), 0u) << name_;
}

std::string LiveTempFile::HostTag() const {
  const std::string rest = name_.substr(std::string(".quaylot-").size());
  // The tag ends at the first dash after the prefix: ".quaylot-ab12-77-1-5eed" gives "ab12".
  return rest.substr(0, rest.find('-'));
}

std::string TempNameOf(const std::string& host_tag, const std::string& pid, const std::string& start) {
  return ".quaylot-" + host_tag + "-" + pid + "-" + start + "-5eed";
}

}  // namespace quaylot::testing

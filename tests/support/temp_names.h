// SPDX-License-Identifier: MIT
// The hidden names of files written aside, as a test needs them: the one this process
// gets (a running process's), and names in the same form that another host or a
// process that is gone would have left.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace quaylot::testing {

// A file being written aside in `dir` under a hidden name, held open by this process.
class LiveTempFile {
 public:
  LiveTempFile(FileServices& files, const std::string& dir);
  const std::string& name() const { return name_; }
  // The host part of the name: this machine's tag.
  std::string HostTag() const;

 private:
  ByteFile file_;
  std::string name_;
};

// The name a process `pid` that started at `start` would have given a file on the host
// with the tag `host_tag`.
std::string TempNameOf(const std::string& host_tag, const std::string& pid, const std::string& start = "1");

}  // namespace quaylot::testing

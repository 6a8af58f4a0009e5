// SPDX-License-Identifier: MIT
// The key storm's second writer as the storm sees it (the program is storm_writer.cpp):
// a real process started beside the storm on its board, paused while the storm counts
// the board's lines between two runs of Quaylot, and ended with the storm.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quaylot::testing {

// One write the writer has finished, as its log tells it.
struct WriterRecord {
  std::string kind;  // lockf, lockf-inode, flock, append, open, replace or config
  unsigned serial = 0;  // the token of the line written (none for config)
  bool entry = false;   // a file entry, else a free-text line
  std::string dir;      // the list's directory, relative to the board; "+DIR" or "-DIR" for config
  // What the writer saw around the write: "unlinked" (the file it wrote to had no name
  // any more), "renamed" (the list's name led to another file afterwards) or "-"; and
  // the file written to (inode@birth) and its size, right after the write.
  std::string seen;
  std::string file;
  long long size = 0;
};

class SecondWriter {
 public:
  // Starts the writer on `board` (the QLT.DAT there naming a1 to a4 and sale), logging
  // to `log`.
  SecondWriter(const std::string& board, unsigned seed, const std::string& log);
  ~SecondWriter();
  SecondWriter(const SecondWriter&) = delete;
  SecondWriter& operator=(const SecondWriter&) = delete;

  // Returns once the writer stands between two writes and waits; false (see Problem)
  // when it does not answer or has ended.
  bool Pause();
  bool Resume();
  // Ends the writer; true when it ended by itself with exit code 0.
  bool Stop();
  const std::string& Problem() const { return problem_; }

  // The writes logged since the last call.
  std::vector<WriterRecord> NewRecords();

 private:
  bool Ended(const std::string& when);

  pid_t pid_ = -1;
  int control_ = -1;
  std::string log_;
  off_t read_ = 0;
  std::string partial_;
  std::string problem_;
};

}  // namespace quaylot::testing

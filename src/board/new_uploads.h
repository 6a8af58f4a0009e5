// SPDX-License-Identifier: MIT
// Files in a directory that its list does not name, made into list lines: the name,
// and the description the uploader put in the archive (FILE_ID.DIZ, else DESC.SDI)
// at the list's description column, further lines as continuation lines in the list's
// own style. Used by the file menu's N and by `quaylot import`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_description.h"
#include "platform/files.h"
#include "state/program.h"

namespace quaylot {

struct NewUpload {
  std::string name;  // as on disk
  std::size_t lines = 0;
  DescriptionSource source = DescriptionSource::kNone;
  std::string problem;       // why an archive gave no description, when it is damaged
  std::string duplicate_of;  // a file of the same content in another area, or empty
};

struct UploadReport {
  std::vector<NewUpload> added;
  std::vector<std::string> left_out;      // no room: the list would pass 512 lines
  std::vector<std::string> not_listable;  // names no list line can hold
  // Archives left unlisted because the archive reader could not be loaded: listed now,
  // they would keep their names alone once it is installed.
  std::vector<std::string> need_reader;
  // Then also the reader's file name, and why it did not load in the dynamic linker's
  // words.
  std::string reader_missing;
  std::string reader_problem;
  std::size_t Described() const;
  std::size_t Duplicates() const;
};

// The unlisted files of CurrentDir that can become list entries, in name order (the
// list file itself and hidden files are never among them); names a list line cannot
// hold (over 12 characters, a blank or control byte, a first character that makes a
// line free text) go to `not_listable` when it is given.
std::vector<FoundFile> AddableFiles(const Program& program, std::vector<std::string>* not_listable = nullptr);
// How many there are, from the directory as read: no name is kept and no file asked
// for its size, so that opening a directory of 100,000 files costs no more than its read.
std::size_t CountAddableFiles(const Program& program);

// Where the new lines' descriptions come from: the archives, or nowhere (every file
// under its name alone, no archive looked into).
enum class Descriptions { kFromArchives, kNamesOnly };

// Appends lines for every addable file at the end of the loaded list, in memory only
// (ListChanged set when any was added). A list that would pass 512 lines takes what
// fits. Contents are compared with the files of the other areas (AreaDirs).
// Descriptions are read with `archives`; when it cannot be loaded, the files that are
// archives by their signature are left out (need_reader), the others added.
UploadReport AddUnlistedFiles(Program& program, const ArchiveLibrary& archives = InstalledArchiveLibrary(),
                              Descriptions descriptions = Descriptions::kFromArchives);

// The leading colour codes, blanks and mark of the list's first continuation line right
// below an entry, else blanks up to the description column and "| ".
std::string ContinuationPrefix(const Program& program);

// The lines for one file: its name padded to the description column and the first
// description line, then one continuation line per further description line, each
// cut to the 127 characters a line holds.
std::vector<std::string> UploadLines(std::string_view name, const std::vector<std::string>& description,
                                     std::uint8_t desc_column, std::string_view continuation);

}  // namespace quaylot

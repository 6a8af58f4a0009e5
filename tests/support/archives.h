// SPDX-License-Identifier: MIT
// Archives made in memory for tests, with libarchive's writer: any format it writes
// ("zip", "7zip", "ustar", ...), optionally compressed ("gzip", ...).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quaylot::testing {

struct ArchiveItem {
  enum class Kind { kFile, kSymlink, kDirectory, kHardlink };
  ArchiveItem(std::string name_in, std::string data_in = "", Kind kind_in = Kind::kFile, std::string target_in = "")
      : name(std::move(name_in)), data(std::move(data_in)), kind(kind_in), target(std::move(target_in)) {}
  std::string name;
  std::string data;  // a file's bytes
  Kind kind;
  std::string target;  // where a link points
};

// Throws std::runtime_error when libarchive refuses (or cannot be loaded). With `passphrase`, entries are
// encrypted (give options such as "zip:encryption=zipcrypt").
std::string MakeArchive(const std::vector<ArchiveItem>& items, std::string_view format = "zip",
                        std::string_view filter = "", std::string_view options = "",
                        std::string_view passphrase = "");

}  // namespace quaylot::testing

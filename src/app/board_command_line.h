// SPDX-License-Identifier: MIT
// What the board commands share: their options, the areas named on the command line,
// the configuration read as the menus read it, and output that must not get lost.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "list/list_result.h"
#include "platform/command_options.h"
#include "state/program.h"

namespace quaylot {

inline constexpr int kCommandFailed = 1;
inline constexpr int kCommandUsage = 2;

// A command's options and its area names. -h and --help ask for the usage alone.
struct BoardArguments {
  std::vector<GivenOption> options;
  std::vector<std::string> names;
  bool help = false;
  bool Has(int id) const;
  // The value of the last use of option `id`, or nullopt.
  std::optional<std::string> Value(int id) const;
};

// Reads a command's arguments by `known` (-h and --help are added); nullopt, with the
// error and the usage line on `err`, for anything else.
std::optional<BoardArguments> ParseBoardArguments(const std::vector<std::string>& args,
                                                  std::span<const KnownOption> known, std::string_view usage,
                                                  std::FILE* err);
// Prints a refusal of the command line and the usage line; gives kCommandUsage.
int RefuseArguments(std::string_view message, std::string_view usage, std::FILE* err);
// The usage line and where to read more, for -h; 0, or kCommandFailed when not written.
int ShowCommandUsage(std::string_view usage, std::FILE* out, std::FILE* err);

// QLT.DAT read as the menus read it (`config_file`: -c, else the search), its warnings
// about key words printed on `err`; then the areas `names` names: a whole directory
// text or its last part when no other area ends the same way; every area when none is
// named, or every ACTIVE one with `sale_only_when_named`. nullopt, with the message on `err`, on a configuration error or a name
// that is no area.
std::optional<std::vector<std::string>> ChooseAreas(Program& program, const std::string& config_file,
                                                    const std::vector<std::string>& names,
                                                    bool sale_only_when_named, std::FILE* err);
// The same for the one area of a file command, which may also be named by its number on
// the directory menu (1 for its first line) where no directory text matches.
std::optional<std::string> ChooseArea(Program& program, const std::string& config_file, const std::string& name,
                                      std::FILE* err);
// What a file command's save of a list came to: a list that could not be saved goes to
// a rescue file, as on a hang-up, so that the change is not lost. False, with the notice
// and where the list went on `err`, when it was not saved.
bool SavedOrRescued(Program& program, const ListResult& saved, const std::string& area, std::FILE* err);
// The ACTIVE directories of the configuration read: every area but SALE.
std::vector<std::string> ActiveAreas(const Program& program);

}  // namespace quaylot

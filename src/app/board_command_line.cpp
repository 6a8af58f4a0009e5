// SPDX-License-Identifier: MIT
#include "app/board_command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/board_commands.h"
#include "app/settings.h"
#include "board/report_text.h"
#include "list/list_saver.h"
#include "text/text.h"

namespace quaylot {
namespace {

// Id of the help option that ParseBoardArguments adds to every command's own. It becomes
// BoardArguments::help and is not passed on in the options, so a command must not use -1 as an id
// of its own.
constexpr int kHelpOption = -1;

// A directory text as QLT.DAT gives it, compared without letter case, with either
// separator and without a trailing one.
std::string Comparable(std::string_view dir) {
  std::string text = UpperCase(StripTrailingBackslash(dir));
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Expects the output of Comparable, since only a backslash counts as a separator here:
// C:\FILES\GAMES gives GAMES. A text without a separator comes back whole.
std::string LastPart(const std::string& comparable) {
  const std::size_t at = comparable.find_last_of('\\');
  return at == std::string::npos ? comparable : comparable.substr(at + 1);
}

// The line of the directory menu a number names (1 for its first line), for a name that
// no directory text matches.
std::optional<std::string> AreaByNumber(const std::vector<std::string>& areas, const std::string& name) {
  if (name.empty() || name.size() > 4 || name.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const std::size_t number = std::stoul(name);
  if (number < 1 || number > areas.size()) return std::nullopt;
  return areas[number - 1];
}

// Tries each name as a whole directory, then as the last part of one, then, if by_number allows
// it, as a menu line. The areas come back in the order they were named. The first name that does
// not settle on exactly one area prints a message and fails the whole selection.
std::optional<std::vector<std::string>> SelectAreas(const std::vector<std::string>& areas,
                                                    const std::vector<std::string>& names, bool by_number,
                                                    std::FILE* err) {
  std::vector<std::string> chosen;
  for (const std::string& name : names) {
    const std::string wanted = Comparable(name);
    std::vector<std::string> matches;
    for (const std::string& area : areas) {
      // Assigned, not appended: areas that compare equal as whole directories count as one match,
      // the last of them, and so are not reported as ambiguous.
      if (Comparable(area) == wanted) matches = {area};
    }
    if (matches.empty()) {
      for (const std::string& area : areas) {
        // Appended here, so that C:\A\GAMES and D:\B\GAMES both match GAMES and the name is
        // refused as ambiguous.
        if (LastPart(Comparable(area)) == wanted) matches.push_back(area);
      }
    }
    // Numbers come last, so an area whose directory is called 12 wins over the twelfth line of the
    // menu.
    if (matches.empty() && by_number) {
      if (auto numbered = AreaByNumber(areas, name)) matches = {*numbered};
    }
    if (matches.size() != 1) {
      std::fprintf(err, "quaylot: %s %s\n", OutsideText(name).c_str(),
                   matches.empty() ? "is no area of QLT.DAT" : "names more than one area; give the whole directory");
      return std::nullopt;
    }
    // An area named twice, say once in full and once by its last part, is taken once, at its first
    // place.
    if (std::find(chosen.begin(), chosen.end(), matches.front()) == chosen.end()) chosen.push_back(matches.front());
  }
  return chosen;
}

// Lines as quaylot prints configuration messages: bytes that are controls to a
// terminal, an 8-bit one too (0x80 to 0x9F), escaped.
void PrintLines(std::FILE* err, std::string_view prefix, std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::fprintf(err, "%s%s\n", std::string(prefix).c_str(), PrintableText(text.substr(0, end)).c_str());
    // The last line may have no line feed; then end is the size of the text, and end + 1 would be
    // past what remove_prefix allows. Empty text prints nothing at all.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

}  // namespace

bool BoardArguments::Has(int id) const {
  return std::any_of(options.begin(), options.end(), [id](const GivenOption& option) { return option.id == id; });
}

std::optional<std::string> BoardArguments::Value(int id) const {
  // Searched from the back, so the last of a repeated option wins. No value at all means the
  // option was not given.
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->id == id) return it->value;
  }
  return std::nullopt;
}

// Returns the usage exit code, so that a command can print the refusal and end in one statement.
int RefuseArguments(std::string_view message, std::string_view usage, std::FILE* err) {
  std::fprintf(err, "quaylot: %s\nusage: %s\n", OutsideText(message).c_str(), std::string(usage).c_str());
  return kCommandUsage;
}

// An empty result means that the refusal has already been printed with the usage, so the caller
// has only to return its exit code.
std::optional<BoardArguments> ParseBoardArguments(const std::vector<std::string>& args,
                                                  std::span<const KnownOption> known, std::string_view usage,
                                                  std::FILE* err) {
  std::vector<KnownOption> all(known.begin(), known.end());
  all.push_back(KnownOption{"help", 'h', "", kHelpOption});
  const ParsedOptions parsed = ParseOptions(args, all, false);
  if (!parsed.error.empty()) {
    RefuseArguments(parsed.error, usage, err);
    return std::nullopt;
  }
  BoardArguments arguments;
  for (const GivenOption& option : parsed.options) {
    if (option.id == kHelpOption) {
      // Help only sets a flag; the other options and names are still collected. An error anywhere
      // in the arguments comes first and is reported instead.
      arguments.help = true;
    } else {
      arguments.options.push_back(option);
    }
  }
  arguments.names = parsed.operands;
  return arguments;
}

int ShowCommandUsage(std::string_view usage, std::FILE* out, std::FILE* err) {
  std::fprintf(out, "usage: %s\nSee 'quaylot --help' and quaylot(1) for more.\n", std::string(usage).c_str());
  return OutputWritten(out, err) ? 0 : kCommandFailed;
}

namespace {

// QLT.DAT read as the menus read it, its warnings printed; false, with the message, on a
// configuration error.
bool ReadBoardSettings(Program& program, const std::string& config_file, std::FILE* err) {
  program.ConfigFile = config_file;
  // The findings and failures of the commands name the directories that do not open;
  // a key word that is not one would leave its line out without a word.
  const std::vector<std::string> warnings = ReadSettingsAtStart(program, StartWarnings::kKeyWords);
  // On a fatal error only the message and its detail are printed; the warnings gathered so far are
  // dropped.
  if (program.Fatal) {
    PrintLines(err, "quaylot: ", program.FatalMessage);
    PrintLines(err, "", program.FatalDetail);
    return false;
  }
  for (const std::string& warning : warnings) PrintLines(err, "quaylot: warning: ", warning);
  return true;
}

}  // namespace

// Names are looked up among all areas, so the last one, which ActiveAreas leaves out, can still be
// chosen by name when sale_only_when_named is set. Menu numbers are not accepted here, unlike in
// ChooseArea.
std::optional<std::vector<std::string>> ChooseAreas(Program& program, const std::string& config_file,
                                                    const std::vector<std::string>& names,
                                                    bool sale_only_when_named, std::FILE* err) {
  if (!ReadBoardSettings(program, config_file, err)) return std::nullopt;
  if (names.empty()) return sale_only_when_named ? ActiveAreas(program) : program.AreaDirs;
  return SelectAreas(program.AreaDirs, names, false, err);
}

std::optional<std::string> ChooseArea(Program& program, const std::string& config_file, const std::string& name,
                                      std::FILE* err) {
  if (!ReadBoardSettings(program, config_file, err)) return std::nullopt;
  const auto chosen = SelectAreas(program.AreaDirs, {name}, true, err);
  if (!chosen) return std::nullopt;
  // One name that was accepted gives exactly one area, so there is always a front.
  return chosen->front();
}

std::vector<std::string> ActiveAreas(const Program& program) {
  // Without this, end() - 1 below would be undefined on an empty list. A list of one area gives an
  // empty result.
  if (program.AreaDirs.empty()) return {};
  return std::vector<std::string>(program.AreaDirs.begin(), program.AreaDirs.end() - 1);
}

// False means the save failed, even when the rescue worked: the list file itself does not have the
// change, and the messages say where the list went.
bool SavedOrRescued(Program& program, const ListResult& saved, const std::string& area, std::FILE* err) {
  if (saved.ok()) return true;
  std::string rescued = saved.rescue_path;
  // Starts as success because a rescue path already in the save's result means there is nothing
  // left to rescue; RescueList runs only when that path is empty.
  std::int16_t rescue = dos::kOk;
  if (rescued.empty()) rescue = RescueList(program, rescued);
  std::fprintf(err, "quaylot: %s: %s\n", area.c_str(), OutsideText(saved.Notice()).c_str());
  if (rescue == dos::kOk) {
    std::fprintf(err, "quaylot: %s: the list went to %s\n", area.c_str(), OutsideText(rescued).c_str());
  } else {
    std::fprintf(err, "quaylot: %s: no rescue file either (%s); the change to the list is lost\n", area.c_str(),
                 DosReasonText(rescue).c_str());
  }
  return false;
}

bool OutputWritten(std::FILE* out, std::FILE* err) {
  // Cleared first, so that a reason left by some earlier call is not printed as this one's. If
  // only ferror reports a failure, from an earlier write, errno may still be 0 and the message
  // goes out without a reason.
  errno = 0;
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
  // Kept before fprintf, which may change errno itself.
  const int error = errno;
  std::fprintf(err, "quaylot: cannot write the output%s%s\n", error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  return false;
}

}  // namespace quaylot

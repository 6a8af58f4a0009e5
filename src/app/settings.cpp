// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <optional>
#include <string>

#include "text/text.h"
#include "list/line_store.h"
#include "platform/files.h"
#include "platform/process.h"
#include "state/screen_layout.h"

namespace quaylot {
namespace {

constexpr std::size_t kKeyRoom = 78;
constexpr std::size_t kValueRoom = 65;
constexpr std::size_t kDirectoryRoom = 40;
constexpr int kMaxActiveDirectories = kMaxLines - 1;
constexpr const char* kNotFound = "ERROR!  Quaylot configuration file QLT.DAT not found";
constexpr std::string_view kSystemConfigFile = "/etc/quaylot/QLT.DAT";
constexpr std::string_view kKeyWords[] = {"SYSDIR", "BIOS",      "SALEDIR", "LISTFILE", "LISTHDR",
                                          "TEXTFLAG", "SOUND", "MULTILINE", "TRASH",  "JOURNAL"};
constexpr std::int32_t kDefaultTrashDays = 30;
constexpr std::int32_t kMaxCount = 1'000'000;

// A whole number from 1 to kMaxCount, the value of TRASH and JOURNAL; nullopt for any other text.
std::optional<std::int32_t> CountValue(std::string_view value) {
  const std::string text = TrimTrailingBlanks(value);
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const std::int32_t count = std::stoi(text);
  if (count < 1 || count > kMaxCount) return std::nullopt;
  return count;
}

struct ConfigLine {
  std::string key;
  std::string value;
};

// Splits at the first run of blanks: "SYSDIR   C:\FILES" gives "SYSDIR" and "C:\FILES". A line
// without a blank is all key; a line that starts with one has an empty key, which matches no
// setting. Blanks at the end of the value are kept, so the caller trims where they matter.
ConfigLine SplitLine(std::string_view line) {
  ConfigLine parsed;
  const std::size_t blank = line.find(' ');
  parsed.key = std::string(line.substr(0, std::min(blank, kKeyRoom)));
  if (blank == std::string_view::npos) return parsed;
  const std::size_t start = line.find_first_not_of(' ', blank);
  if (start != std::string_view::npos) parsed.value = std::string(line.substr(start, kValueRoom));
  return parsed;
}

// The directory part of a directory text: what the menus take before the first blank.
std::string_view DirectoryPart(std::string_view text) { return text.substr(0, text.find(' ')); }

// A directory line of the file, kept for the checks at start.
struct DirectoryLine {
  int line = 0;
  std::string key;
  // Holds the whole text, with whatever follows the first blank, so that DirectoryWarnings can
  // tell that part of it goes unused.
  std::string text;
};

// One place the search looks at: a file to open, or only a note of why a place was
// left out (an unset variable).
struct Place {
  std::string file;
  std::string shown;
  std::int16_t status = dos::kFileNotFound;  // what opening it gave
};

// The result has no "/" at its end, and is empty when neither variable gives a directory; callers
// test for that before they append a file name.
std::string HomeConfigDirectory() {
  const auto config_home = GetEnv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is to be ignored, as if it were unset.
  if (config_home && config_home->starts_with('/')) return *config_home + "/quaylot";
  const auto home = GetEnv("HOME");
  if (home && !home->empty()) return *home + "/.config/quaylot";
  return "";
}

// The directories of $XDG_CONFIG_DIRS, in order (default /etc/xdg); relative ones are
// to be ignored.
std::vector<std::string> SystemConfigDirectories() {
  const auto dirs = GetEnv("XDG_CONFIG_DIRS");
  if (!dirs || dirs->empty()) return {"/etc/xdg"};
  std::vector<std::string> absolute;
  for (std::size_t start = 0; start <= dirs->size();) {
    const std::size_t end = std::min(dirs->find(':', start), dirs->size());
    std::string dir = dirs->substr(start, end - start);
    if (dir.starts_with('/')) absolute.push_back(std::move(dir));
    start = end + 1;
  }
  return absolute;
}

std::vector<Place> SearchPlaces() {
  std::vector<Place> places = {{"QLT.DAT", "QLT.DAT in the current directory"}};
  const auto dir = GetEnv("QUAYLOT");
  // The variable's value is taken as it is: no separator is added or removed.
  if (dir && !dir->empty()) {
    places.push_back({*dir + "\\QLT.DAT", *dir + "\\QLT.DAT (from QUAYLOT)"});
  } else {
    places.push_back({"", "$QUAYLOT\\QLT.DAT (QUAYLOT is not set)"});
  }
  const std::string home_dir = HomeConfigDirectory();
  if (!home_dir.empty()) {
    places.push_back({home_dir + "/QLT.DAT", home_dir + "/QLT.DAT"});
  } else {
    places.push_back({"", "$XDG_CONFIG_HOME/quaylot/QLT.DAT (neither XDG_CONFIG_HOME nor HOME is set)"});
  }
  const bool dirs_set = GetEnv("XDG_CONFIG_DIRS").value_or("") != "";
  for (const std::string& system_dir : SystemConfigDirectories()) {
    const std::string file = system_dir + (system_dir.ends_with('/') ? "" : "/") + "quaylot/QLT.DAT";
    places.push_back({file, file + (dirs_set ? " (from XDG_CONFIG_DIRS)" : "")});
  }
  places.push_back({std::string(kSystemConfigFile), std::string(kSystemConfigFile)});
  return places;
}

// The commented sample that an installation puts beside the program, in
// PREFIX/share/doc/quaylot when the program is PREFIX/bin/quaylot.
std::optional<std::string> InstalledSample(FileServices& files) {
  const auto exe = ExecutablePath();
  if (!exe) return std::nullopt;
  const std::size_t bin = exe->rfind('/');
  if (bin == std::string::npos) return std::nullopt;
  // For /usr/local/bin/quaylot, `bin` is 14 and `prefix` is 10, which leaves "/usr/local". With
  // `bin` at 0, bin - 1 would wrap around to the largest size_t, hence the test.
  const std::size_t prefix = exe->rfind('/', bin == 0 ? 0 : bin - 1);
  if (prefix == std::string::npos) return std::nullopt;
  const std::string sample = exe->substr(0, prefix) + "/share/doc/quaylot/QLT.DAT";
  std::int16_t status = dos::kOk;
  if (!FindFile(files, FilePath::Path(sample), status)) return std::nullopt;
  return sample;
}

// Why a configuration file did not open; a directory is named as one, not as a file
// one may not read.
std::string StatusText(FileServices& files, const std::string& file, std::int16_t status) {
  switch (status) {
    case dos::kFileNotFound: return "file not found";
    case dos::kPathNotFound: return "path not found";
    case dos::kAccessDenied: return DirectoryExists(files, file) ? "is a directory" : "access denied";
    default: return "cannot be read";
  }
}

std::string NotFoundDetail(FileServices& files, const std::vector<Place>& places) {
  std::string detail = "Looked for it as:\n";
  for (const Place& place : places) {
    // A file that is there but could not be opened says why, so it is not taken for missing.
    const bool there = place.status != dos::kFileNotFound && place.status != dos::kPathNotFound;
    detail += "  " + place.shown + (there ? ": " + StatusText(files, place.file, place.status) : "") + "\n";
  }
  const std::string home_dir = HomeConfigDirectory();
  const std::string target = home_dir.empty() ? "a directory of your choice" : home_dir + "/";
  if (const auto sample = InstalledSample(files)) {
    detail += "To start, copy the commented sample and edit it:\n";
    if (!home_dir.empty()) detail += "  mkdir -p " + home_dir + "\n";
    detail += "  cp " + *sample + " " + target + "\n";
  } else {
    detail += "To start, copy the commented sample QLT.DAT that comes with Quaylot\n"
              "(share/doc/quaylot/QLT.DAT where it is installed) to " + target + " and edit it.\n";
  }
  detail += "Or name a file: quaylot --config FILE";
  return detail;
}

// A directory's line on the menu: padded to 40 columns, and with a blank after the
// directory even when its text fills all 40, so that the menus find where it ends.
std::string DirectoryMenuLine(std::string_view text) {
  std::string line = PadRight(text, kDirectoryRoom);
  if (line.find(' ') == std::string::npos) line += ' ';
  return line;
}

bool OpenConfiguration(Program& program, TextReader& reader) {
  constexpr const char* kTooMany = "ERROR!  Too many open files-- increase FILES in CONFIG.SYS";
  if (!program.ConfigFile.empty()) {
    const std::int16_t status = reader.Open(program.files, FilePath::Path(program.ConfigFile));
    if (status == dos::kOk) return true;
    if (status == dos::kTooManyOpenFiles) {
      ShowFatalError(program, kTooMany);
    } else if (status == dos::kFileNotFound || status == dos::kPathNotFound) {
      ShowFatalError(program, kNotFound, program.ConfigFile + ": " + StatusText(program.files, program.ConfigFile, status));
    } else {
      // It is there (a directory, a device, a file we may not read): not "not found".
      ShowFatalError(program, "ERROR!  Quaylot configuration file " + program.ConfigFile + " cannot be read",
                     program.ConfigFile + ": " + StatusText(program.files, program.ConfigFile, status));
    }
    return false;
  }
  std::vector<Place> places = SearchPlaces();
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (places[i].file.empty()) continue;
    const std::int16_t status = reader.Open(program.files, FilePath::Path(places[i].file));
    places[i].status = status;
    if (status == dos::kOk) {
      program.ConfigFile = places[i].file;
      return true;
    }
    if (i == 0 && status == dos::kTooManyOpenFiles) {
      ShowFatalError(program, kTooMany);
      return false;
    }
  }
  ShowFatalError(program, kNotFound, NotFoundDetail(program.files, places));
  return false;
}

std::string LinePlace(const Program& program, int line) {
  return program.ConfigFile + " line " + std::to_string(line);
}

// What is wrong with a directory line that the menus will still show.
std::vector<std::string> DirectoryWarnings(FileServices& files, const DirectoryLine& entry) {
  std::vector<std::string> warnings;
  const std::string dir(DirectoryPart(entry.text));
  if (TrimTrailingBlanks(entry.text).size() > dir.size())
    warnings.push_back(entry.key + " \"" + TrimTrailingBlanks(entry.text) + "\" holds a blank: only " + dir + " is used");
  // An unmapped drive is reported in place of a missing directory, so one cause does not give two
  // warnings. The blank warning above is independent, which makes two the most a line can get.
  if (const auto drive = UnmappedDrive(dir)) {
    warnings.push_back(std::string("drive ") + *drive + ": is not mapped (set QUAYLOT_DRIVE_" + *drive + ")");
  } else if (!DirectoryExists(files, dir)) {
    warnings.push_back("directory " + dir + " not found");
  }
  return warnings;
}

// The key word a line seems to mean: one letter off, missing or extra, or two
// neighbours swapped (SYSDRI).
std::string_view NearKeyWord(std::string_view key) {
  for (std::string_view word : kKeyWords) {
    const std::string_view longer = key.size() >= word.size() ? key : word;
    const std::string_view shorter = key.size() >= word.size() ? word : key;
    if (longer.size() - shorter.size() > 1) continue;
    std::size_t i = 0;
    while (i < shorter.size() && key[i] == word[i]) ++i;
    const bool near = longer.size() != shorter.size()
                          ? longer.substr(i + 1) == shorter.substr(i)
                          : key.substr(i + 1) == word.substr(i + 1) ||
                                (i + 1 < key.size() && key[i] == word[i + 1] && key[i + 1] == word[i] &&
                                 key.substr(i + 2) == word.substr(i + 2));
    if (near) return word;
  }
  return "";
}

// Why a line that holds more than blanks sets nothing, or empty for a setting.
std::string NoSettingReason(std::string_view line, const std::string& key) {
  if (key.empty()) {
    return line.find_first_not_of(' ') == std::string_view::npos
               ? ""
               : "the line starts with a blank, so it has no key word; it is ignored";
  }
  for (std::string_view word : kKeyWords) {
    if (key == word) return "";
  }
  const std::size_t tab = key.find('\t');
  for (std::string_view word : kKeyWords) {
    if (tab != std::string::npos && key.substr(0, tab) == word) {
      return std::string(word) + " is followed by a tab; only a blank parts a key word from its value; the line is ignored";
    }
  }
  const std::string_view near = NearKeyWord(key);
  return key + " is no key word" + (near.empty() ? "" : " (" + std::string(near) + "?)") + "; the line is ignored";
}

void ReadConfiguration(Program& program, std::vector<DirectoryLine>* directories,
                       std::vector<std::pair<int, std::string>>* ignored = nullptr) {
  AllocateLineStore(program);
  // The areas share their parents: each is resolved and link-checked once.
  FileOperation operation(program.files);
  TextReader reader;
  if (!OpenConfiguration(program, reader)) return;

  SettingsRecord& settings = program.Settings;
  program.AreaDirs.clear();
  std::string line;
  int number = 0;
  int active = 0;
  int sale_line = 0;
  do {
    ++number;
    if (!reader.ReadLine(line)) {
      line.clear();
      if (reader.Status() != dos::kOk) break;
    }
    if (!line.empty() && line[0] == ';') continue;
    const ConfigLine parsed = SplitLine(line);
    const std::string key = UpperCase(parsed.key);
    if (ignored != nullptr) {
      if (std::string reason = NoSettingReason(line, key); !reason.empty()) ignored->emplace_back(number, std::move(reason));
    }
    if (key == "SYSDIR") {
      const std::string dir = UpperCase(StripTrailingBackslash(parsed.value));
      if (DirectoryPart(dir).empty()) {
        // An empty directory text would open the host's root as a file area.
        ShowFatalError(program, "ERROR!  SYSDIR names no directory", LinePlace(program, number));
        return;
      }
      if (DirectoryPart(dir).size() > kDirectoryRoom) {
        ShowFatalError(program, "ERROR!  Directory over 40 characters: " + std::string(DirectoryPart(dir)),
                       LinePlace(program, number));
        return;
      }
      if (++active > kMaxActiveDirectories) {
        ShowFatalError(program, "ERROR!  QLT.DAT names more than 511 ACTIVE directories", LinePlace(program, number));
        return;
      }
      ++program.ListView.LineCount;
      StoreLine(program, DirectoryMenuLine(dir), program.ListView.LineCount);
      if (directories != nullptr) directories->push_back({number, "SYSDIR", dir});
      program.AreaDirs.emplace_back(DirectoryPart(dir));
    } else if (key == "BIOS") {
      settings.BiosOutput = true;
    } else if (key == "SALEDIR") {
      if (parsed.value.empty()) {
        ShowFatalError(program, "ERROR!  SALEDIR names no directory", LinePlace(program, number));
        return;
      }
      // Trailing blanks are no part of a DOS path; kept, they would make the SALE
      // directory differ from the same directory opened from the menu.
      settings.SaleDir = UpperCase(StripTrailingBackslash(TrimTrailingBlanks(parsed.value)));
      sale_line = number;
    } else if (key == "LISTFILE") {
      settings.ListFileName = UpperCase(TrimTrailingBlanks(parsed.value));
    } else if (key == "LISTHDR") {
      settings.ListHeaderName = UpperCase(TrimTrailingBlanks(parsed.value));
    } else if (key == "TEXTFLAG") {
      settings.TextFlag = UpperCase(parsed.value);
    } else if (key == "SOUND") {
      settings.Sound = true;
    } else if (key == "MULTILINE") {
      settings.MultiLine = true;
    } else if (key == "TRASH" || key == "JOURNAL") {
      const bool trash = key == "TRASH";
      const std::optional<std::int32_t> count =
          trash && TrimTrailingBlanks(parsed.value).empty() ? kDefaultTrashDays : CountValue(parsed.value);
      if (!count) {
        ShowFatalError(program, "ERROR!  " + key + (trash ? " takes a number of days" : " takes a number of acts") +
                                    " from 1 to 1000000: " + parsed.value, LinePlace(program, number));
        return;
      }
      (trash ? settings.TrashDays : settings.JournalKeep) = *count;
    }
  } while (!reader.Eof());
  reader.Close();

  if (settings.TextFlag == "SPACE") settings.TextFlag = " ";
  // Without a list file name no directory could be opened, nor checked.
  if (settings.ListFileName.empty()) settings.ListFileName = kDefaultListFile;
  const std::string sale_place =
      sale_line > 0 ? LinePlace(program, sale_line) : program.ConfigFile + " has no SALEDIR line";
  if (settings.SaleDir.size() < 4) {
    ShowFatalError(program, "ERROR!  Root directory " + settings.SaleDir.str() + " cannot be used as SALE directory",
                   sale_place);
    return;
  }
  if (DirectoryPart(settings.SaleDir).size() > kDirectoryRoom) {
    ShowFatalError(program, "ERROR!  SALE directory over 40 characters: " + std::string(DirectoryPart(settings.SaleDir)),
                   sale_place);
    return;
  }
  program.console.SetBiosOutput(settings.BiosOutput);
  ++program.ListView.LineCount;
  StoreLine(program, DirectoryMenuLine(settings.SaleDir), program.ListView.LineCount);
  program.AreaDirs.emplace_back(DirectoryPart(settings.SaleDir));
  if (directories != nullptr && sale_line > 0) directories->push_back({sale_line, "SALEDIR", settings.SaleDir.str()});
}

}  // namespace

// Does not leave the caller: each one must return by itself. Menu::kQuit ends the menu loops. The
// texts are also kept in `program`, because main prints them on stderr, where they outlast the
// screen.
void ShowFatalError(Program& program, std::string_view message, std::string_view detail) {
  Screen& screen = program.screen();
  screen.Window(region::kWholeScreen);
  screen.ClrScr();
  screen.GotoXY(1, 12);
  screen.WriteLn(message);
  screen.GotoXY(1, 20);
  program.Fatal = true;
  program.FatalMessage = std::string(message);
  program.FatalDetail = std::string(detail);
  program.MenuState = Menu::kQuit;
}

void ReadSettings(Program& program) { ReadConfiguration(program, nullptr); }

std::vector<std::string> ReadSettingsAtStart(Program& program, StartWarnings which) {
  FileOperation operation(program.files);
  std::vector<DirectoryLine> directories;
  std::vector<std::pair<int, std::string>> ignored;
  ReadConfiguration(program, &directories, &ignored);
  std::vector<std::string> warnings;
  if (program.Fatal) return warnings;
  for (const auto& [line, warning] : ignored) warnings.push_back(LinePlace(program, line) + ": " + warning);
  if (which == StartWarnings::kKeyWords) return warnings;
  for (const DirectoryLine& entry : directories) {
    for (const std::string& warning : DirectoryWarnings(program.files, entry))
      warnings.push_back(LinePlace(program, entry.line) + ": " + warning);
  }
  return warnings;
}

}  // namespace quaylot

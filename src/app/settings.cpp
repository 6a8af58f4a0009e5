#include "app/settings.h"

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

struct ConfigLine {
  std::string key;
  std::string value;
};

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

bool OpenConfiguration(Program& program, TextReader& reader) {
  const std::int16_t status = reader.Open(FilePath::Path("QLT.DAT"));
  if (status == dos::kOk) return true;
  if (status == dos::kTooManyOpenFiles) {
    ShowFatalError(program, "ERROR!  Too many open files-- increase FILES in CONFIG.SYS");
    return false;
  }
  const auto dir = GetEnv("QUAYLOT");
  if (dir && !dir->empty() && reader.Open(FilePath::Path(*dir + "\\QLT.DAT")) == dos::kOk) return true;
  ShowFatalError(program, "ERROR!  Quaylot configuration file QLT.DAT not found");
  return false;
}

}  // namespace

void ShowFatalError(Program& program, std::string_view message) {
  Screen& screen = program.screen();
  screen.Window(region::kWholeScreen);
  screen.ClrScr();
  screen.GotoXY(1, 12);
  screen.WriteLn(message);
  screen.GotoXY(1, 20);
  program.Fatal = true;
  program.FatalMessage = std::string(message);
  program.MenuState = Menu::kQuit;
}

void ReadSettings(Program& program) {
  AllocateLineStore(program);
  TextReader reader;
  if (!OpenConfiguration(program, reader)) return;

  SettingsRecord& settings = program.Settings;
  std::string line;
  int active = 0;
  do {
    if (!reader.ReadLine(line)) {
      line.clear();
      if (reader.Status() != dos::kOk) break;
    }
    if (!line.empty() && line[0] == ';') continue;
    const ConfigLine parsed = SplitLine(line);
    const std::string key = UpperCase(parsed.key);
    if (key == "SYSDIR") {
      const std::string dir = UpperCase(StripTrailingBackslash(parsed.value));
      if (DirectoryPart(dir).size() > kDirectoryRoom) {
        ShowFatalError(program, "ERROR!  Directory over 40 characters: " + std::string(DirectoryPart(dir).substr(0, 41)));
        return;
      }
      if (++active > kMaxActiveDirectories) {
        ShowFatalError(program, "ERROR!  QLT.DAT names more than 511 ACTIVE directories");
        return;
      }
      ++program.ListView.LineCount;
      StoreLine(program, PadRight(dir, kDirectoryRoom), program.ListView.LineCount);
    } else if (key == "BIOS") {
      settings.BiosOutput = true;
    } else if (key == "SALEDIR") {
      // Trailing blanks are no part of a DOS path; kept, they would make the SALE
      // directory differ from the same directory opened from the menu.
      settings.SaleDir = UpperCase(StripTrailingBackslash(TrimTrailingBlanks(parsed.value)));
    } else if (key == "LISTFILE") {
      settings.ListFileName = UpperCase(TrimTrailingBlanks(parsed.value));
    } else if (key == "LISTHDR") {
      settings.ListHeaderName = UpperCase(TrimTrailingBlanks(parsed.value));
    } else if (key == "TEXTFLAG") {
      settings.TextFlag = UpperCase(parsed.value);
    } else if (key == "SOUND") {
      settings.Sound = true;
    }
  } while (!reader.Eof());
  reader.Close();

  if (settings.TextFlag == "SPACE") settings.TextFlag = " ";
  if (settings.SaleDir.size() < 4) {
    ShowFatalError(program, "ERROR!  Root directory " + settings.SaleDir.str() + " cannot be used as SALE directory");
    return;
  }
  if (DirectoryPart(settings.SaleDir).size() > kDirectoryRoom) {
    ShowFatalError(program, "ERROR!  SALE directory over 40 characters: " +
                                std::string(DirectoryPart(settings.SaleDir).substr(0, 36)));
    return;
  }
  program.console.SetBiosOutput(settings.BiosOutput);
  ++program.ListView.LineCount;
  StoreLine(program, PadRight(settings.SaleDir, kDirectoryRoom), program.ListView.LineCount);
}

}  // namespace quaylot

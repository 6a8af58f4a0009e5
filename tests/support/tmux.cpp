// SPDX-License-Identifier: MIT
#include "support/tmux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "text/cp437.h"

// Runs a program inside a private tmux server, so that a test can type into it, read its screen
// and wait for its end. The constructor prepares a fixed environment and a shell script for the
// pane, starts the watchdog and then the server. Commands to tmux go through Run, which spawns one
// client per call with the same socket name and directory. The pane's script leaves the exit code
// in a status file that WaitForExit polls. Captures are shaped by columns_ and rows_, which Resize
// keeps in step with the window.
extern char** environ;

namespace quaylot::testing {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Decodes UTF-8; a broken sequence counts as one U+FFFD.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow: 0xe2 >> 4 is 14, so two. A stray continuation
    // byte such as 0x80 fits no form and gives -1.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!ok) {
      out += U'\uFFFD';
      // Only the lead byte is skipped, so a good character right after a broken sequence is still
      // decoded: e2 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::uint8_t ToCp437(char32_t c) {
  if (c == U' ') return ' ';
  return UnicodeToCp437(c).value_or('?');
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Pads a UTF-8 row with blanks to `columns` characters.
std::string PadRow(const std::string& row, int columns) {
  // Counted in characters, because a line-drawing glyph is three bytes long but fills one column.
  const int length = static_cast<int>(DecodeUtf8(row).size());
  return length >= columns ? row : row + std::string(static_cast<std::size_t>(columns - length), ' ');
}

// Curses numbers colours red-first, the PC blue-first.
int CursesToPc(int colour) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The low three bits are remapped and the brightness bit is kept: red 1 becomes 4, and bright
  // red 9 becomes 12.
  return kMap[colour & 7] | (colour & 8);
}

std::string UniqueSocketName() {
  // The pid keeps test processes running side by side apart, the counter several servers within
  // one process.
  static std::atomic<int> counter{0};
  return "qlt-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

std::string ShellQuote(const std::string& text) {
  // Within single quotes only the quote itself is special, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Walks the text with a running colour state and stamps that state on each cell it fills. Cells
// that no character reaches keep the defaults of TmuxCell, and characters beyond the given size
// are dropped.
std::vector<std::vector<TmuxCell>> ParseColourCapture(const std::string& text, int columns, int rows) {
  std::vector<std::vector<TmuxCell>> screen(static_cast<std::size_t>(rows), std::vector<TmuxCell>(static_cast<std::size_t>(columns)));
  int fg = -1, bg = -1;  // -1: the terminal's default
  bool bold = false, blink = false, reverse = false;
  auto cell_now = [&](std::uint8_t ch) {
    TmuxCell cell;
    cell.ch = ch;
    int f = fg < 0 ? 7 : CursesToPc(fg);
    // Bold brightens only the default and the eight basic colours: curses red 1 becomes 4, then
    // 12. This comes before the swap, so bold reversed text has a bright background.
    if (bold && (fg < 0 || fg < 8)) f |= 8;
    int b = bg < 0 ? 0 : CursesToPc(bg);
    if (reverse) std::swap(f, b);
    cell.fg = f;
    cell.bg = b;
    cell.blink = blink;
    return cell;
  };
  auto apply_sgr = [&](const std::string& params) {
    std::vector<int> values;
    std::string number;
    // The added semicolon closes the last number and turns an empty list into a single 0, so ESC [
    // m resets everything.
    for (char c : params + ";") {
      if (c == ';' || c == ':') {
        values.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
        number.clear();
      } else {
        number += c;
      }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int v = values[i];
      if (v == 0) fg = bg = -1, bold = blink = reverse = false;
      else if (v == 1) bold = true;
      else if (v == 5 || v == 6) blink = true;
      else if (v == 7) reverse = true;
      else if (v == 22) bold = false;
      else if (v == 25) blink = false;
      else if (v == 27) reverse = false;
      else if (v >= 30 && v <= 37) fg = v - 30;
      else if (v == 39) fg = -1;
      else if (v >= 40 && v <= 47) bg = v - 40;
      else if (v == 49) bg = -1;
      else if (v >= 90 && v <= 97) fg = v - 90 + 8;
      else if (v >= 100 && v <= 107) bg = v - 100 + 8;
      else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
        (v == 38 ? fg : bg) = values[i + 2] & 15;
        // Steps over the 5 and the colour number, which would otherwise be read as attributes: the
        // last 1 of 38;5;1 would switch bold on.
        i += 2;
      } else if ((v == 38 || v == 48) && i + 4 < values.size() && values[i + 1] == 2) {
        i += 4;  // direct colour has no PC equivalent
      }
    }
  };

  const std::u32string chars = DecodeUtf8(text);
  int row = 0, column = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\x1b') {
      if (i + 1 < chars.size() && chars[i + 1] == U'[') {
        std::string params;
        std::size_t j = i + 2;
        while (j < chars.size() && !(chars[j] >= 0x40 && chars[j] <= 0x7E)) params += static_cast<char>(chars[j++]);
        if (j < chars.size() && chars[j] == U'm') apply_sgr(params);
        // Leaves i on the final byte, and the loop's own increment steps past it. Sequences other
        // than SGR are skipped the same way without effect.
        i = j;
      } else if (i + 1 < chars.size() && chars[i + 1] == U']') {
        std::size_t j = i + 2;  // an OSC runs to BEL or ESC backslash
        while (j < chars.size() && chars[j] != U'\a' && !(chars[j] == U'\x1b' && j + 1 < chars.size() && chars[j + 1] == U'\\')) ++j;
        i = (j < chars.size() && chars[j] == U'\x1b') ? j + 1 : j;
      } else {
        ++i;  // a two-character escape
      }
      continue;
    }
    if (c == U'\n') {
      ++row;
      column = 0;
      continue;
    }
    // The column advances even when the cell lies outside, so an overlong row loses its end and
    // does not run into the next one.
    if (row < rows && column < columns) screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell_now(ToCp437(c));
    ++column;
  }
  return screen;
}

Tmux::Tmux(const std::string& command, Options options)
    : socket_name_(UniqueSocketName()), status_path_(dir_.Path("status")), columns_(options.columns), rows_(options.rows) {
  // The program starts from a fixed environment, so that a test means the same on
  // every machine: PATH, HOME, TERM, a UTF-8 locale and what the test adds.
  std::vector<std::pair<std::string, std::string>> env = {
      {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", std::getenv("HOME") ? std::getenv("HOME") : dir_.Path()},
      {"TERM", options.term},
      {"LANG", "C.UTF-8"},
      {"SHELL", "/bin/sh"},
  };
  // A variable from the test replaces the default of the same name, so that no name appears twice.
  for (const auto& [name, value] : options.env) {
    bool replaced = false;
    for (auto& entry : env) {
      if (entry.first == name) entry.second = value, replaced = true;
    }
    if (!replaced) env.emplace_back(name, value);
  }
  std::vector<std::string> pane = {"env", "-i"};
  // Removal comes last and so wins over both the defaults and what the test added.
  for (const auto& [name, value] : env) {
    bool removed = false;
    for (const std::string& unset : options.unset_env) removed = removed || unset == name;
    if (!removed) pane.push_back(name + "=" + value);
  }
  // The script writes the code to a ".new" file beside this path and renames it, so WaitForExit
  // cannot see a half-written status. When the directory cannot be entered, the code is 126 and
  // the command is not run.
  const std::string status = ShellQuote(status_path_);
  const std::string cwd = options.cwd.empty() ? std::filesystem::current_path().string() : options.cwd;
  pane.push_back("sh");
  pane.push_back("-c");
  // Like an interactive shell, the pane's shell outlives a Ctrl-C meant for the program
  // (a caught signal, unlike an ignored one, is back to default in the program).
  pane.push_back("trap : INT QUIT\ncd " + ShellQuote(cwd) + " || { echo 126 > " + status + ".new; mv " + status + ".new " + status +
                 "; exit 126; }\n" + command + "\necho $? > " + status + ".new; mv " + status + ".new " + status);

  // A lone ";" separates tmux commands, so a single client sets the options before the session
  // that needs them exists. With remain-on-exit the last screen can still be captured after the
  // program ends, with status off the pane gets every row, and with escape-time 0 a lone ESC is
  // passed on without a wait.
  std::vector<std::string> args = {
      "start-server", ";",
      "set", "-s", "escape-time", "0", ";",
      "set", "-g", "remain-on-exit", "on", ";",
      "set", "-g", "status", "off", ";",
      "set", "-g", "default-terminal", options.term, ";",
      "set", "-g", "history-limit", "10000", ";",
      "new-session", "-d", "-s", "t", "-x", std::to_string(columns_), "-y", std::to_string(rows_), "--"};
  args.insert(args.end(), pane.begin(), pane.end());
  // Comes before the server, so that a test killed while the server starts still leaves a process
  // to end it.
  StartWatchdog();
  Run(args);
}

Tmux::~Tmux() {
  // Unchecked, because the server may already be gone.
  Run({"kill-server"}, false);
  // Closing the pipe lets the watchdog's read return. It is then waited for, so that it has
  // finished with the directory before dir_ is destroyed.
  if (watchdog_fd_ >= 0) ::close(watchdog_fd_);
  if (watchdog_pid_ > 0) {
    while (::waitpid(watchdog_pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// A test killed half-way runs no destructor; so a small process waits for the end of
// a pipe from us and then ends the server, however we went.
void Tmux::StartWatchdog() {
  int fds[2];
  // Close-on-exec keeps the write end out of the children. If the watchdog or the tmux server held
  // a copy, the read would not see the end of the pipe when this process dies.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string script = "read x; TMUX_TMPDIR=" + ShellQuote(dir_.Path()) + " tmux -L " + ShellQuote(socket_name_) +
                             " kill-server 2>/dev/null; rm -rf " + ShellQuote(dir_.Path()) + "; exit 0";
  std::vector<std::string> words = {"sh", "-c", script};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard input does not inherit close-on-exec, so the shell can read from it.
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ) == 0) {
    watchdog_pid_ = pid;
    // Held open as long as this object lives; the kernel closes it if the process is killed.
    watchdog_fd_ = fds[1];
  } else {
    ::close(fds[1]);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
}

std::string Tmux::Run(const std::vector<std::string>& args, bool check) const {
  // The socket name keeps this server apart from others, and /dev/null as the configuration keeps
  // the user's own settings out.
  std::vector<std::string> full = {"tmux", "-L", socket_name_, "-f", "/dev/null"};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : full) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // tmux itself runs with our environment, less any tmux we may be inside, with its
  // socket in our own directory, and a UTF-8 locale so that it keeps glyphs intact.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // LC_ALL has to go because it would override the LC_CTYPE added below.
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=") || entry.starts_with("TMUX_TMPDIR=") ||
        entry.starts_with("LC_ALL=") || entry.starts_with("LC_CTYPE="))
      continue;
    env_strings.push_back(entry);
  }
  // The same directory as in the watchdog's script; with another one, that kill-server would not
  // find the socket.
  env_strings.push_back("TMUX_TMPDIR=" + dir_.Path());
  env_strings.push_back("LC_CTYPE=C.UTF-8");
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // The server outlives the client that starts it, and a spare copy of the write end left in it
  // would keep the read loop below from ending.
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    if (check) throw std::runtime_error(std::string("cannot run tmux: ") + std::strerror(spawned));
    return {};
  }
  std::string output;
  char buffer[4096];
  // The output is read to its end before the wait, since a client with more to say than the pipe
  // holds would block and not exit.
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (check && !(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)) {
    std::string joined;
    for (const std::string& arg : args) joined += " " + arg;
    throw std::runtime_error("tmux" + joined + " failed: " + output);
  }
  return output;
}

void Tmux::SendKeys(std::initializer_list<std::string> keys) { SendKeys(std::vector<std::string>(keys)); }

void Tmux::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Run(args);
}

// With -l the text is typed as it stands, so "Enter" is five letters and not a key; "--" lets it
// begin with a dash.
void Tmux::SendText(const std::string& text) { Run({"send-keys", "-t", "t", "-l", "--", text}); }

void Tmux::Paste(const std::string& text) {
  Run({"set-buffer", "-b", "paste", "--", text});
  // With -p tmux puts bracketed paste marks around the text if the program asked for them, and -d
  // deletes the buffer afterwards.
  Run({"paste-buffer", "-p", "-d", "-b", "paste", "-t", "t"});
}

void Tmux::SendBytes(const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
  static const char digits[] = "0123456789abcdef";
  // Each byte becomes two hex digits, as -H expects: 0x1b is sent as "1b".
  for (unsigned char c : bytes) args.push_back({digits[c >> 4], digits[c & 15]});
  Run(args);
}

Tmux::Rows Tmux::Capture() const {
  Rows rows = SplitLines(Run({"capture-pane", "-p", "-N", "-t", "t"}));
  // Rows missing from the output are added empty and then padded, so a test can index each row up
  // to rows_.
  rows.resize(static_cast<std::size_t>(rows_));
  for (std::string& row : rows) row = PadRow(row, columns_);
  return rows;
}

Tmux::Rows Tmux::CaptureCp437() const {
  Rows rows;
  for (const std::string& row : Capture()) {
    std::string bytes;
    // One byte for each character, so an offset in the string is also a screen column.
    for (char32_t c : DecodeUtf8(row)) bytes += static_cast<char>(ToCp437(c));
    rows.push_back(bytes);
  }
  return rows;
}

std::vector<std::vector<TmuxCell>> Tmux::CaptureWithColours() const {
  return ParseColourCapture(Run({"capture-pane", "-p", "-e", "-N", "-t", "t"}), columns_, rows_);
}

// "-S -" starts at the oldest line kept. The rows are not padded, and their number depends on what
// has scrolled by.
Tmux::Rows Tmux::History() const { return SplitLines(Run({"capture-pane", "-p", "-N", "-S", "-", "-t", "t"})); }

std::pair<int, int> Tmux::Cursor() const {
  std::istringstream in(Run({"display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}"}));
  int x = -1, y = -1;
  in >> x >> y;
  // tmux counts from 0, while callers get column and row counted from 1.
  return {x + 1, y + 1};
}

// env replaces itself with sh, so this is the pid of the pane's shell and not of a program the
// shell starts.
int Tmux::PanePid() const { return std::atoi(Run({"display-message", "-p", "-t", "t", "#{pane_pid}"}).c_str()); }

void Tmux::WriteToTerminal(const std::string& bytes) const {
  std::string tty = Run({"display-message", "-p", "-t", "t", "#{pane_tty}"});
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == '\r')) tty.pop_back();
  // What is written to the pane's terminal device reaches tmux as if the program had printed it.
  std::ofstream out(tty, std::ios::binary);
  out << bytes;
  out.flush();
  if (!out) throw std::runtime_error("cannot write to the pane's terminal " + tty);
}

bool Tmux::WaitFor(const std::function<bool(const Rows&)>& ready, std::chrono::milliseconds wait) const {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    // Tested before the deadline, so the screen is looked at once even with a wait of zero.
    if (ready(Capture())) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool Tmux::WaitForText(const std::string& text, std::chrono::milliseconds wait) const {
  return WaitFor(
      [&](const Rows& rows) {
        // The text must stand within one row; a phrase that wraps onto the next is not found.
        for (const std::string& row : rows) {
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      wait);
}

std::optional<int> Tmux::WaitForExit(std::chrono::milliseconds wait) const {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    std::ifstream in(status_path_);
    int code = 0;
    // Fails while the file does not exist yet, and the loop then polls on until the deadline.
    if (in >> code) return code;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void Tmux::Resize(int columns, int rows) {
  Run({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  // Set only after the command worked, since Run throws on failure and the old size then still
  // holds.
  columns_ = columns;
  rows_ = rows;
}

std::string Tmux::Dump() const {
  std::string out;
  // The bars make blanks at the end of a row visible.
  for (const std::string& row : Capture()) out += "|" + row + "|\n";
  return out;
}

}  // namespace quaylot::testing

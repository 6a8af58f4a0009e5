// SPDX-License-Identifier: MIT
// Alt keys in a stock xterm, whose metaSendsEscape is off unless a program turns it on:
// keyecho in a real xterm under Xvfb, keys typed by xdotool. The mode is on while the
// program has the terminal and back off in the shell it hands over to and after it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process_state.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

#ifdef KEYECHO_BINARY

extern char** environ;

namespace quaylot::testing {
namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, int display_fd = -1) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (display_fd >= 0) posix_spawn_file_actions_adddup2(&actions, display_fd, 3);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const pid_t pid = Spawn(args, env);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// A virtual X display of our own, for as long as the test runs.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() { Stop(pid_); }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

bool WaitForFile(const std::string& path, const std::string& text,
                 std::chrono::milliseconds wait = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadFileBytes(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(XtermAltKeys, AltSendsEscapeWhileTheProgramRunsAndNotAfter) {
  for (const char* tool : {"Xvfb", "xterm", "xdotool"}) {
    if (!FindOnPath(tool)) GTEST_SKIP() << tool << " is not installed (apt-get install xterm xvfb xdotool)";
  }
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  TempDir dir;
  const std::string log = dir.Path("keys.txt"), shell = dir.Path("shell.txt"), after = dir.Path("after.txt");
  // keyecho, then a shell of the kind a user is left in; both record what Alt sends.
  const std::string script = "stty -echo; " + ShellQuote(KEYECHO_BINARY) + "; echo done > " + ShellQuote(dir.Path("ended")) +
                             "; cat -v > " + ShellQuote(after);
  const std::vector<std::string> env = {"DISPLAY=" + display.Name(), "LANG=C.UTF-8", "KEYECHO_LOG=" + log,
                                        "KEYECHO_SHELL=cat -v > " + ShellQuote(shell)};
  // A stock xterm: no resources but the geometry, at the top left where the pointer
  // gives it the keyboard (there is no window manager).
  const pid_t xterm = Spawn({"xterm", "-u8", "-geometry", "80x25+0+0", "-e", "sh", "-c", script}, env);
  ASSERT_GT(xterm, 0);
  auto keys = [&](const std::vector<std::string>& names) {
    std::vector<std::string> args = {"xdotool", "mousemove", "100", "100", "key", "--delay", "40"};
    args.insert(args.end(), names.begin(), names.end());
    EXPECT_EQ(RunToEnd(args, env), 0);
  };
  auto type = [&](const std::string& text) { EXPECT_EQ(RunToEnd({"xdotool", "type", "--delay", "40", text}, env), 0); };

  // keyecho is up once a plain key arrives.
  bool ready = false;
  for (int tries = 0; tries < 50 && !ready; ++tries) {
    keys({"x"});
    ready = WaitForFile(log, "78\n", std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(ready) << "keyecho did not start in xterm";
  keys({"alt+i", "alt+o", "alt+b", "alt+1"});
  EXPECT_TRUE(WaitForFile(log, "00 17\n00 18\n00 30\n00 78\n")) << ReadFileBytes(log);

  // Handed to a command, the terminal sends Alt as xterm's own setting says.
  type("shell");
  // The command's redirection makes its file once the terminal is handed over.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(shell); }, std::chrono::seconds(15))) << "the command did not start";
  keys({"alt+i", "Return", "ctrl+d"});
  ASSERT_TRUE(WaitForFile(shell, "\n")) << "the command did not run";
  // Taken back: Alt-O is Alt-O again.
  keys({"alt+o"});
  EXPECT_TRUE(WaitForFile(log, "00 18\n"));
  const std::string received = ReadFileBytes(log);
  EXPECT_EQ(received.substr(received.size() - 6), "00 18\n") << received;

  type("quit");
  ASSERT_TRUE(WaitForFile(dir.Path("ended"), "done")) << ReadFileBytes(log);
  keys({"alt+b", "Return", "ctrl+d"});
  ASSERT_TRUE(WaitForFile(after, "\n"));
  for (const std::string& path : {shell, after}) {
    const std::string text = ReadFileBytes(path);
    EXPECT_EQ(text.find("^["), std::string::npos) << path << ": " << text;
    EXPECT_NE(text.find("M-"), std::string::npos) << path << ": " << text;
  }
  Stop(xterm);
}

}  // namespace
}  // namespace quaylot::testing

#endif  // KEYECHO_BINARY

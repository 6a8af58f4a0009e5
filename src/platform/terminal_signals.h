// SPDX-License-Identifier: MIT
// The signals that end, stop or crash the program while it holds the terminal, and what
// their handlers may touch: flags that the key wait acts on, the terminal's emergency
// restore, output that gives up on a terminal that stopped reading, and standard error
// held back while the screen is up. A handler only sets flags or restores and re-raises.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace quaylot {

// Installs the handlers, keeping the previous ones, with every flag cleared.
void InstallTerminalSignals();
// Puts the previous handlers back.
void RestoreTerminalSignals();

// The end signal that came (SIGHUP, SIGTERM, SIGINT, SIGQUIT), or 0.
int EndSignal();
// The terminal has gone away: the program ends as on a hang-up.
void NoteHangUp();
// While the command interpreter runs, Ctrl-C, Ctrl-\ and stops are meant for it.
void SetShellRunning(bool running);
// Whether a stop was asked for (kill -TSTP) or the program went on after any stop.
bool JobSignalPending();
// Whether a stop was asked for, taking the request.
bool TakeStopRequest();
// The go-on after a stop has been answered (the terminal is taken again).
void ClearContinued();

// What puts the terminal back when the program crashes or ends by an uncaught
// exception: its normal modes and the `reset` sequences (at most kEmergencyResetBytes),
// written to `tty_fd` while the terminal is raw.
inline constexpr std::size_t kEmergencyResetBytes = 512;
void ArmEmergencyRestore(int tty_fd, const termios& normal_modes, std::string_view reset);
void SetTerminalRaw(bool raw);
// The terminal's normal modes back at once, as the emergency restore has them.
void RestoreNormalModes();
// The terminate handler restores the terminal before the program aborts; installed once.
void InstallTerminateRestore();

// Writes `bytes` whole. Once the program is told to end, the terminal may be one that
// has stopped reading (a frozen window, a stalled link): output then waits at most a
// second for room and is dropped after, so that the list is still saved and the program
// still ends.
void WriteToTerminal(int fd, std::string_view bytes);
// Whether output has been dropped so; curses would then wait for the terminal for ever.
bool OutputStalled();
// The terminal's writes block again, as before output was given a deadline.
void RestoreBlockingOutput();

// Standard error would scribble over the screen: kept from here until ReleaseStderr,
// which puts it back and shows what was written to it meanwhile.
void CaptureStderr();
void ReleaseStderr();

}  // namespace quaylot

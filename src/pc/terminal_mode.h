#pragma once

#include <string_view>

namespace larkspur {

/// Puts the terminal of fd into raw input: no echo, no line editing, keys as they come, Ctrl-C
/// still a signal. Returns false (and changes nothing) when fd is no terminal.
bool EnterRawInput(int fd);

/// Sets the bytes sent to outFd when the terminal is given back (at most 63 are kept).
void SetFarewell(int outFd, std::string_view bytes);

/// Sends the farewell and gives the terminal its own mode back; does nothing the second time.
/// Safe inside a signal handler.
void RestoreTerminal();

/// Makes a quit (Ctrl-\), a broken pipe and fatal signals restore the terminal before the
/// process dies of them as usual; a stop (Ctrl-Z) gives the terminal back until the continue.
void InstallRestoreHandlers();

/// Returns true, once, when a resize or a continue after a stop calls for a full repaint.
bool TakeRepaintRequest();

/// Returns true when a full repaint is called for, leaving the request in place.
bool IsRepaintRequested();

}  // namespace larkspur

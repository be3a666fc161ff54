#pragma once
// The command line of the desktop program: besides files and folders to convert, "--help" and
// "--version" are answered on standard output without opening a window.

#include <QString>

namespace fakturon {

enum class TInfoRequest { None, Help, Version };

// Help for "-h" or "--help", Version for "--version", whichever comes first; None when neither
// is given before a "--" (after it every argument is a path).
TInfoRequest InfoRequest(int argc, const char* const* argv);

// True where the toolkit would start on its default display platform (X11 or Wayland) and
// there is no display to connect to: neither DISPLAY nor WAYLAND_DISPLAY is set, and neither
// QT_QPA_PLATFORM nor a "-platform" argument chooses another platform.
bool DisplayMissing(int argc, const char* const* argv);
// Why the program does not start without a display, and what to use instead; ends in "\n".
QString NoDisplayText();

// The usage text of "--help", lines ending in "\n".
QString HelpText();
// Program, version and build for "--version", lines ending in "\n". Needs a QCoreApplication
// for the build date (the executable's modification time).
QString VersionInfoText();

} // namespace fakturon

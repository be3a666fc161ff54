#pragma once
// Small services of the desktop program that stand for shell calls: opening a document or a
// web/mail address with its associated program, showing a file in the file manager, the
// version text and the date of the executable. Every platform call of the desktop program's
// windows goes through here.

#include <functional>
#include <string>

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace fakturon {

// What OpenDocument hands to the desktop: a path (absolute, or relative to the current
// folder) becomes a file URL; a text with a scheme of two or more letters ("https:",
// "mailto:") is taken as an address. A one-letter scheme would be a drive letter, a path.
QUrl DocumentUrl(const std::string& target);

// Opens a file (path) or an address ("https://…", "mailto:…") with the associated program;
// false when the desktop has no program for it. Nothing passes through a shell.
bool OpenDocument(const std::string& path);
// Shows the file selected in the file manager (org.freedesktop.FileManager1 over D-Bus), else
// opens its folder. When neither works, failed is called on the UI thread, possibly after this
// function has returned: the file manager is asked asynchronously.
void RevealInExplorer(const std::string& path, std::function<void()> failed = {});
// Installs the toolkit's German texts (qtbase_de) for its standard dialogs, such as the
// buttons of the file dialog; false when they are not installed. Needs the application object.
bool InstallQtTranslations();
// "major.minor.patch" of the build, "?" when the build carries no version.
QString VersionText();
// The compiler of the build, e.g. "GCC 12.2.0".
QString CompilerText();
// Modification time of the running executable (local time); invalid when unknown.
QDateTime ExeFileDate();
// ExeFileDate in a format such as "dd.MM.yyyy"; an unknown date shows as 30.12.1899, the
// zero date.
QString FormatExeFileDate(const QString& format);

namespace testing {
enum class ShellAction { Open, Reveal };
// Replaces the shell calls of OpenDocument and RevealInExplorer (nullptr restores them), so
// that tests never launch programs. The handler's answer stands for the call's success: false
// for Open is "no program for it", false for Reveal "no file manager" (RevealInExplorer then
// opens the folder, again through the handler).
void SetShellHandler(std::function<bool(ShellAction, const std::string&)> handler);
} // namespace testing

} // namespace fakturon

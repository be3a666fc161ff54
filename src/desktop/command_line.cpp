/*
 * Reads the desktop program's command line before the application starts. It decides whether help
 * or version output is asked for and whether a display is missing, and supplies the texts written
 * in those cases.
 */
#include "desktop/command_line.h"

#include <cstring>

#include <QString>
#include <QSysInfo>
#include <QtGlobal>

#include "desktop/desktop_utils.h"

namespace fakturon {

TInfoRequest InfoRequest(int argc, const char* const* argv) {
  // Starts at 1 to skip the program name. The first matching option wins, so "--version -h" gives
  // Version.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0)
      break;
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)
      return TInfoRequest::Help;
    if (std::strcmp(arg, "--version") == 0)
      return TInfoRequest::Version;
  }
  return TInfoRequest::None;
}

bool DisplayMissing(int argc, const char* const* argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  // Only non-Darwin Unix can lack a display. Any one of the three variables with a non-empty value
  // means a display or a platform has been chosen.
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return false;
  // The toolkit reads "-platform name" and "--platform name" anywhere on the command line.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return false;
  return true;
#else
  (void)argc;
  (void)argv;
  return false; // the platform's own windowing is always there
#endif
}

QString NoDisplayText() {
  return QStringLiteral("Fakturon braucht eine grafische Oberfläche (keine Anzeige gefunden).\n"
                        "Für die Konsole: FakturonCli Datei.xml … (Hilfe: FakturonCli -h)\n");
}

QString HelpText() {
  // VersionText is "?" for a build without a version, so the first line then reads "Fakturon ?".
  return QStringLiteral(
             "Fakturon %1 – wandelt X-Rechnungen (UBL oder CII) in ZUGFeRD-PDF-Dateien um.\n"
             "\n"
             "Aufruf: Fakturon [Datei oder Ordner …]\n"
             "\n"
             "Öffnet das Programmfenster und wandelt gleich nach dem Start die angegebenen\n"
             "Dateien und die XML-Dateien der angegebenen Ordner um. Weitere X-Rechnungen\n"
             "lassen sich in das Fenster ziehen oder mit „X-Rechnungen öffnen …“ auswählen.\n"
             "\n"
             "Optionen:\n"
             "  -h, --help   diese Hilfe anzeigen\n"
             "  --version    Programm, Version und Build anzeigen\n"
             "  --           alle weiteren Angaben sind Dateien oder Ordner\n"
             "\n"
             "Ohne Fenster wandelt das Konsolenprogramm FakturonCli um.\n")
      .arg(VersionText());
}

QString VersionInfoText() {
  // The multi-argument arg fills %1 to %5 in one pass, so a percent sign inside a value is not
  // substituted a second time.
  return QStringLiteral("Fakturon %1\nBuild vom %2 (%3, Qt %4, %5)\n")
      .arg(VersionText(), FormatExeFileDate(QStringLiteral("dd.MM.yyyy hh:mm")), CompilerText(),
           QStringLiteral(QT_VERSION_STR), QSysInfo::buildCpuArchitecture());
}

} // namespace fakturon

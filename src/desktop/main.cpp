// Fakturon: the desktop program. Answers "--help" and "--version" without a window, and says in
// German when there is no display for one; otherwise reads the settings, applies the skin and shows
// the main window, which converts the paths given on the command line right after it appears.

#include <cstdio>

#include <QApplication>

#include "config/config.h"
#include "desktop/app_theme.h"
#include "desktop/command_line.h"
#include "desktop/desktop_utils.h"
#include "desktop/main_window.h"
#include "desktop/messages.h"

int main(int argc, char** argv) {
  if (const fakturon::TInfoRequest request = fakturon::InfoRequest(argc, argv);
      request != fakturon::TInfoRequest::None) {
    QCoreApplication core(argc, argv); // for the executable's path; no display needed
    const QString text = request == fakturon::TInfoRequest::Help ? fakturon::HelpText()
                                                                 : fakturon::VersionInfoText();
    std::fputs(text.toUtf8().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  // Without a display the toolkit would end the program with an English message of its own.
  if (fakturon::DisplayMissing(argc, argv)) {
    std::fputs(fakturon::NoDisplayText().toUtf8().constData(), stderr);
    return 1;
  }

  QApplication app(argc, argv); // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("Fakturon"));
  QApplication::setFont(fakturon::AppFont());
  // German texts for the toolkit's standard dialogs where the translations are installed.
  fakturon::InstallQtTranslations();

  QString settingsError;
  try {
    fakturon::Config();
  } catch (const std::exception& e) {
    // An unreadable settings file: work with the defaults and say why.
    fakturon::Config().ResetToDefaults();
    settingsError = QString::fromUtf8(e.what());
  }
  fakturon::ApplySkin(fakturon::Config().Skin);
  if (!settingsError.isEmpty())
    fakturon::ShowMessage(nullptr, fakturon::TMessageKind::Error, settingsError);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  fakturon::TfrmMain window(std::move(args));
  window.show();
  return QApplication::exec();
}

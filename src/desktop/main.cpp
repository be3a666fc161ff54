// Fakturon: the desktop program. Reads the settings, applies the skin and shows the main
// window, which converts the paths given on the command line right after it appears.

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "config/config.h"
#include "desktop/app_theme.h"
#include "desktop/main_window.h"
#include "desktop/messages.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv); // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("Fakturon"));
  QApplication::setFont(fakturon::AppFont());

  // German texts for the toolkit's standard dialogs where the translations are installed.
  QTranslator qtTranslations;
  if (qtTranslations.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslations);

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

/*
 * Wraps the desktop calls made by the program's windows: opening a path or address, revealing a
 * file over D-Bus, installing the toolkit's German texts, and formatting build data. OpenDocument
 * and RevealInExplorer first check g_shellHandler, which tests set through
 * testing::SetShellHandler. When it is empty, the real desktop services are used.
 */
#include "desktop/desktop_utils.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QUrl>

#ifndef FAKTURON_VERSION
#define FAKTURON_VERSION ""
#endif

namespace fakturon {
namespace {

std::function<bool(testing::ShellAction, const std::string&)> g_shellHandler;

} // namespace

QUrl DocumentUrl(const std::string& target) {
  const QString text = QString::fromStdString(target);
  if (!text.startsWith(QLatin1Char('/'))) {
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1)
      return url;
  }
  return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

bool OpenDocument(const std::string& path) {
  if (g_shellHandler)
    return g_shellHandler(testing::ShellAction::Open, path);
  return QDesktopServices::openUrl(DocumentUrl(path));
}

void RevealInExplorer(const std::string& path, std::function<void()> failed) {
  const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  const QString folder = QFileInfo(file).absolutePath();
  // Captures folder and failed by value because it may run from the D-Bus reply after this
  // function has returned.
  auto openFolder = [folder, failed] {
    if (!OpenDocument(QFile::encodeName(folder).toStdString()) && failed)
      failed();
  };
  if (g_shellHandler) {
    if (!g_shellHandler(testing::ShellAction::Reveal, path))
      openFolder();
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolder();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes the list of file URIs and a startup id, passed here as an empty string.
  call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
  // Asynchronous, so that a slow or absent file manager never blocks the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                   [watcher, openFolder](QDBusPendingCallWatcher*) {
                     if (watcher->isError())
                       openFolder();
                     watcher->deleteLater();
                   });
}

bool InstallQtTranslations() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // The translator is parented to the application, so an installed one lives as long as the
    // application does; one that fails to load is deleted at once.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QString VersionText() {
  const QString version = QStringLiteral(FAKTURON_VERSION);
  const QStringList parts = version.split(QLatin1Char('.'));
  if (version.isEmpty() || parts.size() < 3)
    return QStringLiteral("?");
  return parts.mid(0, 3).join(QLatin1Char('.'));
}

QString CompilerText() {
#if defined(__clang__)
  return QStringLiteral("Clang %1.%2.%3")
      .arg(__clang_major__)
      .arg(__clang_minor__)
      .arg(__clang_patchlevel__);
#elif defined(__GNUC__)
  return QStringLiteral("GCC %1.%2.%3").arg(__GNUC__).arg(__GNUC_MINOR__).arg(__GNUC_PATCHLEVEL__);
#else
  return QStringLiteral("C++-Compiler");
#endif
}

QDateTime ExeFileDate() {
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  if (!exe.exists())
    return QDateTime();
  return exe.lastModified().toLocalTime();
}

QString FormatExeFileDate(const QString& format) {
  QDateTime date = ExeFileDate();
  if (!date.isValid())
    date = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
  return date.toString(format);
}

namespace testing {
void SetShellHandler(std::function<bool(ShellAction, const std::string&)> handler) {
  g_shellHandler = std::move(handler);
}
} // namespace testing

} // namespace fakturon

#pragma once
// Shared set-up of the desktop tests: a private settings folder, the program's font and
// skin, message boxes and shell calls recorded instead of shown or launched, and sample
// invoices copied into a temporary folder (the PDFs are written beside them).

#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include "base/files.h"
#include "config/config.h"
#include "desktop/app_theme.h"
#include "desktop/desktop_utils.h"
#include "desktop/main_window.h"
#include "desktop/messages.h"
#include "support/test_support.h"

namespace fakturon::test {

struct RecordedMessage {
  TMessageKind kind;
  QString text;
};

struct RecordedShellCall {
  testing::ShellAction action;
  std::string path;
};

// Spins the event loop until the window's conversions have ended, the waiting ones included;
// false when they take longer than the timeout.
inline bool WaitForConversions(const TfrmMain& window, int timeoutMs = 120000) {
  return QTest::qWaitFor([&] { return !window.Busy(); }, timeoutMs);
}

class DesktopTestEnv {
public:
  DesktopTestEnv() {
    qputenv("XDG_CONFIG_HOME", FConfigHome.path().toUtf8());
    QApplication::setFont(AppFont());
    testing::SetMessageHandler([this](TMessageKind kind, const QString& text) {
      messages.push_back({kind, text});
      return answer;
    });
    testing::SetShellHandler([this](testing::ShellAction action, const std::string& path) {
      shellCalls.push_back({action, path});
      return action == testing::ShellAction::Open ? openSucceeds : revealSucceeds;
    });
  }
  ~DesktopTestEnv() {
    testing::SetMessageHandler(nullptr);
    testing::SetShellHandler(nullptr);
  }

  // Fresh settings (no file) for the next test.
  void ResetSettings() {
    QFile::remove(QString::fromStdString(ConfigFileName()));
    testing::ResetConfig(ConfigFileName());
    messages.clear();
    shellCalls.clear();
    answer = true;
    openSucceeds = true;
    revealSucceeds = true;
  }

  // A new folder below the test's temporary folder.
  std::string NewFolder(const QString& name) {
    const QString path = FWork.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path.toStdString();
  }

  // Two sample invoices that convert: the project's examples, else the shared corpus.
  static std::vector<std::string> SampleInvoices() {
    std::vector<std::string> files = XmlFilesBelow(std::string(FAKTURON_SOURCE_DIR) + "/examples");
    if (files.size() < 2) {
      const std::string corpus = CorpusDir();
      if (!corpus.empty())
        files = {corpus + "/xrechnung/technical-cases/cius/01.05_minimal_test_ubl.xml",
                 corpus + "/xrechnung/technical-cases/cius/01.05_minimal_test_uncefact.xml"};
    }
    std::vector<std::string> present;
    for (const std::string& f : files)
      if (FileExists(f))
        present.push_back(f);
    return present;
  }

  // Copies of the first `count` sample invoices in the folder; empty when there are too few.
  static std::vector<std::string> CopySamples(const std::string& folder, std::size_t count) {
    const std::vector<std::string> samples = SampleInvoices();
    std::vector<std::string> copies;
    if (samples.size() < count)
      return copies;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string target = JoinPath(folder, FileNameOf(samples[i]));
      QFile::copy(QString::fromStdString(samples[i]), QString::fromStdString(target));
      copies.push_back(target);
    }
    return copies;
  }

  std::vector<RecordedMessage> messages;
  std::vector<RecordedShellCall> shellCalls;
  bool answer = true; // the answer to every question
  // What the recorded shell calls report: a program opened the file or folder, the file
  // manager showed the file.
  bool openSucceeds = true;
  bool revealSucceeds = true;

private:
  QTemporaryDir FConfigHome;
  QTemporaryDir FWork;
};

} // namespace fakturon::test

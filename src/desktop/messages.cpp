/*
 * Sends every message of the desktop program either to a handler installed by a test or to a modal
 * QMessageBox with German captions. The handler is one global shared by all calls. While it is
 * set, ShowMessage returns its answer and opens no box, until SetMessageHandler(nullptr) clears
 * it.
 */
#include "desktop/messages.h"

#include <QMessageBox>
#include <QPushButton>

namespace fakturon {
namespace {

std::function<bool(TMessageKind, const QString&)> g_handler;

} // namespace

bool ShowMessage(QWidget* parent, TMessageKind kind, const QString& text) {
  if (g_handler)
    return g_handler(kind, text);
  switch (kind) {
  case TMessageKind::Error:
    QMessageBox::critical(parent, QStringLiteral("Fehler"), text);
    return true;
  case TMessageKind::Warning:
    QMessageBox::warning(parent, QStringLiteral("Warnung"), text);
    return true;
  case TMessageKind::Information:
    QMessageBox::information(parent, QStringLiteral("Information"), text);
    return true;
  case TMessageKind::Question: {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // With No as the default button, pressing Enter declines the question.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nein"));
    return box.exec() == QMessageBox::Yes;
  }
  }
  // Only a kind outside the four listed ones reaches this line.
  return false;
}

namespace testing {
void SetMessageHandler(std::function<bool(TMessageKind, const QString&)> handler) {
  g_handler = std::move(handler);
}
} // namespace testing

} // namespace fakturon

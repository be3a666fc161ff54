#pragma once
// Message boxes of the desktop program, replaceable for tests so that they never block.

#include <functional>

#include <QString>

class QWidget;

namespace fakturon {

enum class TMessageKind { Error, Warning, Information, Question };

// Shows a modal message with an OK button, or for Question with Yes and No (default No).
// Returns true for OK or Yes.
bool ShowMessage(QWidget* parent, TMessageKind kind, const QString& text);

namespace testing {
// Answers every message instead of a box (nullptr restores the boxes).
void SetMessageHandler(std::function<bool(TMessageKind, const QString&)> handler);
} // namespace testing

} // namespace fakturon

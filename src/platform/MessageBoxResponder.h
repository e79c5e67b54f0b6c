#pragma once

#include "Dialogs.h"

namespace platform {

// Shows boxes with QMessageBox, without a title: OK boxes without an icon,
// and Yes/No questions with the question icon. A box belongs to its owner's
// window, or to the window in front when it has no owner, and stays on top
// while a window of the program does, which would otherwise cover it.
class MessageBoxResponder final : public DialogResponder {
public:
    Answer respond(BoxKind kind, const QString& text, QWidget* owner) override;
    Answer respondExplained(const ExplainedDialog& dialog, QWidget* owner) override;
};

}  // namespace platform

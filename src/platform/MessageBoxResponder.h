#pragma once

#include "Dialogs.h"

namespace platform {

// Shows boxes with QMessageBox, without a title: OK boxes without an icon,
// and Yes/No questions with the question icon.
class MessageBoxResponder final : public DialogResponder {
public:
    Answer respond(BoxKind kind, const QString& text) override;
    Answer respondExplained(const ExplainedDialog& dialog) override;
};

}  // namespace platform

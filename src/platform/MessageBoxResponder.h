#pragma once

#include "Dialogs.h"

namespace platform {

// Shows boxes with QMessageBox: OK boxes, and Yes/No with a question icon.
class MessageBoxResponder final : public DialogResponder {
public:
    Answer respond(BoxKind kind, const QString& text) override;
    Answer respondExplained(const ExplainedDialog& dialog) override;
};

}  // namespace platform

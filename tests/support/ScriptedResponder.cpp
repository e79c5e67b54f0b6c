/*
 * Stands in for real dialog boxes in tests: each box is recorded, a queued callback runs as if the
 * box were open, and then a queued answer or a default is returned. Creating the scoped object
 * puts the responder in place, and destroying it gives the former one back.
 */
#include "ScriptedResponder.h"

namespace testing_support {

QStringList ScriptedResponder::texts() const {
    QStringList result;
    for (const auto& box : shown_) result << box.text;
    return result;
}

platform::Answer ScriptedResponder::respond(platform::BoxKind kind, const QString& text, QWidget* owner) {
    shown_.push_back({kind, text, owner, {}, {}});
    if (!whileOpen_.empty()) {
        // Taken off the queue before it runs, so a box opened by the callback does not start the
        // same callback again.
        auto callback = std::move(whileOpen_.front());
        whileOpen_.pop_front();
        callback();
    }
    if (!answers_.empty()) {
        const auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    return kind == platform::BoxKind::Question ? platform::Answer::No : platform::Answer::Ok;
}

platform::Answer ScriptedResponder::respondExplained(const platform::ExplainedDialog& dialog,
                                                     QWidget* owner) {
    const platform::Answer answer = respond(platform::BoxKind::Explained, dialog.message, owner);
    if (!shown_.empty()) {
        shown_.back().explanation = dialog.explanation;
        shown_.back().captions = {dialog.actionCaption, dialog.cancelCaption};
    }
    // With no queued answer respond() returns Ok for this kind, which becomes Cancel here.
    return answer == platform::Answer::Action ? answer : platform::Answer::Cancel;
}

ScopedScriptedResponder::ScopedScriptedResponder()
    : responder_(std::make_shared<ScriptedResponder>()),
      previous_(platform::Dialogs::setResponder(responder_)) {}

ScopedScriptedResponder::~ScopedScriptedResponder() { platform::Dialogs::setResponder(previous_); }

}  // namespace testing_support

#include "Dialogs.h"

#include "DebugLog.h"

namespace platform {
namespace {

// Without a desktop (a headless tool, or before the application installs
// its responder) a box cannot be shown: log it and answer the safe default.
class HeadlessResponder final : public DialogResponder {
public:
    Answer respond(BoxKind kind, const QString& text, QWidget*) override {
        debugLog(QStringLiteral("[box] ") + text);
        return kind == BoxKind::Question ? Answer::No : Answer::Ok;
    }
};

std::shared_ptr<DialogResponder>& currentResponder() {
    static std::shared_ptr<DialogResponder> responder = std::make_shared<HeadlessResponder>();
    return responder;
}

std::function<void()>& afterBoxClosed() {
    static std::function<void()> callback;
    return callback;
}

// Every box goes through here: respond(responder) shows it and gives the answer.
template <typename Respond>
Answer ask(Respond respond) {
    // Hold a reference so a responder replaced while the box is open stays alive.
    const auto responder = currentResponder();
    const Answer answer = respond(*responder);
    if (afterBoxClosed()) afterBoxClosed()();
    return answer;
}

Answer ask(BoxKind kind, const QString& text, QWidget* owner) {
    return ask([&](DialogResponder& responder) { return responder.respond(kind, text, owner); });
}

}  // namespace

Answer DialogResponder::respondExplained(const ExplainedDialog& dialog, QWidget* owner) {
    return respond(BoxKind::Explained, dialog.message + QStringLiteral("\n\n") + dialog.explanation, owner);
}

void Dialogs::message(const QString& text, QWidget* owner) { ask(BoxKind::Message, text, owner); }

bool Dialogs::askYesNo(const QString& text, QWidget* owner) {
    return ask(BoxKind::Question, text, owner) == Answer::Yes;
}

bool Dialogs::askWithExplanation(const ExplainedDialog& dialog, QWidget* owner) {
    return ask([&](DialogResponder& responder) { return responder.respondExplained(dialog, owner); }) ==
           Answer::Action;
}

std::shared_ptr<DialogResponder> Dialogs::setResponder(std::shared_ptr<DialogResponder> responder) {
    if (!responder) responder = std::make_shared<HeadlessResponder>();
    return std::exchange(currentResponder(), std::move(responder));
}

std::shared_ptr<DialogResponder> Dialogs::responder() { return currentResponder(); }

QuietBoxes::QuietBoxes() : previous_(Dialogs::setResponder(std::make_shared<HeadlessResponder>())) {}

QuietBoxes::~QuietBoxes() { Dialogs::setResponder(previous_); }

void Dialogs::setAfterBoxClosed(std::function<void()> callback) { afterBoxClosed() = std::move(callback); }

}  // namespace platform

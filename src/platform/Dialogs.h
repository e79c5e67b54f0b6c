#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace platform {

// The one way the program asks the member anything outside its windows:
// modal OK boxes and Yes/No questions. The real program installs a
// responder that shows QMessageBox; tests install a scripted one.
enum class BoxKind { Message, Question };
enum class Answer { Ok, Yes, No };

class DialogResponder {
public:
    virtual ~DialogResponder() = default;
    virtual Answer respond(BoxKind kind, const QString& text) = 0;
};

class Dialogs {
public:
    // Shows text in a modal box with an OK button; returns when it closes.
    static void message(const QString& text);
    // Asks a Yes/No question; true when the answer is Yes.
    static bool askYesNo(const QString& text);

    // Replaces the responder; returns the previous one.
    static std::shared_ptr<DialogResponder> setResponder(std::shared_ptr<DialogResponder> responder);
    static std::shared_ptr<DialogResponder> responder();

    // Runs after every box has closed (the real program re-activates the
    // window that was in front, as the desktop does).
    static void setAfterBoxClosed(std::function<void()> callback);
};

}  // namespace platform

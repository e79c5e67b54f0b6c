#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace platform {

// The one way the program asks the member anything outside its windows:
// modal OK boxes and Yes/No questions. The real program installs a
// responder that shows QMessageBox; tests install a scripted one.
enum class BoxKind { Message, Question, Explained };
enum class Answer { Ok, Yes, No, Action, Cancel };

// A dialog with a message, an explanation below it, an action (default)
// button and a cancel button with the caller's captions.
struct ExplainedDialog {
    QString message;
    QString explanation;
    QString actionCaption;
    QString cancelCaption;
};

// owner: the window a box belongs to, shown above it and blocked while it
// is open; nullptr for whichever window of the program is in front.
class DialogResponder {
public:
    virtual ~DialogResponder() = default;
    virtual Answer respond(BoxKind kind, const QString& text, QWidget* owner) = 0;
    // By default shown as a box of kind Explained with the message, an
    // empty line and the explanation; any answer but Action is a cancel.
    virtual Answer respondExplained(const ExplainedDialog& dialog, QWidget* owner);
};

class Dialogs {
public:
    // Shows text in a modal box with an OK button; returns when it closes.
    static void message(const QString& text, QWidget* owner = nullptr);
    // Asks a Yes/No question; true when the answer is Yes.
    static bool askYesNo(const QString& text, QWidget* owner = nullptr);
    // Shows the dialog; true when the action button was pressed, false for
    // the cancel button or any other way of leaving it.
    static bool askWithExplanation(const ExplainedDialog& dialog, QWidget* owner = nullptr);

    // Replaces the responder; returns the previous one.
    static std::shared_ptr<DialogResponder> setResponder(std::shared_ptr<DialogResponder> responder);
    static std::shared_ptr<DialogResponder> responder();

    // Runs after every box has closed (the real program re-activates the
    // window that was in front, as the desktop does).
    static void setAfterBoxClosed(std::function<void()> callback);
};

// While it lives, boxes are not shown: each is written to the debug output
// and answered with its safe default (OK, No). For a follow-up request whose
// failure the member has just been told about.
class QuietBoxes {
public:
    QuietBoxes();
    ~QuietBoxes();
    QuietBoxes(const QuietBoxes&) = delete;
    QuietBoxes& operator=(const QuietBoxes&) = delete;

private:
    std::shared_ptr<DialogResponder> previous_;
};

}  // namespace platform

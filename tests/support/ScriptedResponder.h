#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "platform/Dialogs.h"

namespace testing_support {

// Answers boxes from a queue instead of showing them, records every text
// shown, and can run a callback while a box is "open" (as the event loop
// would fire timers inside a real modal box).
class ScriptedResponder final : public platform::DialogResponder {
public:
    struct Shown {
        platform::BoxKind kind;
        QString text;
        QWidget* owner = nullptr;
        // Explained dialogs only: the explanation and the two captions.
        QString explanation;
        QStringList captions;
    };

    void queueAnswer(platform::Answer answer) { answers_.push_back(answer); }
    // Runs once, inside the next box, before it is answered.
    void whileNextBoxOpen(std::function<void()> callback) { whileOpen_.push_back(std::move(callback)); }

    const std::vector<Shown>& shown() const { return shown_; }
    QStringList texts() const;
    void clear() { shown_.clear(); }

    platform::Answer respond(platform::BoxKind kind, const QString& text, QWidget* owner) override;
    // Records the message as the text; unanswered, it counts as a cancel.
    platform::Answer respondExplained(const platform::ExplainedDialog& dialog, QWidget* owner) override;

private:
    std::deque<platform::Answer> answers_;
    std::deque<std::function<void()>> whileOpen_;
    std::vector<Shown> shown_;
};

// Installs a scripted responder for the lifetime of the object.
class ScopedScriptedResponder {
public:
    ScopedScriptedResponder();
    ~ScopedScriptedResponder();
    ScriptedResponder* operator->() const { return responder_.get(); }
    ScriptedResponder& operator*() const { return *responder_; }

private:
    std::shared_ptr<ScriptedResponder> responder_;
    std::shared_ptr<platform::DialogResponder> previous_;
};

}  // namespace testing_support

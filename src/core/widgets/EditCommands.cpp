/*
 * Turns the name of an Edit item into the matching call on a Qt text control. The control's class
 * picks the routine: one for line edits, one template for the two document editors. Both test copy
 * and select-all before the read-only check, so these two still work on a read-only control. True
 * means a call was made, not that the text changed.
 */
#include "core/widgets/EditCommands.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace core {
namespace {

// QTextEdit and QPlainTextEdit offer the same calls but share no base class that declares them,
// hence a template.
template <class TextControl>
bool performOnTextDocument(const QString& name, TextControl* control) {
    const bool editable = !control->isReadOnly();
    if (name == QLatin1String("EditCopy")) {
        control->copy();
    } else if (name == QLatin1String("EditSelectAll")) {
        control->selectAll();
    } else if (!editable) {
        return false;
    } else if (name == QLatin1String("EditUndo")) {
        control->undo();
    } else if (name == QLatin1String("EditCut")) {
        control->cut();
    } else if (name == QLatin1String("EditPaste")) {
        control->paste();
    } else if (name == QLatin1String("EditClear")) {
        control->textCursor().removeSelectedText();
    } else {
        return false;
    }
    return true;
}

bool performOnLineEdit(const QString& name, QLineEdit* edit) {
    const bool editable = !edit->isReadOnly();
    if (name == QLatin1String("EditCopy")) {
        edit->copy();
    } else if (name == QLatin1String("EditSelectAll")) {
        edit->selectAll();
    } else if (!editable) {
        return false;
    } else if (name == QLatin1String("EditUndo")) {
        edit->undo();
    } else if (name == QLatin1String("EditCut")) {
        edit->cut();
    } else if (name == QLatin1String("EditPaste")) {
        edit->paste();
    } else if (name == QLatin1String("EditClear")) {
        // Without a selection del() would remove the character after the cursor, so the command
        // then does nothing but still returns true.
        if (edit->hasSelectedText()) edit->del();
    } else {
        return false;
    }
    return true;
}

}  // namespace

// A null target, as when nothing has the focus, fails all three casts and gives false.
bool performEditCommand(const QString& itemName, QWidget* target) {
    if (auto* line = qobject_cast<QLineEdit*>(target)) return performOnLineEdit(itemName, line);
    if (auto* text = qobject_cast<QTextEdit*>(target)) return performOnTextDocument(itemName, text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) return performOnTextDocument(itemName, plain);
    return false;
}

bool performEditCommandOnFocus(const QString& itemName) {
    return performEditCommand(itemName, QApplication::focusWidget());
}

}  // namespace core

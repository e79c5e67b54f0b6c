#pragma once

#include <QString>

class QWidget;

namespace core {

// Carries out a standard Edit item ("EditUndo", "EditCut", "EditCopy",
// "EditPaste", "EditClear", "EditSelectAll") on a text control; other
// widgets and unknown names are left alone. Returns true when it acted.
bool performEditCommand(const QString& itemName, QWidget* target);

// The same on the control that has the keyboard focus.
bool performEditCommandOnFocus(const QString& itemName);

}  // namespace core

#pragma once

#include <QString>

namespace mainwindow {

// What the main window's top row shows for the account the engine holds.
struct AccountRow {
    QString label;
    bool loginVisible = false;
    bool registerVisible = false;
    QString registerCaption;
    bool logoutVisible = false;
    bool groupsEnabled = false;
};

// Not signed in (no ID token), guest (token, no user name) or named member.
AccountRow accountRow(const QString& idToken, const QString& userName);

}  // namespace mainwindow

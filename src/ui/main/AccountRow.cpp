/*
 * Decides what the account row shows from two texts. An empty token means logged out, whatever the
 * user name; with a token, an empty name means a guest, who is offered "Claim Account" beside
 * logging out.
 */
#include "ui/main/AccountRow.h"

namespace mainwindow {

AccountRow accountRow(const QString& idToken, const QString& userName) {
    AccountRow row;
    if (idToken.isEmpty()) {
        row.label = QStringLiteral("Not logged in.");
        row.loginVisible = true;
        row.registerVisible = true;
        row.registerCaption = QStringLiteral("Register");
        return row;
    }
    const bool guest = userName.isEmpty();
    row.label = QStringLiteral("Logged in as ") + (guest ? QStringLiteral("Guest User") : userName);
    row.registerVisible = guest;
    row.registerCaption = guest ? QStringLiteral("Claim Account") : QStringLiteral("Register");
    row.logoutVisible = true;
    row.groupsEnabled = true;
    return row;
}

}  // namespace mainwindow

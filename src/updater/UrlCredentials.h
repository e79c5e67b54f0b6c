#pragma once

#include <QString>
#include <Qt>

namespace Tarn {

// A user name and password written into an address before its host.
struct UrlCredentials {
    bool found = false;
    QString username;
    QString password;
};

// Takes "scheme://name:password@" credentials out of url (the name and
// password percent-decoded) and then any other user-info that is left, so
// that no transfer carries a login the server did not ask for. Only the
// "name:password" form counts as credentials; whether the scheme's letters
// may be capitals is the caller's choice.
UrlCredentials TakeUrlCredentials(QString& url, Qt::CaseSensitivity schemeCase);

// The address without the user-info of its authority (everything up to its
// last "@"), as libcurl would otherwise send it as a login.
QString WithoutUserInfo(const QString& url);

}  // namespace Tarn

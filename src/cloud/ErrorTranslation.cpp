/*
 * Turns a service's error text into a sentence for the member by scanning an ordered table of code
 * fragments; the first fragment found in the text decides, and a text that matches none comes back
 * as it was.
 */
#include "cloud/ErrorTranslation.h"

#include <utility>
#include <vector>

namespace cloud {
namespace {

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid between calls.
const std::vector<std::pair<QString, QString>>& errorTable() {
    static const QString accountNotFound = QStringLiteral("Account not found or password incorrect.");
    static const QString invalidData = QStringLiteral(
        "API reported invalid data. Please download a new build of the software and try again.");
    // Order matters: the specific INVALID_ codes come before the generic fragments.
    static const std::vector<std::pair<QString, QString>> table = {
        {"INVALID_EMAIL", "The email entered is not valid, try again."},
        {"WEAK_PASSWORD",
         "Password should be at least 6 characters, and have at least one each of an uppercase character and "
         "symbol."},
        {"EMAIL_NOT_FOUND", accountNotFound},
        {"USER_NOT_FOUND", accountNotFound},
        {"INVALID_PASSWORD", accountNotFound},
        {"USER_DISABLED", accountNotFound},
        {"INVALID_ID_TOKEN", "Invalid ID token. Please log in again manually."},
        {"INVALID_REFRESH_TOKEN", "Invalid refresh token. Please log in again manually."},
        {"MISSING_REFRESH_TOKEN", "Missing refresh token. Please log in again manually."},
        {"EMAIL_EXISTS", "This email address already has an account."},
        {"OPERATION_NOT_ALLOWED", "Sign-in is currently disabled. Please try again later."},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", "Too many attempts. Please try again later."},
        {"EXPIRED_OOB_CODE", "Code has expired. Please request a new code and try again."},
        {"INVALID_OOB_CODE",
         "Code is invalid. Please try again. If the error persists, request a new code and try again."},
        {"INVALID_", invalidData},
        {"_INVALID", invalidData},
    };
    return table;
}

}  // namespace

QString TranslateErrorCode(const QString& text) {
    for (const auto& [key, sentence] : errorTable()) {
        // The fragment may sit anywhere in the text, in upper or lower case. "INVALID_PASSWORD"
        // also contains "INVALID_", but its own row comes first and gives the account sentence;
        // "INVALID_GRANT_TYPE" has no row of its own and falls through to the generic one.
        if (text.contains(key, Qt::CaseInsensitive)) return sentence;
    }
    // An empty text matches no row, so it stays empty.
    return text;
}

}  // namespace cloud

#include <gtest/gtest.h>

#include "cloud/ErrorTranslation.h"

namespace {

// One text serves an unknown email, an unknown user, a wrong password and a disabled account, so
// the member cannot tell from it which case applied.
const QString kAccountNotFound = "Account not found or password incorrect.";
const QString kInvalidData =
    "API reported invalid data. Please download a new build of the software and try again.";

struct Case {
    const char* input;
    QString expected;
};

TEST(TranslateErrorCode, KnownCodesAndFragments) {
    // A key only has to occur somewhere in the input, and the whole input is then replaced: the
    // detail after TOO_MANY_ATTEMPTS_TRY_LATER does not reach the member.
    const Case cases[] = {
        {"INVALID_EMAIL", "The email entered is not valid, try again."},
        {"WEAK_PASSWORD : Password should be at least 6 characters",
         "Password should be at least 6 characters, and have at least one each of an uppercase character and "
         "symbol."},
        {"EMAIL_NOT_FOUND", kAccountNotFound},
        {"USER_NOT_FOUND", kAccountNotFound},
        {"INVALID_PASSWORD", kAccountNotFound},
        {"USER_DISABLED", kAccountNotFound},
        {"INVALID_ID_TOKEN", "Invalid ID token. Please log in again manually."},
        {"INVALID_REFRESH_TOKEN", "Invalid refresh token. Please log in again manually."},
        {"MISSING_REFRESH_TOKEN", "Missing refresh token. Please log in again manually."},
        {"EMAIL_EXISTS", "This email address already has an account."},
        {"OPERATION_NOT_ALLOWED", "Sign-in is currently disabled. Please try again later."},
        {"TOO_MANY_ATTEMPTS_TRY_LATER : Access disabled", "Too many attempts. Please try again later."},
        {"EXPIRED_OOB_CODE", "Code has expired. Please request a new code and try again."},
        {"INVALID_OOB_CODE",
         "Code is invalid. Please try again. If the error persists, request a new code and try again."},
        {"INVALID_GRANT_TYPE", kInvalidData},
        {"PASSWORD_INVALID", kInvalidData},
        // Letter case is ignored, also in a kit's transport error text.
        {"invalid_email", "The email entered is not valid, try again."},
        {"curl: Invalid_argument given", kInvalidData},
        // The table order decides, not the position in the text.
        {"EMAIL_EXISTS then INVALID_EMAIL", "The email entered is not valid, try again."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cloud::TranslateErrorCode(QString::fromUtf8(c.input)), c.expected) << c.input;
    }
}

TEST(TranslateErrorCode, TextWithoutKeyComesBackUnchanged) {
    for (const QString& text : {QString("Auth token is expired"), QString(), QString("Permission denied")}) {
        // Empty text comes back empty. FrameTest also expects the first text to arrive unchanged
        // in LastError.
        EXPECT_EQ(cloud::TranslateErrorCode(text), text);
    }
}

}  // namespace

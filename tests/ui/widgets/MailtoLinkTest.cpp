// A page's mailto: link gives the mail program the fields a page may fill in.
#include <gtest/gtest.h>

#include "kits/QStringPrinter.h"
#include "ui/widgets/MailtoLink.h"

namespace {

// Field names are compared decoded and without regard to case, so %61ttach is dropped as attach
// while %62ody stays as body. An empty field between two & signs goes, a subject without a value
// stays, and the question mark goes when no field is left.
TEST(MailtoLinkTest, OnlyTheSubjectBodyCcAndBccGoToTheMailProgram) {
    const struct {
        const char* link;
        const char* given;
    } cases[] = {
        {"mailto:a@example.org?subject=Hi&body=Text&attach=/etc/passwd",
         "mailto:a@example.org?subject=Hi&body=Text"},
        {"mailto:a@example.org?Subject=Hi%20there&CC=b@example.org&bcc=c@example.org&to=d@example.org&x-"
         "attach=f#top",
         "mailto:a@example.org?Subject=Hi%20there&CC=b@example.org&bcc=c@example.org"},
        {"MAILTO:a@example.org?body=a%26b%3Dc&attachment=x", "mailto:a@example.org?body=a%26b%3Dc"},
        {"mailto:?subject=x&%61ttach=y&%62ody=z", "mailto:?subject=x&body=z"},
        {"mailto:a@example.org,b@example.org?attach=x", "mailto:a@example.org,b@example.org"},
        {"mailto:a@example.org?subject&&body=", "mailto:a@example.org?subject&body="},
        {"mailto:a@example.org", "mailto:a@example.org"},
        {"http://example.org/?subject=x", ""},
        {"file:///etc/passwd", ""},
    };
    for (const auto& c : cases) {
        const QUrl given = ui::mailtoForDesktop(QUrl(QString::fromUtf8(c.link)));
        // Compared fully encoded, because a body of a%26b%3Dc must keep its escapes: decoded, its
        // & would begin a new field.
        EXPECT_EQ(given.toString(QUrl::FullyEncoded), QString::fromUtf8(c.given)) << c.link;
    }
}

}  // namespace

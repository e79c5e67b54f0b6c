#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "kits/NetworkPolicy.h"

namespace {

TEST(NetworkPolicy, PlainHttpOnlyToThisComputer) {
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://www.example.com/page", true},
        {"HTTPS://www.example.com:8443/", true},
        {"http://127.0.0.1:8080/page", true},
        {"http://127.5.6.7/", true},
        {"http://localhost/", true},
        {"http://[::1]:99/", true},
        {"http://www.example.com/page", false},
        {"http://10.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"https:///nohost", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kits::addressAllowed(QUrl(QString::fromLatin1(c.address))), c.allowed) << c.address;
}

// The system folder is used only when OpenSSL can find roots in it by hash.
TEST(NetworkPolicy, AFolderHoldsHashedLinksOnlyWithAFileNamedLikeOne) {
    struct Case {
        QStringList files;
        QStringList folders;
        bool expected;
    };
    const Case cases[] = {
        {{"ca-certificates.crt", "Root_CA.pem", "1a2b3c4d.0"}, {}, true},
        {{"ca-certificates.crt", "Root_CA.pem", "1a2b3c4d.1"}, {}, false},
        {{"1a2b3c4d.0.pem", "a.0"}, {"5e6f7a8b.0"}, false},
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        for (const QString& name : c.files) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        for (const QString& name : c.folders) ASSERT_TRUE(QDir(folder.path()).mkdir(name));
        EXPECT_EQ(kits::holdsHashedLink(folder.path().toLocal8Bit().constData()), c.expected)
            << c.files.join(' ').toStdString();
    }
    EXPECT_FALSE(kits::holdsHashedLink("/no/such/folder"));
}

}  // namespace

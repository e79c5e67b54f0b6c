#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "SilentHandshake.h"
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

// A GET of url made as every transfer of the program is made: a fresh
// handle set up by the policy alone. Its error text, "" when it succeeded.
QString getUnderPolicy(const std::string& url, const kits::NetworkPolicy& policy) {
    kits::ensureCurlReady();
    CURL* easy = curl_easy_init();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    kits::applyNetworkPolicy(easy, policy);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (code == CURLE_OK) return {};
    return QStringLiteral("GET %1 failed: %2 (%3)")
        .arg(QString::fromStdString(url), QString::fromUtf8(curl_easy_strerror(code)),
             QString::fromUtf8(errorBuffer));
}

// The connect time-out of the policy ends every transfer whose peer takes the
// connection and never answers its handshake, not only the REST client's
// Connect, which sets a whole-transfer time-out of its own as well.
TEST(NetworkPolicy, ATransferEndsAtTheConnectTimeOutSetWhenTheHandshakeNeverComes) {
    kits::NetworkPolicy policy;
    policy.connectTimeoutMs = 300;
    // Past the default connect time-out, so that only the one set can end the
    // transfer before it; and an end, should the set one not apply at all.
    policy.deadlineMs = kits::NetworkPolicy::kDefaultConnectTimeoutMs + 15000;
    EXPECT_TRUE(testing_support::silentHandshakeEndsAtTheTimeOutSetIn([&policy](int port) {
        return getUnderPolicy("https://127.0.0.1:" + std::to_string(port) + "/", policy);
    }));
}

}  // namespace

#include <gtest/gtest.h>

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

}  // namespace

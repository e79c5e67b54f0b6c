#include <gtest/gtest.h>

#include <cstdlib>

#include "feedupdater/ProxySetting.h"

namespace {

using feedupdater::ProxySetting;
using feedupdater::UpdateHTTPSocket;

QString optionFor(const ProxySetting& setting) {
    UpdateHTTPSocket carrier;
    feedupdater::SetSocketProxyWindows(carrier, setting);
    return feedupdater::proxyOption(carrier);
}

TEST(ProxySetting, TableOfProxyTexts) {
    const struct {
        const char* text;
        const char* option;  // "" means not set
    } cases[] = {
        {"proxy.lan:8080", "proxy.lan:8080"},
        {"proxy.lan", "proxy.lan"},
        {"proxy.lan:0", "proxy.lan"},
        {"proxy.lan:8080x", "proxy.lan:8080"},
        {"proxy.lan:80.9", "proxy.lan:80"},
        {"http=a.lan:80 https=b.lan:443", "a.lan:80"},
        {"HTTP=a.lan:80 ftp=c.lan:21", "a.lan:80"},
        {"https=b.lan:443 ftp=c.lan:21", ""},
        {"http=a.lan:80 http=b.lan", "b.lan:80"},
        {"http=a.lan:80", "http=a.lan:80"},
        {" proxy.lan:8080", ""},
        {"http=a.lan:80;https=b.lan:443", "http=a.lan:80"},
        {"proxy.lan:-5", "proxy.lan"},
        {"proxy.lan:99999999999", "proxy.lan"},
        {"proxy.lan:8080:9", "proxy.lan:8080"},
        {":8080", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optionFor({true, QString::fromLatin1(c.text)}), QString::fromLatin1(c.option)) << c.text;
}

TEST(ProxySetting, SwitchedOffOrEmptyLeavesTheCarrier) {
    EXPECT_EQ(optionFor({false, QStringLiteral("proxy.lan:8080")}), QString());
    UpdateHTTPSocket carrier{QStringLiteral("kept.lan"), 3128};
    feedupdater::SetSocketProxyWindows(carrier, ProxySetting{true, QString()});
    EXPECT_EQ(feedupdater::proxyOption(carrier), QStringLiteral("kept.lan:3128"));
}

TEST(ProxySetting, EnvironmentSettingKeepsHostAndPortOnly) {
    const struct {
        const char* value;
        const char* option;
    } cases[] = {
        {"http://proxy.lan:3128/", "proxy.lan:3128"},
        {"http://user:secret@proxy.lan:3128", "proxy.lan:3128"},
        {"proxy.lan:8080", "proxy.lan:8080"},
        {"", ""},
    };
    const QByteArray saved = qgetenv("https_proxy");
    for (const char* other : {"HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) qunsetenv(other);
    for (const auto& c : cases) {
        qputenv("https_proxy", c.value);
        EXPECT_EQ(optionFor(feedupdater::environmentProxySetting()), QString::fromLatin1(c.option))
            << c.value;
    }
    qputenv("https_proxy", saved);
}

}  // namespace

/*
 * Checks how service addresses, the CA file path and the API key are taken from environment
 * variables, and when the built-in values stand. The fixture tests set a variable, then call
 * ServiceSettings::current() and compare the result with literals or with defaults(). The
 * environment belongs to the whole process, so the fixture clears these variables before a test
 * and puts them back afterwards. The ServiceSettingsParse tests need no environment: they cover
 * parsing a URL and writing one.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include "QStringPrinter.h"
#include "kits/ServiceSettings.h"

using kits::ServiceEndpoint;
using kits::ServiceSettings;

namespace {

// A variable set by a fixture test must be listed here, since clearing and restoring go by this
// list; one left out would leak into later tests.
const char* const kVariables[] = {"QUORVANE_IDENTITY_URL", "QUORVANE_TOKEN_URL",     "QUORVANE_DATABASE_URL",
                                  "QUORVANE_SITE_URL",     "QUORVANE_ANALYTICS_URL", "QUORVANE_CA_FILE",
                                  "QUORVANE_API_KEY"};

// Clears the overrides for the test and restores what the test run had.
class ServiceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            // qgetenv gives an empty array both for an unset variable and for one set to nothing,
            // so wasSet_ records the difference. Both must be read before the variable is unset.
            saved_.append(qgetenv(name));
            wasSet_.append(qEnvironmentVariableIsSet(name));
            qunsetenv(name);
        }
    }
    void TearDown() override {
        for (int i = 0; i < std::ssize(kVariables); ++i) {
            if (wasSet_[i]) {
                qputenv(kVariables[i], saved_[i]);
            } else {
                qunsetenv(kVariables[i]);
            }
        }
    }

private:
    QList<QByteArray> saved_;
    QList<bool> wasSet_;
};

ServiceEndpoint endpoint(const char* host, int port, bool tls) { return ServiceEndpoint{host, port, tls}; }

}  // namespace

TEST_F(ServiceSettingsTest, DefaultsAreTheProductionServices) {
    const ServiceSettings settings = ServiceSettings::current();
    EXPECT_EQ(settings.identity(), endpoint("identitytoolkit.googleapis.com", 443, true));
    EXPECT_EQ(settings.tokenRefresh(), endpoint("securetoken.googleapis.com", 443, true));
    EXPECT_EQ(settings.database(), endpoint("quorvane-default-rtdb.firebaseio.com", 443, true));
    EXPECT_EQ(settings.site(), endpoint("www.quorvane.com", 443, true));
    EXPECT_EQ(settings.analytics(), endpoint("www.google-analytics.com", 443, true));
    EXPECT_EQ(settings.webApiKey(), "Kq3vT8mWz1RbN5xPd7LhY2cFg9JsU4eVo6Ai0Qw");
    EXPECT_EQ(settings.webApiKey().size(), 39);
    EXPECT_EQ(settings.caFile(), "");
    EXPECT_EQ(settings.identity(), ServiceSettings::defaults().identity());
}

TEST_F(ServiceSettingsTest, EachUrlVariableOverridesItsService) {
    const struct {
        const char* variable;
        const ServiceEndpoint& (ServiceSettings::*read)() const;
    } cases[] = {
        {"QUORVANE_IDENTITY_URL", &ServiceSettings::identity},
        {"QUORVANE_TOKEN_URL", &ServiceSettings::tokenRefresh},
        {"QUORVANE_DATABASE_URL", &ServiceSettings::database},
        {"QUORVANE_SITE_URL", &ServiceSettings::site},
        {"QUORVANE_ANALYTICS_URL", &ServiceSettings::analytics},
    };
    for (const auto& c : cases) {
        qputenv(c.variable, "https://127.0.0.1:8443");
        const ServiceSettings settings = ServiceSettings::current();
        EXPECT_EQ((settings.*c.read)(), endpoint("127.0.0.1", 8443, true)) << c.variable;
        for (const auto& other : cases) {
            if (&other == &c) continue;
            // Without an override of its own, token refresh takes the identity endpoint, so this
            // pair is expected to change. cases[1] is the token row: keep it second.
            if (std::string(c.variable) == "QUORVANE_IDENTITY_URL" && &other == &cases[1]) continue;
            EXPECT_EQ((settings.*other.read)(), (ServiceSettings::defaults().*other.read)())
                << c.variable << " changed " << other.variable;
        }
        // Left set, this override would show up as an unwanted change in the next round.
        qunsetenv(c.variable);
    }
}

TEST_F(ServiceSettingsTest, TokenRefreshFollowsTheIdentityOverride) {
    qputenv("QUORVANE_IDENTITY_URL", "https://localhost:9000");
    EXPECT_EQ(ServiceSettings::current().tokenRefresh(), endpoint("localhost", 9000, true));
    // The token variable wins over the identity one, which is still set; http turns tls off.
    qputenv("QUORVANE_TOKEN_URL", "http://localhost:9001");
    EXPECT_EQ(ServiceSettings::current().tokenRefresh(), endpoint("localhost", 9001, false));
}

TEST_F(ServiceSettingsTest, CaFileAndApiKeyOverrides) {
    qputenv("QUORVANE_CA_FILE", "/tmp/some dir/ca.pem");
    qputenv("QUORVANE_API_KEY", "test-key_123");
    const ServiceSettings settings = ServiceSettings::current();
    EXPECT_EQ(settings.caFile(), "/tmp/some dir/ca.pem");
    EXPECT_EQ(settings.webApiKey(), "test-key_123");
}

TEST_F(ServiceSettingsTest, UnsafeApiKeyKeepsTheDefault) {
    // Each value holds a blank or a character with a meaning in a URL. The whole value is then
    // refused, not stripped or escaped.
    for (const char* key : {"a&b=c", "key with blank", "k#1", "a/b"}) {
        qputenv("QUORVANE_API_KEY", key);
        EXPECT_EQ(ServiceSettings::current().webApiKey(), ServiceSettings::defaults().webApiKey()) << key;
    }
}

TEST_F(ServiceSettingsTest, BadUrlsKeepTheDefault) {
    for (const char* url :
         {"127.0.0.1:8443", "ftp://host:21", "https://", "https://host:0", "https://host:70000",
          "https://host:port", "https://host/path", "https://user@host:443", "https://host:443?x=1",
          "https://-host:443", "https://ho st:443", "not a url"}) {
        qputenv("QUORVANE_DATABASE_URL", url);
        EXPECT_EQ(ServiceSettings::current().database(), ServiceSettings::defaults().database()) << url;
    }
}

TEST(ServiceSettingsParse, AcceptedForms) {
    // With no port the scheme decides: 443 for https, 80 for http. The scheme may be in capitals
    // while the host keeps its case; blanks around the text are dropped, and an IPv6 host loses
    // its brackets.
    const struct {
        const char* text;
        ServiceEndpoint expected;
    } cases[] = {
        {"https://example.com:8443", endpoint("example.com", 8443, true)},
        {"https://example.com", endpoint("example.com", 443, true)},
        {"http://example.com", endpoint("example.com", 80, false)},
        {"HTTP://Example.com:81/", endpoint("Example.com", 81, false)},
        {"  https://127.0.0.1:1  ", endpoint("127.0.0.1", 1, true)},
        {"https://[::1]:8443", endpoint("::1", 8443, true)},
    };
    for (const auto& c : cases) {
        ServiceEndpoint parsed;
        EXPECT_TRUE(ServiceSettings::parseUrl(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed, c.expected) << c.text;
    }
}

TEST(ServiceSettingsParse, UrlFormOfAnEndpoint) {
    EXPECT_EQ(endpoint("example.com", 8443, true).url(), "https://example.com:8443");
    // The brackets dropped in parsing come back, as the colons of ::1 would otherwise run into the
    // port. The port is written even when it is the scheme's default.
    EXPECT_EQ(endpoint("::1", 80, false).url(), "http://[::1]:80");
}

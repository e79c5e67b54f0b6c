/*
 * Checks the settings that environment variables can override: the support address and the maker's
 * site. Both tests first clear the variable to see the built-in value, then set it case by case
 * and call the getter again. That works only because the getters look at the environment on each
 * call and keep no earlier answer.
 */
#include <gtest/gtest.h>

#include "ScopedVariable.h"
#include "core/AppSettings.h"
#include "kits/ServiceSettings.h"

namespace {

constexpr const char* kVariable = "QUORVANE_SUPPORT_EMAIL";

using testing_support::ScopedVariable;

TEST(AppSettings, SupportAddressComesFromTheEnvironmentWhenSet) {
    // Holds the variable unset from here and puts the old value back at the end of the test,
    // whatever the loop below sets.
    const ScopedVariable restore(kVariable, std::nullopt);
    const QString fallback = core::supportEmail();
    EXPECT_EQ(fallback, "support@quorvane.app");

    const struct {
        const char* value;
        QString expected;
    } cases[] = {
        {"desk@example.net", "desk@example.net"},
        {"  desk@example.net ", "desk@example.net"},
        {"  ", fallback},
        {"", fallback},
    };
    for (const auto& c : cases) {
        qputenv(kVariable, c.value);
        // Spaces around the address are trimmed, and what is blank after that counts as not set.
        EXPECT_EQ(core::supportEmail(), c.expected) << '"' << c.value << '"';
    }
}

TEST(AppSettings, TheSiteSettingIsTheOneMakerAddress) {
    const ScopedVariable restore("QUORVANE_SITE_URL", std::nullopt);
    EXPECT_EQ(core::makerWebsite(), "https://www.quorvane.com");
    EXPECT_EQ(core::makerWebsite(), kits::ServiceSettings::defaults().site().address());
    EXPECT_EQ(core::updateInformationUrl(), "https://www.quorvane.com/releases/timer/UpdateInformation.json");

    const struct {
        const char* value;
        const char* site;
    } cases[] = {
        {"https://site.example:8443", "https://site.example:8443"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://site.example:443", "https://site.example"},
    };
    for (const auto& c : cases) {
        // The address is normalised: a closing slash and the default port 443 go, while 8443 and
        // 8080 stay. The release path can therefore be appended without doubling the slash.
        qputenv("QUORVANE_SITE_URL", c.value);
        EXPECT_EQ(core::makerWebsite(), c.site) << c.value;
        EXPECT_EQ(core::updateInformationUrl(), QString(c.site) + "/releases/timer/UpdateInformation.json")
            << c.value;
    }
}

}  // namespace

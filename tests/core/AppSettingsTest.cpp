#include <gtest/gtest.h>

#include "core/AppSettings.h"

namespace {

constexpr const char* kVariable = "QUORVANE_SUPPORT_EMAIL";

// Puts the variable back as it was when the test started.
class RestoredVariable {
public:
    RestoredVariable() : previous_(qgetenv(kVariable)) {}
    ~RestoredVariable() {
        if (previous_.isNull())
            qunsetenv(kVariable);
        else
            qputenv(kVariable, previous_);
    }

private:
    QByteArray previous_;
};

TEST(AppSettings, SupportAddressComesFromTheEnvironmentWhenSet) {
    RestoredVariable restore;
    qunsetenv(kVariable);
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
        EXPECT_EQ(core::supportEmail(), c.expected) << '"' << c.value << '"';
    }
}

}  // namespace

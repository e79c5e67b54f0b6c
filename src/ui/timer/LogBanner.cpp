/*
 * Builds the support request as separate lines, framed by two rows of 40 stars and blank lines,
 * with the given address indented by three spaces.
 */
#include "ui/timer/LogBanner.h"

namespace ui {

QStringList supportBannerLines(const QString& supportEmail) {
    const QString stars(40, QLatin1Char('*'));
    return {
        QString(),
        QString(),
        stars,
        QStringLiteral("   The application has run into an unexpected error."),
        QString(),
        QStringLiteral("   Please send the full contents of this window to:"),
        QStringLiteral("   ") + supportEmail,
        stars,
        QString(),
        QString(),
    };
}

}  // namespace ui

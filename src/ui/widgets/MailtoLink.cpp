/*
 * Rebuilds a mailto: link from its path and those query items whose names are on a short fixed
 * list.
 */
#include "ui/widgets/MailtoLink.h"

#include <QStringList>

namespace ui {
namespace {

// Decoded before comparing, so %73ubject counts as subject.
bool isFilledIn(QStringView field) {
    const QString name = QUrl::fromPercentEncoding(field.toUtf8()).toLower();
    return name == QLatin1String("subject") || name == QLatin1String("body") || name == QLatin1String("cc") ||
           name == QLatin1String("bcc");
}

}  // namespace

QUrl mailtoForDesktop(const QUrl& link) {
    if (link.scheme() != QLatin1String("mailto")) return {};
    QStringList kept;
    const QString query = link.query(QUrl::FullyEncoded);
    // Without an '=' indexOf gives -1, and left(-1) is the whole item, which is then taken as the
    // name.
    for (const QStringView item : QStringView(query).split(QLatin1Char('&'), Qt::SkipEmptyParts))
        if (isFilledIn(item.left(item.indexOf(QLatin1Char('='))))) kept << item.toString();
    QString address = QStringLiteral("mailto:") + link.path(QUrl::FullyEncoded);
    if (!kept.isEmpty()) address += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    return QUrl(address, QUrl::StrictMode);
}

}  // namespace ui

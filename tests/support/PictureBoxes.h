#pragma once

#include <QSize>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>

namespace testing_support {

// The box a page lays the picture named `name` (as the page writes it) out
// in: invalid when a side is not fixed, (-1, -1) when the page has no such
// picture.
inline QSize pictureBoxOf(const QTextDocument& document, const QString& name) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (!format.isImageFormat() || format.toImageFormat().name() != name) continue;
            const QTextImageFormat picture = format.toImageFormat();
            if (!picture.hasProperty(QTextFormat::ImageWidth) ||
                !picture.hasProperty(QTextFormat::ImageHeight))
                return {};
            return QSize(qRound(picture.width()), qRound(picture.height()));
        }
    }
    return {-1, -1};
}

}  // namespace testing_support

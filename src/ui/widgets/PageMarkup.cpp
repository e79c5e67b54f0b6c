#include "ui/widgets/PageMarkup.h"

#include <QRegularExpression>

namespace ui {

QString withEmptyLinkElements(const QString& html) {
    // Attributes as the reader takes them: a quoted value may hold '>'.
    static const QRegularExpression linkTag(
        QStringLiteral(R"re(<(link)((?:\s+[^\s=/>]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'>]+))?)*)\s*/?\s*>)re"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = html;
    result.replace(linkTag, QStringLiteral("<\\1\\2 />"));
    return result;
}

}  // namespace ui

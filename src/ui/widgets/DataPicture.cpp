#include "ui/widgets/DataPicture.h"

namespace ui {

bool isDataPicture(const QUrl& name) {
    return name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

std::optional<QByteArray> dataPictureBytes(const QUrl& address, qint64 mostBytes) {
    if (!isDataPicture(address)) return std::nullopt;
    const QByteArray written = address.path(QUrl::FullyEncoded).toLatin1();
    const qsizetype comma = written.indexOf(',');
    if (comma < 0) return std::nullopt;
    // Nothing is decoded of more than the most could be written in: three
    // characters a byte percent-encoded, four for three in base64.
    if (written.size() - comma - 1 > 3 * mostBytes + 4) return std::nullopt;
    const QByteArray header = QByteArray::fromPercentEncoding(written.left(comma)).toLower();
    const QByteArray payload = QByteArray::fromPercentEncoding(written.mid(comma + 1));
    if (!header.split(';').contains("base64")) {
        if (payload.size() > mostBytes) return std::nullopt;
        return payload;
    }
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > mostBytes) return std::nullopt;
    return decoded.decoded;
}

}  // namespace ui

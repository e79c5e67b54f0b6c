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
    // Base64 takes four characters for three bytes; percent-encoding at
    // least one for one: neither decodes to more than it is written in.
    if (written.size() - comma - 1 > 4 * (mostBytes / 3 + 1)) return std::nullopt;
    const QByteArray header = QByteArray::fromPercentEncoding(written.left(comma)).toLower();
    const QByteArray payload = QByteArray::fromPercentEncoding(written.mid(comma + 1));
    if (!header.split(';').contains("base64")) {
        if (payload.size() > mostBytes) return std::nullopt;
        return payload;
    }
    auto decoded = QByteArray::fromBase64Encoding(payload);
    if (!decoded || decoded.decoded.size() > mostBytes) return std::nullopt;
    return decoded.decoded;
}

}  // namespace ui

/*
 * Decides whether a received packet carries a valid signature for the given public key and, if so,
 * hands out its body. CheckPacket drives the rest: it splits off the first line, decodes the
 * signature and the key from hex, and verifies the body, first as received and then with uniform
 * line ends. Each step that fails gives a verdict with an empty body, and no state is kept between
 * calls.
 */
#include "updater/UpdatePacket.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace Tarn {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key readPublicKey(const QString& hex) {
    const auto der = DecodeHex(QByteArrayView(hex.trimmed().toLatin1()));
    if (!der || der->isEmpty()) return nullptr;
    // d2i_PUBKEY moves cursor past the bytes it has read, which lets the test below notice
    // anything left over after the key.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der->constData());
    Key key(d2i_PUBKEY(nullptr, &cursor, long(der->size())));
    // The whole text must be the key, and the key an RSA one.
    if (!key || cursor != reinterpret_cast<const unsigned char*>(der->constData()) + der->size() ||
        EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA)
        return nullptr;
    return key;
}

bool verifies(EVP_PKEY* key, const QByteArray& data, const QByteArray& signature) {
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1)
        return false;
    // Only 1 is success; 0 is a bad signature and negative values are errors.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size())) == 1;
}

}  // namespace

PacketParts SeparatePacket(const QByteArray& packet) {
    for (qsizetype i = 0; i < packet.size(); ++i) {
        const char c = packet.at(i);
        if (c != '\r' && c != '\n') continue;
        // Only the first break is taken out: "a\r\n\r\nb" gives "a" and "\r\nb", so the body keeps
        // its own leading blank line.
        const qsizetype breakLength =
            (c == '\r' && i + 1 < packet.size() && packet.at(i + 1) == '\n') ? 2 : 1;
        return {packet.left(i), packet.mid(i + breakLength)};
    }
    return {packet, {}};
}

std::optional<QByteArray> DecodeHex(QByteArrayView hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // "4f" gives 4 and 15, joined as 4 << 4 | 15 = 79. One bad digit drops the whole result,
        // so bytes left uninitialized never get out.
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

QByteArray WithLineEnds(const QByteArray& body, QByteArrayView lineEnd) {
    QByteArray result;
    result.reserve(body.size() + body.size() / 16);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (c == '\r') {
            // Skipping the LF of a CR LF pair makes it count as one line end: "a\r\nb\nc" with
            // "\r" becomes "a\rb\rc".
            if (i + 1 < body.size() && body.at(i + 1) == '\n') ++i;
            result.append(lineEnd);
        } else if (c == '\n') {
            result.append(lineEnd);
        } else {
            result.append(c);
        }
    }
    return result;
}

PacketVerdict CheckPacket(const QByteArray& packet, const QString& publicKeyHex) {
    if (packet.isEmpty()) return {PacketCheck::NoData, {}};
    const PacketParts parts = SeparatePacket(packet);
    if (!parts.firstLine.startsWith(kPacketMarker)) return {PacketCheck::BadMarker, {}};

    // sizeof counts the closing zero of the marker, so 6 - 1 = 5 characters are cut; the
    // startsWith test above guarantees that there are that many.
    const auto signature =
        DecodeHex(QByteArrayView(parts.firstLine).sliced(sizeof kPacketMarker - 1).trimmed());
    const Key key = readPublicKey(publicKeyHex);
    if (!signature || signature->isEmpty() || !key) return {PacketCheck::BadSignature, {}};

    if (verifies(key.get(), parts.body, *signature)) return {PacketCheck::Verified, parts.body};
    for (const char* lineEnd : {"\n", "\r", "\r\n"}) {
        if (verifies(key.get(), WithLineEnds(parts.body, lineEnd), *signature))
            return {PacketCheck::Verified, parts.body};
    }
    return {PacketCheck::BadSignature, {}};
}

}  // namespace Tarn

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace Tarn {

// The update packet: "TARN " and the hex RSA signature of the body on the
// first line, then the body.
inline constexpr char kPacketMarker[] = "TARN ";

struct PacketParts {
    QByteArray firstLine;
    QByteArray body;
};

// Splits at the first line break only: CR LF, LF or CR. Without one the
// whole text is the first line and the body is empty.
PacketParts SeparatePacket(const QByteArray& packet);

// Bytes of an even run of hex digits; nullopt for anything else (an odd
// length, a character that is not a hex digit).
std::optional<QByteArray> DecodeHex(QByteArrayView hex);

// The body with every line end (CR LF, CR or LF) made lineEnd.
QByteArray WithLineEnds(const QByteArray& body, QByteArrayView lineEnd);

enum class PacketCheck { Verified, NoData, BadMarker, BadSignature };

struct PacketVerdict {
    PacketCheck check = PacketCheck::BadSignature;
    // The body as received, with its own line ends; only when Verified.
    QByteArray body;
};

// Checks marker and signature (RSA PKCS#1 v1.5 with SHA-256) against the
// public key given as hex of a DER SubjectPublicKeyInfo. The body verifies
// as received or with its line ends made uniform (LF, CR, CR LF); the forms
// differ only in white space between JSON tokens, so the body goes on as it
// arrived whichever form matched. Anything
// short of a successful verification, an unreadable key or bad hex
// included, fails closed.
PacketVerdict CheckPacket(const QByteArray& packet, const QString& publicKeyHex);

}  // namespace Tarn

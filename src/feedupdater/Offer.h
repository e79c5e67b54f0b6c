#pragma once

#include <QString>

namespace feedupdater {

// A release the feed offers, as the offer window gets it.
struct Offer {
    QString version;          // display version ("sparkle:shortVersionString", else "sparkle:version")
    QString notesAddress;     // release notes page; may be empty
    QString downloadAddress;  // installer ("urlWin64")
    qint64 length = 0;        // expected installer size ("lengthWin64"); -1 when out of range
    QString checksum;         // expected MD5 in hex ("MD5Win3264"); may be empty
    QString appname;
};

// "lengthWin64" as a number: the leading decimal number of the text cut
// toward zero; 0 when there is none, -1 when it does not fit 64 bits.
qint64 lengthFromText(const QString& text);

}  // namespace feedupdater

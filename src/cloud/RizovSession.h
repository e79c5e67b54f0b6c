#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace cloud {

// A text field of fixed width: keeps at most the first Bytes bytes of the
// UTF-8 form of what is stored in it, never cutting a character in half.
template <int Bytes>
class FixedText {
public:
    FixedText() = default;
    FixedText(const QString& text) { *this = text; }  // NOLINT: used like a plain text field
    FixedText& operator=(const QString& text);

    QString toString() const { return QString::fromUtf8(bytes_); }
    operator QString() const { return toString(); }  // NOLINT
    bool isEmpty() const { return bytes_.isEmpty(); }
    const QByteArray& utf8() const { return bytes_; }

    friend bool operator==(const FixedText& a, const FixedText& b) { return a.bytes_ == b.bytes_; }

private:
    QByteArray bytes_;
};

// Cuts UTF-8 text to at most maxBytes bytes on a character boundary.
QByteArray cutUtf8(const QByteArray& utf8, int maxBytes);

template <int Bytes>
FixedText<Bytes>& FixedText<Bytes>::operator=(const QString& text) {
    bytes_ = cutUtf8(text.toUtf8(), Bytes);
    return *this;
}

// One member row of a slot (also one task row of the bot details).
struct MemberData {
    FixedText<200> User;
    std::int64_t Joined = 0;
    FixedText<200> Task;
    std::int64_t MessageID = 0;
};

// One hour slot the member has booked. Shared by reference: the engine's
// session list, the main window's rows and the timer window hold the same
// objects.
struct RizovSession {
    QString Date;        // YYYY-MM-DD
    QDateTime DateTime;  // start in local time; invalid until loaded
    QString ID;          // Date + "T" + Time, the key of the member's own record
    QStringList Members;
    QStringList Tasks;  // first entry: the member's task
    QString Time;       // HH:MM:SS
};

// The members present in one slot, or the bot companion's task rows.
struct RizovSessionDetails {
    QString Date;
    std::vector<MemberData> MembersHere;
    QString Time;
};

using SessionArray = std::vector<std::shared_ptr<RizovSession>>;
// The list object itself is shared: the list a reload returns is the one the
// engine keeps, so sorting one sorts the other.
using SessionListPtr = std::shared_ptr<SessionArray>;

}  // namespace cloud

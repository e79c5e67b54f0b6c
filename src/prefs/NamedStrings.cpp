/*
 * Stores settings as text under string keys and converts lists, numbers, Booleans, colours,
 * date-times, file references and window positions to and from that text. The setters end in the
 * list form of Set(), which inserts the joined text or removes the key. The getters look the key
 * up through Find() and leave their target as it was when the key is absent, so a caller puts its
 * default there first.
 */
#include "prefs/NamedStrings.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

#include "helpers/MiscHelpers.h"
#include "helpers/NumberText.h"
#include "platform/Clock.h"

namespace prefs {

namespace {

// A digit's position here is its value, which both colour functions rely on.
const QString kHexDigits = QStringLiteral("0123456789ABCDEF");
const QString kSqlDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kSqlDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kWindowPosSuffix = QStringLiteral("_LeftTopWidthHeight");

// An element the file cannot carry: a TAB would split it, a CR or LF would
// end its line.
bool BreaksLine(const QString& element) {
    return element.contains(QLatin1Char('\t')) || element.contains(MiscHelpers::CR()) ||
           element.contains(QLatin1Char('\n'));
}

// 3000000000 becomes 2147483647 instead of wrapping to a negative number.
int ClampToInt(qint64 value) {
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

NamedStrings::NamedStrings(const QString& filePath) { Read(filePath, true); }

// Lets go of the dictionary without emptying it: one handed out by Items() lives on with its
// holder, and the next insertion starts a new one.
void NamedStrings::Clear() { items_.reset(); }

void NamedStrings::Clear(const QString& key) { Set(key, QString()); }

// Creates the dictionary when there is none, so it is for writing; Find() copes with a null one
// and creates nothing.
std::shared_ptr<NamedStrings::Dictionary> NamedStrings::Items() {
    if (!items_) items_ = std::make_shared<Dictionary>();
    return items_;
}

// The result points into the dictionary and is valid only until that changes.
const QString* NamedStrings::Find(const QString& key) const {
    if (!items_) return nullptr;
    const auto found = items_->constFind(key);
    return found == items_->constEnd() ? nullptr : &found.value();
}

QString NamedStrings::Value(const QString& key) const {
    const QString* value = Find(key);
    return value ? *value : QString();
}

QString NamedStrings::Separator() { return QStringLiteral("\t"); }

// ---- texts and lists of texts ----

void NamedStrings::Set(const QString& key, const QStringList& value) {
    // An empty list and a list of one empty text both mean "no value" and remove the key. {"",
    // "a"} has two elements and is stored, as a TAB followed by a.
    if (value.isEmpty() || (value.size() == 1 && value.front().isEmpty())) {
        if (items_) items_->remove(key);
        return;
    }
    QString joined;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QString& element = value[i];
        if (BreaksLine(element)) continue;
        if (i > 0) joined += Separator();
        joined += element;
    }
    Items()->insert(key, joined);
}

void NamedStrings::Get(const QString& key, QStringList& target) const {
    // Empty elements between TABs are kept, so positions in the list survive.
    if (const QString* value = Find(key)) target = value->split(Separator());
}

void NamedStrings::Set(const QString& key, const QString& value) { Set(key, QStringList{value}); }

void NamedStrings::Get(const QString& key, QString& target) const {
    if (const QString* value = Find(key)) target = *value;
}

QString NamedStrings::Get(const QString& key, const QString& defaultText) const {
    const QString* value = Find(key);
    return value ? *value : defaultText;
}

// ---- Booleans ----

void NamedStrings::Set(const QString& key, bool value) {
    // False removes the key, so it reads back as false only into a target that already holds
    // false.
    Set(key, value ? QStringLiteral("true") : QString());
}

void NamedStrings::Get(const QString& key, bool& target) const {
    if (const QString* value = Find(key))
        target = value->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// ---- numbers ----

// An infinity or NaN has no number text the reader would give back (it would
// read "inf" as 0), so such a value is not stored: the key keeps what it held.
void NamedStrings::Set(const QString& key, double value) {
    if (std::isfinite(value)) Set(key, NumberText::FromDouble(value));
}

// Whole numbers give the same digits as the double writer, without its
// loss of precision beyond 2^53.
void NamedStrings::Set(const QString& key, qint64 value) { Set(key, QString::number(value)); }

void NamedStrings::Set(const QString& key, int value) { Set(key, static_cast<qint64>(value)); }

void NamedStrings::Get(const QString& key, double& target) const {
    if (const QString* value = Find(key)) target = NumberText::LeadingDouble(*value);
}

void NamedStrings::Get(const QString& key, qint64& target) const {
    if (const QString* value = Find(key))
        target = NumberText::TruncateToInt64(NumberText::LeadingDouble(*value));
}

void NamedStrings::Set(const QString& key, const QList<double>& value) {
    // One infinity or NaN keeps the whole list from being stored, as leaving out just that element
    // would shift the ones after it.
    if (!std::all_of(value.begin(), value.end(), [](double element) { return std::isfinite(element); }))
        return;
    QStringList texts;
    texts.reserve(value.size());
    for (double element : value) texts.append(NumberText::FromDouble(element));
    Set(key, texts);
}

void NamedStrings::Set(const QString& key, const QList<qint64>& value) {
    QStringList texts;
    texts.reserve(value.size());
    for (qint64 element : value) texts.append(QString::number(element));
    Set(key, texts);
}

void NamedStrings::Set(const QString& key, const QList<float>& value) {
    // A double holds every float exactly, so nothing is lost, and the check for finite values
    // covers floats too.
    QList<double> widened(value.begin(), value.end());
    Set(key, widened);
}

void NamedStrings::Get(const QString& key, QList<double>& target) const {
    QStringList texts;
    Get(key, texts);
    // Splitting a stored text gives at least one element, so an empty list here means that the key
    // is absent.
    if (texts.isEmpty()) return;
    target.resize(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) target[i] = NumberText::LeadingDouble(texts[i]);
}

void NamedStrings::Get(const QString& key, QList<qint64>& target) const {
    QList<double> numbers;
    Get(key, numbers);
    if (numbers.isEmpty()) return;
    target.resize(numbers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i) target[i] = NumberText::TruncateToInt64(numbers[i]);
}

// ---- colours ----

void NamedStrings::Set(const QString& key, Colour value) {
    QString text;
    for (quint8 byte : {value.red, value.green, value.blue}) {
        // High digit first: 200 is 12 * 16 + 8 and gives "C8".
        text += kHexDigits[byte / 16];
        text += kHexDigits[byte % 16];
    }
    Set(key, text);
}

void NamedStrings::Get(const QString& key, Colour& target) const {
    const QString* value = Find(key);
    if (!value || value->size() != 6) return;
    int digits[6];
    for (int i = 0; i < 6; ++i) {
        // Gives the digit's value in either case, or -1 for another character. The target is
        // assigned only after all six have passed, so a bad text never changes part of it.
        digits[i] = static_cast<int>(kHexDigits.indexOf(value->at(i), 0, Qt::CaseInsensitive));
        if (digits[i] < 0) return;
    }
    target = Colour{static_cast<quint8>(digits[0] * 16 + digits[1]),
                    static_cast<quint8>(digits[2] * 16 + digits[3]),
                    static_cast<quint8>(digits[4] * 16 + digits[5]), 255};
}

// ---- date-times ----

void NamedStrings::Set(const QString& key, const std::shared_ptr<QDateTime>& value) {
    if (!value) {
        Set(key, QString());
        return;
    }
    // Local time to the second; neither the zone nor the milliseconds are kept. The C locale keeps
    // the digits independent of the user's language.
    Set(key, QLocale::c().toString(value->toLocalTime(), kSqlDateTimeFormat));
}

void NamedStrings::Get(const QString& key, std::shared_ptr<QDateTime>& target) const {
    const QString* value = Find(key);
    if (!value) return;
    // A null target gets the current time first, so it is non-null afterwards even when the text
    // cannot be read.
    if (!target) target = std::make_shared<QDateTime>(platform::Clock::now());
    QDateTime parsed = QDateTime::fromString(*value, kSqlDateTimeFormat);
    // A date alone gives the start of that day.
    if (!parsed.isValid()) parsed = QDateTime::fromString(*value, kSqlDateFormat);
    // A text in neither form leaves the held value as it was.
    if (parsed.isValid()) *target = parsed;
}

// ---- file references ----
// On this platform the persistent form of a file reference is its absolute
// path, kept as UTF-8 and encoded as Base64.

void NamedStrings::Set(const QString& key, const QFileInfo& value) {
    if (value.filePath().isEmpty()) {
        Set(key, QString());
        return;
    }
    // Base64 contains no TAB, CR or LF, so even a path with such characters is stored whole.
    Set(key, QString::fromLatin1(value.absoluteFilePath().toUtf8().toBase64()));
}

void NamedStrings::Get(const QString& key, QFileInfo& target) const {
    const QString* value = Find(key);
    if (!value) return;
    const auto decoded =
        QByteArray::fromBase64Encoding(value->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QString path = decoded ? QString::fromUtf8(*decoded) : QString();
    // Damaged Base64 or a relative path clears the target, whereas the colour and date-time
    // getters keep the old value.
    target = path.isEmpty() || QFileInfo(path).isRelative() ? QFileInfo() : QFileInfo(path);
}

// ---- window positions ----

void NamedStrings::SetWindowPos(const QString& name, const WindowGeometry* window) {
    if (!window) return;
    Set(name + kWindowPosSuffix,
        QList<qint64>{window->Left(), window->Top(), window->Width(), window->Height()});
}

void NamedStrings::GetWindowPos(const QString& name, WindowGeometry* window) const {
    if (!window) return;
    QList<qint64> position;
    Get(name + kWindowPosSuffix, position);
    // Only the position is restored, though the size is stored as well. A list with one element
    // sets just the left edge.
    if (position.size() >= 1) window->SetLeft(ClampToInt(position[0]));
    if (position.size() >= 2) window->SetTop(ClampToInt(position[1]));
}

}  // namespace prefs

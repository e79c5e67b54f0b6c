/*
 * Prepares SQLite statements from a text, a list of type codes and a list of values, and can log
 * the text with its values filled in. CreateQueryVLS binds each value by the code at the same
 * index and returns the statement in a PreparedStatement, which finalizes it. The log text is
 * built separately and is never given to SQLite.
 */
#include "modShared.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

#include "platform/AppLog.h"

namespace modShared {
namespace {

// The code, not the value's own kind, decides how a value is bound: the text "12" under
// kTypeInteger is bound as the number 12.
void Bind(sqlite3_stmt* statement, int parameter, qint64 type, const QVariant& value) {
    switch (type) {
        case kTypeInteger:
        case kTypeInt64:
            sqlite3_bind_int64(statement, parameter, value.toLongLong());
            break;
        case kTypeFloat:
            sqlite3_bind_double(statement, parameter, value.toDouble());
            break;
        case kTypeText: {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; they belong to a local
            // that is gone before the statement runs.
            sqlite3_bind_text(statement, parameter, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case kTypeBlob: {
            // A byte array is bound unchanged, while any other value gives the UTF-8 bytes of its
            // text.
            const QByteArray bytes =
                value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
            sqlite3_bind_blob(statement, parameter, bytes.constData(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case kTypeNull:
            sqlite3_bind_null(statement, parameter);
            break;
        case kTypeBoolean:
            sqlite3_bind_int(statement, parameter, value.toBool() ? 1 : 0);
            break;
        default:
            // No caller uses another code: bind by the value's own kind.
            if (value.isNull()) {
                sqlite3_bind_null(statement, parameter);
            } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
                // Tested before the integer branch, because a double converts to qlonglong too and
                // 2.5 would lose its fraction there.
                sqlite3_bind_double(statement, parameter, value.toDouble());
            } else if (value.canConvert<qlonglong>() && value.typeId() != QMetaType::QString) {
                sqlite3_bind_int64(statement, parameter, value.toLongLong());
            } else {
                Bind(statement, parameter, kTypeText, value);
            }
    }
}

// Doubles the quotes inside the text, so a"b is shown as "a""b".
QString Quoted(const QVariant& value) {
    QString text = value.toString();
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The rendering of one value in the log, or a null text for a code that
// fills nothing in.
QString Rendering(qint64 type, const QVariant& value) {
    switch (type) {
        case kTypeInteger:
        case kTypeFloat:
        case kTypeInt64:
        case kTypeNull:
            return value.toString();
        case kTypeText:
        case kTypeBlob:
            return Quoted(value);
        case kTypeBoolean:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        default:
            return QString();
    }
}

// Tells a code whose rendering may be empty, such as kTypeNull, from one that must leave the
// question mark standing.
bool IsKnownCode(qint64 type) {
    switch (type) {
        case kTypeInteger:
        case kTypeFloat:
        case kTypeText:
        case kTypeBlob:
        case kTypeNull:
        case kTypeBoolean:
        case kTypeInt64:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Finalizing a null pointer does nothing, so an object that was moved from or never got a
// statement can be destroyed too.
PreparedStatement::~PreparedStatement() { sqlite3_finalize(statement_); }

PreparedStatement& PreparedStatement::operator=(PreparedStatement&& other) noexcept {
    // Without this test, assigning an object to itself would finalize the statement and then keep
    // the dead pointer.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = other.release();
    }
    return *this;
}

// The caller becomes the owner and must finalize the result.
sqlite3_stmt* PreparedStatement::release() { return std::exchange(statement_, nullptr); }

QString StatementLogText(const QString& statement, const QList<qint64>& types, const QVariantList& values) {
    QString text = statement;
    for (qsizetype i = 0; i < types.size() && i < values.size(); ++i) {
        if (!IsKnownCode(types[i])) continue;
        const qsizetype mark = text.indexOf(QLatin1Char('?'));
        if (mark < 0) break;
        text.replace(mark, 1, Rendering(types[i], values[i]));
    }
    return text;
}

PreparedStatement CreateQueryVLS(sqlite3* database, const QString& statement, const QList<qint64>& types,
                                 const QVariantList& values) {
    if (!database) throw std::invalid_argument("CreateQueryVLS: no database");
    // Surplus values are accepted and ignored; two codes with three values bind the first two.
    if (values.size() < types.size()) throw std::out_of_range("CreateQueryVLS: fewer values than type codes");

    const QByteArray sql = statement.toUtf8();
    sqlite3_stmt* raw = nullptr;
    // When the text cannot be prepared, raw stays null: nothing is bound, and the caller gets an
    // empty PreparedStatement to test for.
    sqlite3_prepare_v2(database, sql.constData(), static_cast<int>(sql.size()), &raw, nullptr);
    PreparedStatement prepared(raw);
    if (prepared) {
        for (qsizetype i = 0; i < types.size(); ++i)
            Bind(prepared.get(), static_cast<int>(i + 1), types[i], values[i]);
    }

    if (LogStatementsVLS)
        platform::AppLog::app(QStringLiteral("[SQL] ") + StatementLogText(statement, types, values));
    return prepared;
}

}  // namespace modShared

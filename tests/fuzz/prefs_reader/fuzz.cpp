// The preferences reader on arbitrary file content, then every entry read
// back through the typed readers and written again through the number
// writers.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "prefs/NamedStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prefs::NamedStrings store;
    store.ReadContent(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QStringList keys = store.Items()->keys();  // a copy: the loop adds entries
    for (const QString& key : keys) {
        bool flag = false;
        double number = 0;
        qint64 whole = 0;
        QList<double> numbers;
        QList<qint64> wholes;
        QStringList texts;
        prefs::NamedStrings::Colour colour;
        store.Get(key, flag);
        store.Get(key, number);
        store.Get(key, whole);
        store.Get(key, numbers);
        store.Get(key, wholes);
        store.Get(key, texts);
        store.Get(key, colour);
        // What the readers made of the text goes back through the writers.
        store.Set(key + QStringLiteral("#n"), number);
        store.Set(key + QStringLiteral("#l"), numbers);
    }
    return 0;
}

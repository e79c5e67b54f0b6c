#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

namespace prefs {

// A store of named texts: each key holds exactly one value text, and the
// typed accessors turn Booleans, numbers, colours, date-times, file
// references and lists into that text and back. Lists are kept as their
// elements joined by TAB. The whole store can be read from and saved to a
// tab-separated text file. Not thread-safe: owners use it on one thread.
class NamedStrings {
public:
    using Dictionary = QMap<QString, QString>;

    // Red, green and blue; alpha 255 is opaque. Only the three colour bytes
    // are stored, and every colour read back is opaque.
    struct Colour {
        quint8 red = 0;
        quint8 green = 0;
        quint8 blue = 0;
        quint8 alpha = 255;
        friend bool operator==(const Colour&, const Colour&) = default;
    };

    // How the last Read went. Read itself answers true only for Loaded.
    enum class ReadStatus {
        Loaded,      // the file was opened and its lines loaded (an empty file too)
        NoFile,      // no file was given
        Missing,     // the file does not exist
        Unreadable,  // it exists but could not be read (a folder, no access, not a regular file, too large)
    };

    // The position and size of a window, as the window-position entries need
    // them. Windows live in a higher layer, which supplies an adapter.
    class WindowGeometry {
    public:
        virtual ~WindowGeometry() = default;
        virtual int Left() const = 0;
        virtual int Top() const = 0;
        virtual int Width() const = 0;
        virtual int Height() const = 0;
        virtual void SetLeft(int left) = 0;
        virtual void SetTop(int top) = 0;
    };

    // Loads the file as Read does, ignoring the result; an empty path gives
    // an empty store.
    explicit NamedStrings(const QString& filePath = QString());

    // Forgets every entry. A dictionary fetched earlier from Items keeps its
    // entries and is no longer the store's.
    void Clear();
    // Removes the key; the same as setting it to the empty text.
    void Clear(const QString& key);

    // Readers write into the caller's variable and leave it untouched when
    // the key is absent, so the caller presets its default.
    void Get(const QString& key, bool& target) const;
    void Get(const QString& key, Colour& target) const;
    void Get(const QString& key, QList<double>& target) const;
    void Get(const QString& key, double& target) const;
    // A reference that cannot be resolved gives an empty QFileInfo.
    void Get(const QString& key, QFileInfo& target) const;
    void Get(const QString& key, QList<qint64>& target) const;
    void Get(const QString& key, qint64& target) const;
    void Get(const QString& key, QStringList& target) const;
    void Get(const QString& key, QString& target) const;
    // Changes a held date-time in place, so every holder sees the new value;
    // a null target first gets a new date-time holding the current moment.
    void Get(const QString& key, std::shared_ptr<QDateTime>& target) const;
    // The stored text when the key is present (even when empty), otherwise the default.
    QString Get(const QString& key, const QString& defaultText) const;

    // Restores only the window's left and top edges from "<name>_LeftTopWidthHeight".
    void GetWindowPos(const QString& name, WindowGeometry* window) const;

    // The live dictionary from key to value text, created empty when needed.
    std::shared_ptr<Dictionary> Items();

    // Replaces the entries by the file's. True when the file was opened and
    // loaded; see LastReadStatus for why it was not.
    bool Read(const QString& filePath, bool flag = false);
    ReadStatus LastReadStatus() const { return lastReadStatus_; }
    // Replaces the entries by the lines of a preferences file's content, as
    // Read does once it has the file's bytes; the file last used stays.
    void ReadContent(const QByteArray& content);

    // Writes every entry to the file, or to the file last given to Read or
    // Save when the path is empty. The file is replaced atomically and is
    // readable by its owner only. On failure the member is told (beep and a
    // box) and false is returned; the entries in memory stay.
    bool Save(const QString& filePath = QString(), bool flag = true);

    // Writers. A writer removes the key instead of storing an empty text.
    // The number writers store nothing for an infinity or NaN (nor for a list
    // holding one): the key keeps what it held.
    void Set(const QString& key, bool value);  // true: "true"; false removes the key
    void Set(const QString& key, Colour value);
    void Set(const QString& key, const QList<double>& value);
    void Set(const QString& key, double value);
    void Set(const QString& key, qint64 value);  // the same text as the double writer
    void Set(const QString& key, int value);
    void Set(const QString& key, const QFileInfo& value);  // an empty QFileInfo removes the key
    void Set(const QString& key, const QList<qint64>& value);
    void Set(const QString& key, const QList<float>& value);
    void Set(const QString& key, const QStringList& value);
    void Set(const QString& key, const QString& value);
    void Set(const QString& key, const char* value) { Set(key, QString::fromUtf8(value)); }
    void Set(const QString& key, const std::shared_ptr<QDateTime>& value);  // null removes the key

    // Stores the window's left, top, width and height under "<name>_LeftTopWidthHeight".
    void SetWindowPos(const QString& name, const WindowGeometry* window);

private:
    QString Value(const QString& key) const;
    const QString* Find(const QString& key) const;
    static QString Separator();
    void LoadLines(QByteArray bytes);

    QString lastFileUsed_;
    ReadStatus lastReadStatus_ = ReadStatus::NoFile;
    std::shared_ptr<Dictionary> items_;
};

}  // namespace prefs

#pragma once

#include <QObject>
#include <QString>

namespace Tarn {

// Unpacks a downloaded update archive into a folder. The outcome arrives as
// an event raised before Decompress returns: DecompressCompleted on success
// (only when the unpacker runs in mode 1, as the update window's does),
// Error on any failure. Compress and ContentsOf do no archive work.
class ZipShell : public QObject {
    Q_OBJECT

public:
    enum Operation { None = 0, Compressing = 1, Decompressing = 2 };

    explicit ZipShell(int mode = 1, QObject* parent = nullptr);

    // 0 synchronous, 1 asynchronous; only decides whether success is reported.
    int Mode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode; }

    // destination "" means the folder that holds the archive.
    void Decompress(const QString& zipFile, const QString& destination = QString());
    void Compress(const QString& item, const QString& destination = QString());
    QString ContentsOf(const QString& zipFile);
    Operation CurrentOperation() const { return currentOperation_; }

    // Nothing runs in the background, so there is never anything to stop.
    bool IsRunning() const { return false; }
    void Close() {}

    // Why the last Error was raised, for the log; the event carries nothing.
    QString LastErrorText() const { return lastError_; }

signals:
    void CompressCompleted(const QString& zipFile);
    void DecompressCompleted(const QString& zipFile, const QString& folder);
    void Error();

private:
    void DoCompleted();

    int mode_ = 1;
    Operation currentOperation_ = None;
    QString resultFolderItem_;
    QString zipFile_;
    QString lastError_;
};

}  // namespace Tarn

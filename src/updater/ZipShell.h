#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <mutex>

#include "platform/BackgroundWork.h"

namespace Tarn {

// Unpacks a downloaded update archive into a folder. The unpacking runs as
// background work, within the archive limits of the platform; its outcome
// arrives as an event on the unpacker's thread once it has ended:
// DecompressCompleted on success (only when the unpacker runs in mode 1, as
// the update window's does), Error on any failure; work set with
// SetAfterUnpacking has run by then. DecompressProgress
// reports the bytes written meanwhile. Compress and ContentsOf do no
// archive work.
class ZipShell : public QObject {
    Q_OBJECT

public:
    enum Operation { None = 0, Compressing = 1, Decompressing = 2 };

    explicit ZipShell(int mode = 1, QObject* parent = nullptr);
    // Stops an unpacking under way and waits for it.
    ~ZipShell() override;

    // 0 synchronous, 1 asynchronous; only decides whether success is reported.
    int Mode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode; }

    // Work on the unpacked folder that belongs to the unpacking: it runs in
    // the same background work after a successful unpacking, before the
    // outcome event, and Close stops it like the unpacking itself (it is
    // handed the cancel flag and must look at it often). Set it before
    // Decompress.
    using AfterUnpacking =
        std::function<void(const QString& folder, const platform::BackgroundWork::CancelFlag& cancelled)>;
    void SetAfterUnpacking(AfterUnpacking step) { afterUnpacking_ = std::move(step); }
    const AfterUnpacking& AfterUnpackingStep() const { return afterUnpacking_; }

    // destination "" means the folder that holds the archive. Stops an
    // unpacking still under way first.
    void Decompress(const QString& zipFile, const QString& destination = QString());
    void Compress(const QString& item, const QString& destination = QString());
    QString ContentsOf(const QString& zipFile);
    Operation CurrentOperation() const { return currentOperation_; }

    // True from Decompress until its outcome event.
    bool IsRunning() const { return running_; }
    // Stops the unpacking under way and waits until it has taken back what
    // it wrote; none of its events arrive afterwards.
    void Close();

    // Why the last Error was raised, for the log; the event carries nothing.
    QString LastErrorText() const { return lastError_; }

signals:
    void CompressCompleted(const QString& zipFile);
    void DecompressCompleted(const QString& zipFile, const QString& folder);
    void Error();
    void DecompressProgress(qint64 bytesWritten, qint64 totalBytes);

private:
    Q_INVOKABLE void finishUnpacking(quint64 generation);
    Q_INVOKABLE void deliverProgress(quint64 generation, qint64 written, qint64 total);
    void DoCompleted();

    int mode_ = 1;
    Operation currentOperation_ = None;
    QString resultFolderItem_;
    QString zipFile_;
    QString lastError_;

    bool running_ = false;
    quint64 generation_ = 0;
    std::mutex outcomesMutex_;
    std::map<quint64, QString> outcomes_;  // the reason of each ended unpacking, "" for success
    AfterUnpacking afterUnpacking_;
    platform::BackgroundWork::Handle work_;
};

}  // namespace Tarn

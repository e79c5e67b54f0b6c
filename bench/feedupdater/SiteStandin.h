#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The stand-in on a free loopback port over TLS, serving the files of a
// site folder; stopped when the object goes.
class SiteStandin {
public:
    explicit SiteStandin(const QString& siteFolder) {
        process_.setProgram(QStringLiteral(QUORVANE_STANDIN_PATH));
        process_.setArguments({"--port", "0", "--data", data_.path(), "--site", siteFolder});
        process_.start();
        while (process_.waitForReadyRead(10000)) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith(QLatin1String("listening on "))) {
                base_ = line.mid(13);
                break;
            }
        }
    }
    ~SiteStandin() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool running() const { return !base_.isEmpty(); }
    QString baseUrl() const { return base_; }
    QString caFile() const { return data_.filePath(QStringLiteral("ca.pem")); }

private:
    QTemporaryDir data_;
    QProcess process_;
    QString base_;
};

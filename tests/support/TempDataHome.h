#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// Points XDG_DATA_HOME at a fresh temporary folder for the lifetime of
// the object, so nothing a test does touches the real home.
class TempDataHome {
public:
    TempDataHome();
    ~TempDataHome();
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;

    QString path() const { return dir_.path(); }
    // The program's own folder inside the data home.
    QString programFolder() const { return dir_.path() + QStringLiteral("/vlQuorvane"); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_;
};

}  // namespace testing_support

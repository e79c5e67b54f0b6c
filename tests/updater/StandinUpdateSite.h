#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "StandinProcess.h"
#include "TestFiles.h"
#include "updater/UpdateChecker.h"

namespace updater_testing {

// The stand-in serving a fresh site folder as the update site. Fetching
// "UpdateInformation.json" of its release folder gives that file when a test
// wrote one, and otherwise the folder's "UpdateInformation.body.json" signed
// with the stand-in's own key.
class StandinUpdateSite {
public:
    StandinUpdateSite() : standin_(configFor(folder_)) {
        QDir(folder_.path()).mkpath(QStringLiteral("releases/timer"));
    }

    testing_support::StandinProcess& standin() { return standin_; }

    // A file of the release folder, where the description and archives go.
    QString releaseFile(const QString& name) const {
        return QDir(folder_.path()).filePath(QStringLiteral("releases/timer/") + name);
    }

    // A checker as the program sets one up: it fetches the signed description
    // and keeps its skipped versions in dataFolder.
    std::shared_ptr<Tarn::UpdateChecker> checker(const QString& dataFolder) const {
        auto checker = std::make_shared<Tarn::UpdateChecker>(dataFolder, QStringLiteral("Tarn_Preferences"));
        checker->UpdateURL = standin_.baseUrl() + QStringLiteral("/releases/timer/UpdateInformation.json");
        checker->AllowRedirection = true;
        checker->ServerPublicRSAKey =
            QString::fromLatin1(updater_tests::readFile(dataFile("update-public-key.hex"))).trimmed();
        return checker;
    }

    // A file of the stand-in's data folder (its signing keys).
    QString dataFile(const QString& name) const { return QDir(standin_.dataFolder()).filePath(name); }

private:
    static testing_support::StandinProcess::Config configFor(const QTemporaryDir& folder) {
        testing_support::StandinProcess::Config config;
        config.siteFolder = folder.path();
        return config;
    }

    QTemporaryDir folder_;
    testing_support::StandinProcess standin_;
};

}  // namespace updater_testing

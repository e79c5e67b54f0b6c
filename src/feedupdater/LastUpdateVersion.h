#pragma once

#include <QString>
#include <memory>

namespace feedupdater {

// Where the text "LastUpdateVersion" is kept: the one seam between the
// feed updater and its store. Every read and write goes to the store;
// nothing is cached.
class LastUpdateVersionStore {
public:
    virtual ~LastUpdateVersionStore() = default;
    virtual QString LoadPrefValue(const QString& keyName, const QString& valueName) = 0;
    virtual void SavePrefValue(const QString& keyName, const QString& valueName, const QString& value) = 0;
};

// The desktop's form of the registry key HKEY_CURRENT_USER\Software\<key>:
// an ini file whose group is that key path.
class IniPrefStore : public LastUpdateVersionStore {
public:
    // The file "Registry.ini" in the program's config folder.
    IniPrefStore();
    explicit IniPrefStore(QString filePath) : filePath_(std::move(filePath)) {}

    QString LoadPrefValue(const QString& keyName, const QString& valueName) override;
    void SavePrefValue(const QString& keyName, const QString& valueName, const QString& value) override;

    QString filePath() const { return filePath_; }
    // The ini group of a key: "HKEY_CURRENT_USER/Software/<key>".
    static QString groupOf(const QString& keyName);

private:
    QString filePath_;
};

}  // namespace feedupdater

#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace core {

// One entry of the status menu; a separator has no title and no tag.
class vlMenuItem {
public:
    vlMenuItem(QString title, int tag) : Title(std::move(title)), tag(tag) {}
    static std::shared_ptr<vlMenuItem> separator() { return std::make_shared<vlMenuItem>(QString(), 0); }

    bool isSeparator() const { return tag == 0 && Title.isEmpty(); }

    // Carries out the item by its tag.
    void Event_Action() const;

    QString Title;
    int tag = 0;
    QString SpeakText;
};

// The menu for a menu-bar status item: built once at start, attached to
// nothing on this desktop, so it is never shown.
class StatusMenu {
public:
    enum Tag {
        Quit = 101,
        ShowWindow = 103,
        ShowLog = 104,
        VisitWebsite = 105,
        ReportBug = 106,
        RequestFeature = 107,
        CheckForUpdates = 109
    };

    void build();
    const std::vector<std::shared_ptr<vlMenuItem>>& Items() const { return items_; }

private:
    std::vector<std::shared_ptr<vlMenuItem>> items_;
};

}  // namespace core

// A page's style sheets: each address read once, all within one budget.
#include <gtest/gtest.h>

#include <QMap>

#include "kits/QStringPrinter.h"
#include "ui/widgets/PageSheets.h"

namespace {

using ui::PageSheet;
using ui::PageSheets;

const QUrl kBase(QStringLiteral("https://site.test/help/page.html"));

struct Reading {
    QString rules;
    QMap<QString, int> fetches;
    QStringList notes;
};

// Reads `sheets` against a site holding `files`, counting each fetch.
Reading read(const std::vector<PageSheet>& sheets, const QMap<QString, QString>& files) {
    Reading reading;
    PageSheets pageSheets(
        kBase, [](const QUrl& name) { return name; },
        [&](const QUrl& address) -> std::optional<QString> {
            const QString path = address.path();
            ++reading.fetches[path];
            if (!files.contains(path)) return std::nullopt;
            return files.value(path);
        });
    reading.rules = pageSheets.rules(sheets, ui::ReaderLimits(), 10);
    reading.notes = pageSheets.notes();
    return reading;
}

TEST(PageSheetsTest, EachAddressIsReadOnceHoweverOftenItIsNamed) {
    std::vector<PageSheet> links(300, PageSheet{true, QStringLiteral("one.css")});
    links.push_back({false, QStringLiteral("@import 'page.html'; @import 'one.css'; b { color: blue }")});
    const Reading reading =
        read(links, {{QStringLiteral("/help/one.css"), QStringLiteral("p { color: red }")},
                     {QStringLiteral("/help/page.html"), QStringLiteral("@import 'page.html';")}});
    EXPECT_EQ(reading.fetches, (QMap<QString, int>{{QStringLiteral("/help/one.css"), 1},
                                                   {QStringLiteral("/help/page.html"), 1}}));
    EXPECT_EQ(reading.rules, QStringLiteral("p {color: red}\nb {color: blue}\n"));
}

TEST(PageSheetsTest, ReadingStopsWhenTheBudgetIsSpent) {
    const QString large(PageSheets::kMostSheetCharacters / 2 + 1, QLatin1Char(';'));
    QMap<QString, QString> files;
    std::vector<PageSheet> links;
    for (int i = 0; i < 3; ++i) {
        files.insert(QStringLiteral("/help/%1.css").arg(i), large);
        links.push_back({true, QStringLiteral("%1.css").arg(i)});
    }
    for (int i = 0; i < PageSheets::kMostSheets + 5; ++i)
        links.push_back({true, QStringLiteral("small%1.css").arg(i)});
    const Reading reading = read(links, files);
    EXPECT_EQ(reading.fetches.size(), PageSheets::kMostSheets);
    EXPECT_EQ(reading.notes,
              (QStringList{
                  QStringLiteral("style sheets past %1 characters in all not read")
                      .arg(PageSheets::kMostSheetCharacters),
                  QStringLiteral("style sheets past the first %1 not read").arg(PageSheets::kMostSheets)}));
}

}  // namespace

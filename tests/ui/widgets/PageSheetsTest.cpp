// A page's style sheets: asked for together, a level of imports a round;
// each address read once, all within one budget, in the page's order.
#include <gtest/gtest.h>

#include <QMap>
#include <chrono>
#include <vector>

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
    // The paths asked for together, batch by batch, and by when.
    QList<QStringList> batches;
    std::vector<PageSheets::Deadline> deadlines;
};

// Reads `sheets` against a site holding `files`, counting each fetch.
Reading read(const std::vector<PageSheet>& sheets, const QMap<QString, QString>& files) {
    Reading reading;
    PageSheets pageSheets(
        kBase, [](const QUrl& name) { return name; },
        [&](const QList<QUrl>& addresses, PageSheets::Deadline deadline) {
            QHash<QUrl, QString> texts;
            reading.batches << QStringList();
            reading.deadlines.push_back(deadline);
            for (const QUrl& address : addresses) {
                const QString path = address.path();
                ++reading.fetches[path];
                reading.batches.back() << path;
                if (files.contains(path)) texts.insert(address, files.value(path));
            }
            return texts;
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

// The page's own sheets are asked for together; the sheets they import,
// once they have come, in a second round within the same deadline, and
// none deeper. The rules keep the page's order, imports before the rules
// of the sheet that imports them.
TEST(PageSheetsTest, SheetsAreAskedForTogetherAndTheirImportsInOneMoreRoundByTheSameDeadline) {
    const std::vector<PageSheet> sheets{{true, QStringLiteral("a.css")},
                                        {false, QStringLiteral("@import 'c.css'; i { color: gray }")},
                                        {true, QStringLiteral("b.css")}};
    const QMap<QString, QString> files{
        {QStringLiteral("/help/a.css"), QStringLiteral("@import 'd.css'; a { color: red }")},
        {QStringLiteral("/help/b.css"),
         QStringLiteral("@import 'a.css'; @import 'e.css'; b { color: blue }")},
        {QStringLiteral("/help/c.css"), QStringLiteral("@import 'g.css'; c { color: green }")},
        {QStringLiteral("/help/d.css"), QStringLiteral("@import 'f.css'; d { color: navy }")},
        {QStringLiteral("/help/e.css"), QStringLiteral("e { color: teal }")},
        {QStringLiteral("/help/f.css"), QStringLiteral("f { color: lime }")},
        {QStringLiteral("/help/g.css"), QStringLiteral("g { color: olive }")}};
    const auto before = std::chrono::steady_clock::now();
    const Reading reading = read(sheets, files);
    const auto after = std::chrono::steady_clock::now();

    EXPECT_EQ(
        reading.batches,
        (QList<QStringList>{
            {QStringLiteral("/help/a.css"), QStringLiteral("/help/c.css"), QStringLiteral("/help/b.css")},
            {QStringLiteral("/help/d.css"), QStringLiteral("/help/g.css"), QStringLiteral("/help/e.css")}}));
    ASSERT_EQ(reading.deadlines.size(), 2u);
    EXPECT_EQ(reading.deadlines[0], reading.deadlines[1]);
    EXPECT_GE(reading.deadlines[0], before + PageSheets::kLongestWait);
    EXPECT_LE(reading.deadlines[0], after + PageSheets::kLongestWait);
    EXPECT_EQ(reading.rules,
              QStringLiteral("d {color: navy}\na {color: red}\ng {color: olive}\nc {color: green}\n"
                             "i {color: gray}\ne {color: teal}\nb {color: blue}\n"));
}

// A sheet that did not come is left out, with what it imports; the rest
// are kept in the page's order.
TEST(PageSheetsTest, WhatDidNotComeIsLeftOutAndTheRestKeptInThePagesOrder) {
    const std::vector<PageSheet> sheets{
        {true, QStringLiteral("a.css")}, {true, QStringLiteral("lost.css")}, {true, QStringLiteral("b.css")}};
    const Reading reading =
        read(sheets, {{QStringLiteral("/help/a.css"), QStringLiteral("a { color: red }")},
                      {QStringLiteral("/help/b.css"), QStringLiteral("@import 'c.css'; b { color: blue }")},
                      {QStringLiteral("/help/c.css"), QStringLiteral("c { color: green }")}});
    EXPECT_EQ(reading.rules, QStringLiteral("a {color: red}\nc {color: green}\nb {color: blue}\n"));
    EXPECT_EQ(reading.fetches.size(), 4);
    EXPECT_TRUE(reading.notes.isEmpty()) << reading.notes.join(u'|').toStdString();
}

// The character budget counts each sheet once, in the page's order,
// however many rounds it took to fetch them: two sheets of nearly half of
// it each, and a small one imported, all fit.
TEST(PageSheetsTest, TheCharacterBudgetCountsEachSheetOnceWhateverTheRounds) {
    const QString padding =
        QStringLiteral("/*%1*/").arg(QString(PageSheets::kMostSheetCharacters * 9 / 20, QLatin1Char('x')));
    const Reading reading =
        read({{true, QStringLiteral("large1.css")}, {true, QStringLiteral("large2.css")}},
             {{QStringLiteral("/help/large1.css"),
               QStringLiteral("@import 'small.css'; l1 { color: red }") + padding},
              {QStringLiteral("/help/large2.css"), QStringLiteral("l2 { color: blue }") + padding},
              {QStringLiteral("/help/small.css"), QStringLiteral("s { color: green }")}});
    ASSERT_EQ(reading.batches.size(), 2);
    EXPECT_EQ(reading.rules, QStringLiteral("s {color: green}\nl1 {color: red}\nl2 {color: blue}\n"));
    EXPECT_TRUE(reading.notes.isEmpty()) << reading.notes.join(u'|').toStdString();
}

// The addresses fetched are the page's own first, in its order, then
// those their sheets import, in the page's order too.
TEST(PageSheetsTest, ThePagesOwnSheetsComeFirstInTheAddressBudget) {
    std::vector<PageSheet> sheets;
    QMap<QString, QString> files;
    for (int i = 0; i < PageSheets::kMostSheets - 1; ++i) {
        sheets.push_back({true, QStringLiteral("%1.css").arg(i)});
        files.insert(QStringLiteral("/help/%1.css").arg(i), QStringLiteral("p%1 { color: red }").arg(i));
    }
    files[QStringLiteral("/help/0.css")] =
        QStringLiteral("@import 'x.css'; @import 'y.css'; p0 { color: red }");
    files.insert(QStringLiteral("/help/x.css"), QStringLiteral("x { color: blue }"));
    files.insert(QStringLiteral("/help/y.css"), QStringLiteral("y { color: blue }"));
    const Reading reading = read(sheets, files);

    ASSERT_EQ(reading.batches.size(), 2);
    EXPECT_EQ(reading.batches[0].size(), PageSheets::kMostSheets - 1);
    EXPECT_EQ(reading.batches[1], QStringList{QStringLiteral("/help/x.css")});
    EXPECT_TRUE(
        reading.rules.startsWith(QStringLiteral("x {color: blue}\np0 {color: red}\np1 {color: red}\n")))
        << reading.rules.toStdString();
    EXPECT_FALSE(reading.rules.contains(QStringLiteral("y {")));
    EXPECT_EQ(
        reading.notes,
        QStringList{QStringLiteral("style sheets past the first %1 not read").arg(PageSheets::kMostSheets)});
}

}  // namespace

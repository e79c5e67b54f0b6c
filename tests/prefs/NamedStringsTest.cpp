/*
 * Checks a store that keeps every setting as text under a name, with typed writers and readers on
 * top. Writers turn a value into text or remove the key when there is nothing to keep, and readers
 * convert the text back into a variable the caller has filled with a default. The two sides depend
 * on each other: a removed key makes the reader leave that default alone. Many tests therefore
 * bypass the writers and insert raw text through Items, then read it into a target preset to a
 * value that would give away a missing write. The fixture runs all this under German number
 * formatting.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "FakeClock.h"
#include "prefs/NamedStrings.h"

using prefs::NamedStrings;

namespace {

// Numbers must use "." whatever the locale: run these under one whose
// decimal mark is a comma.
class NamedStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        // Copied into a string because the text setlocale returns may be overwritten by the next
        // call.
        previousNumeric_ = numeric ? numeric : "C";
        // If this locale is missing the call changes nothing and the tests still run, with only
        // Qt's default locale set to German.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // when installed
    }
    void TearDown() override {
        QLocale::setDefault(previousLocale_);
        std::setlocale(LC_NUMERIC, previousNumeric_.c_str());
    }

    // The marker text tells an absent key from one that is present with the empty text, which many
    // of these tests need to separate.
    QString Stored(const QString& key) { return store.Get(key, QStringLiteral("<absent>")); }

    NamedStrings store;

private:
    QLocale previousLocale_;
    std::string previousNumeric_;
};

TEST_F(NamedStringsTest, NewStoreIsEmpty) {
    EXPECT_TRUE(store.Items()->isEmpty());
    EXPECT_EQ(store.LastReadStatus(), NamedStrings::ReadStatus::NoFile);
}

TEST_F(NamedStringsTest, BooleanWriterStoresTrueAndRemovesFalse) {
    store.Set("flag", true);
    EXPECT_EQ(Stored("flag"), "true");
    store.Set("flag", false);
    EXPECT_FALSE(store.Items()->contains("flag"));
    // False is stored as no key at all, so a caller whose default is true reads true back after
    // writing false.
    bool target = true;
    store.Get("flag", target);
    EXPECT_TRUE(target) << "an absent key leaves the caller's default";
}

TEST_F(NamedStringsTest, BooleanReaderIsTrueOnlyForTrueInAnyCase) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"true", true}, {"TRUE", true},   {"True", true},   {"1", false},
                 {"yes", false}, {"false", false}, {"true ", false}, {" true", false}};
    for (const auto& c : cases) {
        store.Items()->insert("b", c.text);
        // The target starts at the opposite of the expected answer, so a reader that wrote nothing
        // would fail.
        bool target = !c.expected;
        store.Get("b", target);
        EXPECT_EQ(target, c.expected) << c.text;
    }
}

TEST_F(NamedStringsTest, NumbersAreWrittenWithPlainDigitsAndAPoint) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{1, "1"}, {60, "60"}, {-1, "-1"}, {0, "0"}, {2.5, "2.5"}, {-0.125, "-0.125"}};
    for (const auto& c : cases) {
        store.Set("n", c.value);
        EXPECT_EQ(Stored("n"), c.text) << c.value;
    }
    store.Set("i", 60);
    EXPECT_EQ(Stored("i"), "60");
    // This is -(2^53 + 1), which a double would round, so 64-bit integers must not pass through
    // one.
    store.Set("i", qint64{-9007199254740993});
    EXPECT_EQ(Stored("i"), "-9007199254740993");
}

TEST_F(NamedStringsTest, DoublesRoundTripToTheirPrecision) {
    // 0.1 and 1/3 have no exact binary form, so writing too few digits would read back as a
    // neighbouring number. The others cover a tiny value, the largest finite double and one beyond
    // the 64-bit integers.
    for (double value : {0.1, 1.0 / 3.0, -2.5e-300, 1.7976931348623157e308, 123456789.125, 1e21}) {
        store.Set("d", value);
        double back = 0;
        store.Get("d", back);
        EXPECT_EQ(back, value) << Stored("d").toStdString();
    }
}

TEST_F(NamedStringsTest, InfinitiesAndNanAreNotStored) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double kNan = std::numeric_limits<double>::quiet_NaN();
    for (const double value : {kInfinity, -kInfinity, kNan}) {
        SCOPED_TRACE(value);
        store.Clear();
        store.Set("absent", value);
        EXPECT_FALSE(store.Items()->contains("absent"));
        store.Set("d", 2.5);
        // A value that can't be stored leaves the key as it was, so 2.5 survives; it neither
        // removes the key nor writes a substitute.
        store.Set("d", value);
        EXPECT_EQ(Stored("d"), "2.5");
        store.Set("list", QList<double>{1, 2});
        // One such entry rejects the whole list. The 3 before it isn't written either, and the
        // earlier list stays.
        store.Set("list", QList<double>{3, value});
        EXPECT_EQ(Stored("list"), "1\t2");
        store.Set("floats", QList<float>{static_cast<float>(value)});
        EXPECT_FALSE(store.Items()->contains("floats"));
    }
}

// Reading stops at the first character that can't continue the number: "3,5" gives 3 even under a
// comma locale, and "1e3x" gives 1000. Text that doesn't start with a number gives 0, and a
// leading blank counts as such. Integers are cut toward zero and held at the 64-bit limits, so
// "1e999" gives INT64_MAX.
TEST_F(NamedStringsTest, NumberReaderTakesTheLeadingNumber) {
    const struct {
        const char* text;
        double asDouble;
        qint64 asInteger;
    } cases[] = {{"2.9", 2.9, 2},
                 {"-2.9", -2.9, -2},
                 {"12abc", 12, 12},
                 {"abc", 0, 0},
                 {"", 0, 0},
                 {"+7", 7, 7},
                 {".5", 0.5, 0},
                 {"3,5", 3, 3},
                 {"1e3x", 1000, 1000},
                 {"-", 0, 0},
                 {" 5", 0, 0},
                 {"1e999", HUGE_VAL, INT64_MAX},
                 {"-1e999", -HUGE_VAL, INT64_MIN}};
    for (const auto& c : cases) {
        store.Items()->insert("n", c.text);
        // The preset 99 is none of the expected results, so the zeros for "abc" and "" prove that
        // the reader wrote them. Present but unreadable differs from absent, which leaves the
        // target alone.
        double d = 99;
        qint64 i = 99;
        store.Get("n", d);
        store.Get("n", i);
        EXPECT_EQ(d, c.asDouble) << c.text;
        EXPECT_EQ(i, c.asInteger) << c.text;
    }
}

TEST_F(NamedStringsTest, NumberReadersLeaveTargetWhenKeyAbsent) {
    double d = 4.5;
    qint64 i = 7;
    store.Get("missing", d);
    store.Get("missing", i);
    EXPECT_EQ(d, 4.5);
    EXPECT_EQ(i, 7);
}

TEST_F(NamedStringsTest, TextWriterRemovesEmptyAndBlanksOutUnsafeText) {
    store.Set("t", "value");
    EXPECT_EQ(Stored("t"), "value");
    store.Set("t", QString());
    EXPECT_FALSE(store.Items()->contains("t"));

    // A tab separates list entries, so it can't be part of a text; line breaks are treated the
    // same way. The key stays, holding the empty text, so the caller's default doesn't apply.
    for (const char* unsafe : {"a\tb", "a\rb", "a\nb"}) {
        store.Set("t", unsafe);
        QString target = "preset";
        store.Get("t", target);
        EXPECT_EQ(target, "") << "the key is present with the empty text";
        EXPECT_EQ(store.Get("t", QStringLiteral("default")), "");
    }
    store.Clear("t");
    EXPECT_EQ(store.Get("t", QStringLiteral("default")), "default");
}

TEST_F(NamedStringsTest, TextReaderLeavesTargetWhenAbsent) {
    QString target = "preset";
    store.Get("missing", target);
    EXPECT_EQ(target, "preset");
}

// Entries are joined with tabs. An entry with a tab or line break is dropped to an empty one but
// keeps its place unless the store's result says otherwise, as the table shows.
TEST_F(NamedStringsTest, ListOfTextsWriter) {
    const struct {
        QStringList list;
        const char* stored;  // nullptr: key absent
    } cases[] = {
        {{"a", "b\tc", "d"}, "a\td"},
        {{"x\ry", "y"}, "\ty"},
        {{"x\ty", "c"}, "\tc"},
        {{""}, nullptr},
        {{}, nullptr},
        {{"", ""}, "\t"},
        {{"", "x"}, "\tx"},
        {{"a\tb"}, ""},
        {{"a", "b", "c"}, "a\tb\tc"},
    };
    for (const auto& c : cases) {
        // An old value is put in first, so an absent key afterwards means the writer removed it.
        store.Items()->insert("l", "old");
        store.Set("l", c.list);
        if (c.stored)
            EXPECT_EQ(Stored("l"), c.stored) << c.list.join('|').toStdString();
        else
            EXPECT_FALSE(store.Items()->contains("l")) << c.list.join('|').toStdString();
    }
}

TEST_F(NamedStringsTest, ListOfTextsReader) {
    // Two tabs in a row enclose an empty entry, so the positions of the others are kept. The
    // reader replaces the target's old content.
    store.Items()->insert("l", "a\t\tb");
    QStringList target{"old"};
    store.Get("l", target);
    EXPECT_EQ(target, (QStringList{"a", "", "b"}));

    QStringList untouched{"keep", "me"};
    store.Get("missing", untouched);
    EXPECT_EQ(untouched, (QStringList{"keep", "me"}));
}

TEST_F(NamedStringsTest, NumberListsRoundTripAndResizeTheTarget) {
    store.Set("d", QList<double>{1.5, -2, 0});
    EXPECT_EQ(Stored("d"), "1.5\t-2\t0");
    // The target is longer than the stored list, so this shows it being cut from five entries to
    // three.
    QList<double> doubles{9, 9, 9, 9, 9};
    store.Get("d", doubles);
    EXPECT_EQ(doubles, (QList<double>{1.5, -2, 0}));

    store.Set("i", QList<qint64>{10, -20, 300});
    QList<qint64> integers;
    store.Get("i", integers);
    EXPECT_EQ(integers, (QList<qint64>{10, -20, 300}));

    // Each entry follows the rules for single numbers: 2.9 is cut to 2, -2.9 to -2, and "x" reads
    // as 0.
    store.Items()->insert("i", "2.9\t-2.9\tx");
    store.Get("i", integers);
    EXPECT_EQ(integers, (QList<qint64>{2, -2, 0}));

    store.Set("f", QList<float>{0.5f, 3});
    EXPECT_EQ(Stored("f"), "0.5\t3");

    // An empty list removes the key, so reading it back gives the caller's default and not an
    // empty list.
    store.Set("i", QList<qint64>{});
    EXPECT_FALSE(store.Items()->contains("i"));
    QList<qint64> kept{1, 2};
    store.Get("i", kept);
    EXPECT_EQ(kept, (QList<qint64>{1, 2}));
}

TEST_F(NamedStringsTest, ColourWriterAndReader) {
    // Two hex digits for each of red, green and blue: 255, 128 and 0 give FF, 80 and 00.
    store.Set("c", NamedStrings::Colour{255, 128, 0, 255});
    EXPECT_EQ(Stored("c"), "FF8000");
    store.Set("c", NamedStrings::Colour{1, 2, 3, 0});
    EXPECT_EQ(Stored("c"), "010203") << "alpha is not stored";

    const struct {
        const char* text;
        bool reads;
        NamedStrings::Colour expected;
    } cases[] = {{"a0b0c0", true, {160, 176, 192, 255}},
                 {"FFffFF", true, {255, 255, 255, 255}},
                 {"a0b0c", false, {}},
                 {"a0b0cg", false, {}},
                 {"a0b0c00", false, {}},
                 {"", false, {}}};
    for (const auto& c : cases) {
        store.Items()->insert("c", c.text);
        // Text that isn't exactly six hex digits leaves the target untouched, alpha included. A
        // good one sets alpha to 255, as it isn't stored.
        const NamedStrings::Colour preset{7, 7, 7, 7};
        NamedStrings::Colour target = preset;
        store.Get("c", target);
        EXPECT_EQ(target, c.reads ? c.expected : preset) << c.text;
    }
}

TEST_F(NamedStringsTest, DateTimeUsesTheSqlFormInLocalTime) {
    // Single digits are padded, so 9:05:01 is written 09:05:01 and the text has a fixed width.
    auto when = std::make_shared<QDateTime>(QDate(2026, 3, 7), QTime(9, 5, 1));
    store.Set("when", when);
    EXPECT_EQ(Stored("when"), "2026-03-07 09:05:01");
    store.Set("when", std::shared_ptr<QDateTime>());
    EXPECT_FALSE(store.Items()->contains("when"));
}

TEST_F(NamedStringsTest, DateTimeReaderChangesTheHeldObjectInPlace) {
    store.Items()->insert("when", "2025-12-31 23:59:58");
    auto held = std::make_shared<QDateTime>(QDate(2000, 1, 1), QTime(0, 0));
    // A second holder of the same object must see the new time, so the reader has to assign
    // through the pointer and not replace it.
    auto otherHolder = held;
    store.Get("when", held);
    EXPECT_EQ(held.get(), otherHolder.get());
    EXPECT_EQ(*otherHolder, QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58)));
}

TEST_F(NamedStringsTest, DateTimeReaderMakesAnObjectForANullTarget) {
    // A new object starts at the current moment, so the clock is fixed to make the last check
    // exact.
    testing_support::FakeClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    std::shared_ptr<QDateTime> target;
    // An absent key doesn't create an object; the target stays null.
    store.Get("absent", target);
    EXPECT_FALSE(target);

    store.Items()->insert("when", "2024-02-29 12:00:00");
    store.Get("when", target);
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, QDateTime(QDate(2024, 2, 29), QTime(12, 0)));

    store.Items()->insert("bad", "not a date");
    std::shared_ptr<QDateTime> fresh;
    store.Get("bad", fresh);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, clock.now()) << "an unreadable text leaves the new object at the current moment";
}

TEST_F(NamedStringsTest, FileReferenceIsTheAbsolutePathInBase64) {
    const QString path = QStringLiteral("/tmp/Ordner mit Ümlaut/file.txt");
    store.Set("f", QFileInfo(path));
    // The path is encoded as UTF-8 before Base64, which keeps the umlaut intact.
    EXPECT_EQ(Stored("f"), QString::fromLatin1(path.toUtf8().toBase64()));
    QFileInfo target;
    store.Get("f", target);
    EXPECT_EQ(target.absoluteFilePath(), path);

    // A reference without a path removes the key, so the next read leaves its target alone.
    store.Set("f", QFileInfo());
    EXPECT_FALSE(store.Items()->contains("f"));
    QFileInfo untouched(QStringLiteral("/keep"));
    store.Get("f", untouched);
    EXPECT_EQ(untouched.filePath(), "/keep");
}

TEST_F(NamedStringsTest, UnresolvableFileReferenceGivesAnEmptyReference) {
    // These are no usable Base64, a path that isn't absolute, and an empty text. The key is
    // present each time, so the preset is cleared rather than kept.
    for (const char* text : {"***", "cmVsYXRpdmUvcGF0aA==" /* relative/path */, ""}) {
        store.Items()->insert("f", text);
        QFileInfo target(QStringLiteral("/preset"));
        store.Get("f", target);
        EXPECT_TRUE(target.filePath().isEmpty()) << text;
    }
}

// Stands in for a real window and only holds four numbers. The interface asks for setters of left
// and top alone, so a restore can't change the size.
class FakeWindow final : public NamedStrings::WindowGeometry {
public:
    FakeWindow(int left, int top, int width, int height)
        : left_(left), top_(top), width_(width), height_(height) {}
    int Left() const override { return left_; }
    int Top() const override { return top_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetLeft(int left) override { left_ = left; }
    void SetTop(int top) override { top_ = top; }

private:
    int left_, top_, width_, height_;
};

TEST_F(NamedStringsTest, WindowPositionStoresFourNumbersAndRestoresLeftAndTop) {
    FakeWindow saved(10, 20, 300, 200);
    store.SetWindowPos("main", &saved);
    // The key is the window's name with a fixed suffix, and the value is a number list like any
    // other.
    EXPECT_EQ(Stored("main_LeftTopWidthHeight"), "10\t20\t300\t200");

    FakeWindow restored(0, 0, 50, 60);
    store.GetWindowPos("main", &restored);
    EXPECT_EQ(restored.Left(), 10);
    EXPECT_EQ(restored.Top(), 20);
    EXPECT_EQ(restored.Width(), 50);
    EXPECT_EQ(restored.Height(), 60);

    // With a single number only left is known, so top keeps the window's own value.
    store.Items()->insert("one_LeftTopWidthHeight", "-5");
    FakeWindow partial(1, 2, 3, 4);
    store.GetWindowPos("one", &partial);
    EXPECT_EQ(partial.Left(), -5);
    EXPECT_EQ(partial.Top(), 2);

    // A null window is ignored in both directions and leaves no key behind.
    store.SetWindowPos("none", nullptr);
    store.GetWindowPos("main", nullptr);
    EXPECT_FALSE(store.Items()->contains("none_LeftTopWidthHeight"));
}

TEST_F(NamedStringsTest, ItemsIsLiveUntilClear) {
    // Items shares the dictionary itself, so later writes show through it. Clear starts a new
    // dictionary instead of emptying the old one, and from then on the two are independent.
    auto before = store.Items();
    store.Set("k", "v");
    EXPECT_EQ(before->value("k"), "v");
    store.Clear();
    EXPECT_TRUE(store.Items()->isEmpty());
    EXPECT_EQ(before->value("k"), "v") << "an earlier dictionary keeps its entries";
    store.Set("k2", "v2");
    EXPECT_FALSE(before->contains("k2"));
}

// The store doesn't remember which type was written, so each reader interprets the text "60" by
// its own rules. It isn't "true", so the flag becomes false, and without a tab it's a list of one
// entry.
TEST_F(NamedStringsTest, AnyValueReadsThroughAnyReader) {
    store.Set("n", 60);
    QString text;
    bool flag = true;
    QStringList list;
    store.Get("n", text);
    store.Get("n", flag);
    store.Get("n", list);
    EXPECT_EQ(text, "60");
    EXPECT_FALSE(flag);
    EXPECT_EQ(list, QStringList{"60"});
}

}  // namespace

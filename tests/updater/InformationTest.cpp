#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <limits>
#include <map>
#include <stdexcept>

#include "kits/QStringPrinter.h"
#include "updater/BinaryInformation.h"
#include "updater/Information.h"
#include "updater/TarnException.h"
#include "updater/UpdateInformation.h"

namespace {

using Tarn::JSONItem;

// A record whose validity test always writes a reason, valid or not.
class Noted : public Tarn::BinaryInformation {
public:
    Noted() : Tarn::BinaryInformation(false) {}
    bool invalid = false;

protected:
    bool IsInvalid(QString& reason) override {
        reason = QStringLiteral("noted");
        return invalid;
    }
};

TEST(Information, TheReasonIsWhateverTheLastTestLeft) {
    Noted record;
    EXPECT_TRUE(record.InvalidReason().isEmpty());  // before any test
    EXPECT_TRUE(record.IsValid());
    EXPECT_EQ(record.InvalidReason(), QStringLiteral("noted"));
    record.invalid = true;
    EXPECT_FALSE(record.IsValid());
    EXPECT_EQ(record.InvalidReason(), QStringLiteral("noted"));
}

// Writes into records under construction, in the order they come.
QStringList writes;

// A record of every kind of value the cloning handles.
class Sample : public Tarn::Information {
    Q_OBJECT

public:
    Sample() = default;
    Q_INVOKABLE explicit Sample(Tarn::Information* source) { CloneFrom(source); }

    QVariant computed;
    QVariant shared;
    std::map<QString, QVariant> values;

    static QStringList storedNames() {
        return {"Child", "Colour", "Date",    "I16", "I32", "I64", "I8", "Items",
                "Map",   "Other",  "Picture", "U16", "U32", "U64", "U8"};
    }

    std::vector<Tarn::RecordProperty> PropertyList() const override {
        std::vector<Tarn::RecordProperty> own;
        // Listed out of order: the list sorts them.
        own.push_back({QStringLiteral("shared"), false, true,
                       [](const Information& r) { return static_cast<const Sample&>(r).shared; },
                       [](Information& r, const QVariant& v) { static_cast<Sample&>(r).shared = v; }});
        for (const QString& key : storedNames()) {
            own.push_back(
                {key, false, false,
                 [key](const Information& r) { return static_cast<const Sample&>(r).values.at(key); },
                 [key](Information& r, const QVariant& v) {
                     static_cast<Sample&>(r).values[key] = v;
                     writes << key;
                 }});
        }
        own.push_back({QStringLiteral("computed"), true, false,
                       [](const Information& r) { return static_cast<const Sample&>(r).computed; },
                       [](Information& r, const QVariant& v) {
                           static_cast<Sample&>(r).computed = v;
                           writes << QStringLiteral("computed");
                       }});
        own.push_back({QStringLiteral("ReadOnly"), true, false,
                       [](const Information&) -> QVariant { throw std::logic_error("read-only was read"); },
                       nullptr});
        return Extended(Information::PropertyList(), own);
    }

    // Plain values, none of which needs cloning.
    void fill() {
        values = {{"Child", QVariant::fromValue(Tarn::InformationRef())},
                  {"Colour", QColor(1, 2, 3)},
                  {"Date", QDateTime(QDate(2024, 2, 29), QTime(12, 0))},
                  {"I8", QVariant::fromValue(qint8(-8))},
                  {"I16", QVariant::fromValue(qint16(-16))},
                  {"I32", QVariant::fromValue(qint32(-32))},
                  {"I64", QVariant::fromValue(qint64(-64))},
                  {"U8", QVariant::fromValue(quint8(8))},
                  {"U16", QVariant::fromValue(quint16(16))},
                  {"U32", QVariant::fromValue(quint32(32))},
                  {"U64", QVariant::fromValue(std::numeric_limits<quint64>::max())},
                  {"Items", QVariant()},
                  {"Map", QVariant::fromValue(Tarn::Dictionary())},
                  {"Other", QVariant::fromValue(static_cast<QObject*>(nullptr))},
                  {"Picture", QVariant()}};
    }
};

// A record class without a cloning constructor.
class Uncloneable : public Tarn::Information {
    Q_OBJECT

public:
    Uncloneable() = default;
};

QImage redDot() {
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    picture.setPixelColor(1, 1, Qt::red);
    return picture;
}

TEST(Information, ComputedPropertiesAreCopiedFirstThenStoredOnesInListOrder) {
    Sample source;
    source.fill();
    source.computed = QStringLiteral("c");
    source.shared = QStringLiteral("one for the class");
    writes.clear();
    Sample clone(&source);
    EXPECT_EQ(writes, QStringList{"computed"} + Sample::storedNames());
    EXPECT_EQ(clone.computed, QVariant(QStringLiteral("c")));
    EXPECT_FALSE(clone.shared.isValid());
    QStringList names;
    for (const auto& property : clone.PropertyList()) names << property.name;
    EXPECT_EQ(names.mid(0, 4), (QStringList{"IsValid", "mInvalidReason", "Child", "Colour"}));
    EXPECT_EQ(names.mid(4, 2), (QStringList{"computed", "Date"}));
    // Plain values come back unchanged, integers of every width included.
    for (const QString& key : Sample::storedNames()) EXPECT_EQ(clone.values[key], source.values[key]) << key;
}

TEST(Information, NestedRecordsPicturesAndDictionariesAreNewObjects) {
    auto child = std::make_shared<Sample>();
    child->fill();
    child->values["I32"] = QVariant::fromValue(qint32(7));
    Tarn::Dictionary map;
    map.keys << QVariant::fromValue(Tarn::InformationRef(child)) << QStringLiteral("picture");
    map.values << QStringLiteral("a record key") << redDot();
    Sample source;
    source.fill();
    source.values["Child"] = QVariant::fromValue(Tarn::InformationRef(child));
    source.values["Picture"] = redDot();
    source.values["Map"] = QVariant::fromValue(map);

    Sample clone(&source);
    const auto clonedChild = clone.values["Child"].value<Tarn::InformationRef>();
    ASSERT_TRUE(clonedChild);
    EXPECT_NE(clonedChild.get(), child.get());
    EXPECT_EQ(static_cast<Sample&>(*clonedChild).values["I32"], QVariant::fromValue(qint32(7)));

    const QImage picture = clone.values["Picture"].value<QImage>();
    EXPECT_EQ(picture.size(), QSize(3, 2));
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    EXPECT_NE(picture.constBits(), source.values["Picture"].value<QImage>().constBits());

    const auto clonedMap = clone.values["Map"].value<Tarn::Dictionary>();
    ASSERT_EQ(clonedMap.keys.size(), 2);
    const auto keyRecord = clonedMap.keys[0].value<Tarn::InformationRef>();
    ASSERT_TRUE(keyRecord);
    EXPECT_NE(keyRecord.get(), child.get());
    EXPECT_EQ(clonedMap.values[0], QVariant(QStringLiteral("a record key")));
    EXPECT_EQ(clonedMap.keys[1], QVariant(QStringLiteral("picture")));
    EXPECT_EQ(clonedMap.values[1].value<QImage>().pixelColor(1, 1), QColor(Qt::red));
}

TEST(Information, WhatCannotBeClonedIsRefusedWithThePropertysName) {
    QObject other;
    const struct {
        const char* name;
        const char* property;
        QVariant value;
        const char* message;
    } cases[] = {
        {"Object", "Other", QVariant::fromValue(&other), "Can't clone property (Other)"},
        {"Array", "Items", QVariantList{1, 2}, "Can't clone property (Items)"},
        {"TextArray", "Items", QStringList{"a"}, "Can't clone property (Items)"},
        {"NoConstructor", "Child", QVariant::fromValue(Tarn::InformationRef(std::make_shared<Uncloneable>())),
         "Can't find constructor (Child)"},
        {"ObjectInADictionary", "Map",
         QVariant::fromValue(Tarn::Dictionary{{QStringLiteral("k")}, {QVariant::fromValue(&other)}}),
         "Can't clone property (Map)"},
    };
    for (const auto& c : cases) {
        Sample source;
        source.fill();
        source.values[c.property] = c.value;
        try {
            Sample clone(&source);
            ADD_FAILURE() << c.name << ": cloned";
        } catch (const Tarn::TarnException& refused) {
            EXPECT_EQ(refused.Message(), QString::fromLatin1(c.message)) << c.name;
        }
    }
    // A nested record's own refusal names both properties.
    auto child = std::make_shared<Sample>();
    child->fill();
    child->values["Items"] = QVariantList{1};
    Sample source;
    source.fill();
    source.values["Child"] = QVariant::fromValue(Tarn::InformationRef(child));
    try {
        Sample clone(&source);
        ADD_FAILURE() << "cloned";
    } catch (const Tarn::TarnException& refused) {
        EXPECT_EQ(refused.Message(), QStringLiteral("Can't clone property (Items) (Child)"));
        EXPECT_EQ(refused.Stack(), QStringList{"Tarn.Information.CloneValue"});
    }
}

TEST(Information, AnUpdateEntryClonesWithItsBinaries) {
    Tarn::UpdateInformation source(JSONItem::parse(
        R"({"AppName":"Quorvane","Version":"1.2b3","MinimumRequiredVersion":"1.1","RequiresPayment":true,
            "UseTransparency":false,"ImageScale":2,"ReleaseNotes":"<p>notes</p>",
            "MacBinary":{"URL":"https://example.com/m.zip","Hash":"ab"},
            "LinuxBinary64bit":{"URL":"https://example.com/l.zip","Hash":"cd","ExecutableName":"q"}})"));
    source.FetchBinary(QStringLiteral("WindowsBinary"));  // empty, so the entry is invalid
    EXPECT_FALSE(source.IsValid());                       // a reason to copy
    Tarn::UpdateInformation clone(&source);
    EXPECT_EQ(clone.ConvertToJSON(), source.ConvertToJSON());
    EXPECT_EQ(clone.InvalidReason(), source.InvalidReason());
    EXPECT_FALSE(clone.InvalidReason().isEmpty());
    EXPECT_EQ(clone.ReleaseNotes(), QStringLiteral("<p>notes</p>"));
    EXPECT_EQ(clone.Binaries().size(), 3u);
    for (const auto& [name, binary] : source.Binaries()) {
        const auto copy = clone.Binaries().at(name);
        EXPECT_NE(copy.get(), binary.get()) << name;
        EXPECT_EQ(copy->ToJSON(), binary->ToJSON()) << name;
        EXPECT_EQ(copy->IsExecutableNameRequired(), binary->IsExecutableNameRequired()) << name;
        EXPECT_EQ(copy->InvalidReason(), binary->InvalidReason()) << name;
    }
    source.Version = QStringLiteral("9");
    source.Binaries().at(QStringLiteral("MacBinary"))->URL = QStringLiteral("changed");
    EXPECT_EQ(clone.Version, QStringLiteral("1.2b3"));
    EXPECT_EQ(clone.Binaries().at(QStringLiteral("MacBinary"))->URL,
              QStringLiteral("https://example.com/m.zip"));
}

TEST(Information, CloningFromAnotherKindOrFromNothingIsRefused) {
    Tarn::BinaryInformation binary(true);
    binary.URL = QStringLiteral("https://example.com/a.zip");
    try {
        Tarn::UpdateInformation update(&binary);
        FAIL() << "cloned across kinds";
    } catch (const Tarn::TarnException& refused) {
        EXPECT_EQ(refused.Message(), QStringLiteral("Must clone from like types"));
        EXPECT_EQ(refused.Stack(), QStringList{"Tarn.Information.Constructor"});
    }
    EXPECT_THROW(Tarn::BinaryInformation(static_cast<Tarn::Information*>(nullptr)), Tarn::NilObjectException);
}

// A record with integer properties of every width.
class Widths : public Tarn::Information {
    Q_OBJECT
    Q_PROPERTY(qint8 I8 MEMBER I8)
    Q_PROPERTY(qint16 I16 MEMBER I16)
    Q_PROPERTY(quint8 U8 MEMBER U8)
    Q_PROPERTY(quint16 U16 MEMBER U16)
    Q_PROPERTY(quint64 U64 MEMBER U64)

public:
    qint8 I8 = -8;
    qint16 I16 = -16;
    quint8 U8 = 8;
    quint16 U16 = 16;
    quint64 U64 = std::numeric_limits<quint64>::max();
};

TEST(Information, TheJsonHoldsIntegersOfEveryWidth) {
    const Widths widths;
    const JSONItem json = widths.ConvertToJSON();
    EXPECT_EQ(json.value("I8", 0), -8);
    EXPECT_EQ(json.value("I16", 0), -16);
    EXPECT_EQ(json.value("U8", 0), 8);
    EXPECT_EQ(json.value("U16", 0), 16);
    EXPECT_EQ(json.value("U64", quint64(0)), std::numeric_limits<quint64>::max());
}

}  // namespace

#include "InformationTest.moc"

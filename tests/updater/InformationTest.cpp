#include <gtest/gtest.h>

#include <QImage>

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

TEST(Information, ACloneCopiesEveryWritablePropertyAndSharesNothing) {
    Tarn::UpdateInformation source(JSONItem::parse(
        R"({"AppName":"Quorvane","Version":"1.2b3","MinimumRequiredVersion":"1.1","RequiresPayment":true,
            "UseTransparency":false,"ImageScale":2,"ReleaseNotes":"<p>notes</p>"})"));
    Tarn::UpdateInformation clone;
    clone.CloneFrom(source);
    EXPECT_EQ(clone.ConvertToJSON(), source.ConvertToJSON());
    EXPECT_EQ(clone.Version, QStringLiteral("1.2b3"));
    EXPECT_TRUE(clone.RequiresPayment);
    EXPECT_EQ(clone.ReleaseNotes(), QStringLiteral("<p>notes</p>"));
    source.Version = QStringLiteral("9");
    EXPECT_EQ(clone.Version, QStringLiteral("1.2b3"));
}

TEST(Information, CloningFromAnotherKindOfRecordIsRefused) {
    Tarn::UpdateInformation update;
    Tarn::BinaryInformation binary(true);
    binary.URL = QStringLiteral("https://example.com/a.zip");
    try {
        update.CloneFrom(binary);
        FAIL() << "cloned across kinds";
    } catch (const Tarn::TarnException& refused) {
        EXPECT_EQ(refused.Message(), QStringLiteral("Must clone from like types"));
    }
    EXPECT_TRUE(update.ConvertToJSON().value("AppName", std::string()).empty());
}

}  // namespace

/*
 * Checks how kits::JsonObject builds an object member by member, reads one from text, converts
 * members between types and writes the object out again. Most cases parse a literal through
 * loaded() and then read it by name or by position, so a parsing fault shows up there before any
 * later expectation. The second half generates its input: nested() makes text of a chosen depth
 * for the nesting limit, and membersText() makes wide objects for the two timing checks. Those
 * compare the processor time of two workloads with each other instead of with a fixed duration, so
 * the speed of the machine largely cancels out.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <limits>
#include <optional>

#include "MeasuredBeside.h"
#include "QStringPrinter.h"
#include "ThreadCpuTime.h"
#include "kits/JsonObject.h"
#include "kits/JsonReader.h"

using kits::JsonObject;

namespace {

// Uses EXPECT because the fatal ASSERT macros need a function returning void. A text that fails to
// load is reported here, and the test goes on with whatever Load left in the object.
JsonObject loaded(const QString& text) {
    JsonObject object;
    EXPECT_TRUE(object.Load(text)) << text.toStdString();
    return object;
}

}  // namespace

TEST(JsonObject, EmitsMembersInAppendOrderCompactly) {
    JsonObject body;
    body.AppendString("email", "a@b.c");
    body.AppendString("password", "pw");
    body.AppendBool("returnSecureToken", true);
    body.AppendInt("id", -42);
    EXPECT_EQ(body.Emit(), R"({"email":"a@b.c","password":"pw","returnSecureToken":true,"id":-42})");
}

TEST(JsonObject, EmptyObjectEmitsBraces) { EXPECT_EQ(JsonObject().Emit(), "{}"); }

TEST(JsonObject, AppendingAnExistingNameReplacesItInPlace) {
    JsonObject body;
    body.AppendString("a", "1");
    body.AppendString("b", "2");
    // The new value has another type than the old one, and "a" still stays ahead of "b": replacing
    // touches neither the place nor the number of members.
    body.AppendBool("a", false);
    EXPECT_EQ(body.Emit(), R"({"a":false,"b":"2"})");
}

TEST(JsonObject, EscapesTextAndKeepsUnicode) {
    JsonObject body;
    body.AppendString("task", QString::fromUtf8("Grüße \"quoted\" \\ ✓ 😀\n"));
    const QString emitted = body.Emit();
    // In the raw literal the final \n is a backslash and a letter, so the line break must come out
    // escaped, as must quotes and backslashes. Umlauts, the check mark and the emoji stay as they
    // are.
    EXPECT_EQ(emitted, QString::fromUtf8(R"({"task":"Grüße \"quoted\" \\ ✓ 😀\n"})"));
    EXPECT_EQ(loaded(emitted).StringOf("task"), QString::fromUtf8("Grüße \"quoted\" \\ ✓ 😀\n"));
}

TEST(JsonObject, LoadKeepsMemberOrderOfTheText) {
    // The names are out of alphabetical order at both levels, so a container that sorts by name
    // would give alpha, mid, zeta and fail.
    const JsonObject object = loaded(R"({"zeta":1,"alpha":2,"mid":{"y":1,"x":2}})");
    ASSERT_EQ(object.Size(), 3);
    EXPECT_EQ(object.NameAt(0), "zeta");
    EXPECT_EQ(object.NameAt(1), "alpha");
    EXPECT_EQ(object.NameAt(2), "mid");
    EXPECT_EQ(object.Emit(), R"({"zeta":1,"alpha":2,"mid":{"y":1,"x":2}})");
    EXPECT_EQ(object.ObjectOf("mid")->NameAt(0), "y");
}

TEST(JsonObject, LoadDecodesEscapedUnicode) {
    EXPECT_EQ(loaded(R"({"u":"\u00e9\ud83d\ude00"})").StringOf("u"), QString::fromUtf8("é😀"));
    EXPECT_EQ(loaded(QString::fromUtf8(R"({"名前":"値"})")).StringOf(QString::fromUtf8("名前")),
              QString::fromUtf8("値"));
}

TEST(JsonObject, TextThatIsNotAnObjectLoadsAsEmpty) {
    // Covers empty text, valid JSON of other kinds, an object cut short, and a complete object
    // with more text after it.
    for (const char* text : {"", "null", "[1,2]", "\"text\"", "42", "{\"a\":", "not json", "{} trailing"}) {
        // Starts from a filled object, so that a failed Load is seen to clear the earlier members
        // and not leave them in place.
        JsonObject object = loaded(R"({"kept":"before"})");
        EXPECT_FALSE(object.Load(text)) << text;
        EXPECT_EQ(object.Size(), 0) << text;
        EXPECT_FALSE(object.HasMember("kept")) << text;
        EXPECT_EQ(object.StringOf("kept"), "") << text;
        EXPECT_EQ(object.Emit(), "{}") << text;
    }
}

TEST(JsonObject, StringOfByMemberType) {
    // Numbers and booleans turn into their text. Null, objects, arrays and absent members all read
    // as "", the same as a truly empty string, so a caller that must tell these apart needs
    // HasMember or ObjectOf.
    const JsonObject object = loaded(
        R"({"s":"text","empty":"","i":42,"neg":-7,"f":1.5,"t":true,"f0":false,"n":null,"o":{"a":"b"},"arr":[1]})");
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"s", "text"},   {"empty", ""}, {"i", "42"}, {"neg", "-7"}, {"f", "1.5"},   {"t", "true"},
        {"f0", "false"}, {"n", ""},     {"o", ""},   {"arr", ""},   {"absent", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(object.StringOf(c.name), c.expected) << c.name;
}

TEST(JsonObject, IntOfByMemberType) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an integer read by way of
    // double would come back as ...992. 1e30 and 18446744073709551615 lie above the int64 range
    // and stop at its maximum. Fractions are cut toward zero, -2.9 to -2. A string counts only
    // when all of it, apart from surrounding spaces, is an integer: " 23 " gives 23, while "12abc"
    // and "1.5" give 0.
    const JsonObject object =
        loaded(R"({"i":42,"neg":-7,"big":9007199254740993,"huge":1e30,"f":2.9,"nf":-2.9,)"
               R"("s":"17","sp":" 23 ","sneg":"-5","sx":"12abc","sf":"1.5","se":"",)"
               R"("t":true,"f0":false,"n":null,"o":{"id":3},"arr":[1],)"
               R"("u":18446744073709551615})");
    const struct {
        const char* name;
        std::int64_t expected;
    } cases[] = {
        {"i", 42},
        {"neg", -7},
        {"big", 9007199254740993LL},
        {"huge", std::numeric_limits<std::int64_t>::max()},
        {"f", 2},
        {"nf", -2},
        {"s", 17},
        {"sp", 23},
        {"sneg", -5},
        {"sx", 0},
        {"sf", 0},
        {"se", 0},
        {"t", 1},
        {"f0", 0},
        {"n", 0},
        {"o", 0},
        {"arr", 0},
        {"u", std::numeric_limits<std::int64_t>::max()},
        {"absent", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(object.IntOf(c.name), c.expected) << c.name;
}

TEST(JsonObject, ObjectOfOnlyForObjectMembers) {
    const JsonObject object =
        loaded(R"({"error":{"code":400,"message":"EMAIL_NOT_FOUND"},"s":"x","n":null,"arr":[{}]})");
    const auto error = object.ObjectOf("error");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->StringOf("message"), "EMAIL_NOT_FOUND");
    EXPECT_EQ(error->IntOf("code"), 400);
    EXPECT_EQ(object.StringOf("error"), "");  // an object is not text
    // An array holding an object is still no object, and a null member gives no value, just like
    // an absent one.
    for (const char* name : {"s", "n", "arr", "absent"})
        EXPECT_FALSE(object.ObjectOf(name).has_value()) << name;
}

TEST(JsonObject, NestedWalkByIndex) {
    // Dates and times serve as member names here, so a reader cannot know them beforehand and has
    // to go by position. Each level also holds a value that is no object, "15:00:00" and
    // "2026-12-14", which ObjectAt must answer with no value while its name stays readable.
    const JsonObject root =
        loaded(R"({"2026-12-13":{"14:00:00":{"members":{"u1":{"user":"dovrak","task":"read"}}},)"
               R"("15:00:00":"not an object"},"2026-12-14":7})");
    ASSERT_EQ(root.Size(), 2);
    const auto date = root.ObjectAt(0);
    ASSERT_TRUE(date.has_value());
    EXPECT_FALSE(root.ObjectAt(1).has_value());
    ASSERT_EQ(date->Size(), 2);
    EXPECT_EQ(date->NameAt(1), "15:00:00");
    EXPECT_FALSE(date->ObjectAt(1).has_value());
    const auto members = date->ObjectAt(0)->ObjectOf("members");
    ASSERT_TRUE(members.has_value());
    EXPECT_EQ(members->NameAt(0), "u1");
    EXPECT_EQ(members->ObjectAt(0)->StringOf("task"), "read");
}

TEST(JsonObject, IndexOutOfRangeGivesEmptyValues) {
    const JsonObject object = loaded(R"({"a":{}})");
    // With one member, 0 is the sole valid index; 1 is the first one past the end.
    for (int index : {-1, 1, 100}) {
        EXPECT_EQ(object.NameAt(index), "") << index;
        EXPECT_FALSE(object.ObjectAt(index).has_value()) << index;
    }
}

TEST(JsonObject, HasMemberAndDotsAreLiteral) {
    // Holds both a member literally named "a.b" and a member b inside a. Reading the dot as a path
    // would give "nested" instead of "dotted".
    const JsonObject object = loaded(R"({"a.b":"dotted","a":{"b":"nested"},"nul":null})");
    EXPECT_TRUE(object.HasMember("a.b"));
    // A null member exists, although StringOf gives "" for it just as for an absent one.
    EXPECT_TRUE(object.HasMember("nul"));
    EXPECT_FALSE(object.HasMember("b"));
    EXPECT_EQ(object.StringOf("a.b"), "dotted");
    EXPECT_FALSE(object.HasMember("A"));  // names are case-sensitive
}

TEST(JsonObject, ObjectOfIsACopy) {
    const JsonObject object = loaded(R"({"inner":{"x":"1"}})");
    auto inner = object.ObjectOf("inner");
    // Changes the copy alone; the object is asked again below and must still give the old value.
    inner->AppendString("x", "changed");
    EXPECT_EQ(object.ObjectOf("inner")->StringOf("x"), "1");
}

TEST(JsonObject, DuplicateNamesInTextKeepTheLastValue) {
    const JsonObject object = loaded(R"({"a":"first","a":"second"})");
    EXPECT_EQ(object.Size(), 1);
    EXPECT_EQ(object.StringOf("a"), "second");
}

TEST(JsonObject, ADuplicateNameKeepsThePlaceOfItsFirstMember) {
    const JsonObject object = loaded(R"({"a":1,"b":{"x":1},"a":3,"b":{"y":2}})");
    ASSERT_EQ(object.Size(), 2);
    EXPECT_EQ(object.NameAt(0), "a");
    EXPECT_EQ(object.StringOf("a"), "3");
    // The second "b" replaces the first as a whole. Merging the two would leave x beside y.
    EXPECT_EQ(object.ObjectAt(1)->Emit(), R"({"y":2})");
}

namespace {

// An object nested depth levels deep (the outermost braces count as one),
// alternating objects and arrays when mixed.
QString nested(int depth, bool mixed) {
    // Depth 3 gives {"a":{"a":{"a":1}}}, or {"a":[{"a":1}]} when mixed, where the odd levels are
    // arrays. The depth has to be at least 2 for valid JSON, as the outermost brace gets its name
    // only then.
    QString text;
    // Opening an object level takes five characters, so the text does not have to grow while the
    // levels are added.
    text.reserve(depth * 6);
    QString closing;
    for (int level = 0; level < depth; ++level) {
        const bool array = mixed && level % 2 == 1;
        text += array ? QStringLiteral("[") : (level == 0 ? QStringLiteral("{") : QStringLiteral("{\"a\":"));
        if (level == 0 && depth > 1) text += QStringLiteral("\"a\":");
        // Brackets close in the reverse of the order they opened in, hence prepend.
        closing.prepend(array ? QLatin1Char(']') : QLatin1Char('}'));
    }
    return text + QStringLiteral("1") + closing;
}

}  // namespace

TEST(JsonObject, NestingDeeperThanTheLimitIsRefusedAsUnreadable) {
    // Tries the limit itself and one level more, so a limit off by one fails in either direction.
    // The depth of 100,000 would put a parser that recurses without a bound at risk of running out
    // of stack; it has to be refused like the others.
    const struct {
        int depth;
        bool mixed;
        bool readable;
    } cases[] = {
        {2, false, true},
        {kits::kDeepestJsonNesting, false, true},
        {kits::kDeepestJsonNesting, true, true},
        {kits::kDeepestJsonNesting + 1, false, false},
        {kits::kDeepestJsonNesting + 1, true, false},
        {100000, false, false},
        {100000, true, false},
    };
    for (const auto& c : cases) {
        const QString text = nested(c.depth, c.mixed);
        JsonObject object;
        EXPECT_EQ(object.Load(text), c.readable) << c.depth << (c.mixed ? " mixed" : "");
        if (!c.readable) {
            // A refused text leaves nothing of the levels that were already read.
            EXPECT_EQ(object.Size(), 0) << c.depth;
        }
    }
    // What loads can be walked and copied to its innermost level.
    const JsonObject deepest = loaded(nested(kits::kDeepestJsonNesting, false));
    // Starts at the outermost object, which is why levels begins at 1. Each step replaces level by
    // a copy of its inner object, and the walk ends where "a" is the number 1, for which ObjectOf
    // gives no value.
    std::optional<JsonObject> level = deepest;
    int levels = 1;
    while (const auto inner = level->ObjectOf("a")) {
        level = inner;
        ++levels;
    }
    EXPECT_EQ(levels, kits::kDeepestJsonNesting);
    EXPECT_EQ(level->StringOf("a"), "1");
}

namespace {

using testing_support::threadCpuNs;

// An object of that many members, each an object of one number.
QString membersText(int members) {
    // Two members give {"k0":{"v":0},"k1":{"v":1}}. The closing brace overwrites the last comma,
    // so there has to be at least one member; with none it would overwrite the opening brace.
    QString text = QStringLiteral("{");
    for (int i = 0; i < members; ++i) text += QStringLiteral("\"k%1\":{\"v\":%1},").arg(i);
    text.back() = QLatin1Char('}');
    return text;
}

// One load of `text`, an object of that many members, in nanoseconds of
// processor time.
qint64 loadingTime(const QString& text, int members) {
    // Each run loads into a fresh object, and the checks wait until the clock has been read, so
    // Load alone is timed.
    JsonObject object;
    const qint64 start = threadCpuNs();
    const bool read = object.Load(text);
    const qint64 spent = threadCpuNs() - start;
    EXPECT_TRUE(read);
    EXPECT_EQ(object.Size(), members);
    return spent;
}

// One reading by position of `count` members of object from `first` on,
// each named as membersText names it, in nanoseconds of processor time.
qint64 readingTime(const JsonObject& object, const QStringList& names, int first, int count) {
    qint64 sum = 0;
    const qint64 start = threadCpuNs();
    for (int i = first; i < first + count; ++i) {
        // A plain comparison, so that the test framework does no work inside the timed loop unless
        // a name is wrong.
        if (object.NameAt(i) != names[i]) ADD_FAILURE() << i;
        sum += object.ObjectAt(i)->IntOf("v");
    }
    const qint64 spent = threadCpuNs() - start;
    // The sum proves that the right members were read: the value of member i is i, so 2,000
    // members from 0 on add up to 1999 * 2000 / 2 = 1,999,000.
    EXPECT_EQ(sum, (qint64(first) + first + count - 1) * count / 2);
    return spent;
}

}  // namespace

TEST(JsonObject, LoadingManyMembersTakesTimeInProportionToTheirNumber) {
    // 128 times the members load in about 128 times the time, up to about
    // twice that once the many outgrow the processor's caches. A load that
    // looks each name up among the members before it takes 5,500
    // (AddressSanitizer) to 14,000 times as long. The bound lies between,
    // far from both.
    constexpr int kFew = 500;
    constexpr int kMany = 64000;
    // Comes to 8 * 64000 / 500 = 1024, eight times what strictly proportional loading would take.
    constexpr qint64 kMostTimes = 8 * kMany / kFew;
    // Both texts are made once beforehand, so that building them does not count as loading.
    const QString fewText = membersText(kFew);
    const QString manyText = membersText(kMany);
    // The fastest of three of each, in turn.
    const auto [few, many] = testing_support::leastInTurn(
        3, [&] { return loadingTime(fewText, kFew); }, [&] { return loadingTime(manyText, kMany); });
    RecordProperty("few_us", int(few / 1000));
    RecordProperty("many_us", int(many / 1000));
    EXPECT_LT(many, kMostTimes * few)
        << "500 members: " << few / 1000 << " us, 64,000 members: " << many / 1000 << " us, "
        << many / std::max<qint64>(few, 1) << " times as long";
}

TEST(JsonObject, MembersFarIntoAnObjectAreReadByPositionAsQuicklyAsTheFirst) {
    // The last 2,000 of 128,000 members take about as long to read as the
    // first 2,000. Reading that walks to each position from the first takes
    // 27 (ThreadSanitizer) to 150 times as long for the last. The bound lies
    // between, far from both.
    constexpr int kMembers = 128000;
    constexpr int kRead = 2000;
    constexpr qint64 kMostTimes = 4;
    JsonObject object;
    // Fatal on failure, since the timed reading dereferences ObjectAt(i) without checking it.
    ASSERT_TRUE(object.Load(membersText(kMembers)));
    // The expected names are made before the clock starts; formatting them inside the loop would
    // add the same cost to both readings and hide a difference between them.
    QStringList names;
    for (int i = 0; i < kMembers; ++i) names << QStringLiteral("k%1").arg(i);
    // The fastest of three of each, in turn.
    const auto [first, last] = testing_support::leastInTurn(
        3, [&] { return readingTime(object, names, 0, kRead); },
        [&] { return readingTime(object, names, kMembers - kRead, kRead); });
    RecordProperty("first_us", int(first / 1000));
    RecordProperty("last_us", int(last / 1000));
    EXPECT_LT(last, kMostTimes * first) << "the first 2,000 of 128,000 members: " << first / 1000
                                        << " us, the last 2,000: " << last / 1000 << " us";
}

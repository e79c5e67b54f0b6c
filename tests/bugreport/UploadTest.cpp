/*
 * Exercises the report upload from the encoding of the form body, through the request, to the
 * verdict on the reply, and the settings that choose its address. Most uploads go to a server
 * process that the fixture starts for each test, which stores the reports so that they can be read
 * back; replies it would not give come from a small server inside the test. ReportUpload::run
 * blocks its caller, while ReportUpload::start works in the background and reports on the
 * receiver's thread, so a test using it has to wait in a way that lets events run.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <thread>

#include "EventWait.h"
#include "ScopedVariable.h"
#include "StandinProcess.h"
#include "TestHttpServer.h"
#include "bugreport/ReportSettings.h"
#include "bugreport/ReportUpload.h"
#include "support/LoopbackSockets.h"

namespace BugReporter {
namespace {

using Kind = UploadOutcome::Kind;

QUrl uploadUrl(const testing_support::StandinProcess& standin) {
    return QUrl(standin.baseUrl() + QStringLiteral("/bugreporter.php"));
}

// Letters, digits and - . _ ~ pass unchanged and other bytes become %XX. A space becomes %20 and a
// plus %2B, so the body holds no bare plus that a form decoder could read as a space. Encoding
// works on bytes, so an accented letter gives two escapes.
TEST(FormEncoding, EncodesEveryByteButTheUnreservedOnes) {
    EXPECT_EQ(encodeFormValue("aZ09-._~"), QByteArray("aZ09-._~"));
    EXPECT_EQ(encodeFormValue("+&=% /?"), QByteArray("%2B%26%3D%25%20%2F%3F"));
    EXPECT_EQ(encodeFormValue("\r\n\xC3\xA9"), QByteArray("%0D%0A%C3%A9"));
    EXPECT_EQ(reportFormBody("a b", QStringLiteral("C++ exception")),
              QByteArray("text=a%20b&reason=C%2B%2B%20exception"));
}

// Acceptance needs a reply whose first two bytes are "OK" in upper, lower or mixed case. A leading
// space or a single letter is not enough.
TEST(UploadOutcome, AcceptsAReplyStartingWithOkInAnyCase) {
    const std::pair<QByteArray, bool> cases[] = {{"OK", true},   {"ok", true},     {"Ok thanks", true},
                                                 {"oK", true},   {"O", false},     {"", false},
                                                 {" OK", false}, {"NOT OK", false}};
    for (const auto& [body, accepted] : cases) {
        UploadOutcome outcome;
        outcome.kind = Kind::Reply;
        outcome.status = 500;  // the status is not looked at
        outcome.body = body;
        EXPECT_EQ(outcome.accepted(), accepted) << body.constData();
    }
    // A default outcome is not a reply, so even a body of "OK" does not make it accepted.
    UploadOutcome failed;
    failed.body = "OK";
    EXPECT_FALSE(failed.accepted());
}

// The environment is built from the process, so it must be declared after it. Members are
// destroyed in reverse order, which restores the variables before the process goes away.
class UploadToStandin : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests need not check the
    // server themselves.
    void SetUp() override { ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString(); }
    testing_support::StandinProcess standin;
    testing_support::ScopedStandinEnvironment environment{standin};
};

TEST_F(UploadToStandin, FieldsArriveByteIdentical) {
    // Holds the characters that have a meaning in a form body, a CR LF and UTF-8 sequences of two
    // and four bytes. An encoding slip in any of them would change the stored text.
    const QByteArray text =
        "plus+ amp& eq= pct% CR LF\r\nnext line\r\naccent \xC3\xA9 four-byte \xF0\x9F\x98\x80 end";
    // The four-byte character is two UTF-16 units in a QString, and both must be encoded together
    // as one UTF-8 sequence.
    const QString reason = QString::fromUtf8("SIGSEGV at 10 + é \xF0\x9F\x98\x80 &=%");
    const UploadOutcome outcome = ReportUpload::run(uploadUrl(standin), reportFormBody(text, reason));
    ASSERT_EQ(outcome.kind, Kind::Reply) << outcome.errorText.toStdString();
    EXPECT_EQ(outcome.status, 200);
    EXPECT_TRUE(outcome.accepted());
    const QJsonArray reports = standin.reports();
    // Must be fatal, since the lines below index the first report.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].toObject()["text"].toString().toUtf8(), text);
    EXPECT_EQ(reports[0].toObject()["reason"].toString(), reason);
}

TEST_F(UploadToStandin, InTheBackgroundConnectedAndOutcomeArriveOnTheReceiversThread) {
    QObject receiver;
    // Needs no lock: both callbacks run on the receiver's thread, which is the one that waits
    // below.
    std::vector<QString> events;
    UploadOutcome outcome;
    // The handle has to stay alive through the wait, because dropping it cancels the upload.
    platform::BackgroundWork::Handle handle = ReportUpload::start(
        uploadUrl(standin), reportFormBody("t", QStringLiteral("r")), &receiver,
        [&] {
            EXPECT_EQ(QThread::currentThread(), receiver.thread());
            events.push_back(QStringLiteral("connected"));
        },
        [&](const UploadOutcome& done) {
            EXPECT_EQ(QThread::currentThread(), receiver.thread());
            events.push_back(QStringLiteral("done"));
            outcome = done;
        });
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return events.size() == 2; }, testing_support::kEventWaitMs));
    EXPECT_EQ(events, (std::vector<QString>{"connected", "done"}));
    EXPECT_TRUE(outcome.accepted());
    EXPECT_EQ(standin.reports().size(), 1);
}

// A stalled reply, held far past the upload's own idle limit, is ended by
// the cancel flag rising, not waited out: the way it ended says which, so
// no clock need tell (the idle limit ends it as timed out).
TEST_F(UploadToStandin, ACancelEndsAStalledUploadAtOnce) {
    // Stalls one request for twenty times the idle limit, so the server cannot answer before one
    // of the two ways of ending has happened.
    ASSERT_TRUE(standin.stallNext(1, 20 * ReportUpload::kIdleTimeoutMs));
    platform::BackgroundWork::CancelFlag cancelled{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> ended{false};
    // A plain variable is enough here, as it is read after the join. The two flags above are
    // polled while the thread runs and so have to be atomic.
    UploadOutcome outcome;
    std::thread upload([&] {
        outcome = ReportUpload::run(uploadUrl(standin), reportFormBody("t", QStringLiteral("r")), &cancelled,
                                    [&] { connected = true; });
        ended = true;
    });
    // Waiting for the connection first makes sure that the cancel meets an upload under way and
    // not one that has yet to begin.
    ASSERT_TRUE(testing_support::waitUntil([&] { return bool(connected); }, testing_support::kEventWaitMs));
    cancelled = true;
    // The result is kept and checked after the join, because a failed ASSERT returns from the test
    // and destroying a joinable std::thread ends the process.
    const bool endedInTime =
        testing_support::waitUntil([&] { return bool(ended); }, testing_support::kEventWaitMs);
    upload.join();
    ASSERT_TRUE(endedInTime);
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(outcome.errorCode, CURLE_ABORTED_BY_CALLBACK) << outcome.errorText.toStdString();
}

// Dropping the handle cancels the upload (as above) and hands on nothing.
TEST_F(UploadToStandin, DroppingTheHandleEndsAStalledUploadWithoutAnOutcome) {
    ASSERT_TRUE(standin.stallNext(1, 20 * ReportUpload::kIdleTimeoutMs));
    QObject receiver;
    bool connected = false;
    bool done = false;
    {
        // The inner block ends the handle's life while the reply is still stalled.
        platform::BackgroundWork::Handle handle = ReportUpload::start(
            uploadUrl(standin), reportFormBody("t", QStringLiteral("r")), &receiver,
            [&] { connected = true; }, [&](const UploadOutcome&) { done = true; });
        ASSERT_TRUE(testing_support::waitUntil([&] { return connected; }, testing_support::kEventWaitMs));
    }
    // Delivers whatever is still queued for the receiver. Without it, an outcome posted just
    // before the drop would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
}

TEST_F(UploadToStandin, TheSettingPointsTheUploadAtTheStandin) {
    EXPECT_EQ(ReportSettings::uploadUrl(), uploadUrl(standin));
}

TEST_F(UploadToStandin, StandinRefusesMissingFieldsAndBadEncodingWithoutStoring) {
    // G is no hex digit, and "%2" is cut off by the next field. C3 must be followed by a
    // continuation byte, which 28 is not, and ED A0 80 would encode a surrogate, which UTF-8 does
    // not allow.
    const std::pair<const char*, QByteArray> cases[] = {
        {"no reason", "text=a"},
        {"no text", "reason=a"},
        {"bad escape", "text=%G1&reason=a"},
        {"cut escape", "text=a%2&reason=a"},
        {"not UTF-8", "text=%C3%28&reason=a"},
        {"surrogate", "text=%ED%A0%80&reason=a"},
    };
    for (const auto& [name, body] : cases) {
        const UploadOutcome outcome = ReportUpload::run(uploadUrl(standin), body);
        // An HTTP error status is still a reply. Kind::Failed is for uploads that got no complete,
        // usable answer.
        ASSERT_EQ(outcome.kind, Kind::Reply) << name;
        EXPECT_EQ(outcome.status, 400) << name;
        EXPECT_FALSE(outcome.accepted()) << name;
        EXPECT_FALSE(outcome.body.isEmpty()) << name;
    }
    EXPECT_TRUE(standin.reports().isEmpty());
}

TEST(Upload, AReplyCutShortTakesTheErrorPath) {
    TestHttpServer server;
    server.server().Post("/bugreporter.php", [](const httplib::Request&, httplib::Response& res) {
        // Announces more than it sends, then the connection closes.
        res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("OK", 2);
            return false;
        });
    });
    const int port = server.start();
    const UploadOutcome outcome = ReportUpload::run(
        QUrl(QStringLiteral("http://127.0.0.1:%1/bugreporter.php").arg(port)), "text=a&reason=b");
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_NE(outcome.errorCode, 0);
    EXPECT_FALSE(outcome.accepted());
}

TEST(Upload, AReplyOverOneMebibyteIsRefused) {
    TestHttpServer server;
    server.server().Post("/bugreporter.php", [](const httplib::Request&, httplib::Response& res) {
        // The body is two bytes over the limit and starts with "OK", so its size is the one reason
        // to refuse it.
        res.set_content("OK" + std::string(ReportUpload::kLargestReplyBytes, 'x'), "text/plain");
    });
    const int port = server.start();
    const UploadOutcome outcome = ReportUpload::run(
        QUrl(QStringLiteral("http://127.0.0.1:%1/bugreporter.php").arg(port)), "text=a&reason=b");
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_FALSE(outcome.accepted());
}

TEST(Upload, ARefusedConnectionAndAForbiddenAddressFail) {
    const int port = testing_support::unusedLoopbackPort();
    const UploadOutcome refused = ReportUpload::run(
        QUrl(QStringLiteral("http://127.0.0.1:%1/bugreporter.php").arg(port)), "text=a&reason=b");
    EXPECT_EQ(refused.kind, Kind::Failed);
    EXPECT_NE(refused.errorCode, 0);
    // Plain http goes to this computer only.
    const UploadOutcome forbidden =
        ReportUpload::run(QUrl(QStringLiteral("http://192.0.2.1/bugreporter.php")), "x");
    EXPECT_EQ(forbidden.kind, Kind::Failed);
}

TEST(ReportSettings, BadValuesKeepTheDefaults) {
    using testing_support::ScopedVariable;
    // The variable is unset just inside the lambda, so the default address is read whatever the
    // surroundings set, and the old value is back before the cases below.
    const QUrl standardUrl = [] {
        const ScopedVariable unset("QUORVANE_REPORT_URL", std::nullopt);
        return ReportSettings::uploadUrl();
    }();
    EXPECT_EQ(standardUrl.scheme(), QStringLiteral("https"));
    EXPECT_EQ(standardUrl.path(), QStringLiteral("/bugreporter.php"));
    // The first is well formed but plain http to another computer, the second is no URL at all.
    // Both are dropped in favour of the default.
    for (const char* bad : {"http://192.0.2.1", "not a url"}) {
        const ScopedVariable url("QUORVANE_REPORT_URL", QByteArray(bad));
        EXPECT_EQ(ReportSettings::uploadUrl(), standardUrl) << bad;
    }
    {
        // A list with two hosts is ignored as a whole and not filled up from the defaults: there
        // are five hosts and the first is not "a".
        const ScopedVariable hosts("QUORVANE_REPORT_PROBE_HOSTS", "a,b");
        EXPECT_EQ(ReportSettings::probeHosts().size(), 5);
        EXPECT_NE(ReportSettings::probeHosts().first(), QStringLiteral("a"));
    }
    {
        // Five entries are taken, with the spaces around them removed.
        const ScopedVariable hosts("QUORVANE_REPORT_PROBE_HOSTS", "a, b,c ,d,e");
        EXPECT_EQ(ReportSettings::probeHosts(), (QStringList{"a", "b", "c", "d", "e"}));
    }
    // The text is a valid number, but a negative delay is refused like any other bad value.
    const ScopedVariable autoSend("QUORVANE_REPORT_AUTOSEND_MS", "-3");
    EXPECT_EQ(ReportSettings::autoSendMs(), ReportSettings::kAutoSendMs);
}

}  // namespace
}  // namespace BugReporter

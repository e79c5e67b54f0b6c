// The maker's web-site pages and the analytics collector.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "RawHttp.h"
#include "StandinClient.h"

namespace standin_test {
namespace {

using testing_support::StandinProcess;

class SiteAndCollectTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test sends requests to a
    // process that did not start.
    void SetUp() override { ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString(); }

    StandinProcess standin;
    StandinClient client{standin};
};

TEST_F(SiteAndCollectTest, CollectStoresOneHitPerRequestInOrder) {
    Reply reply = client.send("POST", "/collect",
                              "v=1&tid=UA-64059817-2&t=event&ec=App&ea=Startup%3AFirst%20Start&el=Startup");
    ASSERT_TRUE(reply.completed);
    EXPECT_EQ(reply.status, 200);
    // A line end may close a hit.
    EXPECT_EQ(client.send("POST", "/collect", "v=1&t=pageview&dp=quorvane%2FMainWindow&x=a+b\r\n").status,
              200);
    EXPECT_TRUE(client.send("POST", "/collect", "v=1&t=timing&utt=2000").completed);

    QJsonArray hits = standin.hits();
    ASSERT_EQ(hits.size(), 3);
    QJsonObject first = hits[0].toObject();
    EXPECT_EQ(first.value("ea").toString(), "Startup:First Start");
    EXPECT_EQ(first.value("tid").toString(), "UA-64059817-2");
    // The six fields sent are v, tid, t, ec, ea and el. The exact count shows that the collector
    // neither drops a field nor adds one of its own.
    EXPECT_EQ(first.keys().size(), 6);
    EXPECT_EQ(hits[1].toObject().value("dp").toString(), "quorvane/MainWindow");
    // The plus sign decodes to a space, and the CR LF that closed the hit is not part of its last
    // value.
    EXPECT_EQ(hits[1].toObject().value("x").toString(), "a b");
    EXPECT_EQ(hits[2].toObject().value("utt").toString(), "2000");
}

// The collector takes one hit a request, of at most 8 KiB; anything else is
// refused whole.
TEST_F(SiteAndCollectTest, CollectRefusesABadHitABatchOrAnOversizedHit) {
    // The prefix is 15 bytes long (4 for "v=1&", 8 for "t=event&", 3 for "ea="), so the whole hit
    // is exactly 8192 bytes, the largest size accepted.
    const QByteArray largest = "v=1&t=event&ea=" + QByteArray(8 * 1024 - 15, 'a');
    // Only the last body is over the size limit. The tiny hits make 2000 lines in 4000 bytes, well
    // below 8192, so their 400 comes from the batch and not from the length.
    const struct {
        const char* name;
        QByteArray body;
        int status;
    } cases[] = {
        {"bad escape", "v=1&t=event&ea=%zz", 400},
        {"two hits", "v=1&t=event&ea=x\nv=1&t=event&ea=y", 400},
        {"many tiny hits", QByteArray(4000, 'a').replace("aa", "a\n"), 400},
        {"one byte too long", largest + "a", 413},
    };
    for (const auto& c : cases) {
        Reply reply = client.send("POST", "/collect", c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
    }
    // Checked before the good hit is sent: the first line of the "two hits" body would be valid
    // alone, so an empty list shows that nothing of a refused body is kept.
    EXPECT_TRUE(standin.hits().isEmpty());
    // The same bytes without the extra "a" pass, which pins the limit between 8192 and 8193 bytes.
    EXPECT_EQ(client.send("POST", "/collect", largest).status, 200);
    EXPECT_EQ(standin.hits().size(), 1);
}

// A hit announced longer than the collector takes is refused at once: the
// stand-in neither waits for nor reads the rest of the body.
TEST(CollectBodyTest, AnnouncedOversizedHitIsRefusedBeforeItsBodyArrives) {
    // Plain HTTP lets the test write the request by hand and stop partway through the body.
    StandinProcess standin(StandinProcess::Config{.plainHttp = true});
    ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
    RawConnection connection(standin.port());
    // The header announces 1048576 bytes but only 4096 follow, so a server that read the whole
    // body before answering would still be waiting when the receive limit runs out.
    ASSERT_TRUE(
        connection.send("POST /collect HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: 1048576\r\n\r\n" +
                        QByteArray(4096, 'a').replace("aa", "a\n")));
    // The rest never comes; the reply must not wait for it.
    const QByteArray reply = connection.receiveAll(5000);
    EXPECT_EQ(statusOf(reply), 413) << reply.left(300).toStdString();
    EXPECT_TRUE(standin.hits().isEmpty());
}

TEST_F(SiteAndCollectTest, HitsSurviveARestart) {
    // The reply is not checked here; a hit that was not stored shows up as a wrong count after the
    // restart.
    client.send("POST", "/collect", "v=1&t=pageview&dp=x%2FLog");
    ASSERT_TRUE(standin.restart());
    // Fatal, because the next line indexes the first hit.
    ASSERT_EQ(standin.hits().size(), 1);
    EXPECT_EQ(standin.hits()[0].toObject().value("dp").toString(), "x/Log");
}

TEST_F(SiteAndCollectTest, HelpPageIsServedAsPlainHtml) {
    Reply reply = client.send("GET", "/content/quorvane/sidebar.php");
    ASSERT_EQ(reply.status, 200);
    // The tag is left open so that an html element with attributes matches too.
    EXPECT_TRUE(reply.body.contains("<html"));
    EXPECT_FALSE(reply.body.contains("<script"));
    // With no absolute address of either scheme in it, the page sends its reader to no other host
    // by a full URL.
    EXPECT_FALSE(reply.body.contains("http://"));
    EXPECT_FALSE(reply.body.contains("https://"));
}

TEST_F(SiteAndCollectTest, ProductPagesAreServed) {
    EXPECT_EQ(client.send("GET", "/software/timer.php").status, 200);
    EXPECT_EQ(client.send("GET", "/quorvane/index.html").status, 200);
    EXPECT_EQ(client.send("GET", "/quorvane/").status, 200);
}

TEST_F(SiteAndCollectTest, PathsOutOfTheSiteOrToHiddenFilesAreRefused) {
    // "%2e%2e" is an encoded "..", so the first path climbs three levels once decoded; a check
    // made only on the raw text would miss it.
    for (const char* path :
         {"/content/%2e%2e/%2e%2e/%2e%2e/CMakeLists.txt", "/.hidden", "/content/quorvane/missing.php"}) {
        Reply reply = client.send("GET", path);
        EXPECT_EQ(reply.status, 404) << path;
        // This text is typical of a CMakeLists.txt, so finding it would mean that a file from
        // outside the site was sent, whatever the status says.
        EXPECT_FALSE(reply.body.contains("add_executable")) << path;
    }
}

TEST_F(SiteAndCollectTest, SiteJsonFileIsServedWithoutAuth) {
    // Declared before the process that serves it, so the folder is deleted only after that process
    // object is gone.
    QTemporaryDir site;
    QDir(site.path()).mkpath("releases/timer");
    QFile file(site.path() + "/releases/timer/UpdateInformation.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TARN abc\n[]");
    // Closing flushes QFile's buffer, so the server finds the whole file when it is asked for it.
    file.close();
    StandinProcess withSite(StandinProcess::Config{.siteFolder = site.path()});
    ASSERT_TRUE(withSite.isRunning());
    Reply reply = StandinClient(withSite).send("GET", "/releases/timer/UpdateInformation.json");
    EXPECT_EQ(reply.status, 200);
    // The first line is not JSON, so the match shows that the file is passed on as it stands,
    // without being parsed or rewritten.
    EXPECT_EQ(reply.body, "TARN abc\n[]");
}

}  // namespace
}  // namespace standin_test

// The release notes and picture of update entries, fetched from a loopback
// server: what each reply makes of them, and that a long update list fetches
// only the notes on show.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "EventWait.h"
#include "HeldWork.h"
#include "LegacyPages.h"
#include "ScriptedResponder.h"
#include "SignalWait.h"
#include "TestHttpServer.h"
#include "UpdaterTestSupport.h"
#include "kits/QStringPrinter.h"
#include "updater/UpdateInformation.h"
#include "updater/Versions.h"

namespace {

using Tarn::UpdateInformation;

constexpr int kWaitMs = testing_support::kEventWaitMs;

// Width and height differ, so a picture with its sides swapped would fail the size check in
// MakeThePicture.
QByteArray pngBytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves notes and pictures, records every path asked for, and holds
// "/held" until released.
class NotesServer {
public:
    // The routes are all in place before the server starts. Each handler records its path before
    // it answers, so a test that has a reply can rely on the path being in the list.
    NotesServer() {
        auto& server = server_.server();
        server.Get(R"(/notes/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req.path);
            res.set_content("<p>notes " + req.matches[1].str() + "</p>", "text/html");
        });
        server.Get("/held", [this](const httplib::Request& req, httplib::Response& res) {
            record(req.path);
            // The lock is taken inside the predicate for each look at the flag. Held around the
            // whole wait, it would block release() and the record() of every other handler, and
            // the flag could never change.
            testing_support::holdUntil([this] {
                std::lock_guard lock(mutex_);
                return isReleased_;
            });
            res.set_content("<p>held notes</p>", "text/html");
        });
        // The body is not blank, so a test that still sees the inline notes shows that the 404
        // status decided it and not a lack of text.
        server.Get("/missing", [this](const httplib::Request& req, httplib::Response& res) {
            record(req.path);
            res.status = 404;
            res.set_content("<p>gone</p>", "text/html");
        });
        // A successful reply of nothing but white space, the counterpart of /missing: here the
        // content decides and not the status.
        server.Get("/blank", [this](const httplib::Request& req, httplib::Response& res) {
            record(req.path);
            res.set_content(" \r\n\t ", "text/html");
        });
        server.Get("/fault", [this](const httplib::Request& req, httplib::Response& res) {
            record(req.path);
            res.status = 500;
            res.set_content("<p>server fault</p>", "text/html");
        });
        // The Content-Type header names no charset, so the lone byte E9 can be read as é only by
        // following the <meta> in the page.
        server.Get("/latin1", [this](const httplib::Request& req, httplib::Response& res) {
            record(req.path);
            res.set_content("<meta charset=\"iso-8859-1\"><p>caf\xe9</p>", "text/html");
        });
        server.Get("/picture.png", [this](const httplib::Request& req, httplib::Response& res) {
            record(req.path);
            res.set_content(pngBytes().toStdString(), "image/png");
        });
        server.Get("/junk.png", [this](const httplib::Request& req, httplib::Response& res) {
            record(req.path);
            res.set_content("no picture", "image/png");
        });
        server_.start();
    }
    // Runs before any member is destroyed. A handler still waiting on /held has to be let go
    // first, or server_ would have to wait for it while stopping.
    ~NotesServer() { release(); }

    QString url(const std::string& path) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.port()) + QString::fromStdString(path);
    }
    // Counts the requests that reached the server, including those whose client gave up before the
    // reply.
    int asked(const std::string& path) {
        std::lock_guard lock(mutex_);
        return int(std::count(paths_.begin(), paths_.end(), path));
    }
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    // The release is for good: requests for /held that come later are answered without waiting.
    void release() {
        std::lock_guard lock(mutex_);
        isReleased_ = true;
    }

private:
    void record(const std::string& path) {
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
    }
    // Guards isReleased_ and paths_, which the handlers use on the server's threads and the tests
    // on their own.
    std::mutex mutex_;
    bool isReleased_ = false;
    std::vector<std::string> paths_;
    // After what its handlers use: it stops, and they end, first.
    TestHttpServer server_;
};

// The address needs a line of inline notes after it, since an address standing alone is not taken
// for one.
QString notesAt(const QString& address) { return address + QStringLiteral("\n<p>inline</p>"); }

// Each row pairs a server path with the notes that should be on show afterwards. An empty shown
// goes with received being false: the reply is dropped without a signal.
struct NotesReply {
    const char* name;
    const char* path;
    const char* shown;  // the notes shown once the reply is in; empty: the inline ones
    bool received;      // whether ReleaseNotesReceived is raised
};

class NotesReplies : public ::testing::TestWithParam<NotesReply> {};

TEST_P(NotesReplies, MakeTheShownNotes) {
    NotesServer server;
    UpdateInformation entry;
    const QString notes = notesAt(server.url(GetParam().path));
    entry.SetReleaseNotes(notes);
    entry.AllowFetches();
    // The spy has to exist before DisplayReleaseNotes, because that call starts the fetch.
    QSignalSpy received(&entry, &UpdateInformation::ReleaseNotesReceived);
    EXPECT_EQ(entry.DisplayReleaseNotes(), notes);  // the inline notes until a reply is in
    if (GetParam().received) {
        ASSERT_TRUE(testing_support::waitForSignal(received));
        EXPECT_EQ(entry.ReleaseNotesFromURL(), QString::fromUtf8(GetParam().shown));
    } else {
        // With no signal to wait for, the test first makes sure the request arrived and then lets
        // background work finish. Only then does an empty spy mean that the reply was ignored, and
        // not merely that it was late.
        ASSERT_TRUE(testing_support::waitUntil([&] { return server.asked(GetParam().path) == 1; }, kWaitMs));
        ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
        EXPECT_TRUE(received.isEmpty());
        EXPECT_TRUE(entry.ReleaseNotesFromURL().isEmpty());
    }
    const QString shown = QString::fromUtf8(GetParam().shown);
    // This second call shows the outcome of the fetch: the fetched text, or the inline notes with
    // their address line when the reply was dropped. The count below proves that it did not ask
    // again.
    EXPECT_EQ(entry.DisplayReleaseNotes(), shown.isEmpty() ? notes : shown);
    EXPECT_EQ(server.asked(GetParam().path), 1);  // fetched once, however often shown
}

// The two error statuses are treated differently: the body of a 500 becomes the notes, while a 404
// leaves the inline ones in place. The first field of each row becomes the test's name, so it has
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, NotesReplies,
                         ::testing::Values(NotesReply{"Page", "/notes/7", "<p>notes 7</p>", true},
                                           NotesReply{"ErrorStatusIsNotes", "/fault", "<p>server fault</p>",
                                                      true},
                                           NotesReply{"NamedCharset", "/latin1",
                                                      "<meta charset=\"iso-8859-1\"><p>caf\u00e9</p>", true},
                                           NotesReply{"NotFoundKeepsTheInlineNotes", "/missing", "", false},
                                           NotesReply{"BlankKeepsTheInlineNotes", "/blank", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

class NotesEncodings : public ::testing::TestWithParam<testing_support::LegacyPage> {};

// Notes in a legacy encoding read as written, whether their <meta> or their
// server names the encoding.
TEST_P(NotesEncodings, ShowLegacyNotesAsWritten) {
    const testing_support::LegacyPage& page = GetParam();
    const QByteArray bytes = page.bytes();
    // Without any bytes the comparisons below would say nothing about decoding.
    ASSERT_FALSE(bytes.isEmpty());
    TestHttpServer http;
    UpdateInformation entry;
    entry.SetReleaseNotes(notesAt(testing_support::serveLegacyPage(http, page)));
    entry.AllowFetches();
    QSignalSpy received(&entry, &UpdateInformation::ReleaseNotesReceived);
    entry.DisplayReleaseNotes();
    ASSERT_TRUE(testing_support::waitForSignal(received));
    EXPECT_EQ(entry.ReleaseNotesFromURL(), page.text());
    // U+FFFD is what a decoder puts in place of bytes it cannot read. As the text already equals
    // page.text(), this also makes sure that the expected text itself holds none.
    EXPECT_FALSE(entry.ReleaseNotesFromURL().contains(QChar(0xFFFD)));
}

INSTANTIATE_TEST_SUITE_P(Table, NotesEncodings, ::testing::ValuesIn(testing_support::legacyPages()),
                         [](const auto& info) { return info.param.name; });

// Showing the entry and asking for its picture before AllowFetches must start nothing and must not
// be made up for later. Once fetches are allowed only the notes are asked for again, so the
// server's list has to be exactly one "/notes/1", with no picture in it.
TEST(NotesFetch, NothingIsFetchedBeforeFetchesAreAllowed) {
    NotesServer server;
    UpdateInformation entry;
    entry.SetReleaseNotes(notesAt(server.url("/notes/1")));
    entry.ImageURL = server.url("/picture.png");
    entry.DisplayReleaseNotes();
    EXPECT_TRUE(entry.Image().isNull());
    entry.AllowFetches();
    QSignalSpy received(&entry, &UpdateInformation::ReleaseNotesReceived);
    entry.DisplayReleaseNotes();
    ASSERT_TRUE(testing_support::waitForSignal(received));
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/notes/1"});
}

// Whether the signal is raised and whether there is a picture are separate: /junk.png arrives and
// is announced, yet gives a null image.
struct PictureReply {
    const char* name;
    const char* path;
    bool received;
    bool picture;
};

class PictureReplies : public ::testing::TestWithParam<PictureReply> {};

TEST_P(PictureReplies, MakeThePicture) {
    NotesServer server;
    UpdateInformation entry;
    entry.ImageURL = server.url(GetParam().path);
    entry.AllowFetches();
    QSignalSpy received(&entry, &UpdateInformation::ImageReceived);
    // The first call to Image starts the fetch and returns a null image at once, which is why the
    // spy is set up above it.
    EXPECT_TRUE(entry.Image().isNull());
    if (GetParam().received) {
        ASSERT_TRUE(testing_support::waitForSignal(received));
    } else {
        ASSERT_TRUE(testing_support::waitUntil([&] { return server.asked(GetParam().path) == 1; }, kWaitMs));
        ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
        EXPECT_TRUE(received.isEmpty());
    }
    // Asking again gives the picture once it is in. After junk or a 404 it stays null and, as the
    // count below shows, does not send a second request.
    const QImage picture = entry.Image();
    EXPECT_EQ(!picture.isNull(), GetParam().picture);
    if (GetParam().picture) {
        EXPECT_EQ(picture.size(), QSize(4, 3));
    }
    EXPECT_EQ(server.asked(GetParam().path), 1);  // one fetch per entry
}

INSTANTIATE_TEST_SUITE_P(Table, PictureReplies,
                         ::testing::Values(PictureReply{"Picture", "/picture.png", true, true},
                                           PictureReply{"NoPictureIsRaisedAllTheSame", "/junk.png", true,
                                                        false},
                                           PictureReply{"NotFound", "/missing", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An update list of many entries: the selection starts no fetch, showing an
// entry fetches its notes alone, and moving on ends the fetch of the entry
// left, which is fetched anew when it is shown again.
class LongUpdateList : public ::testing::Test {
protected:
    void SetUp() override {
        // The app version is shared by the whole process, so it is saved here and put back in
        // TearDown for the tests that follow. Version 1.0 is older than every 2.x that offer()
        // builds.
        saved_ = Tarn::AppVersion();
        Tarn::SetAppVersion({1, 0, 0, 3, 0});
        checker = std::make_shared<Tarn::UpdateChecker>(folder.path(), QStringLiteral("Tarn_Preferences"));
    }
    void TearDown() override { Tarn::SetAppVersion(saved_); }

    // Hands the checker a JSON list of count entries, versions 2.0, 2.1 and so on, without a
    // request for the list itself, and returns the entries that reached the choice window. Entry 1
    // has its notes at /held; entry i otherwise has them at /notes/i. Hashes and names are well
    // formed, so the entries differ only in version and notes.
    std::vector<std::shared_ptr<UpdateInformation>> offer(int count) {
        std::string body = "[";
        for (int i = 0; i < count; ++i) {
            const std::string notes =
                (i == 1 ? server.url("/held") : server.url("/notes/" + std::to_string(i))).toStdString();
            // Inside the raw strings \n stays two characters and becomes a line feed when the JSON
            // is parsed, which separates the address from the inline notes.
            body += std::string(i > 0 ? "," : "") + R"({"AppName":"Quorvane","Version":"2.)" +
                    std::to_string(i) + R"(","Security Token":"t","ReleaseNotes":")" + notes +
                    R"(\n<p>inline</p>","LinuxBinary64bit":{"URL":"https://h/q.zip",)"
                    R"("Hash":"d41d8cd98f00b204e9800998ecf8427e","ExecutableName":"quorvane"}})";
        }
        body += "]";
        // An ASSERT would not compile in a function that returns a value. A failure is noted here,
        // and the empty list returned below then stops the caller at its own size check.
        EXPECT_TRUE(Tarn::UpdateCheckerProbe::ProcessUpdateData(*checker, QByteArray::fromStdString(body)));
        if (env.window->choices.size() != 1) return {};
        return env.window->choices[0].updates;
    }

    // Creates the spy before the call that starts the fetch, and returns the wait's result so that
    // the caller's ASSERT_TRUE can stop the test.
    static ::testing::AssertionResult showAndWait(UpdateInformation& entry) {
        QSignalSpy received(&entry, &UpdateInformation::ReleaseNotesReceived);
        entry.DisplayReleaseNotes();
        return testing_support::waitForSignal(received);
    }

    // Members are destroyed in reverse order: the checker goes first, then its environment, the
    // message boxes and the folder, and the server last.
    NotesServer server;
    QTemporaryDir folder;
    testing_support::ScopedScriptedResponder boxes;
    updater_testing::CheckerEnvironment env;
    std::shared_ptr<Tarn::UpdateChecker> checker;
    Tarn::AppVersionParts saved_;
};

TEST_F(LongUpdateList, FetchesOnlyTheNotesOnShow) {
    const auto updates = offer(300);
    ASSERT_EQ(updates.size(), 300u);
    // The entry is looked up by version, so the test does not depend on the order in which the
    // window lists them.
    const auto first = std::find_if(updates.begin(), updates.end(),
                                    [](const auto& u) { return u->Version == QStringLiteral("2.0"); });
    ASSERT_NE(first, updates.end());
    ASSERT_TRUE(showAndWait(**first));
    EXPECT_EQ((*first)->DisplayReleaseNotes(), QStringLiteral("<p>notes 0</p>"));
    // With 300 entries on offer, a fetch started by the selection or for a neighbour would show up
    // here as a further path.
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/notes/0"});
}

TEST_F(LongUpdateList, MovingOnEndsTheFetchOfTheEntryLeft) {
    const auto updates = offer(3);
    ASSERT_EQ(updates.size(), 3u);
    std::map<QString, std::shared_ptr<UpdateInformation>> byVersion;
    for (const auto& update : updates) byVersion[update->Version] = update;
    UpdateInformation& held = *byVersion.at("2.1");
    UpdateInformation& next = *byVersion.at("2.2");

    held.DisplayReleaseNotes();
    // Waits until the request is being held by the server, so that moving on interrupts a fetch
    // that is really under way.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.asked("/held") == 1; }, kWaitMs));
    // Showing another entry is what ends the held fetch. The server is released only afterwards,
    // so the first reply to /held cannot have arrived before.
    ASSERT_TRUE(showAndWait(next));
    server.release();
    // Shown again, the entry left asks anew and its notes arrive.
    ASSERT_TRUE(showAndWait(held));
    // Two requests prove that the first fetch was dropped; had it merely gone on, the second
    // showing would have used its reply and the count would be 1.
    EXPECT_EQ(server.asked("/held"), 2);
    EXPECT_EQ(held.DisplayReleaseNotes(), QStringLiteral("<p>held notes</p>"));
    EXPECT_EQ(server.asked("/notes/2"), 1);
    EXPECT_EQ(server.asked("/notes/0"), 0);
}

}  // namespace

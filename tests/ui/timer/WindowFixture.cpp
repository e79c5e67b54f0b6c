#include "WindowFixture.h"

#include <QApplication>
#include <QFile>

#include "StandinProcess.h"
#include "analytics/LogToAnalytics.h"
#include "cloud/Quorvane_API.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "ui/timer/BotCompanion.h"
#include "ui/timer/vlLog.h"
#include "ui/timer/vlTimer.h"

namespace timer_test {

void WindowsUnderTest::ShowLogWindow() { ui::vlLog::instance()->Show(); }
void WindowsUnderTest::LogShowAndScrollToBottom() { ui::vlLog::instance()->ShowAndScrollToBottom(); }
void WindowsUnderTest::ShowTimerWindow() { ui::vlTimer::instance()->Show(); }
void WindowsUnderTest::SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled) {
    ui::vlTimer::instance()->SetSession(std::move(session), botsEnabled);
}

std::shared_ptr<cloud::RizovSessionDetails> ScriptedApi::GetSessionDetails(const QString&, const QString&) {
    // Counted before the outcome is chosen, so failed reads count too.
    ++detailReads;
    if (failWithBox) {
        platform::Dialogs::message(QStringLiteral("Error getting session details"));
        return nullptr;
    }
    // Unset details also give null, but without the box.
    return details ? std::make_shared<cloud::RizovSessionDetails>(*details) : nullptr;
}

bool ScriptedApi::SendMessage(const QString&, const QString&, std::int64_t messageId) {
    // Recorded before the result is given, so an id whose sending is set to fail is in the list as
    // well.
    sent.push_back(messageId);
    return sendSucceeds;
}

QDateTime localTime(const QString& date, const QString& time) {
    // With no time zone given, Qt takes the two as local time.
    return QDateTime(QDate::fromString(date, Qt::ISODate), QTime::fromString(time, Qt::ISODate));
}

AppFixture::AppFixture(QDateTime now, bool withStandin) : clock(std::move(now)) {
    ui::BotCompanion::shared().reset();
    ui::vlLog::resetBannerForTesting();
    // The factory holds this fixture's address, which is why the destructor has to replace it.
    // Every sound made shares one record, so plays add up across sounds, while lastSound points to
    // the newest without owning it.
    ui::vlTimer::setEndSoundFactory([this] {
        auto fake = std::make_unique<FakeEndSound>(sound);
        lastSound = fake.get();
        return fake;
    });
    core::setEngineWindows(std::make_shared<WindowsUnderTest>());

    core::EngineParts parts;
    parts.makeAnalytics = [](AnalyticsHost&) { return std::unique_ptr<LogToAnalytics>(); };
    parts.addEvent = [](const QString&, const QString&, const QString&, const QString&) {};
    parts.transformProcessType = [](int) { return 0; };

    app_ = core::App::_NewAppInstance();
    if (!withStandin) {
        parts.makeApi = [this](cloud::CloudHost& host) {
            auto scripted = std::make_unique<ScriptedApi>(host);
            // Taken before the move below, which leaves scripted null; api does not own the
            // client.
            api = scripted.get();
            return std::unique_ptr<cloud::Quorvane_API>(std::move(scripted));
        };
        app_->Engine = std::make_unique<core::Quorvane_Engine>(parts);
        // Signed in: the window reads its members with the account's token.
        app_->Engine->SetUserIdToken(QStringLiteral("test-token"));
        return;
    }
    standin_ = std::make_unique<testing_support::StandinProcess>();
    if (!standin_->isRunning()) {
        failure_ = QStringLiteral("stand-in did not start: ") + standin_->errorText();
        return;
    }
    environment_ = std::make_unique<testing_support::ScopedStandinEnvironment>(*standin_);
    app_->Event_Open(parts);
    if (engine().GetUserID().isEmpty()) failure_ = QStringLiteral("the guest sign-up failed");
}

AppFixture::~AppFixture() {
    // The windows go while the app and its engine still exist, and the hooks are cleared only
    // after all three are gone.
    delete ui::vlTimer::find();
    delete ui::vlLog::find();
    delete app_;
    core::setEngineWindows(nullptr);
    ui::vlTimer::setEndSoundFactory({});
    ui::BotCompanion::shared().reset();
    ui::vlLog::resetBannerForTesting();
}

bool AppFixture::ready() const { return failure_.isEmpty() && app_ && app_->Engine; }

core::Quorvane_Engine& AppFixture::engine() const { return *app_->Engine; }

QStringList AppFixture::logMessages() const {
    QStringList messages;
    for (const QString& line : engine().AppLog()) {
        // Cuts after the first "] " only: "[x] a] b" gives "a] b", and a line without that mark is
        // kept whole.
        const qsizetype end = line.indexOf(QStringLiteral("] "));
        messages << (end < 0 ? line : line.mid(end + 2));
    }
    return messages;
}

int AppFixture::countLogged(const QString& message) const {
    // Counts lines equal to the whole message; a line that merely contains it does not count.
    return static_cast<int>(logMessages().count(message));
}

QString AppFixture::prefsText() const {
    QFile file(home.programFolder() + QStringLiteral("/vlQuorvane.preferences"));
    // A file that cannot be opened gives the same empty text as an empty file.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace timer_test

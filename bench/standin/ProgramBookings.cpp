#include "ProgramBookings.h"

#include <QElapsedTimer>

#include "cloud/CloudHost.h"
#include "cloud/Quorvane_API.h"
#include "platform/AppLog.h"

namespace bench {

// A signed-in member as the engine would hold them; the timer window and
// the session list are never reached by a booking.
class ProgramBookings::Account final : public cloud::CloudHost {
public:
    explicit Account(const Standin::Member& member)
        : id_(QString::fromUtf8(member.id)), token_(QString::fromUtf8(member.token)) {}

    QString GetUserID() const override { return id_; }
    QString GetUserName() const override { return QStringLiteral("member"); }
    QString GetUserIdToken() const override { return token_; }
    QString GetUserRefreshToken() const override { return {}; }
    void SetUsername(const QString&) override {}
    void SetUserID(const QString&) override {}
    // The one setter that keeps its value: a token the client sets during a run is what
    // GetUserIdToken returns from then on.
    void SetUserIdToken(const QString& value) override { token_ = value; }
    void SetUserRefreshToken(const QString&) override {}
    bool SystemOffline() const override { return false; }
    void SetSystemOffline(bool) override {}
    cloud::SessionListPtr SessionList() const override { return nullptr; }
    void SetSessionList(cloud::SessionListPtr) override {}
    void ShowTimerWindow() override {}
    void SetTimerSession(std::shared_ptr<cloud::RizovSession>, bool) override {}

private:
    QString id_;
    QString token_;
};

namespace {

// What a failed booking ran into, in a few words. Its box is answered by
// the headless responder, as no desktop is set up here.
QString failureOf(const cloud::Quorvane_API& api) {
    switch (api.LastStatus()) {
        case cloud::CallStatus::NotConnected:
            return QStringLiteral("no connection");
        case cloud::CallStatus::InvalidReply:
            return QStringLiteral("a reply not understood");
        default:
            // Just the first line, as it becomes a key of failures_: later lines that differ
            // between bookings would split one cause into many.
            return api.LastError().section(QLatin1Char('\n'), 0, 0);
    }
}

}  // namespace

ProgramBookings::ProgramBookings(const Standin& standin, const Standin::Member& member)
    : account_(std::make_unique<Account>(member)) {
    for (const char* name : {"QUORVANE_IDENTITY_URL", "QUORVANE_TOKEN_URL", "QUORVANE_DATABASE_URL"})
        qputenv(name, standin.baseUrl().toUtf8());
    qputenv("QUORVANE_CA_FILE", standin.caFile().toUtf8());
    qputenv("QUORVANE_API_KEY", "bench");
    platform::AppLog::setWriter([](const QString&, const QString&, bool) {});
}

// Defined here, where Account is a complete type, as the unique_ptr needs that to delete it.
ProgramBookings::~ProgramBookings() = default;

void ProgramBookings::run(const QByteArray& day, Clock::duration interval, Clock::time_point end) {
    cloud::Quorvane_API api(*account_);
    everyInterval(interval, end, [&](int round) {
        // Hours go from 10 to 21: round 0 books 10:00:00, round 11 books 21:00:00 and round 12 is
        // back at 10:00:00.
        const QString time = QStringLiteral("%1:00:00").arg(10 + round % 12);
        QElapsedTimer timer;
        timer.start();
        const bool ok = api.ConfirmSession(QString::fromUtf8(day), time, QStringLiteral("t"));
        Reply reply;
        // ConfirmSession returns a bool, so a Reply is filled in by hand for the tally: 2,500,000
        // ns becomes 2.5 ms, and success becomes status 200.
        reply.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (ok) {
            reply.status = 200;
            booked_.add(reply);
        } else {
            ++failures_[failureOf(api)];
        }
    });
}

std::string ProgramBookings::summary() const {
    // The tally's kinds of failure are a raw request's; the call's own follow.
    std::string text = booked_.answeredSummary();
    int failed = 0;
    for (const auto& [why, count] : failures_) failed += count;
    text += "; " + std::to_string(failed) + " failed";
    for (const auto& [why, count] : failures_)
        text += ", " + std::to_string(count) + " x " + why.toStdString();
    return text;
}

}  // namespace bench

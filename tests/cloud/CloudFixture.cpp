#include "CloudFixture.h"

#include "Standin.h"
#include "kits/RestClient.h"
#include "kits/ServiceSettings.h"

#include <QElapsedTimer>

#include <QUrl>

namespace cloud_test {
namespace {

// A request to the stand-in outside the client under test.
QString rawRequest(const Standin& standin, const QString& verb, const QString& path, const QString& body,
                   int* status = nullptr) {
    kits::RestClient client;
    client.SetCaFile(standin.caFile());
    if (!client.Connect(QStringLiteral("127.0.0.1"), standin.port(), true, true)) return QString();
    const QString reply = body.isNull() ? client.FullRequestNoBody(verb, path)
                                        : client.FullRequestString(verb, path, body);
    if (status) *status = client.ResponseStatusCode();
    return reply;
}

}  // namespace

CloudFixture::CloudFixture() = default;
CloudFixture::~CloudFixture() = default;

void CloudFixture::SetUp() {
    standin_ = std::make_unique<Standin>();
    ASSERT_TRUE(standin_->running()) << "the stand-in did not start: " << standin_->failure().toStdString();
    api = std::make_unique<cloud::Quorvane_API>(host);
}

void CloudFixture::signUpGuest(FakeCloudHost& account) {
    cloud::Quorvane_API client(account);
    ASSERT_TRUE(client.RegisterNewUser(QString(), QString(), QString())) << client.LastError().toStdString();
    account.setterCalls.clear();
    log.clear();
    boxes->clear();
}

bool CloudFixture::signUpMember(FakeCloudHost& account, const QString& email, const QString& password,
                                const QString& userName) {
    signUpGuest(account);
    if (HasFatalFailure()) return false;
    // The claim is made outside the client under test, without an idle limit,
    // so its duration tells how fast the stand-in checks passwords right now.
    kits::JsonObject claim;
    claim.AppendString("email", email);
    claim.AppendString("password", password);
    claim.AppendString("userName", userName);
    claim.AppendString("idToken", account.idToken);
    claim.AppendBool("returnSecureToken", true);
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    kits::JsonObject reply;
    reply.Load(rawRequest(*standin_, "POST", "/v1/accounts:update?key=" + kits::ServiceSettings::current().webApiKey(),
                          claim.Emit(), &status));
    const qint64 elapsedMs = timer.elapsed();
    EXPECT_EQ(status, 200);
    if (status != 200) return false;
    account.userId = reply.StringOf("localId");
    account.idToken = reply.StringOf("idToken");
    account.refreshToken = reply.StringOf("refreshToken");
    account.userName = userName;

    // The claim leaves the member record as the sign-up wrote it; give it the name.
    kits::JsonObject record;
    record.AppendString("user", userName);
    record.AppendString("localId", account.userId);
    rawRequest(*standin_, "PUT",
               "/members/" + account.userId + ".json?auth=" + QUrl::toPercentEncoding(account.idToken),
               record.Emit(), &status);
    EXPECT_EQ(status, 200);
    account.setterCalls.clear();
    log.clear();
    boxes->clear();
    if (elapsedMs > 600) {
        ::testing::internal::AssertHelper(::testing::TestPartResult::kSkip, __FILE__, __LINE__,
                                          "the stand-in took too long to check a password under the current load") =
            ::testing::Message();
        return false;
    }
    return status == 200;
}

QString CloudFixture::dbGet(const QString& path, const QString& idToken) const {
    return rawRequest(*standin_, "GET", path + ".json?auth=" + QUrl::toPercentEncoding(idToken), QString());
}

int CloudFixture::dbPut(const QString& path, const QString& json, const FakeCloudHost& account) const {
    int status = 0;
    rawRequest(*standin_, "PUT", path + ".json?auth=" + QUrl::toPercentEncoding(account.idToken), json, &status);
    return status;
}

std::optional<kits::JsonObject> CloudFixture::dbObject(const QString& path) const {
    kits::JsonObject json;
    if (!json.Load(dbGet(path))) return std::nullopt;
    return json;
}

QStringList CloudFixture::memberNames(const QString& path) const {
    QStringList names;
    if (const auto json = dbObject(path)) {
        for (int i = 0; i < json->Size(); ++i) names << json->NameAt(i);
    }
    return names;
}

void CloudFixture::expireTokens() {
    int status = 0;
    rawRequest(*standin_, "POST", "/__test/expire-tokens", "{}", &status);
    ASSERT_EQ(status, 200);
}

void CloudFixture::failNext(int count, int status, const QString& body) {
    kits::JsonObject control;
    control.AppendInt("count", count);
    control.AppendInt("status", status);
    control.AppendString("body", body);
    int replyStatus = 0;
    rawRequest(*standin_, "POST", "/__test/fail-next", control.Emit(), &replyStatus);
    ASSERT_EQ(replyStatus, 200);
}

void CloudFixture::stallNext(int count, int ms) {
    kits::JsonObject control;
    control.AppendInt("count", count);
    control.AppendInt("ms", ms);
    int status = 0;
    rawRequest(*standin_, "POST", "/__test/stall-next", control.Emit(), &status);
    ASSERT_EQ(status, 200);
}

void CloudFixture::breakDatabase() {
    standin_->setEnv("QUORVANE_DATABASE_URL", QStringLiteral("https://127.0.0.1:%1").arg(closedPort()));
}

void CloudFixture::breakIdentity() {
    const QString url = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
    standin_->setEnv("QUORVANE_IDENTITY_URL", url);
    standin_->setEnv("QUORVANE_TOKEN_URL", url);
}

void CloudFixture::book(const QString& date, const QString& time, const QString& task) {
    ASSERT_TRUE(api->ConfirmSession(date, time, task)) << api->LastError().toStdString();
    log.clear();
    boxes->clear();
}

int CloudFixture::linesStartingWith(const QString& prefix) const {
    int count = 0;
    for (const QString& line : log.messages())
        if (line.startsWith(prefix)) ++count;
    return count;
}

}  // namespace cloud_test

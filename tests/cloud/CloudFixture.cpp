/*
 * Gives each cloud test its own server process, an environment that points at it and a client
 * under test, and undoes the environment afterwards. Helpers make accounts and bookings and then
 * clear the logs, so a test sees the traces of its own calls from index 0. Other helpers read and
 * write the database with a separate client, so that stored data is checked without the code under
 * test, or make the server or its addresses fail. Helpers that use ASSERT end just themselves on
 * failure, and the calling test goes on.
 */
#include "CloudFixture.h"

#include <QElapsedTimer>
#include <QUrl>
#include <map>

#include "EventWait.h"
#include "LoopbackSockets.h"
#include "kits/RestClient.h"
#include "kits/ServiceSettings.h"

namespace cloud_test {

// Environment changes a test makes on top of the stand-in's, undone at its end.
class EnvironmentOverrides {
public:
    ~EnvironmentOverrides() {
        for (const auto& [name, value] : saved_) {
            // A variable that was not set before has to be removed, as an empty value is not the
            // same as none.
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }
    void set(const char* name, const QString& value) {
        // Just the first change of a name saves the old value. Saving again on a second change
        // would keep the override as if it were the original.
        if (!saved_.count(name)) {
            saved_[name] =
                qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        }
        qputenv(name, value.toUtf8());
    }

private:
    // An entry without a value stands for a variable that was not set.
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

namespace {

// A request to the stand-in outside the client under test.
QString rawRequest(const testing_support::StandinProcess& standin, const QString& verb, const QString& path,
                   const QString& body, int* status = nullptr) {
    kits::RestClient client;
    client.SetCaFile(standin.caFile());
    // A failed connection gives a null string and leaves the status as it was, which is why dbPut
    // starts from 0.
    if (!client.Connect(standin.host(), standin.port(), standin.tls(), true)) return QString();
    // A null body selects a request without one, as dbGet does. An empty string that is not null
    // would be sent as a body.
    const QString reply =
        body.isNull() ? client.FullRequestNoBody(verb, path) : client.FullRequestString(verb, path, body);
    if (status) *status = client.ResponseStatusCode();
    return reply;
}

}  // namespace

CloudFixture::CloudFixture() = default;
// Defined here because EnvironmentOverrides is complete in this source alone, and destroying
// overrides_ needs the whole type.
CloudFixture::~CloudFixture() {
    // The overrides go first because the values they saved are those set by environment_. The
    // other way round, the server's addresses would be written back after the original ones had
    // been restored.
    overrides_.reset();
    environment_.reset();
}

void CloudFixture::SetUp() {
    standin_ = std::make_unique<testing_support::StandinProcess>();
    ASSERT_TRUE(standin_->isRunning())
        << "the stand-in did not start: " << standin_->errorText().toStdString();
    environment_ = std::make_unique<testing_support::ScopedStandinEnvironment>(*standin_);
    overrides_ = std::make_unique<EnvironmentOverrides>();
    // Made last, when the process runs and the variables already point at it.
    api = std::make_unique<cloud::Quorvane_API>(host);
    giveTheStandinTime(*api);
}

void CloudFixture::giveTheStandinTime(cloud::Quorvane_API& client) {
    // The product's one-second pause limit is far below what the sanitizer
    // stand-in may take on a busy machine; the test that is about that
    // limit makes a client of its own.
    client.SetIdleTimeoutMs(testing_support::kEventWaitMs);
}

// Signs up through a client of its own, so the state of api, such as its last error, is not
// touched.
void CloudFixture::signUpGuest(FakeCloudHost& account) {
    cloud::Quorvane_API client(account);
    giveTheStandinTime(client);
    ASSERT_TRUE(client.RegisterNewUser(QString(), QString(), QString())) << client.LastError().toStdString();
    account.setterCalls.clear();
    log.clear();
    boxes->clear();
}

// Makes a guest and turns it into a member with a raw claim request, so the code under test plays
// no part in the claim. Each way of returning false has recorded a test failure before.
bool CloudFixture::signUpMember(FakeCloudHost& account, const QString& email, const QString& password,
                                const QString& userName) {
    signUpGuest(account);
    // The ASSERT in signUpGuest returns from that function alone, so its failure has to be asked
    // for here.
    if (HasFatalFailure()) return false;
    // Does nothing for the raw requests below. It stays on api for the rest of the test, for
    // sign-ins and claims that check a password.
    api->SetIdleTimeoutMs(kPasswordCheckLimitMs);
    kits::JsonObject claim;
    claim.AppendString("email", email);
    claim.AppendString("password", password);
    claim.AppendString("userName", userName);
    claim.AppendString("idToken", account.idToken);
    claim.AppendBool("returnSecureToken", true);
    int status = 0;
    kits::JsonObject reply;
    reply.Load(rawRequest(*standin_, "POST",
                          "/v1/accounts:update?key=" + kits::ServiceSettings::current().webApiKey(),
                          claim.Emit(), &status));
    EXPECT_EQ(status, 200);
    // Leaves before the account is overwritten with the fields of a failed reply.
    if (status != 200) return false;
    // The claim's reply brings new tokens, which replace the guest's. They are written straight
    // into the fields, past the setters.
    account.userId = reply.StringOf("localId");
    account.idToken = reply.StringOf("idToken");
    account.refreshToken = reply.StringOf("refreshToken");
    account.userName = userName;

    // The claim leaves the member record as the sign-up wrote it; give it the name.
    kits::JsonObject record;
    record.AppendString("user", userName);
    // A PUT replaces the whole record, so the ID is sent again along with the name.
    record.AppendString("localId", account.userId);
    rawRequest(*standin_, "PUT",
               "/members/" + account.userId + ".json?auth=" + QUrl::toPercentEncoding(account.idToken),
               record.Emit(), &status);
    EXPECT_EQ(status, 200);
    account.setterCalls.clear();
    log.clear();
    boxes->clear();
    return status == 200;
}

// Takes the path with its leading slash and without ".json". The token is percent-encoded because
// it stands in the query.
QString CloudFixture::dbGet(const QString& path, const QString& idToken) const {
    return rawRequest(*standin_, "GET", path + ".json?auth=" + QUrl::toPercentEncoding(idToken), QString());
}

int CloudFixture::dbPut(const QString& path, const QString& json, const FakeCloudHost& account) const {
    int status = 0;
    rawRequest(*standin_, "PUT", path + ".json?auth=" + QUrl::toPercentEncoding(account.idToken), json,
               &status);
    return status;
}

// No value means that the reply did not load as an object, which covers the null string of a
// failed connection.
std::optional<kits::JsonObject> CloudFixture::dbObject(const QString& path) const {
    kits::JsonObject json;
    if (!json.Load(dbGet(path))) return std::nullopt;
    return json;
}

// An empty list can mean an object without members or no object at all.
QStringList CloudFixture::memberNames(const QString& path) const {
    QStringList names;
    if (const auto json = dbObject(path)) {
        for (int i = 0; i < json->Size(); ++i) names << json->NameAt(i);
    }
    return names;
}

void CloudFixture::expireTokens() { ASSERT_TRUE(standin_->expireAllTokens()); }

// Counts requests as they reach the server, and the kit's connection probe may use one up, so a
// test can need a higher count than its own calls suggest.
void CloudFixture::failNext(int count, int status, const QString& body) {
    ASSERT_TRUE(standin_->failNext(count, status, body.toUtf8()));
}

void CloudFixture::stallNext(int count, int ms) { ASSERT_TRUE(standin_->stallNext(count, ms)); }

// Points the database at a port where nothing listens, so connections are refused while the
// identity service still answers.
void CloudFixture::breakDatabase() {
    overrides_->set("QUORVANE_DATABASE_URL",
                    QStringLiteral("https://127.0.0.1:%1").arg(testing_support::unusedLoopbackPort()));
}

// Sign-in and token refresh have separate addresses, so both are redirected.
void CloudFixture::breakIdentity() {
    const QString url = QStringLiteral("https://127.0.0.1:%1").arg(testing_support::unusedLoopbackPort());
    overrides_->set("QUORVANE_IDENTITY_URL", url);
    overrides_->set("QUORVANE_TOKEN_URL", url);
}

// Books through api, so the host needs a signed-in account first. The log and boxes are cleared,
// but not the host's setter calls.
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

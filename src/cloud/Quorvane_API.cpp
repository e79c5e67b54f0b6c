#include "cloud/Quorvane_API.h"

#include "cloud/CloudHost.h"

namespace cloud {

Quorvane_API::Quorvane_API(CloudHost& host) : host_(host) {}
Quorvane_API::~Quorvane_API() = default;

bool Quorvane_API::ConfirmSession(const QString&, const QString&, const QString&) { return false; }
std::shared_ptr<RizovSessionDetails> Quorvane_API::GetBotDetails() { return nullptr; }
std::optional<HourDictionary> Quorvane_API::GetPublicSessions(const QString&) { return std::nullopt; }
std::shared_ptr<RizovSessionDetails> Quorvane_API::GetSessionDetails(const QString&, const QString&) {
    return nullptr;
}
SessionListPtr Quorvane_API::GetSessions() { return std::make_shared<SessionArray>(); }
bool Quorvane_API::JoinSession(const QString&, const QString&, const QString&, bool) { return false; }
QString Quorvane_API::LastError() const { return LastErrorMessage; }
bool Quorvane_API::LeaveSession(const QString&, const QString&, const QString&) { return false; }
bool Quorvane_API::Login(const QString&, const QString&) { return false; }
bool Quorvane_API::LoginWithRefreshToken() { return false; }
bool Quorvane_API::RegisterClaimUser(const QString&, const QString&, const QString&, const QString&,
                                     const QString&) {
    return false;
}
bool Quorvane_API::RegisterNewUser(const QString&, const QString&, const QString&) { return false; }
bool Quorvane_API::RemovePastSession(const QString&, const QString&) { return false; }
bool Quorvane_API::SendMessage(const QString&, const QString&, std::int64_t) { return false; }

}  // namespace cloud

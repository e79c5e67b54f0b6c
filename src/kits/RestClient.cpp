#include "kits/RestClient.h"

namespace kits {

struct RestClient::Impl {
    int connectTimeoutMs = kDefaultConnectTimeoutMs;
    int idleTimeoutMs = kDefaultIdleTimeoutMs;
    QString caFile;
    QString host;
};

RestClient::RestClient() : impl_(std::make_unique<Impl>()) {}
RestClient::~RestClient() = default;
int RestClient::ConnectTimeoutMs() const { return impl_->connectTimeoutMs; }
void RestClient::SetConnectTimeoutMs(int ms) { impl_->connectTimeoutMs = ms > 0 ? ms : kDefaultConnectTimeoutMs; }
int RestClient::IdleTimeoutMs() const { return impl_->idleTimeoutMs; }
void RestClient::SetIdleTimeoutMs(int ms) { impl_->idleTimeoutMs = ms > 0 ? ms : kDefaultIdleTimeoutMs; }
QString RestClient::CaFile() const { return impl_->caFile; }
void RestClient::SetCaFile(const QString& path) { impl_->caFile = path; }
bool RestClient::Connect(const QString& host, int, bool, bool) {
    impl_->host = host;
    return false;
}
QString RestClient::FullRequestString(const QString&, const QString&, const QString&, const QString&) { return {}; }
QString RestClient::FullRequestNoBody(const QString&, const QString&) { return {}; }
bool RestClient::LastMethodSuccess() const { return false; }
int RestClient::ResponseStatusCode() const { return 0; }
QString RestClient::ResponseStatusText() const { return {}; }
QString RestClient::LastErrorText() const { return QStringLiteral("not implemented yet"); }
QString RestClient::Host() const { return impl_->host; }

}  // namespace kits

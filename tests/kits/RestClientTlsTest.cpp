// TLS sessions shared between the REST clients of one process: a later
// client resumes the session on a connection of its own, and the peer checks
// still apply to a client that trusts other roots.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>

#include <QTemporaryDir>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "Certificates.h"
#include "EventWait.h"
#include "HttplibTables.h"
#include "SystemTrustFolder.h"
#include "kits/RestClient.h"

namespace {

// An HTTPS server on a free loopback port with a certificate of its own
// authority, counting completed and resumed handshakes.
class TlsTestServer {
public:
    explicit TlsTestServer(const standin::CertificateFiles& files)
        : server_([&files](SSL_CTX& context) {
              return SSL_CTX_use_certificate_chain_file(&context, files.serverCert.c_str()) == 1 &&
                     SSL_CTX_use_PrivateKey_file(&context, files.serverKey.c_str(), SSL_FILETYPE_PEM) == 1;
          }) {
        if (!server_.is_valid()) throw std::runtime_error("TLS test server could not load its certificate");
        server_.Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("TLS test server could not bind");
        standin::fillHttplibTables();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TlsTestServer() {
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    long completedHandshakes() const { return SSL_CTX_sess_accept_good(server_.ssl_context()); }
    long resumedHandshakes() const { return SSL_CTX_sess_hits(server_.ssl_context()); }

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

class RestClientTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(serverFolder_.isValid() && otherFolder_.isValid());
        server_ =
            std::make_unique<TlsTestServer>(standin::ensureCertificates(serverFolder_.path().toStdString()));
        trustedCa_ = serverFolder_.filePath("ca.pem");
        otherCa_ =
            QString::fromStdString(standin::ensureCertificates(otherFolder_.path().toStdString()).caCert);
    }

    // Connects a new client trusting caFile and fetches "/" once.
    QString fetchWithNewClient(const QString& caFile, QString* error = nullptr, bool resume = true) {
        kits::RestClient client;
        client.SetCaFile(caFile);
        client.SetResumesTlsSessions(resume);
        client.SetConnectTimeoutMs(testing_support::kEventWaitMs);
        if (!client.Connect("127.0.0.1", server_->port(), true, false)) {
            if (error != nullptr) *error = client.LastErrorText();
            return {};
        }
        return client.FullRequestNoBody("GET", "/");
    }

    QTemporaryDir serverFolder_;
    QTemporaryDir otherFolder_;
    std::unique_ptr<TlsTestServer> server_;
    QString trustedCa_;
    QString otherCa_;
};

TEST_F(RestClientTlsTest, LaterClientsResumeTheSessionOnNewConnections) {
    ASSERT_EQ(fetchWithNewClient(trustedCa_), "hello");
    EXPECT_EQ(server_->resumedHandshakes(), 0);
    ASSERT_EQ(fetchWithNewClient(trustedCa_), "hello");
    ASSERT_EQ(fetchWithNewClient(trustedCa_), "hello");
    // Three clients, three connections, each with its own handshake; only
    // the first one was a full handshake.
    EXPECT_EQ(server_->completedHandshakes(), 3);
    EXPECT_EQ(server_->resumedHandshakes(), 2);
}

// Clients used on worker threads do not opt in: they never take a session
// another thread's client made.
TEST_F(RestClientTlsTest, ClientsThatDoNotOptInMakeFullHandshakes) {
    ASSERT_EQ(fetchWithNewClient(trustedCa_), "hello");
    ASSERT_EQ(fetchWithNewClient(trustedCa_, nullptr, false), "hello");
    ASSERT_EQ(fetchWithNewClient(trustedCa_, nullptr, false), "hello");
    EXPECT_EQ(server_->completedHandshakes(), 3);
    EXPECT_EQ(server_->resumedHandshakes(), 0);
}

TEST_F(RestClientTlsTest, ClientTrustingOtherRootsIsRefusedAfterASessionWasCached) {
    ASSERT_EQ(fetchWithNewClient(trustedCa_), "hello");
    const struct {
        const char* name;
        QString caFile;
    } cases[] = {
        {"another authority", otherCa_},
        {"the system store", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(fetchWithNewClient(c.caFile, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(server_->resumedHandshakes(), 0);
    // The trusted client still resumes afterwards.
    ASSERT_EQ(fetchWithNewClient(trustedCa_), "hello");
    EXPECT_EQ(server_->resumedHandshakes(), 1);
}

// A CA file is the only trust store: a server whose root the system store
// holds is refused by a client that names a CA file of other roots, and
// accepted by one that names none.
TEST_F(RestClientTlsTest, ACaFileShutsOutTheSystemStore) {
    const testing_support::SystemTrustFolder system(trustedCa_);
    ASSERT_TRUE(system.isValid());
    EXPECT_EQ(fetchWithNewClient(QString()), "hello");
    // A root of another name: one named like the server's would fail the
    // chain before any folder is looked in.
    const QString unrelated = otherFolder_.filePath("unrelated.pem");
    ASSERT_TRUE(testing_support::writeUnrelatedRoot(unrelated, "Unrelated test root"));
    QString error;
    EXPECT_TRUE(fetchWithNewClient(unrelated, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace

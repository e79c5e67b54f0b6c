#pragma once

// Serves one input's page and pieces on 127.0.0.1, as the viewers' site.
// Each input gets a folder of its own (/N/), so a fetch abandoned by the
// last input's viewers finds nothing of this one's.
//
// A name's leading digits choose its piece (wrapping round the pieces); a
// name without digits gets one by its hash; "page.html" is the page itself,
// as a sheet or import that names the page would have it. A piece whose
// address holds "slow" comes kSlowMs late, as from a slow site: it arrives
// once the page is on show, or is let go of on its way.
#include <httplib.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace page_input {

class PieceServer {
public:
    static constexpr int kSlowMs = 300;

    PieceServer() {
        server_.Get(R"(/(\d+)/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.matches[2].str().find("slow") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(kSlowMs));
            std::lock_guard lock(mutex_);
            const QByteArray* piece = pieceFor(std::stoll(request.matches[1]), request.matches[2]);
            if (piece == nullptr) {
                response.status = 404;
                return;
            }
            response.set_content(piece->constData(), static_cast<size_t>(piece->size()),
                                 "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PieceServer() {
        server_.stop();
        thread_.join();
    }
    PieceServer(const PieceServer&) = delete;
    PieceServer& operator=(const PieceServer&) = delete;

    // Serves `pieces` (the page first) from a new folder.
    void serve(QList<QByteArray> pieces) {
        std::lock_guard lock(mutex_);
        pieces_ = std::move(pieces);
        ++folder_;
    }
    QUrl site() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
    // An address in the folder of the input being served.
    QUrl at(const QString& path) const {
        std::lock_guard lock(mutex_);
        return site().resolved(QUrl(QStringLiteral("%1/%2").arg(folder_).arg(path)));
    }

private:
    const QByteArray* pieceFor(qint64 folder, const std::string& path) const {
        if (folder != folder_ || pieces_.isEmpty()) return nullptr;
        const QString name = QUrl(QString::fromStdString(path)).fileName();
        if (name == QLatin1String("page.html")) return &pieces_.first();
        if (pieces_.size() < 2) return nullptr;
        qsizetype digits = 0;
        while (digits < name.size() && digits < 9 && name[digits].isDigit()) ++digits;
        const quint64 choice = digits > 0 ? name.left(digits).toULongLong() : quint64(qHash(name));
        return &pieces_[1 + qsizetype(choice % quint64(pieces_.size() - 1))];
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    qint64 folder_ = 0;
    QList<QByteArray> pieces_;
};

}  // namespace page_input

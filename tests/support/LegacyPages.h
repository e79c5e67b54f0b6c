#pragma once

// Small pages in legacy encodings, as a site that never moved to UTF-8
// serves them: the same paragraph of our own in windows-1251 or Shift_JIS,
// the encoding named by <meta charset>, by <meta http-equiv> or by the
// Content-Type header alone. The bytes are made here, by Qt's encoders.
#include <QStringEncoder>
#include <ostream>
#include <string>
#include <vector>

#include "TestHttpServer.h"

namespace testing_support {

struct LegacyPage {
    std::string name;
    const char* encoding;  // what the bytes are in
    QString head;          // the <head>'s declaration; "" for none
    QString contentType;   // the Content-Type header it is served with
    QString paragraph;

    // The page as a reader should see it.
    QString text() const {
        return QStringLiteral("<html><head>") + head +
               QStringLiteral("<title>Tuesday</title></head><body><p>") + paragraph +
               QStringLiteral("</p></body></html>");
    }
    // The page as served; empty if the encoder lacks a character of it.
    QByteArray bytes() const {
        QStringEncoder encoder(encoding);
        const QByteArray encoded = encoder.encode(text());
        return encoder.hasError() ? QByteArray() : encoded;
    }
};

inline void PrintTo(const LegacyPage& page, std::ostream* out) { *out << page.name; }

// Serves `page` at "/legacy" from `http`, which it starts; gives the address.
inline QString serveLegacyPage(TestHttpServer& http, const LegacyPage& page) {
    const std::string bytes = page.bytes().toStdString();
    const std::string contentType = page.contentType.toStdString();
    http.server().Get("/legacy", [bytes, contentType](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes, contentType);
    });
    http.start();
    return QStringLiteral("http://127.0.0.1:%1/legacy").arg(http.port());
}

inline QString russianParagraph() {
    return QStringLiteral(
        "Сеанс начнётся ровно в девять. Налейте себе чаю, закройте почту и запишите одну задачу на час.");
}

inline QString japaneseParagraph() {
    return QStringLiteral("九時に集まって、一時間だけ静かに作業しましょう。終わったら短い感想をどうぞ。");
}

inline std::vector<LegacyPage> legacyPages() {
    const QString html = QStringLiteral("text/html");
    return {
        {"CyrillicByMetaCharset", "windows-1251", QStringLiteral("<meta charset=\"windows-1251\">"), html,
         russianParagraph()},
        {"CyrillicByHttpEquiv", "windows-1251",
         QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"),
         html, russianParagraph()},
        {"CyrillicByHeader", "windows-1251", QString(), QStringLiteral("text/html; charset=windows-1251"),
         russianParagraph()},
        {"JapaneseByMetaCharset", "Shift_JIS", QStringLiteral("<meta charset=\"Shift_JIS\">"), html,
         japaneseParagraph()},
    };
}

}  // namespace testing_support

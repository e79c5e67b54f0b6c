/*
 * Looks up the reason phrase of an HTTP status code in a fixed table and builds a text from the
 * number for codes outside it.
 */
#include "kits/HttpStatusText.h"

#include <map>

namespace kits {

QString httpStatusText(int statusCode) {
    // Built on the first call and only read afterwards; C++ runs this initialisation once even
    // when several threads arrive together.
    static const std::map<int, const char*> kTexts = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    // Codes are not checked for range: 418 is not in the table and gives "HTTP 418", and 0 gives
    // "HTTP 0".
    const auto found = kTexts.find(statusCode);
    return found != kTexts.end() ? QString::fromLatin1(found->second)
                                 : QStringLiteral("HTTP %1").arg(statusCode);
}

}  // namespace kits

#pragma once

#include <QString>

namespace kits {

// Standard reason phrase of an HTTP status code ("Not Found" for 404); for an
// unknown code, "HTTP " and the number.
QString httpStatusText(int statusCode);

}  // namespace kits

#pragma once

#include <QUrl>

namespace kits {
struct ServiceEndpoint;
}

namespace mainwindow {

// The help page and the product page on the maker's web site.
QUrl helpPageUrl(const kits::ServiceEndpoint& site);
QUrl productPageUrl(const kits::ServiceEndpoint& site);

}  // namespace mainwindow

#pragma once

#include <QUrl>

namespace kits {
struct ServiceEndpoint;
}

namespace mainwindow {

// The help page and the product page on the maker's web site.
QUrl helpPageUrl(const kits::ServiceEndpoint& site);
QUrl productPageUrl(const kits::ServiceEndpoint& site);

// Pages are fetched over https only; plain http only from this computer
// (the local stand-in of the web site).
bool pageAddressAllowed(const QUrl& url);

}  // namespace mainwindow

#pragma once

#include <QUrl>

namespace ui {

// True for an http or https address, whatever its host.
bool isWebAddress(const QUrl& url);

// Pages are fetched over https only; plain http only from this computer
// (the local stand-in of the web site).
bool pageAddressAllowed(const QUrl& url);

// True when both addresses are of one site: scheme, host and port.
bool sameSite(const QUrl& a, const QUrl& b);

// The address a page's picture or style sheet named `name` is fetched from,
// or an empty address when it is not fetched at all. Relative names count
// from `base` only when the base is a web address; whatever the name, the
// result is an allowed web address of `site`. Nothing local ever qualifies.
QUrl resourceAddress(const QUrl& name, const QUrl& base, const QUrl& site);

}  // namespace ui

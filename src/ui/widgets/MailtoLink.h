#pragma once

#include <QUrl>

namespace ui {

// A page's mailto: link as the desktop's mail program is given it: the
// addresses and only the subject, body, cc and bcc a page may fill in. The
// rest (attach=, or any a mail program reads as asking for a file) is left
// out. An empty address for a link that is not mailto:.
QUrl mailtoForDesktop(const QUrl& link);

}  // namespace ui

// A page's HTML as the help panel and the update notes take it: laid out in
// the viewers' document, with every resource the document asks for put
// through the fetch rules. What would be fetched must be an address of the
// page's own site, and no picture may be left to the picture handler, which
// would read the file the page names.
#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/widgets/PageAddress.h"
#include "ui/widgets/PageDocument.h"

namespace {

const QUrl kSite(QStringLiteral("https://site.test/"));
const QUrl kPageBase(QStringLiteral("https://site.test/help/page.php"));
const QUrl kFileBase(QStringLiteral("file:///tmp/notes-base.html"));

void fail(const char* what, const QUrl& url) {
    std::fprintf(stderr, "%s: %s\n", what, url.toString().toUtf8().constData());
    std::abort();
}

void checkFetched(const QUrl& address) {
    if (address.isEmpty()) return;
    if (address.scheme() != QLatin1String("https") || !ui::sameSite(address, kSite))
        fail("fetched off the site", address);
    if (address.isLocalFile() || address.hasFragment()) fail("fetched a local or partial address", address);
}

bool setUp() {
    static int argc = 1;
    static char name[] = "fuzz_page_resources";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
    return true;
}

}  // namespace

// The font configuration keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    if (size < 1) return 0;
    // The first byte picks the base: a page of the site, or the notes' local
    // base file, from which relative names must reach nothing.
    const QUrl base = (data[0] & 1) != 0 ? kPageBase : kFileBase;
    const QString html =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    std::vector<QUrl> fetched;
    ui::PageDocument document(
        [&](int, const QUrl& name) {
            const QUrl address = ui::resourceAddress(name, base, kSite);
            checkFetched(address);
            if (!address.isEmpty()) fetched.push_back(address);
            if (base == kFileBase && !address.isEmpty() && name.isRelative())
                fail("relative to a file", name);
            return QVariant();
        },
        nullptr);
    document.setBaseUrl(base);
    document.setHtml(html);
    document.setTextWidth(400);
    (void)document.documentLayout()->documentSize();

    // Every picture of the page resolves to a picture: the placeholder at
    // least, never a null one the handler would look for on disk.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QUrl name(format.toImageFormat().name());
            const QVariant picture = document.resource(QTextDocument::ImageResource, name);
            if (picture.userType() != QMetaType::QImage || picture.value<QImage>().isNull())
                fail("picture left to the handler", name);
        }
    }
    return 0;
}

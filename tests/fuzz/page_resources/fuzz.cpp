// The whole road of a page in the viewers: the reader, the rebuilt
// document laid out at a viewer's width, and the pictures it names. What
// would be fetched must be an address of the page's own site, no picture
// may be left to the picture handler (which would read the file the page
// names), and libFuzzer's time and memory limits bound what it all costs.
//
// The first byte picks the base (a page of the site, or the notes' local
// base file, from which relative names must reach nothing) and, when
// pictures follow, where they start: bytes after a 0xFF byte that follows
// the page are a picture served for every address the page names.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ui/widgets/PageAddress.h"
#include "ui/widgets/PageDocument.h"
#include "ui/widgets/PagePicture.h"

namespace {

const QUrl kSite(QStringLiteral("https://site.test/"));
const QUrl kPageBase(QStringLiteral("https://site.test/help/page.php"));
const QUrl kFileBase(QStringLiteral("file:///tmp/notes-base.html"));
constexpr int kViewerWidth = 343;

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
    new QApplication(argc, argv);
    ui::limitPictureDecoding();
    return true;
}

// The page's one picture, decoded as the viewers decode theirs.
QVariant pictureOf(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    ui::PictureAllowance allowance;
    const ui::DecodedPicture decoded = ui::decodePicture(bytes, allowance, 2 * kViewerWidth);
    if (decoded.picture.isNull()) return {};
    if (decoded.picture.width() > 2 * kViewerWidth) fail("picture not scaled to the viewer", QUrl());
    return QPixmap::fromImage(decoded.picture);
}

void checkPictures(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextCharFormat format = piece.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QUrl name(format.toImageFormat().name());
            const QVariant picture = document.resource(QTextDocument::ImageResource, name);
            const bool shown =
                (picture.userType() == QMetaType::QImage && !picture.value<QImage>().isNull()) ||
                (picture.userType() == QMetaType::QPixmap && !picture.value<QPixmap>().isNull());
            if (!shown) fail("picture left to the handler", name);
        }
    }
}

}  // namespace

// The font configuration keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    if (size < 1) return 0;
    const QUrl base = (data[0] & 1) != 0 ? kPageBase : kFileBase;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = rest.indexOf('\xff');
    const QString html = QString::fromUtf8(split < 0 ? rest : rest.left(split));
    const QVariant picture = pictureOf(split < 0 ? QByteArray() : rest.mid(split + 1));

    QTextBrowser view;
    view.resize(kViewerWidth, 460);
    // Shown (off screen) before the page comes, as in the windows: the page
    // is laid out at the viewer's width once, not again when it is shown.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    auto* document = new ui::PageDocument(
        [&](int type, const QUrl& name) {
            const QUrl address = ui::resourceAddress(name, base, kSite);
            checkFetched(address);
            if (base == kFileBase && !address.isEmpty() && name.isRelative())
                fail("relative to a file", name);
            if (address.isEmpty()) return QVariant();
            if (type == QTextDocument::StyleSheetResource)
                return QVariant(html);  // the page as its own sheet
            return picture;
        },
        &view);
    view.setDocument(document);
    document->setBaseUrl(base);
    document->showPage(view, html, ui::ReaderLimits());
    (void)document->documentLayout()->documentSize();
    view.viewport()->grab();  // painted, pictures and backgrounds included
    checkPictures(*document);
    return 0;
}

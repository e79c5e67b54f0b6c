#include "ui/widgets/PngRows.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace ui {
namespace {

constexpr png_uint_32 kRowsBetweenAsks = 64;

struct MemorySource {
    const png_byte* data;
    size_t size;
    size_t at;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "the file ends inside the picture");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

constexpr size_t kLongestError = 128;

// libpng reports through these: an error ends the read where it was set
// up (png_jmpbuf), its message kept; its warnings are not the log's.
void onError(png_structp png, png_const_charp message) {
    auto* kept = static_cast<char*>(png_get_error_ptr(png));
    std::strncpy(kept, message, kLongestError - 1);
    kept[kLongestError - 1] = '\0';
    std::longjmp(png_jmpbuf(png), 1);
}
void onWarning(png_structp, png_const_charp) {}

// Adds up a picture's rows, each at its full width, into the fewer rows
// and columns of `wanted`: each pixel of the result is the average of the
// pixels it stands for, their colours weighed by how opaque they are.
class RowAverager {
public:
    RowAverager(const QSize& full, const QSize& wanted)
        : full_(full),
          picture_(wanted, QImage::Format_ARGB32_Premultiplied),
          columnOf_(size_t(full.width())),
          columnCounts_(size_t(wanted.width()), 0),
          sums_(size_t(wanted.width()) * 4, 0) {
        for (int x = 0; x < full.width(); ++x) {
            columnOf_[size_t(x)] = int(qint64(x) * wanted.width() / full.width());
            ++columnCounts_[size_t(columnOf_[size_t(x)])];
        }
    }

    bool valid() const { return !picture_.isNull(); }

    // The next row, four bytes a pixel: red, green, blue, alpha.
    void add(const png_byte* row) {
        const int target = int(rowsIn_ * picture_.height() / full_.height());
        if (target != target_) flush();
        target_ = target;
        for (int x = 0; x < full_.width(); ++x, row += 4) {
            quint64* sum = &sums_[size_t(columnOf_[size_t(x)]) * 4];
            const quint32 alpha = row[3];
            sum[0] += quint32(row[0]) * alpha;
            sum[1] += quint32(row[1]) * alpha;
            sum[2] += quint32(row[2]) * alpha;
            sum[3] += alpha;
        }
        ++rowsAdded_;
        ++rowsIn_;
    }

    QImage finish() {
        flush();
        return std::move(picture_);
    }

private:
    void flush() {
        if (rowsAdded_ == 0) return;
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(target_));
        for (int x = 0; x < picture_.width(); ++x) {
            quint64* sum = &sums_[size_t(x) * 4];
            const quint64 count = quint64(columnCounts_[size_t(x)]) * quint64(rowsAdded_);
            line[x] = qRgba(int(sum[0] / (255 * count)), int(sum[1] / (255 * count)),
                            int(sum[2] / (255 * count)), int(sum[3] / count));
            std::fill(sum, sum + 4, 0);
        }
        rowsAdded_ = 0;
    }

    const QSize full_;
    QImage picture_;
    std::vector<int> columnOf_;
    std::vector<int> columnCounts_;
    std::vector<quint64> sums_;
    int target_ = 0;
    int rowsAdded_ = 0;
    qint64 rowsIn_ = 0;
};

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
};

// The two functions that set up where libpng's errors end hold nothing a
// destructor must end: the jump passes over their frames.
bool readHeader(png_structp png, png_infop info, Header& header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    header.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // Every kind of pixel as red, green, blue and alpha, eight bits each.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    return true;
}

enum class RowsRead { All, Failed, Stopped };

// Which rows of the file are averaged: those after the first `skipped`
// (read, as the rows after them need, and let go), `averaged` of them.
struct RowsToRead {
    png_uint_32 skipped = 0;
    png_uint_32 averaged = 0;
};

// An interlaced PNG's rows come in seven passes over the whole picture; the
// seventh holds every odd row at the full width, half the picture, and is
// the one averaged down. Holding the passes before it would mean holding
// the picture at its full size, which is what this decode is for avoiding.
RowsToRead seventhPass(const Header& header) {
    RowsToRead rows;
    for (int pass = 0; pass < 6; ++pass) {
        // libpng leaves out a pass that has no rows or no columns.
        if (PNG_PASS_COLS(header.width, pass) != 0) rows.skipped += PNG_PASS_ROWS(header.height, pass);
    }
    rows.averaged = PNG_PASS_ROWS(header.height, 6);
    return rows;
}

RowsRead readRows(png_structp png, png_bytep row, const RowsToRead& rows, RowAverager& averager,
                  const std::function<bool()>& keepGoing) {
    if (setjmp(png_jmpbuf(png))) return RowsRead::Failed;
    const png_uint_32 total = rows.skipped + rows.averaged;
    for (png_uint_32 y = 0; y < total; ++y) {
        if (y % kRowsBetweenAsks == 0 && !keepGoing()) return RowsRead::Stopped;
        png_read_row(png, row, nullptr);
        if (y >= rows.skipped) averager.add(row);
    }
    return RowsRead::All;
}

// libpng's read and what it holds, ended however the read ends.
class PngRead {
public:
    PngRead() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, error_, onError, onWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngRead() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    QString error() const { return QString::fromLatin1(error_); }

private:
    char error_[kLongestError] = {};
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

bool isPng(const QByteArray& bytes) {
    return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) == 0;
}

PngRowsDecoded decodePngRows(const QByteArray& bytes, const QSize& wanted,
                             const std::function<bool()>& keepGoing) {
    PngRead read;
    if (read.info() == nullptr || !isPng(bytes)) return {{}, QStringLiteral("not a PNG")};
    MemorySource source{reinterpret_cast<const png_byte*>(bytes.constData()), size_t(bytes.size()), 0};
    png_set_read_fn(read.png(), &source, readFromMemory);
    Header header;
    if (!readHeader(read.png(), read.info(), header)) return {{}, read.error()};
    if (png_get_rowbytes(read.png(), read.info()) != size_t(header.width) * 4)
        return {{}, QStringLiteral("a kind of pixel not read")};
    const QSize full(int(header.width), int(header.height));
    if (wanted.isEmpty() || wanted.width() > full.width() || wanted.height() > full.height())
        return {{}, QStringLiteral("not decoded down to %1 x %2").arg(wanted.width()).arg(wanted.height())};
    const RowsToRead rows = header.interlaced ? seventhPass(header) : RowsToRead{0, header.height};
    if (rows.averaged == 0) return {{}, QStringLiteral("an interlaced PNG of one row")};
    const QSize averaged(full.width(), int(rows.averaged));
    // Half the rows may be fewer than are shown: those are averaged to
    // what there is and stretched the rest of the way.
    RowAverager averager(averaged, wanted.boundedTo(averaged));
    if (!averager.valid()) return {{}, QStringLiteral("no memory for the picture")};
    std::vector<png_byte> row(size_t(header.width) * 4);
    switch (readRows(read.png(), row.data(), rows, averager, keepGoing)) {
        case RowsRead::All: {
            QImage picture = averager.finish();
            if (picture.size() != wanted)
                picture = picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return {std::move(picture), {}};
        }
        case RowsRead::Stopped:
            return {};
        case RowsRead::Failed:
            break;
    }
    return {{}, read.error()};
}

}  // namespace ui

#include "kits/IconvDecode.h"

#include <iconv.h>

#include <cerrno>

namespace kits {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One converter to UTF-8, closed with the object.
class Converter {
public:
    explicit Converter(const QByteArray& label) : handle_(iconv_open("UTF-8", label.constData())) {}
    ~Converter() {
        if (isOpen()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return handle_; }

private:
    iconv_t handle_;
};

}  // namespace

bool iconvKnows(const QByteArray& label) { return Converter(label).isOpen(); }

std::optional<QString> iconvDecode(const QByteArray& bytes, const QByteArray& label) {
    Converter converter(label);
    if (!converter.isOpen()) return std::nullopt;
    QByteArray utf8;
    char buffer[16384];
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(converter.handle(), &in, &inLeft, &out, &outLeft);
        const int failure = errno;
        utf8.append(buffer, out - buffer);
        if (done != size_t(-1) || failure == E2BIG) continue;
        if (failure != EILSEQ && failure != EINVAL) break;
        // A byte that starts no character, or a character cut off at the end.
        utf8.append(kReplacement);
        ++in;
        --inLeft;
    }
    // Ends a shift state the page left open.
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(converter.handle(), nullptr, nullptr, &out, &outLeft);
    utf8.append(buffer, out - buffer);
    return QString::fromUtf8(utf8);
}

}  // namespace kits

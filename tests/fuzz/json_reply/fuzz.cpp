// The JSON kit on arbitrary reply text: loading, then every member read by
// name and by position the way the cloud client walks its replies.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "kits/JsonObject.h"

namespace {

void walk(const kits::JsonObject& object, int depth) {
    const int size = object.Size();
    for (int index = 0; index < size; ++index) {
        const QString name = object.NameAt(index);
        (void)object.StringOf(name);
        (void)object.IntOf(name);
        (void)object.HasMember(name);
        if (depth < 8) {
            if (const auto child = object.ObjectAt(index)) walk(*child, depth + 1);
        }
    }
    (void)object.Emit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kits::JsonObject object;
    if (object.Load(text)) walk(object, 0);
    return 0;
}

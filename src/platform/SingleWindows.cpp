#include "SingleWindows.h"

namespace platform {

QPointer<QWidget>& SingleWindows::slot(std::type_index type) {
    static std::unordered_map<std::type_index, QPointer<QWidget>> windows;
    return windows[type];
}

}  // namespace platform

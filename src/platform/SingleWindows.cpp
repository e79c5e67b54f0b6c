/*
 * Keeps one guarded pointer per window class, which turns null by itself once the window is
 * deleted; forget() clears it earlier, while the deletion is pending.
 */
#include "SingleWindows.h"

namespace platform {
namespace {

std::unordered_map<std::type_index, QPointer<QWidget>>& openWindows() {
    static std::unordered_map<std::type_index, QPointer<QWidget>> windows;
    return windows;
}

}  // namespace

void SingleWindows::forget(const QWidget* window) {
    if (window == nullptr) return;
    for (auto& entry : openWindows()) {
        if (entry.second.data() == window) entry.second = nullptr;
    }
}

QPointer<QWidget>& SingleWindows::slot(std::type_index type) { return openWindows()[type]; }

}  // namespace platform

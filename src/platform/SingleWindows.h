#pragma once

#include <QPointer>
#include <QWidget>
#include <typeindex>
#include <unordered_map>

namespace platform {

// Windows that exist once, reached by class: asking for one that is not
// open creates and opens it; closing it discards it. This is the program's
// one way of keeping such a window.
class SingleWindows {
public:
    // The open window of that class, or a new one that is shown.
    template <class Window>
    static Window* get() {
        return get<Window>([](Window& window) { window.show(); });
    }

    // The same, with the window's own open steps: open runs on a new window
    // once it is reachable through find(), so its steps can reach it too.
    // It usually shows the window; one that is shown later (a sheet run
    // modal by its caller, a window filled in first) leaves it hidden.
    template <class Window, class Open>
    static Window* get(Open&& open) {
        if (auto* existing = find<Window>()) return existing;
        auto* window = new Window();
        window->setAttribute(Qt::WA_DeleteOnClose);
        slot(typeid(Window)) = window;
        open(*window);
        return window;
    }

    // The open window of that class, or nullptr; never creates one.
    template <class Window>
    static Window* find() {
        return static_cast<Window*>(slot(typeid(Window)).data());
    }

    // Called by a window as it closes: from then on it no longer counts as
    // open, though its deletion is still pending, and the next get() makes
    // a new one. Does nothing for a window that is not the open one.
    static void forget(const QWidget* window);

private:
    static QPointer<QWidget>& slot(std::type_index type);
};

}  // namespace platform

#pragma once

#include <QPointer>
#include <QWidget>
#include <typeindex>
#include <unordered_map>

namespace platform {

// Windows that exist once, reached by class: asking for one that is not
// open creates and opens it; closing it discards it.
class SingleWindows {
public:
    template <class Window>
    static Window* get() {
        if (auto* open = find<Window>()) return open;
        auto* window = new Window();
        window->setAttribute(Qt::WA_DeleteOnClose);
        slot(typeid(Window)) = window;
        window->show();
        return window;
    }

    // The open window of that class, or nullptr; never creates one.
    template <class Window>
    static Window* find() {
        return static_cast<Window*>(slot(typeid(Window)).data());
    }

private:
    static QPointer<QWidget>& slot(std::type_index type);
};

void beep();

}  // namespace platform

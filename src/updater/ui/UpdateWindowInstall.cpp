/*
 * Connects the updater's window interface to TarnUpdateWindow: the host registered here hands a
 * checker and its updates to the window and reports whether one is open.
 */
#include "updater/ui/UpdateWindowInstall.h"

#include "updater/UpdateWindowHost.h"
#include "updater/ui/TarnUpdateWindow.h"

namespace Tarn {
namespace {

class TarnUpdateWindowHost final : public UpdateWindowHost {
public:
    // A null openInstance() means no window is open.
    bool UpdateWindowIsOpen() override { return TarnUpdateWindow::openInstance() != nullptr; }
    void ChooseUpdate(std::shared_ptr<UpdateChecker> checker,
                      std::vector<std::shared_ptr<UpdateInformation>> updates) override {
        TarnUpdateWindow::instance()->ChooseUpdate(std::move(checker), std::move(updates));
    }
};

}  // namespace

void installUpdateWindow() { setUpdateWindowHost(std::make_shared<TarnUpdateWindowHost>()); }

}  // namespace Tarn

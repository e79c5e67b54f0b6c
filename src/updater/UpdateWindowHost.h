#pragma once

#include <memory>
#include <vector>

namespace Tarn {

class UpdateChecker;
class UpdateInformation;

// How the checker reaches the update window, which lives in the window
// layer. The window layer installs its implementation at start; until
// then no window counts as open and offered updates go nowhere.
class UpdateWindowHost {
public:
    virtual ~UpdateWindowHost() = default;
    // True while an update window is open.
    virtual bool UpdateWindowIsOpen() { return false; }
    // Opens the one update window (when none is open) and hands it the
    // checker and the updates in the order of the update description.
    virtual void ChooseUpdate(std::shared_ptr<UpdateChecker> /*checker*/,
                              std::vector<std::shared_ptr<UpdateInformation>> /*updates*/) {}
};

UpdateWindowHost& updateWindowHost();
// An empty pointer restores the do-nothing host.
void setUpdateWindowHost(std::shared_ptr<UpdateWindowHost> host);

}  // namespace Tarn

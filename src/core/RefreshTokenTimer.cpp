#include "core/RefreshTokenTimer.h"

#include "cloud/Quorvane_API.h"
#include "core/EngineWindows.h"
#include "core/Quorvane_Engine.h"

namespace core {

RefreshTokenTimer::RefreshTokenTimer(Quorvane_Engine& engine) : engine_(engine) {
    setSingleShot(false);
    setInterval(kPeriodMs);
    connect(this, &QTimer::timeout, this, &RefreshTokenTimer::Event_Action);
    start();
}

void RefreshTokenTimer::Event_Action() {
    // The reload runs whether or not the renewal worked: the cloud client
    // reports its own failures and retries an expired token itself.
    if (engine_.API) engine_.API->LoginWithRefreshToken();
    auto& windows = engineWindows();
    if (windows.MainWindowVisible()) windows.MainWindowRefreshSessions();
}

}  // namespace core

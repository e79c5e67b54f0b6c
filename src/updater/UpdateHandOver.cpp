#include "updater/UpdateHandOver.h"

#include "updater/UpdateInitiater.h"

namespace Tarn {
namespace {

// Never destroyed with the program's statics: only the close event installs.
std::unique_ptr<UpdateInitiater>& held() {
    static auto* initiater = new std::unique_ptr<UpdateInitiater>();
    return *initiater;
}

}  // namespace

void StartUpdate(std::unique_ptr<UpdateInitiater> initiater) {
    // Releasing an earlier one installs it, as replacing it would.
    held() = std::move(initiater);
}

void CancelUpdate() {
    if (!held()) return;
    held()->Cancel();
    held().reset();
}

UpdateInitiater* PendingUpdate() { return held().get(); }

void ReleasePendingUpdate() { held().reset(); }

}  // namespace Tarn

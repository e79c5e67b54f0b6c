/*
 * Keeps the program's one window host in a function-local static that is never left null, so
 * updateWindowHost() can dereference it unchecked.
 */
#include "updater/UpdateWindowHost.h"

namespace Tarn {
namespace {

std::shared_ptr<UpdateWindowHost>& installedHost() {
    static std::shared_ptr<UpdateWindowHost> host = std::make_shared<UpdateWindowHost>();
    return host;
}

}  // namespace

UpdateWindowHost& updateWindowHost() { return *installedHost(); }

void setUpdateWindowHost(std::shared_ptr<UpdateWindowHost> host) {
    // Replacing the host may destroy the old one, so a reference from updateWindowHost() must not
    // be kept across this call.
    installedHost() = host ? std::move(host) : std::make_shared<UpdateWindowHost>();
}

}  // namespace Tarn

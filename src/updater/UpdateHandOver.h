#pragma once

#include <memory>

namespace Tarn {

class UpdateInitiater;

// The readied installer between the update window and the program's end.
// The window hands it over at "Quit & Install"; the application's close
// event releases it, which installs (once). Cancelling in between drops it
// without installing.
void StartUpdate(std::unique_ptr<UpdateInitiater> initiater);
void CancelUpdate();
// The installer held for the program's end; null when there is none.
UpdateInitiater* PendingUpdate();
// Releases the held installer: a readied, uncancelled one installs now.
void ReleasePendingUpdate();

}  // namespace Tarn

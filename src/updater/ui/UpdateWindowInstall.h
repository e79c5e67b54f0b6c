#pragma once

namespace Tarn {

// Makes the update checker open TarnUpdateWindow when a check finds updates.
void installUpdateWindow();

}  // namespace Tarn

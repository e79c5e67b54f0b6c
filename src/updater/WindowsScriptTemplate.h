#pragma once

namespace Tarn {

extern const char* const kWindowsScriptTemplate;

}  // namespace Tarn

#pragma once

#include <string>

namespace standin {

// Makes the data folder, or narrows an existing one, to the owner alone:
// it holds password hashes, tokens, reports and the private keys. Files the
// stand-in makes from here on are owner-only too (the process's umask);
// the regular files already in the folder lose every group and other bit.
void makePrivateDataFolder(const std::string& folder);

}  // namespace standin

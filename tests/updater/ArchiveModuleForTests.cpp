// Test programs run from their own folders, not beside the program: the
// updater takes the archive module the build made.
#include "updater/ArchiveModule.h"

namespace {

const bool archiveModuleChosen = [] {
    Tarn::setArchiveModulePath(QStringLiteral(QUORVANE_TEST_ARCHIVE_MODULE));
    return true;
}();

}  // namespace

// The loadable archive module: the only code that links libarchive.
#include "updater/ArchiveModule.h"
#include "updater/ArchiveUnpack.h"

extern "C" __attribute__((visibility("default"))) void quorvane_unpack_zip(const Tarn::UnpackRequest* request,
                                                                           QString* reason) {
    *reason = Tarn::unpackZipArchive(*request);
}

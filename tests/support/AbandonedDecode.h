#pragma once

#include <QtGlobal>

#include "ui/widgets/PagePicture.h"

namespace testing_support {

// The processor time a picture's decode may go on spending once it is let
// go of. The decoder's last pass over what it read takes 10-20 ms of a
// plain build's time, 60-180 ms under AddressSanitizer and 0.8-1.3 s under
// ThreadSanitizer; a decode that went on would take it to its time limit.
constexpr qint64 kMostDecodeMsAfterAbandoned = ui::PictureAllowance::kLongestDecode.count() / 2;

}  // namespace testing_support

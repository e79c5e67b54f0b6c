#pragma once

#include <gtest/gtest.h>

#include "EventWait.h"
#include "updater/ui/TarnNotesView.h"

namespace testing_support {

// Notes are read in the background: waits until those last given to
// `view` are on show.
inline ::testing::AssertionResult waitForNotes(const Tarn::TarnNotesView& view) {
    return waitFor("the notes read and shown", [&] { return !view.reading(); }, kEventWaitMs, {});
}

}  // namespace testing_support

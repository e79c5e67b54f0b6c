#pragma once

#include <gtest/gtest.h>

#include "EventWait.h"
#include "updater/ui/TarnNotesView.h"

namespace testing_support {

// Notes are read in the background: waits until those last given to
// `view` are on show.
// `cpuBoundMs`: what reading the notes may cost the work waited on (the
// reader processes included).
inline ::testing::AssertionResult waitForNotes(const Tarn::TarnNotesView& view,
                                               int cpuBoundMs = kEventWaitMs) {
    return waitFor("the notes read and shown", [&] { return !view.reading(); }, cpuBoundMs, {});
}

}  // namespace testing_support

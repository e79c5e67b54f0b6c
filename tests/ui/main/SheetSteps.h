#pragma once

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

namespace mainwindow_testing {

// Runs steps on the open sheet once its modal loop has started.
template <class Sheet>
void whenSheetOpens(std::function<void(Sheet*)> steps) {
    QTimer::singleShot(0, [steps] {
        Sheet* sheet = Sheet::find();
        ASSERT_NE(sheet, nullptr);
        steps(sheet);
        // A sheet the steps left open is closed, so a failure cannot hang the test.
        if (Sheet* left = Sheet::find()) left->close();
    });
}

}  // namespace mainwindow_testing

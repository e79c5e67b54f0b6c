/*
 * Builds a status-bar item in a fixed order of steps against StatusBarSeam, which hides the
 * desktop's real status area. The constructor fills in missing services and runs construct(),
 * which sizes the icon, creates the item, captures the screen under it, tints and scales the
 * image, and sets icon and menu last. Steps that acquire something go through retried(); a step
 * that gives up calls fail() and returns, so the later steps do not run. makeStatusBar() falls
 * back to a bar whose requests yield nothing.
 */
#include "core/StatusItem.h"

#include <QColorSpace>
#include <QPainter>
#include <cmath>

#include "core/EngineWindows.h"
#include "core/StatusMenu.h"
#include "helpers/modVisualBasic.h"
#include "platform/Dialogs.h"

namespace core {

// A 64 x 32 image in a bar 24 high gets factor 0.75, so 48 x 24 and length 48. A bar height of 0
// gives factor 0 and an empty size, while an image height of 0 keeps factor 1 and avoids the
// division.
StatusIconScale statusIconScale(int imageWidth, int imageHeight, int menuBarHeight) {
    StatusIconScale scale;
    if (imageHeight > 0 && menuBarHeight < imageHeight)
        scale.factor = static_cast<double>(menuBarHeight) / static_cast<double>(imageHeight);
    scale.width = static_cast<int>(std::trunc(imageWidth * scale.factor));
    scale.height = static_cast<int>(std::trunc(imageHeight * scale.factor));
    scale.length = static_cast<float>(imageWidth * scale.factor);
    return scale;
}

bool retryStatusItemStep(const std::function<bool()>& attempt, const std::function<void(int ms)>& pause) {
    constexpr int kAttempts = 5;
    constexpr int kPauseMs = 100;
    for (int i = 0; i < kAttempts; ++i) {
        // There is no pause before the first attempt or after the last, so a step that fails for
        // good adds 4 x 100 = 400 ms of waiting.
        if (i > 0) pause(kPauseMs);
        if (attempt()) return true;
    }
    return false;
}

// The box text carries the code in every case; the log line for code 3 is the one without a
// number.
StatusItemFailure statusItemFailure(int code) {
    QString line;
    switch (code) {
        case 1:
            line = QStringLiteral("New CGRectMBS failed - code 1");
            break;
        case 2:
            line = QStringLiteral("CreateImageForRect failed - code 2");
            break;
        case 3:
            line = QStringLiteral("img.Picture failed");
            break;
        case 4:
            line = QStringLiteral("New Picture failed - code 4");
            break;
        case 5:
            line = QStringLiteral("CGDisplayMBS.MainDisplay failed - code 5");
            break;
        case 6:
            line = QStringLiteral("image.ScaleMBS failed - code 6");
            break;
        case 7:
            line = QStringLiteral("image.mask.ScaleMBS failed - code 7");
            break;
        default:
            line = QStringLiteral("Status item failed - code ") + QString::number(code);
            break;
    }
    return {line, QStringLiteral("We are unable to create a status icon for some reason. Code ") +
                      QString::number(code)};
}

}  // namespace core

namespace core {
namespace {

// Where no status area exists: every step that asks for something gets nothing.
class NoStatusBar : public StatusBarSeam {
public:
    int MenuBarHeight() override { return 0; }
    bool MainDisplay() override { return false; }
    void CreateMenu(float) override {}
    QRect ItemRect() override { return {}; }
    QImage CreateImageForRect(const QRect&) override { return {}; }
    void SetItemImage(const QImage&) override {}
    void SetItemMenu(const StatusMenu&) override {}
    void SetHighlightMode(bool) override {}
    bool DarkMode() override { return false; }
    void Close() override {}
};

// A function-local static is built on first use, so a maker can be installed even while other
// static objects are still being initialised.
std::function<std::unique_ptr<StatusBarSeam>()>& statusBarMaker() {
    static std::function<std::unique_ptr<StatusBarSeam>()> maker;
    return maker;
}

// Keeps the shape (alpha) of image and paints all of it in colour.
QImage filled(const QImage& image, const QColor& colour) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn weights the fill by the alpha already in the image, so transparent pixels stay
    // transparent and the original colours are lost.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    painter.end();
    return result;
}

}  // namespace

std::unique_ptr<StatusBarSeam> makeStatusBar() {
    if (statusBarMaker()) {
        // An installed maker may still return null, and that also ends in NoStatusBar, so callers
        // get a usable object either way.
        if (auto bar = statusBarMaker()()) return bar;
    }
    return std::make_unique<NoStatusBar>();
}

void setStatusBarMaker(std::function<std::unique_ptr<StatusBarSeam>()> maker) {
    statusBarMaker() = std::move(maker);
}

QImage statusIcon(const QImage& logo) {
    constexpr int kSide = 45;
    // The mask, cleared (white: nothing shows), then the logo drawn into it:
    // its dark parts become the icon's shape.
    QImage mask(kSide, kSide, QImage::Format_RGB32);
    mask.fill(Qt::white);
    if (!logo.isNull()) {
        QPainter painter(&mask);
        painter.drawImage(5, 12, logo);
    }
    QImage icon(kSide, kSide, QImage::Format_ARGB32);
    for (int y = 0; y < kSide; ++y) {
        // Darkness becomes opacity: a black mask pixel (grey 0) gets alpha 255, a white one (grey
        // 255) gets alpha 0.
        for (int x = 0; x < kSide; ++x) icon.setPixel(x, y, qRgba(0, 0, 0, 255 - qGray(mask.pixel(x, y))));
    }
    return icon;
}

// A null bar is replaced by NoStatusBar, so bar_ can be dereferenced without a check throughout
// the class.
EasyStatusItem::EasyStatusItem(std::unique_ptr<StatusBarSeam> bar, const QImage& image,
                               const StatusMenu* menu, bool /*flag*/, Services services)
    : bar_(bar ? std::move(bar) : std::make_unique<NoStatusBar>()), services_(std::move(services)) {
    // The empty services must be filled before construct() runs, because retried() and fail() call
    // them unchecked and an empty std::function throws.
    if (!services_.log) services_.log = [](const QString&) {};
    if (!services_.showLog) services_.showLog = [] { engineWindows().LogShowAndScrollToBottom(); };
    if (!services_.message) services_.message = [](const QString& text) { platform::Dialogs::message(text); };
    if (!services_.pause) services_.pause = [](int ms) { modVisualBasic::Sleep(ms); };
    construct(image, menu);
}

bool EasyStatusItem::retried(const std::function<bool()>& attempt) {
    return retryStatusItemStep(attempt, services_.pause);
}

void EasyStatusItem::fail(int code) {
    failure_ = code;
    const StatusItemFailure failure = statusItemFailure(code);
    services_.log(failure.logLine);
    services_.showLog();
    services_.message(failure.boxText);
}

void EasyStatusItem::construct(QImage image, const StatusMenu* menu) {
    const int barHeight = bar_->MenuBarHeight();
    QImage working;
    // A QImage of height 0 is null, so without a status area construction ends here with code 4
    // after five attempts.
    if (!retried([&] {
            working = QImage(image.width(), barHeight, QImage::Format_ARGB32_Premultiplied);
            return !working.isNull();
        })) {
        return fail(4);
    }
    const StatusIconScale scale = statusIconScale(image.width(), image.height(), barHeight);
    if (!retried([&] { return bar_->MainDisplay(); })) return fail(5);
    bar_->CreateMenu(scale.length);
    // New QImage pixels are uninitialised and must be cleared before they are shown. The tinted
    // icon is set only after the capture below, so the item is still blank when the screen under
    // it is read.
    working.fill(Qt::transparent);  // the cleared mask
    bar_->SetItemImage(working);

    QRect itemRect;
    if (!retried([&] {
            const QRect item = bar_->ItemRect();
            // The bottom row is left out, so an item only 1 pixel high counts as empty and is
            // asked for again.
            itemRect = QRect(item.left(), item.top(), item.width(), item.height() - 1);
            return itemRect.width() > 0 && itemRect.height() > 0;
        })) {
        return fail(1);
    }
    QImage capture;
    if (!retried([&] {
            capture = bar_->CreateImageForRect(itemRect);
            return !capture.isNull();
        })) {
        return fail(2);
    }
    BackDrop = QImage();
    if (!retried([&] {
            BackDrop = capture.convertToFormat(QImage::Format_RGB32);
            if (BackDrop.isNull()) return false;
            BackDrop.setColorSpace(QColorSpace::SRgb);
            return true;
        })) {
        return fail(3);
    }
    bar_->SetHighlightMode(true);

    // The copy keeps the caller's image untouched; the tint is light grey on a dark bar and near
    // black otherwise.
    image = filled(image.copy(), bar_->DarkMode() ? QColor(220, 220, 220) : QColor(25, 25, 25));
    // Colour and shape are scaled apart, as the shape is the image's mask.
    working = image.convertToFormat(QImage::Format_RGB32)
                  .scaled(scale.width, scale.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // From here on nothing is retried: a null result fails at once.
    if (working.isNull()) return fail(6);
    const QImage shape =
        image.convertToFormat(QImage::Format_Alpha8)
            .scaled(scale.width, scale.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (shape.isNull()) return fail(7);
    working = working.convertToFormat(QImage::Format_ARGB32);
    working.setAlphaChannel(shape);
    if (!working.hasAlphaChannel()) return fail(7);
    SetImage(working);
    // Reached only when all earlier steps succeeded, so an item whose construction failed has no
    // menu.
    if (menu != nullptr) bar_->SetItemMenu(*menu);
}

// copy() makes a deep copy, so the bar does not share pixels with the caller's image.
void EasyStatusItem::SetImage(const QImage& image) { bar_->SetItemImage(image.copy()); }

void EasyStatusItem::Close() { bar_->Close(); }

}  // namespace core

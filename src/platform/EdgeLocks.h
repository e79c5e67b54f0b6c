#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// Edges of its parent a control keeps its distance to when the parent resizes.
enum EdgeLock : int { LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };
inline constexpr int LockAllEdges = LockLeft | LockTop | LockRight | LockBottom;

// The geometry of a control that had `rect` while its parent was
// `lockedParentSize`, now that the parent is `parentSize`. Locked on two
// opposite edges the control stretches (never below 0); on one it keeps that
// distance; on neither it keeps its left (or top).
QRect lockedGeometry(const QRect& rect, int edges, const QSize& lockedParentSize, const QSize& parentSize);

// Keeps controls at their distances from the locked edges of their parent
// whenever the parent is resized. Distances are recorded when a control is
// locked, and again by relock()/relockAll().
class EdgeLocks : public QObject {
    Q_OBJECT

public:
    explicit EdgeLocks(QObject* owner = nullptr) : QObject(owner) {}

    // Records the control's distances to its parent's edges as they are now.
    void lock(QWidget* control, int edges);
    // Records the distances afresh (after controls were moved or resized by hand).
    void relock(QWidget* control);
    void relockAll();
    int edgesOf(const QWidget* control) const;
    // Places the controls locked in `parent` for its current size; needed
    // when a hidden parent is resized, as it gets its resize event only once shown.
    void apply(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Locked {
        QPointer<QWidget> control;
        int edges = 0;
        QRect rect;
        QSize parentSize;
    };
    static Locked measure(QWidget* control, int edges);

    QHash<const QWidget*, Locked> locked_;
};

}  // namespace platform

#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace mainwindow {

enum EdgeLock { LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };

// Keeps controls at their distance from the locked edges of their parent
// when the parent is resized. A control locked on two opposite edges
// stretches; on neither of the two it keeps its left (or top). Distances
// are recorded when a control is locked, and again by relock().
class EdgeLocks : public QObject {
    Q_OBJECT

public:
    explicit EdgeLocks(QObject* owner = nullptr) : QObject(owner) {}

    // Records the control's distances to its parent's edges as they are now.
    void lock(QWidget* control, int edges);
    // Records the distances of every locked control afresh (after controls
    // were moved or resized by hand).
    void relockAll();
    void relock(QWidget* control);
    int edgesOf(const QWidget* control) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Distances {
        QPointer<QWidget> control;
        int edges = 0;
        int left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
    };
    static Distances measure(QWidget* control, int edges);
    void applyTo(QWidget* parent);

    QHash<const QWidget*, Distances> locked_;
};

}  // namespace mainwindow

#pragma once
// The issue timeline under the workspace's monitor: every finding of the loaded report as
// a marker along the movie, the playhead, and a strip on which a press near a marker
// selects that finding and any other press or sideways drag moves the playhead.
//
// Holds nothing of its own: it redraws from the view model's report, selection and
// playhead, and calls only selectIssue() and seek(). Main thread only.

#include <QWidget>

class QLabel;

namespace lumivane {

class LumivaneViewModel;

/// The 34 pt strip of the timeline: track, markers and playhead; presses and drags.
class IssueTimelineStrip : public QWidget {
    Q_OBJECT
public:
    explicit IssueTimelineStrip(LumivaneViewModel& vm, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    /// Selects or seeks for the pointer at `x`, `dx` sideways from the press.
    void handlePointer(double x, double dx);

    LumivaneViewModel& vm_;
    /// Where the current press began (the drag's origin).
    double pressX_ = 0;
};

class InteractiveIssueTimeline : public QWidget {
    Q_OBJECT
public:
    explicit InteractiveIssueTimeline(LumivaneViewModel& vm, QWidget* parent = nullptr);

    IssueTimelineStrip* strip() const { return strip_; }
    /// The "00:00:00:00  →  …" text of the header.
    QString rangeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshHeader();

    LumivaneViewModel& vm_;
    QLabel* range_ = nullptr;
    IssueTimelineStrip* strip_ = nullptr;
};

}  // namespace lumivane

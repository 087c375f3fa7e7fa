#pragma once
// The Mac gamma simulator pane of the workspace: a split wipe of the decoded frame (left,
// the grading reference) against its simulated QuickTime washout (right) with a draggable
// divider, and under it the colour-tag patch panel: the file's tags as chips, the target
// triplet, the lossless fix into a copy or in place, the last fix's result with its undo,
// reveal and open.
//
// Holds no state: everything shown is read from the view model and redrawn when it
// publishes a change; every control calls one view-model action or writes one of its
// fields. Main thread only.

#include <QString>
#include <QWidget>

#include <memory>

namespace lumivane {

class LumivaneViewModel;

/// The wipe: reference frame over the washed-out frame up to the divider, the divider, its
/// handle and the two captions. A press or drag anywhere in it moves the divider.
class GammaWipeArea : public QWidget {
    Q_OBJECT
public:
    explicit GammaWipeArea(LumivaneViewModel& vm, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void moveDivider(double x);

    LumivaneViewModel& vm_;
};

/// One chip of the tag row: the label in small capitals above the value.
class AtomChip : public QWidget {
    Q_OBJECT
public:
    AtomChip(QString label, QString value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    /// The label as shown (upper case).
    QString shownLabel() const { return label_.toUpper(); }
    const QString& value() const { return value_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString value_;
};

class GammaSplitScreenSimulatorView : public QWidget {
    Q_OBJECT
public:
    explicit GammaSplitScreenSimulatorView(LumivaneViewModel& vm, QWidget* parent = nullptr);
    ~GammaSplitScreenSimulatorView() override;

private:
    struct Parts;

    void buildPatchPanel(QWidget* panel);
    /// Brings every text, visibility and enabling up to the view model's state.
    void refresh();
    void previewSwitchChanged();

    LumivaneViewModel& vm_;
    std::unique_ptr<Parts> parts_;  // pointers to the children, which the widget tree owns
};

}  // namespace lumivane

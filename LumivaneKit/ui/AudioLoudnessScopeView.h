#pragma once
// The audio scope pane of the workspace: the loaded report's loudness, true peak, range
// and phase judged against the delivery preset the report was measured with, the
// one-click loudness fixer with its last result, the left and right level meters, and the
// momentary and short-term loudness graph, where a press or drag moves the playhead.
//
// Holds no state: everything shown is read from the view model and redrawn when it
// publishes a change; every control calls one view-model action or writes one of its
// fields. Main thread only.

#include <QString>
#include <QWidget>

#include <memory>

#include "LumivaneKit/ui/LoudnessScopeRules.h"

namespace lumivane {

class LumivaneViewModel;

/// One statistic card: title, value in the pass or critical colour, subtitle.
class AudioStatCard : public QWidget {
    Q_OBJECT
public:
    explicit AudioStatCard(QWidget* parent = nullptr);

    void setCard(const loudnessscope::StatCard& card);
    const loudnessscope::StatCard& card() const { return card_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    loudnessscope::StatCard card_;
};

/// One level meter: channel label, bar from −60 to 0 dBFS, level text.
class StereoMeterRow : public QWidget {
    Q_OBJECT
public:
    StereoMeterRow(QString channel, QWidget* parent = nullptr);

    void setLevel(double dBFS);
    double level() const { return dBFS_; }
    /// The filled part of the bar at the current width.
    QRectF fillRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF barRect() const;

    QString channel_;
    double dBFS_ = -96.0;
};

/// The loudness graph; a press or drag seeks.
class LoudnessGraphView : public QWidget {
    Q_OBJECT
public:
    explicit LoudnessGraphView(LumivaneViewModel& vm, QWidget* parent = nullptr);

    /// What the graph draws at its current size.
    loudnessscope::GraphPlan plan() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void seekTo(double x);

    LumivaneViewModel& vm_;
};

class AudioLoudnessScopeView : public QWidget {
    Q_OBJECT
public:
    explicit AudioLoudnessScopeView(LumivaneViewModel& vm, QWidget* parent = nullptr);
    ~AudioLoudnessScopeView() override;

private:
    struct Parts;

    QWidget* buildFixerPanel();
    QWidget* buildMeters();
    QWidget* buildGraphCard();
    /// Brings every text, visibility and enabling up to the view model's state.
    void refresh();

    LumivaneViewModel& vm_;
    std::unique_ptr<Parts> parts_;  // pointers to the children, which the widget tree owns
};

}  // namespace lumivane

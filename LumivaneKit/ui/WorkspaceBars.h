#pragma once
// The two bars of the inspection workspace: the status ribbon (verdict pill, file block,
// gamma chip, delivery preset) and the monitor-mode tabs with the playhead readout.
//
// Both redraw from the view model's published state and write only what their controls
// own (the preset, the mode). Main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <vector>

#include "LumivaneKit/model/DeliveryPreset.h"
#include "LumivaneKit/state/WorkspaceMonitorMode.h"

class QComboBox;

namespace lumivane {

class LumivaneViewModel;
class LVButton;
class LVPillBadge;

/// One line of text cut with an ellipsis when the space is short.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QFont& font, const QColor& color, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

class TopStatusRibbon : public QWidget {
    Q_OBJECT
public:
    explicit TopStatusRibbon(LumivaneViewModel& vm, QWidget* parent = nullptr);

    LVPillBadge* statusPill() const { return status_; }
    ElidedLabel* fileName() const { return fileName_; }
    ElidedLabel* details() const { return details_; }
    /// The fix button (tags at risk or missing) or the pass pill; one of them shows.
    LVButton* gammaFixButton() const { return gammaFix_; }
    LVPillBadge* gammaOkPill() const { return gammaOk_; }
    QComboBox* presetPicker() const { return preset_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void presetMayHaveChanged();

    LumivaneViewModel& vm_;
    LVPillBadge* status_ = nullptr;
    ElidedLabel* fileName_ = nullptr;
    ElidedLabel* details_ = nullptr;
    LVButton* gammaFix_ = nullptr;
    LVPillBadge* gammaOk_ = nullptr;
    QComboBox* preset_ = nullptr;
    /// The preset the picker shows, to tell a change of the configuration from a redraw.
    DeliveryPreset shownPreset_ = DeliveryPreset::youtube;
};

/// One mode tab: the mode's symbol and title.
class ModeTabButton : public QAbstractButton {
    Q_OBJECT
public:
    ModeTabButton(WorkspaceMonitorMode mode, QWidget* parent = nullptr);
    WorkspaceMonitorMode mode() const { return mode_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    /// The title as drawn: cut with an ellipsis when the row gives the tab less than its
    /// full width, as on a narrow window.
    QString shownTitle() const;
    /// The full width (the whole title), measured in the semibold face of the current tab
    /// so that the row does not move when the mode changes.
    QSize sizeHint() const override;
    /// The symbol and the first letter with an ellipsis.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    double titleWidth() const;

    WorkspaceMonitorMode mode_;
    bool current_ = false;
};

/// The playhead readout: accent monospaced text on an elevated plate, as wide as the
/// widest text it will show for the movie, so that it keeps its place while playing.
class PlayheadReadout : public QWidget {
    Q_OBJECT
public:
    explicit PlayheadReadout(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    /// The widest text the readout will show (the one at the movie's end).
    void setWidestText(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString widest_;
};

/// The row of mode tabs with the playhead readout at its right end. The tabs are laid out
/// by workspace::fitTabWidths: whole when they fit, else the current one whole and the
/// others cut with an ellipsis as evenly as their lengths allow.
class MonitorModeTabs : public QWidget {
    Q_OBJECT
public:
    explicit MonitorModeTabs(LumivaneViewModel& vm, QWidget* parent = nullptr);

    const std::vector<ModeTabButton*>& tabs() const { return tabs_; }
    PlayheadReadout* readout() const { return readout_; }

    /// The width that shows every title whole beside the readout.
    QSize sizeHint() const override;
    /// Every tab at its minimum beside the readout.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    /// Places the tabs and the readout for the row's width and the current mode.
    void placeChildren();
    double rowHeight() const;

    LumivaneViewModel& vm_;
    std::vector<ModeTabButton*> tabs_;
    PlayheadReadout* readout_ = nullptr;
};

}  // namespace lumivane

#pragma once
// The findings rail: the caption with the number of listed findings and the brand list
// button, the layer filter chips, the cards of the filtered findings (or the empty
// state), and the exports (timeline markers, PDF certificate).
//
// It keeps nothing of its own: filter, selection and sheet flag live in the view model,
// and every control calls one of its actions. Main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/ui/PanelParts.h"

class QLabel;
class QMenu;
class QStackedWidget;

namespace lumivane {

class IssueCardDelegate;
class IssueCardList;
class IssueCardModel;
class LumivaneViewModel;
class LVButton;

/// One capsule-shaped filter button.
class FilterChipButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilterChipButton(QWidget* parent = nullptr);
    void setFace(const QString& title, bool selected);
    bool isChipSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont chipFont() const;
    bool selected_ = false;
};

/// The filter chips, wrapped onto as many rows as the rail's width needs so that no chip
/// is cut at its edge.
class FilterChipRow : public panel::WrappingRow {
    Q_OBJECT
public:
    explicit FilterChipRow(QWidget* parent = nullptr);
    void addChip(FilterChipButton* chip);
    const std::vector<FilterChipButton*>& chips() const { return chips_; }

private:
    std::vector<FilterChipButton*> chips_;
};

class RightIssueRail : public QWidget {
    Q_OBJECT
public:
    explicit RightIssueRail(LumivaneViewModel& vm, QWidget* parent = nullptr);

    // The parts, for the tests and the screenshot tour.
    QLabel* caption() const { return caption_; }
    LVButton* brandListButton() const { return brandList_; }
    /// "All" first, then the four layers.
    const std::vector<FilterChipButton*>& chips() const { return chipRow_->chips(); }
    IssueCardList* cardList() const { return list_; }
    IssueCardModel* cardModel() const { return model_; }
    /// Whether the empty state shows instead of the cards.
    bool showsEmptyState() const;
    LVButton* markerMenuButton() const { return markerButton_; }
    QMenu* markerMenu() const { return markerMenu_; }
    LVButton* certificateButton() const { return certificateButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmptyState();
    QWidget* buildFooter();
    /// Chips, caption, cards and exports from the report and the filter.
    void refreshList();
    void refreshSelection();
    void openSelectedEditor();

    LumivaneViewModel& vm_;
    QLabel* caption_ = nullptr;
    LVButton* brandList_ = nullptr;
    FilterChipRow* chipRow_ = nullptr;
    QStackedWidget* body_ = nullptr;
    IssueCardList* list_ = nullptr;
    IssueCardModel* model_ = nullptr;
    IssueCardDelegate* delegate_ = nullptr;
    QWidget* emptyState_ = nullptr;
    LVButton* markerButton_ = nullptr;
    QMenu* markerMenu_ = nullptr;
    LVButton* certificateButton_ = nullptr;
};

}  // namespace lumivane

#pragma once
// The changed-range list of the revision diff page: a header with the range count, then
// either the "identical" note or one card per changed range in report order. Rows are
// painted by a delegate as they scroll into view, so long reports stay cheap. Clicking a
// row shows that range's first frame on the monitor; no row is marked as the shown one.
//
// Main thread only.

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

#include "LumivaneKit/video/RevisionDiffEngine.h"

class QLabel;
class QListView;

namespace lumivane {

class LumivaneViewModel;

/// The segments of the shown report as list rows.
class RevisionDiffRangeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        rangeRole = Qt::UserRole + 1,  // "00:00:01:00 → 00:00:01:11"
        frameCountRole,                // "12f"
        regionRole,                    // the region description
        peakDeltaRole,                 // "Peak visual delta: 34.2%"
        startSecondsRole,              // double: where a click seeks to
    };

    using QAbstractListModel::QAbstractListModel;

    void setSegments(std::vector<RevisionChangeSegment> segments);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<RevisionChangeSegment> segments_;
};

/// Paints one changed range as a card: the time range and length, the region, the peak.
class RevisionDiffRangeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double cardPadding = 9.0;
    static constexpr double lineSpacing = 4.0;
    static constexpr double rowSpacing = 7.0;
    static constexpr double sideInset = 10.0;
    static constexpr double cornerRadius = 7.0;

    using QStyledItemDelegate::QStyledItemDelegate;

    /// Height of a row: the card plus the gap below it.
    static double rowHeight();
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The right pane of the page, on the surface colour with rounded corners.
class RevisionDiffRangeList : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 10.0;
    /// The width the pane asks for; the page's split holds it within 250 … 340 pt.
    static constexpr int idealWidth = 290;

    explicit RevisionDiffRangeList(LumivaneViewModel& vm, QWidget* parent = nullptr);

    QListView* listView() const { return list_; }
    QLabel* header() const { return header_; }
    QLabel* identicalNote() const { return identical_; }

    QSize sizeHint() const override { return QSize(idealWidth, 320); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    LumivaneViewModel& vm_;
    QLabel* header_ = nullptr;
    QLabel* identical_ = nullptr;
    QListView* list_ = nullptr;
    RevisionDiffRangeModel* model_ = nullptr;
};

}  // namespace lumivane

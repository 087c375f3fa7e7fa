/*
 * Shows the changed ranges of a comparison as a scrolling list of cards, with a header above it
 * and a note in its place when there are none. refresh() copies the report's segments into the
 * model; the delegate then asks the model for finished strings by role and paints them. A click
 * takes the start time of its row from the same model and hands it to the view model to seek. The
 * report's change signal is what keeps the pane current.
 */
#include "LumivaneKit/ui/RevisionDiffRangeList.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/RevisionDiffRules.h"

namespace lumivane {

namespace {

// Measuring and painting both take their fonts from these functions, so a new size changes the row
// height and the text together. The frame count's font is not part of the height, since it shares
// the first line with the range.
QFont rangeFont() { return LVTheme::font(11, QFont::Bold, LVFontDesign::monospaced); }
QFont frameCountFont() { return LVTheme::font(10, QFont::Normal, LVFontDesign::monospaced); }
QFont regionFont() { return LVTheme::font(12, QFont::DemiBold); }
QFont peakFont() { return LVTheme::font(10.5); }

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

/// The rows' own gap gives 7 pt below the last card; 3 pt more below the scrolled area
/// make the list's 10 pt bottom padding.
class PaddedListView : public QListView {
public:
    explicit PaddedListView(QWidget* parent) : QListView(parent) { setViewportMargins(0, 0, 0, 3); }
};

}  // namespace

// ---- Model ----------------------------------------------------------------------------------

void RevisionDiffRangeModel::setSegments(std::vector<RevisionChangeSegment> segments) {
    // The swap sits between the begin and end of a reset because views hold indexes into the old
    // rows and must drop them.
    beginResetModel();
    segments_ = std::move(segments);
    endResetModel();
}

int RevisionDiffRangeModel::rowCount(const QModelIndex& parent) const {
    // In a flat list the rows have no children, so a valid parent answers 0.
    return parent.isValid() ? 0 : static_cast<int>(segments_.size());
}

QVariant RevisionDiffRangeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const RevisionChangeSegment& segment = segments_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case rangeRole: return diffview::rangeText(segment);
        case frameCountRole: return diffview::frameCountText(segment);
        case regionRole: return QString::fromStdString(segment.regionDescription);
        case peakDeltaRole: return diffview::peakDeltaText(segment);
        case startSecondsRole: return segment.startSeconds;
        default: return {};
    }
}

// ---- Delegate -------------------------------------------------------------------------------

double RevisionDiffRangeDelegate::rowHeight() {
    // Adds up what paint() uses from top to bottom: padding, three lines with two gaps, padding,
    // then the gap below the card. A line added to paint() needs its height here too, or the card
    // will be too short for it.
    return cardPadding + lineHeight(rangeFont()) + lineSpacing + lineHeight(regionFont()) + lineSpacing +
           lineHeight(peakFont()) + cardPadding + rowSpacing;
}

QSize RevisionDiffRangeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // QSize holds whole numbers; rounding a height of 70.2 up to 71 keeps the row from being
    // shorter than its content.
    return QSize(option.rect.width(), static_cast<int>(std::ceil(rowHeight())));
}

void RevisionDiffRangeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    // The row's state (hover, focus, selection) is not drawn: no row is marked.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF row = QRectF(option.rect);
    const QRectF card(row.left() + sideInset, row.top(), row.width() - 2 * sideInset, row.height() - rowSpacing);
    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter->fillPath(shape, LVTheme::elevated());
    painter->setPen(QPen(LVTheme::border(), 1.0));
    painter->drawPath(shape);

    const QRectF content = card.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    double y = content.top();
    // Returns the strip for the next line and moves y past it, so it must be called once for every
    // line, from top to bottom.
    const auto line = [&](const QFont& font) {
        const QRectF box(content.left(), y, content.width(), lineHeight(font));
        y += box.height() + lineSpacing;
        return box;
    };

    // Line 1: the time range, free space, the length in frames.
    const QRectF first = line(rangeFont());
    const QString frames = index.data(RevisionDiffRangeModel::frameCountRole).toString();
    painter->setFont(frameCountFont());
    painter->setPen(LVTheme::secondaryText());
    // The frame count is measured before the range is drawn, because the range gives way to it:
    // with 200 of width and a count 50 wide, the range gets 200 - 56 = 144 and is elided to that.
    const double framesWidth = QFontMetricsF(frameCountFont()).horizontalAdvance(frames);
    painter->drawText(first, Qt::AlignRight | Qt::AlignVCenter, frames);
    painter->setFont(rangeFont());
    painter->setPen(LVTheme::accent());
    const QRectF rangeBox = first.adjusted(0, 0, -(framesWidth + 6), 0);
    painter->drawText(rangeBox, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(rangeFont()).elidedText(
                          index.data(RevisionDiffRangeModel::rangeRole).toString(), Qt::ElideRight, rangeBox.width()));

    // Line 2: where the change lies.
    const QRectF second = line(regionFont());
    painter->setFont(regionFont());
    painter->setPen(Qt::white);
    painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(regionFont()).elidedText(
                          index.data(RevisionDiffRangeModel::regionRole).toString(), Qt::ElideRight, second.width()));

    // Line 3: the peak difference.
    const QRectF third = line(peakFont());
    painter->setFont(peakFont());
    painter->setPen(LVTheme::secondaryText());
    painter->drawText(third, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(peakFont()).elidedText(
                          index.data(RevisionDiffRangeModel::peakDeltaRole).toString(), Qt::ElideRight, third.width()));
    // The view paints its rows with the same painter, so pen, font and render hint must not leak
    // into the next one.
    painter->restore();
}

// ---- Pane -----------------------------------------------------------------------------------

RevisionDiffRangeList::RevisionDiffRangeList(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    header_ = new QLabel(this);
    header_->setFont(LVTheme::font(10.5, QFont::Bold));
    QPalette headerPalette = header_->palette();
    headerPalette.setColor(QPalette::WindowText, LVTheme::secondaryText());
    header_->setPalette(headerPalette);
    header_->setContentsMargins(10, 10, 10, 0);
    column->addWidget(header_);

    identical_ = new QLabel(diffview::identicalText(), this);
    identical_->setFont(LVTheme::font(12));
    identical_->setWordWrap(true);
    QPalette passPalette = identical_->palette();
    passPalette.setColor(QPalette::WindowText, LVTheme::pass());
    identical_->setPalette(passPalette);
    identical_->setContentsMargins(12, 12, 12, 12);
    identical_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(identical_);

    model_ = new RevisionDiffRangeModel(this);
    list_ = new PaddedListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new RevisionDiffRangeDelegate(list_));
    // The view may measure one row and reuse the result, which holds because sizeHint() does not
    // look at the index.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->verticalScrollBar()->setSingleStep(12);
    // List and viewport stay clear so that the rounded surface from paintEvent() shows between the
    // cards.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // NoSelection turns off selecting but not the clicked signal, so a row still works as a
    // button.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        vm_.seekDiff(index.data(RevisionDiffRangeModel::startSecondsRole).toDouble());
    });
    column->addWidget(list_, 1);
    // This is item 3 of the column, after header, note and list. refresh() addresses it by that
    // number, so a widget added or removed before it means a new index there.
    column->addStretch(0);

    connect(&vm_, &LumivaneViewModel::diffReportChanged, this, &RevisionDiffRangeList::refresh);
    refresh();
}

void RevisionDiffRangeList::refresh() {
    const auto& report = vm_.diffReport();
    const std::size_t count = report ? report->segments.size() : 0;
    header_->setText(diffview::rangeListHeader(count));
    model_->setSegments(report ? report->segments : std::vector<RevisionChangeSegment>{});
    // Note and list take turns: for any count exactly one of them is set visible.
    identical_->setVisible(count == 0);
    list_->setVisible(count > 0);
    // With the note alone the free space stays below it.
    static_cast<QVBoxLayout*>(layout())->setStretch(3, count == 0 ? 1 : 0);
}

void RevisionDiffRangeList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, LVTheme::surface());
}

}  // namespace lumivane

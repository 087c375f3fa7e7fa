/*
 * Lays out, paints and hit-tests the finding cards of a scrolling list. The model holds the
 * findings and the selected id; the delegate asks issueCardLayout() for each card's geometry and
 * uses that one result for row height, painting and placing the button row. Nothing is cached, so
 * these uses agree only while they pass the same width, selection state and button size. Selecting
 * a card changes its height, because its detail limit may differ and the fix and buttons appear,
 * so the view has to be told of a new size as well as a repaint. The list view turns a press and
 * release on one card face into cardClicked and leaves the selection itself to whoever listens.
 */
#include "LumivaneKit/ui/IssueCards.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/WorkspaceRules.h"

namespace lumivane {
namespace {

// These distances are part of the row heights given to the view, so a change here moves painting,
// hit testing and the button row together.
constexpr double kColumnPadding = 12.0;  // around the card column
constexpr double kCardGap = 8.0;
constexpr double kCardPadding = 11.0;
constexpr double kRowSpacing = 6.0;
constexpr double kCornerRadius = 9.0;

// The same font functions serve measuring and painting. A font changed in only one of the two
// would make text overrun or underfill its measured box.
QFont timecodeFont() { return LVTheme::font(11.5, QFont::Bold, LVFontDesign::monospaced); }
QFont categoryFont() { return LVTheme::font(10, QFont::DemiBold); }
QFont titleFont() { return LVTheme::font(12.5, QFont::Bold); }
QFont detailFont() { return LVTheme::font(11.5); }
QFont fixFont() { return LVTheme::font(11); }
constexpr double kSymbolPoints = 12.0;
constexpr double kFixSymbolPoints = 10.0;

QString qs(const std::string& text) { return QString::fromStdString(text); }

LVButton* miniButton(const QString& title, std::optional<QString> icon, LVButton::Style style,
                     QWidget* parent = nullptr) {
    return new LVButton(title, std::move(icon), style, LVButton::ControlSize::mini, parent);
}

}  // namespace

// ---- Text and layout ------------------------------------------------------------------

WrappedText wrapText(const QString& text, const QFont& font, double width, int maxLines) {
    // Breaks the text with QTextLayout and returns plain strings, so painting needs no layout
    // object. A maxLines of 0 means no limit.
    const QFontMetricsF metrics(font);
    WrappedText out;
    // Set before the early return, so empty text still reports a line height while its total
    // height is 0.
    out.lineHeight = metrics.lineSpacing();
    if (text.isEmpty()) return out;
    // A very narrow view can ask for zero or negative width; one point keeps the line breaking
    // well defined.
    width = std::max(width, 1.0);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before the line's length is read or the next line is created,
        // since it decides where this line ends.
        line.setLineWidth(width);
        // With maxLines = 3, two lines are added normally; at the third the list holds 2 entries,
        // which equals 3 - 1, so the whole remainder goes here. The ellipsis appears only if that
        // remainder is too wide.
        if (maxLines > 0 && out.lines.size() == maxLines - 1) {
            // The last allowed line holds the rest of the text, cut with an ellipsis.
            QString rest = text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out.lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // A wrapped line includes the space it broke at, which is trimmed so that it adds nothing
        // to the stored text.
        QString piece = text.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
        out.lines << piece;
    }
    layout.endLayout();
    return out;
}

// Works down the card with y as the top of the next block, so each block's place depends on the
// measured heights above it. Coordinates start at the card's own corner, and callers translate
// them. A width of 322 leaves 322 - 2 * 11 = 300 for text.
IssueCardLayout issueCardLayout(const QCIssue& issue, bool selected, double width, QSizeF buttonsSize) {
    IssueCardLayout card;
    const double left = kCardPadding;
    const double inner = std::max(width - 2 * kCardPadding, 1.0);
    double y = kCardPadding;

    // Symbol, timecode, space, category.
    const double symbolSide = LVIcons::symbolSide(kSymbolPoints);
    const QFontMetricsF timecodeMetrics(timecodeFont());
    const QFontMetricsF categoryMetrics(categoryFont());
    // The tallest of the three sets the row height. The symbol is centred in it by hand, while the
    // two texts get the full height and are centred when drawn.
    const double headerHeight = std::max({symbolSide, timecodeMetrics.height(), categoryMetrics.height()});
    card.symbol = QRectF(left, y + (headerHeight - symbolSide) / 2, symbolSide, symbolSide);
    const double timecodeWidth = timecodeMetrics.horizontalAdvance(qs(issue.timecode));
    card.timecode = QRectF(card.symbol.right() + kRowSpacing, y, timecodeWidth, headerHeight);
    const double categoryWidth = categoryMetrics.horizontalAdvance(qs(issue.category.rawValue()));
    // Placed from the right edge backwards, so the category ends flush with the text column
    // whatever its length.
    card.category = QRectF(left + inner - categoryWidth, y, categoryWidth, headerHeight);
    y += headerHeight + kRowSpacing;

    card.titleText = wrapText(qs(issue.title), titleFont(), inner);
    card.title = QRectF(left, y, inner, card.titleText.height());
    y += card.titleText.height() + kRowSpacing;

    // The line limit depends on the selection, so the same finding can have a taller or shorter
    // detail block once it is selected.
    card.detailText = wrapText(qs(issue.detail), detailFont(), inner, workspace::detailLineLimit(selected));
    card.detail = QRectF(left, y, inner, card.detailText.height());
    y += card.detailText.height();

    if (selected) {
        if (!issue.suggestedFix.empty()) {
            // No spacing was added after the detail, so each optional block brings its own gap: 6
            // + 2 = 8 before the fix, 6 + 3 = 9 before the buttons. An unselected card then ends
            // with just the bottom padding.
            y += kRowSpacing + 2;
            const double side = LVIcons::symbolSide(kFixSymbolPoints);
            card.fixSymbol = QRectF(left, y, side, side);
            const double textLeft = left + side + 5;
            // The fix wraps in the narrower column beside its symbol, so its width is what remains
            // to the right of textLeft.
            card.fixLines = wrapText(qs(issue.suggestedFix), fixFont(), left + inner - textLeft);
            card.fixText = QRectF(textLeft, y, left + inner - textLeft, card.fixLines.height());
            // A one-line fix can be lower than its symbol; taking the larger height keeps the
            // buttons clear of both.
            y += std::max(side, card.fixLines.height());
        }
        y += kRowSpacing + 3;
        card.buttons = QRectF(QPointF(left, y), buttonsSize);
        y += buttonsSize.height();
    }
    // For an unselected card with header 16, title 16 and detail 28, this gives 11 + 16 + 6 + 16 +
    // 6 + 28 + 11 = 94.
    card.height = y + kCardPadding;
    return card;
}

// ---- Model ----------------------------------------------------------------------------

int IssueCardModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a finding and has no children.
    return parent.isValid() ? 0 : static_cast<int>(issues_.size());
}

QVariant IssueCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QCIssue& finding = issue(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return qs(finding.title);
        case Qt::ToolTipRole: return qs(finding.timecode) + QStringLiteral(" · ") + qs(finding.category.rawValue());
        default: return {};
    }
}

bool IssueCardModel::isSelected(int row) const {
    // The range is checked before issue(row), which indexes the vector without a check of its own.
    // With no selection the answer is false for every row.
    return selected_ && row >= 0 && row < rowCount() && issue(row).id == *selected_;
}

// Empty also when a finding is selected but the current filter leaves it out of the list.
std::optional<int> IssueCardModel::selectedRow() const {
    for (int row = 0; row < rowCount(); ++row) {
        if (isSelected(row)) return row;
    }
    return std::nullopt;
}

void IssueCardModel::setIssues(std::vector<QCIssue> issues, std::optional<Uuid> selected) {
    // Findings and selection change inside one reset, so a view never sees the new rows paired
    // with the old selection.
    beginResetModel();
    issues_ = std::move(issues);
    selected_ = selected;
    endResetModel();
}

// The old row is looked up before selected_ changes and the new one after it, because
// selectedRow() reads that field. Moving from row 2 to row 5 returns {2, 5}; clearing the
// selection returns {2}; an id outside the list adds no row.
std::vector<int> IssueCardModel::setSelected(std::optional<Uuid> selected) {
    std::vector<int> changed;
    if (selected == selected_) return changed;
    if (const std::optional<int> before = selectedRow()) changed.push_back(*before);
    selected_ = selected;
    if (const std::optional<int> after = selectedRow()) changed.push_back(*after);
    // Sent only once the new selection is stored, so a view that reads back at once gets the new
    // state. This asks for a repaint; a changed height is announced separately through the
    // delegate's cardChanged().
    for (const int row : changed) emit dataChanged(index(row), index(row));
    return changed;
}

// ---- Button row -----------------------------------------------------------------------

IssueCardButtons::IssueCardButtons(LumivaneViewModel& vm, const QCIssue& issue, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    const workspace::AuditionButtonFace face = workspace::auditionButtonFace(issue.category);
    audition_ = miniButton(face.text, QStringLiteral("play.circle.fill"), LVButton::Style::prominent, this);
    audition_->setTint(face.tint);
    // The handler keeps its own copy, since the reference points into the model's list, which
    // setIssues() replaces. The view model is captured by reference and must outlive the buttons.
    const QCIssue finding = issue;
    connect(audition_, &LVButton::clicked, this,
            [&vm, finding] { vm.auditionSelectedOrCurrentIssue(std::optional<QCIssue>(finding)); });
    row->addWidget(audition_, 0, Qt::AlignVCenter);

    // Without jump targets both pointers stay null, which is what the accessors then return.
    if (const std::optional<workspace::DuplicateJumps> jumps = workspace::duplicateJumps(issue)) {
        firstShot_ = miniButton(jumps->firstLabel, std::nullopt, LVButton::Style::bordered, this);
        duplicate_ = miniButton(jumps->duplicateLabel, std::nullopt, LVButton::Style::bordered, this);
        // Only the two times are captured, because jumps ends with this block while the handlers
        // live as long as the buttons.
        const double first = jumps->firstSeconds, duplicate = jumps->duplicateSeconds;
        connect(firstShot_, &LVButton::clicked, this, [&vm, first] {
            vm.setMonitorMode(WorkspaceMonitorMode::qcInspector);
            vm.seek(first);
        });
        connect(duplicate_, &LVButton::clicked, this, [&vm, duplicate] {
            vm.setMonitorMode(WorkspaceMonitorMode::qcInspector);
            vm.seek(duplicate);
        });
        row->addWidget(firstShot_, 0, Qt::AlignVCenter);
        row->addWidget(duplicate_, 0, Qt::AlignVCenter);
    }
    // The stretch takes any spare width, so the buttons stay together at the left.
    row->addStretch(1);
}

// Must mirror the constructor: same titles, icon, style and control size, and the same 8 points
// between buttons. Hints of 90, 60 and 70 wide give 90 + 8 + 60 + 8 + 70 = 236, with the tallest
// button's height. A difference between the two would leave the row cut off or the card too tall.
QSizeF IssueCardButtons::rowSize(const QCIssue& issue) {
    // Measured on stand-alone buttons of the same faces: layouts answer only once shown.
    const workspace::AuditionButtonFace face = workspace::auditionButtonFace(issue.category);
    LVButton audition(face.text, QStringLiteral("play.circle.fill"), LVButton::Style::prominent,
                      LVButton::ControlSize::mini);
    QSizeF size = audition.sizeHint();
    if (const std::optional<workspace::DuplicateJumps> jumps = workspace::duplicateJumps(issue)) {
        for (const QString& label : {jumps->firstLabel, jumps->duplicateLabel}) {
            LVButton jump(label, std::nullopt, LVButton::Style::bordered, LVButton::ControlSize::mini);
            const QSize hint = jump.sizeHint();
            size = QSizeF(size.width() + 8 + hint.width(), std::max(size.height(), double(hint.height())));
        }
    }
    return size;
}

// ---- Delegate -------------------------------------------------------------------------

IssueCardDelegate::IssueCardDelegate(LumivaneViewModel& vm, QListView& view)
    : QStyledItemDelegate(&view), vm_(vm), view_(view) {}

const IssueCardModel& IssueCardDelegate::model(const QModelIndex& index) const {
    // The cast is unchecked, so the view must be set directly on an IssueCardModel; a proxy model
    // in between would break it, as would an invalid index.
    return *static_cast<const IssueCardModel*>(index.model());
}

double IssueCardDelegate::cardWidth() const {
    // The viewport excludes a visible scroll bar, so cards narrow when one appears. A viewport of
    // 324 gives cards of 300.
    return std::max(static_cast<double>(view_.viewport()->width()) - 2 * kColumnPadding, 1.0);
}

// Finds the painted face within the taller row, for painting, editor placement and hit testing
// alike. Only the first row has padding above its card; the space below is whatever the row has
// left.
QRectF IssueCardDelegate::cardRect(const QRect& rowRect, const QModelIndex& index) const {
    const IssueCardModel& cards = model(index);
    const int row = index.row();
    const QCIssue& issue = cards.issue(row);
    const bool selected = cards.isSelected(row);
    // The button size is measured for the selected card only, sparing the other rows the cost of
    // building buttons.
    const IssueCardLayout layout =
        issueCardLayout(issue, selected, cardWidth(), selected ? IssueCardButtons::rowSize(issue) : QSizeF());
    const double top = row == 0 ? kColumnPadding : 0.0;
    return QRectF(kColumnPadding, rowRect.top() + top, cardWidth(), layout.height);
}

QSize IssueCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const IssueCardModel& cards = model(index);
    const int row = index.row();
    const QCIssue& issue = cards.issue(row);
    const bool selected = cards.isSelected(row);
    const IssueCardLayout layout =
        issueCardLayout(issue, selected, cardWidth(), selected ? IssueCardButtons::rowSize(issue) : QSizeF());
    const double top = row == 0 ? kColumnPadding : 0.0;
    // Gaps belong to the row above them. For three cards 94 high the rows are 12 + 94 + 8 = 114,
    // 94 + 8 = 102 and 94 + 12 = 106; a single card gets the padding on both sides.
    const double bottom = row == cards.rowCount() - 1 ? kColumnPadding : kCardGap;
    // Rounded up, since text heights may be fractional and a shorter row would cut off the card's
    // lower edge.
    return QSize(view_.viewport()->width(), static_cast<int>(std::ceil(top + layout.height + bottom)));
}

void IssueCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const IssueCardModel& cards = model(index);
    const int row = index.row();
    const QCIssue& issue = cards.issue(row);
    const bool selected = cards.isSelected(row);
    const QRectF card = cardRect(option.rect, index);
    const IssueCardLayout layout =
        issueCardLayout(issue, selected, card.width(), selected ? IssueCardButtons::rowSize(issue) : QSizeF());
    const QColor severity = LVTheme::color(issue.severity);

    // The painter is shared by all the rows, so the translation, clip, pen and font set here have
    // to be undone before the next card.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // From here on the layout's card-relative rectangles can be used as they are.
    painter->translate(card.topLeft());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, card.width(), card.height()), kCornerRadius, kCornerRadius);
    painter->setClipPath(shape);
    painter->fillPath(shape, selected ? LVTheme::elevated() : LVTheme::withOpacity(LVTheme::canvas(), 0.65));

    LVIcons::paint(*painter, layout.symbol, issue.category.systemImage(), severity);
    painter->setFont(timecodeFont());
    painter->setPen(severity);
    painter->drawText(layout.timecode, Qt::AlignLeft | Qt::AlignVCenter, qs(issue.timecode));
    painter->setFont(categoryFont());
    painter->setPen(LVTheme::secondaryText());
    painter->drawText(layout.category, Qt::AlignRight | Qt::AlignVCenter, qs(issue.category.rawValue()));

    // Uses the font and pen set just before each call, which must be the font the text was wrapped
    // with. With a line height of 15, the third line starts 2 * 15 = 30 below the top of the box.
    const auto drawLines = [painter](const WrappedText& text, const QRectF& box) {
        for (int i = 0; i < text.lines.size(); ++i) {
            painter->drawText(QRectF(box.x(), box.y() + i * text.lineHeight, box.width(), text.lineHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, text.lines[i]);
        }
    };
    painter->setFont(titleFont());
    painter->setPen(Qt::white);
    drawLines(layout.titleText, layout.title);
    painter->setFont(detailFont());
    painter->setPen(LVTheme::secondaryText());
    drawLines(layout.detailText, layout.detail);
    // The layout sets both together, and only for a selected card whose finding has a suggested
    // fix.
    if (layout.fixSymbol && layout.fixText) {
        LVIcons::paint(*painter, *layout.fixSymbol, "wrench.and.screwdriver.fill", LVTheme::pass());
        painter->setFont(fixFont());
        painter->setPen(LVTheme::withOpacity(LVTheme::pass(), 0.95));
        drawLines(layout.fixLines, *layout.fixText);
    }

    // The clip keeps the inner half of the outline.
    QPen outline = selected ? QPen(severity, 1.5) : QPen(LVTheme::border(), 1.0);
    // Drawn last so that no text or fill covers it. Of the 1.5 wide pen about 0.75 remains
    // visible.
    painter->setPen(outline);
    // drawPath() also fills with the current brush, so without this a brush left on the painter
    // could cover the finished card.
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shape);
    painter->restore();
}

QWidget* IssueCardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    // The row takes what it needs from the finding at creation, so an open editor does not follow
    // later changes to the model's data.
    return new IssueCardButtons(vm_, model(index).issue(index.row()), parent);
}

void IssueCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    const QCIssue& issue = model(index).issue(index.row());
    const QRectF card = cardRect(option.rect, index);
    // Lays the card out as selected, because only that form has a button row. The width comes from
    // cardRect(), so the buttons land in the space that sizeHint() reserved for them.
    const IssueCardLayout layout = issueCardLayout(issue, true, card.width(), IssueCardButtons::rowSize(issue));
    if (!layout.buttons) return;
    const QRectF buttons = layout.buttons->translated(card.topLeft());
    // Widgets need whole pixels: the corner is rounded down and the size up, so a row 236.4 wide
    // gets 237.
    editor->setGeometry(QRect(QPoint(static_cast<int>(std::floor(buttons.x())), static_cast<int>(std::floor(buttons.y()))),
                              QSize(static_cast<int>(std::ceil(buttons.width())), static_cast<int>(std::ceil(buttons.height())))));
}

// ---- List -----------------------------------------------------------------------------

IssueCardList::IssueCardList(QWidget* parent) : QListView(parent) {
    // Qt's own selection and edit triggers are off: the selected card is the model's field, and an
    // editor opens only when code asks for it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Heights differ with text and selection, so the view must ask for each row's size instead of
    // reusing the first one's.
    setUniformItemSizes(false);
    // With word wrap on, a change of width lays the cards out again.
    setWordWrap(true);
    // Card width follows the viewport, so a resize has to lay the rows out again.
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// Returns an empty rectangle if the delegate is of another type, there is no model, the row is out
// of range or the view has no place for it. An empty rectangle contains no point, so cardAt()
// needs no extra check.
QRectF IssueCardList::cardRect(int row) const {
    auto* delegate = qobject_cast<IssueCardDelegate*>(itemDelegate());
    if (!delegate || !model() || row < 0 || row >= model()->rowCount()) return {};
    const QModelIndex index = model()->index(row, 0);
    const QRect rowRect = visualRect(index);
    if (!rowRect.isValid()) return {};
    return delegate->cardRect(rowRect, index);
}

std::optional<int> IssueCardList::cardAt(QPointF point) const {
    // indexAt() answers for the whole row, including its padding and gap, so the face is tested
    // separately.
    const QModelIndex index = indexAt(point.toPoint());
    if (!index.isValid()) return std::nullopt;
    if (!cardRect(index.row()).contains(point)) return std::nullopt;  // the gap between cards
    return index.row();
}

void IssueCardList::mousePressEvent(QMouseEvent* event) {
    // Remembers the card for the release. A press on a gap or with another button clears it, so no
    // click can follow from an earlier press.
    pressedRow_ = event->button() == Qt::LeftButton ? cardAt(event->position()) : std::nullopt;
    QListView::mousePressEvent(event);
}

void IssueCardList::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and cleared in one step, whichever button is released, so one press yields at most one
    // click.
    const std::optional<int> pressed = std::exchange(pressedRow_, std::nullopt);
    QListView::mouseReleaseEvent(event);
    // Both ends must be on the same face: pressing card 3 and releasing on card 4, or in the gap,
    // does nothing. The signal comes after the base handler, so a slot that changes the list does
    // not do so while Qt is still handling the release.
    if (event->button() == Qt::LeftButton && pressed && cardAt(event->position()) == pressed) {
        emit cardClicked(*pressed);
    }
}

}  // namespace lumivane

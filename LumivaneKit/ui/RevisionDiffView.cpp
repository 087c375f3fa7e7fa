/*
 * Builds the revision diff page and keeps it in step with the view model. The constructor creates
 * the version row and three stacked bodies once, then connects the model's change signals to
 * refresh, which rereads the model and updates the widgets. Control flows in a loop: a click calls
 * the model, the model signals a change, and refresh shows it, so the click handlers do not touch
 * the widgets themselves. The two small button classes at the top paint themselves and hold only
 * what they need for that. The model must outlive the page.
 */
#include "LumivaneKit/ui/RevisionDiffView.h"

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/RevisionDiffMonitor.h"
#include "LumivaneKit/ui/RevisionDiffRangeList.h"

namespace lumivane {

namespace {

// Shared by measuring and painting: sizeHint adds up the heights of these fonts and the gaps
// below, and paintEvent lays out with the same ones. A change made in only one of the two places
// would clip the text.
QFont cardLabelFont() { return LVTheme::font(9.5, QFont::Bold); }
QFont cardNameFont() { return LVTheme::font(12, QFont::DemiBold); }
QFont segmentFont() { return LVTheme::font(11); }
constexpr double cardLabelGap = 3.0;
constexpr double cardSymbolGap = 6.0;

}  // namespace

// ---- Version card ---------------------------------------------------------------------------

RevisionDiffVersionCard::RevisionDiffVersionCard(bool isVersionA, QWidget* parent)
    : QAbstractButton(parent), isVersionA_(isVersionA), face_(diffview::versionCard(isVersionA, std::nullopt)) {
    // The width stretches with the row, while the height stays at what sizeHint returns.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The card takes focus from the Tab key but not from a mouse click.
    setFocusPolicy(Qt::TabFocus);
    // paintEvent draws the label from face_, not from text(). The button text is set so that
    // accessibility tools have a name to read.
    setText(face_.label);
}

void RevisionDiffVersionCard::setFile(const std::optional<std::filesystem::path>& file) {
    // The whole face is rebuilt rather than patched, so passing nullopt brings back the unchosen
    // icon, prompt and ink. The size does not depend on the file, so a repaint is enough and no
    // new layout is requested.
    face_ = diffview::versionCard(isVersionA_, file);
    // The card shows only the last path component, possibly shortened, so the tooltip carries the
    // full path. Clearing the file clears the tooltip too.
    setToolTip(file ? QString::fromStdString(file->string()) : QString());
    update();
}

QSize RevisionDiffVersionCard::sizeHint() const {
    // The second line is as tall as the taller of name text and symbol; paintEvent uses the same
    // maximum for its line height.
    const double nameLine = std::max(QFontMetricsF(cardNameFont()).height(), LVIcons::symbolSide(12));
    const double height = padding + QFontMetricsF(cardLabelFont()).height() + cardLabelGap + nameLine + padding;
    // Rounded up, because a fractional height cut down to an int would take a sliver off the
    // bottom padding.
    return QSize(260, static_cast<int>(std::ceil(height)));
}

// The row may squeeze a card to 140 pt wide, where the name is elided, but the height is kept in
// full.
QSize RevisionDiffVersionCard::minimumSizeHint() const { return QSize(140, sizeHint().height()); }

void RevisionDiffVersionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Set before anything is drawn, so a pressed card dims as a whole: fill, border, symbol and
    // text.
    if (isDown()) painter.setOpacity(0.75);
    // Half a point inwards puts the centre of the 1 pt border at 0.5, so the stroke covers 0 to 1.
    // On the bare rectangle its outer half would fall outside the widget and be clipped.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(shape, LVTheme::surface());
    painter.setPen(QPen(face_.chosen ? LVTheme::withOpacity(face_.color, 0.45) : LVTheme::border(), 1.0));
    painter.drawPath(shape);

    const QRectF content = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const double labelHeight = QFontMetricsF(cardLabelFont()).height();
    painter.setFont(cardLabelFont());
    painter.setPen(face_.color);
    painter.drawText(QRectF(content.left(), content.top(), content.width(), labelHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, face_.label);

    const QColor ink = face_.chosen ? QColor(Qt::white) : LVTheme::secondaryText();
    const double side = LVIcons::symbolSide(12);
    const QFontMetricsF nameMetrics(cardNameFont());
    const double lineTop = content.top() + labelHeight + cardLabelGap;
    const double lineHeight = std::max(nameMetrics.height(), side);
    LVIcons::paint(painter, QRectF(content.left(), lineTop + (lineHeight - side) / 2, side, side),
                   face_.icon.toStdString(), ink);
    const QRectF nameBox(content.left() + side + cardSymbolGap, lineTop, content.width() - side - cardSymbolGap,
                         lineHeight);
    painter.setFont(cardNameFont());
    painter.setPen(ink);
    // Eliding in the middle keeps both the start of the name and its extension readable, and cuts
    // often differ only near the end.
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(face_.fileText, Qt::ElideMiddle, nameBox.width()));
}

// ---- Picker segment -------------------------------------------------------------------------

RevisionDiffPickerSegment::RevisionDiffPickerSegment(const QString& title, bool leading, QWidget* parent)
    : QAbstractButton(parent), leading_(leading) {
    setText(title);
    setCheckable(true);
    // Tab reaches the segment, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RevisionDiffPickerSegment::sizeHint() const {
    const QFontMetricsF metrics(segmentFont());
    // paintEvent insets the text by 4 pt on each side, so the 16 added here leaves 8 to spare. An
    // advance of 100.3 asks for 117 and gets a text box 109 wide, which needs no eliding.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 16)),
                 static_cast<int>(std::ceil(metrics.height() + 8)));
}

void RevisionDiffPickerSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (isChecked()) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, 4.5, 4.5);
        // A pressed segment gets a lighter fill if it is already chosen, while the branch below
        // gives an unchosen one only a faint fill until the click completes.
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, isDown() ? 0.24f : 0.18f));
    } else if (isDown()) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, 4.5, 4.5);
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.08f));
    }
    if (!leading_ && !isChecked()) {
        // The hairline between the two options, hidden beside the chosen one like the desktop's own.
        painter.setPen(QPen(LVTheme::border(), 1.0));
        // At x 0.5 the 1 pt pen fills exactly the first column of this segment, and the line stops
        // 6 pt short of the top and bottom edges.
        painter.drawLine(QPointF(0.5, 6), QPointF(0.5, height() - 6));
    }
    painter.setFont(segmentFont());
    painter.setPen(isChecked() ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.8f));
    const QRectF textBox = bounds.adjusted(2, 0, -2, 0);
    // The title is elided only when the picker gives this segment less width than sizeHint asked
    // for.
    painter.drawText(textBox, Qt::AlignCenter,
                     QFontMetricsF(segmentFont()).elidedText(text(), Qt::ElideRight, textBox.width()));
}

// ---- Page -----------------------------------------------------------------------------------

RevisionDiffView::RevisionDiffView(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildVersionRow());

    // The bodies are all built up front and kept alive, so switching only changes the current
    // page, and refresh can write to widgets on hidden pages.
    bodies_ = new QStackedWidget(this);
    progressBody_ = buildProgressBody();
    emptyBody_ = buildEmptyBody();
    resultBody_ = buildResultBody();
    bodies_->addWidget(progressBody_);
    bodies_->addWidget(emptyBody_);
    bodies_->addWidget(resultBody_);
    column->addWidget(bodies_, 1);

    // The loop variable takes one type from the whole list, so a signal can join it only if its
    // signature matches the others. Any of these changes triggers a full refresh, which is
    // harmless to repeat because it only copies state into widgets.
    for (auto signal : {&LumivaneViewModel::diffURLAChanged, &LumivaneViewModel::diffURLBChanged,
                        &LumivaneViewModel::isDiffingChanged, &LumivaneViewModel::diffProgressChanged,
                        &LumivaneViewModel::diffStatusChanged, &LumivaneViewModel::diffReportChanged,
                        &LumivaneViewModel::reportChanged, &LumivaneViewModel::showDiffHeatmapChanged}) {
        connect(&vm_, signal, this, &RevisionDiffView::refresh);
    }
    // Has to come last: refresh uses the cards, buttons, labels and bodies without null checks, so
    // the builders must have run. It also fills in the state the model already had before the
    // connections existed.
    refresh();
}

QWidget* RevisionDiffView::buildVersionRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    // No bottom margin, because the page column already puts 12 pt between this row and the body.
    layout->setContentsMargins(14, 14, 14, 0);
    layout->setSpacing(12);

    cardA_ = new RevisionDiffVersionCard(true, row);
    cardB_ = new RevisionDiffVersionCard(false, row);
    // The card does not take the file from this call. It changes when diffURLAChanged, or
    // diffURLBChanged for the other card, leads to refresh.
    connect(cardA_, &QAbstractButton::clicked, this, [this] { vm_.pickDiffFile(true); });
    connect(cardB_, &QAbstractButton::clicked, this, [this] { vm_.pickDiffFile(false); });
    const double arrowSide = LVIcons::symbolSide(14);
    auto* arrow = new LVSymbolView(QStringLiteral("arrow.right"), LVTheme::secondaryText(), arrowSide, row);
    layout->addWidget(cardA_, 1, Qt::AlignVCenter);
    layout->addWidget(arrow, 0, Qt::AlignVCenter);
    layout->addWidget(cardB_, 1, Qt::AlignVCenter);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    compareButton_ = new LVButton(diffview::compareTitle(false), QStringLiteral("square.split.2x1.fill"),
                                  LVButton::Style::prominent, LVButton::ControlSize::regular, row);
    compareButton_->setTint(LVTheme::accent());
    compareButton_->setLabelFont(LVTheme::font(12, QFont::Bold));
    compareButton_->setLabelWidth(150);
    // No check for the two files is needed here, since refresh keeps the button disabled until
    // compareEnabled agrees, and a disabled button does not emit clicked.
    connect(compareButton_, &QAbstractButton::clicked, this, [this] { vm_.runRevisionDiff(); });
    useCurrentButton_ = new LVButton(QStringLiteral("Use Current as V1"), std::nullopt, LVButton::Style::bordered,
                                     LVButton::ControlSize::mini, row);
    connect(useCurrentButton_, &QAbstractButton::clicked, this, [this] {
        // Only version A is set; no comparison starts.
        if (const auto& report = vm_.report()) {
            // Taken as a separate path first, so the argument does not refer into the report while
            // the setter and whatever its signal sets off are running. Once version A is set,
            // refresh hides this button.
            const std::filesystem::path movie = report->mediaInfo.url;
            vm_.setDiffURLA(movie);
        }
    });
    actions->addWidget(compareButton_, 0, Qt::AlignHCenter);
    actions->addWidget(useCurrentButton_, 0, Qt::AlignHCenter);
    layout->addLayout(actions);
    return row;
}

QWidget* RevisionDiffView::buildProgressBody() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addStretch(1);
    progressBar_ = new QProgressBar(body);
    // The bar counts in thousandths, so that it moves in finer steps than whole percents; refresh
    // scales the model's 0 to 1 progress to match.
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedSize(320, 6);
    const QColor track = QColor::fromRgbF(1, 1, 1, 0.12f);
    // The two arg calls fill %1 and then %2, so their order matters. name() yields the colour
    // without its alpha, which is why the track passes its alpha separately and the chunk is drawn
    // opaque.
    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255, 255, 255, %1); border: none; border-radius: 3px; }"
                       " QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(track.alphaF())
            .arg(LVTheme::accent().name()));
    column->addWidget(progressBar_, 0, Qt::AlignHCenter);
    statusLabel_ = makeLabel(QString(), LVTheme::font(12), LVTheme::secondaryText(), body);
    statusLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(statusLabel_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

QWidget* RevisionDiffView::buildEmptyBody() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    auto* symbol = new LVSymbolView(QStringLiteral("square.split.2x1.fill"), LVTheme::withOpacity(LVTheme::accent(), 0.8),
                                    LVIcons::symbolSide(38), body);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("Agency V3 vs. V4 Revision Diff"), LVTheme::font(18, QFont::Bold),
                                Qt::white, body),
                      0, Qt::AlignHCenter);
    QLabel* text = makeLabel(
        QStringLiteral("Pick a previous cut (Version A) and your revised export (Version B). Lumivane compares every "
                       "frame on Apple Silicon to confirm requested client notes landed and zero unintended shots "
                       "shifted."),
        LVTheme::font(12.5), LVTheme::secondaryText(), body);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    // At most 520 pt wide; the height the wrapped lines take at that width.
    text->setFixedWidth(520);
    // Measured only after the font and word wrap are set: without wrapping, the label would report
    // the height of a single line. The height is then fixed, so a later change of text or font
    // needs a new measurement.
    text->setFixedHeight(text->heightForWidth(520));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    demoButton_ = new LVButton(QStringLiteral("Try Demo V3 vs. V4 Revision Diff"), QStringLiteral("sparkles"),
                               LVButton::Style::prominent, LVButton::ControlSize::regular, body);
    demoButton_->setTint(LVTheme::accent());
    demoButton_->setLabelFont(LVTheme::font(12.5, QFont::DemiBold));
    demoButton_->setPadding(QMarginsF(14, 6, 14, 6));
    // Needs no chosen files, unlike the compare button. The page leaves this body when the model
    // reports a running comparison or a result.
    connect(demoButton_, &QAbstractButton::clicked, this, [this] { vm_.runDemoRevisionDiff(); });
    column->addWidget(demoButton_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

QWidget* RevisionDiffView::buildResultBody() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* summary = new QHBoxLayout;
    summary->setContentsMargins(14, 0, 14, 0);
    summary->setSpacing(12);
    summaryBadge_ = new LVPillBadge(QString(), LVTheme::accent(), std::nullopt, body);
    summary->addWidget(summaryBadge_, 0, Qt::AlignVCenter);
    summaryLabel_ = makeLabel(QString(), LVTheme::font(11.5), LVTheme::secondaryText(), body);
    // With Ignored, the long summary line does not count towards the minimum width of the row. It
    // takes what the badge and picker leave over, and the page can be made narrower than the text.
    summaryLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary->addWidget(summaryLabel_, 1, Qt::AlignVCenter);

    auto* picker = new QFrame(body);
    picker->setObjectName(QStringLiteral("revisionDiffViewPicker"));
    picker->setAccessibleName(QStringLiteral("View"));
    picker->setFixedWidth(pickerWidth);
    // The selector must match the object name set above; it limits the fill and border to this
    // frame, so the segments inside do not inherit them. Only the alpha of the theme's border
    // colour is used, over white.
    picker->setStyleSheet(QStringLiteral("#revisionDiffViewPicker { background: %1; border: 1px solid rgba(255, 255, "
                                         "255, %2); border-radius: 6px; }")
                              .arg(LVTheme::elevated().name())
                              .arg(LVTheme::border().alphaF()));
    auto* options = new QHBoxLayout(picker);
    options->setContentsMargins(1, 1, 1, 1);
    options->setSpacing(0);
    wipeOption_ = new RevisionDiffPickerSegment(QStringLiteral("Split Wipe (A | B)"), true, picker);
    heatmapOption_ = new RevisionDiffPickerSegment(QStringLiteral("Pixel Diff Heatmap"), false, picker);
    options->addWidget(wipeOption_, 1);
    options->addWidget(heatmapOption_, 1);
    auto* group = new QButtonGroup(picker);
    // Checking one option unchecks the other, so refresh needs to check only the one that the
    // model names.
    group->setExclusive(true);
    group->addButton(wipeOption_);
    group->addButton(heatmapOption_);
    // clicked fires for user clicks but not for setChecked, so refresh can move the selection
    // without writing back to the model. With toggled, each refresh that changed the option would
    // call the setter again.
    connect(wipeOption_, &QAbstractButton::clicked, this, [this] { vm_.setShowDiffHeatmap(false); });
    connect(heatmapOption_, &QAbstractButton::clicked, this, [this] { vm_.setShowDiffHeatmap(true); });
    picker_ = picker;
    summary->addWidget(picker, 0, Qt::AlignVCenter);
    column->addLayout(summary);

    auto* splitArea = new QHBoxLayout;
    splitArea->setContentsMargins(14, 0, 14, 14);
    splitter_ = new QSplitter(Qt::Horizontal, body);
    // Neither pane can be dragged shut; both stop at their minimum widths.
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(9);
    monitor_ = new RevisionDiffMonitor(vm_, splitter_);
    monitor_->setMinimumWidth(monitorMinimumWidth);
    rangeList_ = new RevisionDiffRangeList(vm_, splitter_);
    rangeList_->setMinimumWidth(listMinimumWidth);
    rangeList_->setMaximumWidth(listMaximumWidth);
    // The order added here sets the indexes used by the stretch factors: 0 is the monitor, 1 the
    // list. Extra width goes to the monitor, while the list keeps its width, within its limits,
    // until the handle is dragged.
    splitter_->addWidget(monitor_);
    splitter_->addWidget(rangeList_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitArea->addWidget(splitter_);
    column->addLayout(splitArea, 1);
    return body;
}

// Answers from the page on display rather than from the model, so it tells what the last refresh
// chose. The result body is what remains when the other two do not match.
diffview::Body RevisionDiffView::body() const {
    if (bodies_->currentWidget() == progressBody_) return diffview::Body::progress;
    if (bodies_->currentWidget() == emptyBody_) return diffview::Body::empty;
    return diffview::Body::result;
}

void RevisionDiffView::refresh() {
    const bool hasA = vm_.diffURLA().has_value();
    const bool hasB = vm_.diffURLB().has_value();
    cardA_->setFile(vm_.diffURLA());
    cardB_->setFile(vm_.diffURLB());
    compareButton_->setText(diffview::compareTitle(vm_.isDiffing()));
    compareButton_->setEnabled(diffview::compareEnabled(hasA, hasB, vm_.isDiffing()));
    // Judges by the model's loaded media report, not by the diff report read below, which decides
    // the body.
    useCurrentButton_->setVisible(diffview::showsUseCurrent(vm_.report().has_value(), hasA));

    const auto& report = vm_.diffReport();
    switch (diffview::bodyFor(vm_.isDiffing(), report.has_value())) {
        case diffview::Body::progress: bodies_->setCurrentWidget(progressBody_); break;
        case diffview::Body::empty: bodies_->setCurrentWidget(emptyBody_); break;
        case diffview::Body::result: bodies_->setCurrentWidget(resultBody_); break;
    }
    // QProgressBar ignores a value outside its range, so without the clamp a progress of 1.02
    // would leave the bar where it last stood instead of full. Rounding turns 0.4567 into 457.
    progressBar_->setValue(static_cast<int>(std::lround(std::clamp(vm_.diffProgress(), 0.0, 1.0) * 1000)));
    statusLabel_->setText(vm_.diffStatus());
    // Without a report the badge and summary keep their old text, which is not seen because
    // bodyFor does not choose the result body then. During a new comparison an existing report is
    // still written here, behind the progress body.
    if (report) {
        const diffview::BadgeFace badge = diffview::summaryBadge(*report);
        summaryBadge_->set(badge.text, badge.color);
        summaryLabel_->setText(diffview::summaryText(*report));
    }
    (vm_.showDiffHeatmap() ? heatmapOption_ : wipeOption_)->setChecked(true);
}

void RevisionDiffView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painted before the child widgets, so the canvas colour shows in the margins and gaps between
    // them.
    painter.fillRect(rect(), LVTheme::canvas());
}

}  // namespace lumivane

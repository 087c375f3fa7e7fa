/*
 * Paints the loudness cards, level meters and loudness graph, and builds the pane that holds them
 * with the fixer controls. Data flows one way: view-model signals lead to refresh(), which reads
 * the model again and pushes values into the child widgets, while the graph reads the model itself
 * whenever it paints. User input goes back as view-model calls, and its effect is seen when the
 * model signals a change. The figures, texts and colours that depend on the measurements come from
 * the loudnessscope rules, so the widgets here mostly lay out and draw. The children must all
 * exist before the first refresh().
 */
#include "LumivaneKit/ui/AudioLoudnessScopeView.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/PanelParts.h"
#include "LumivaneKit/ui/ViewGeometry.h"

namespace lumivane {

namespace rules = loudnessscope;

namespace {

// Statistic cards.
constexpr double kCardPadding = 12.0;
constexpr double kCardLineGap = 5.0;
constexpr double kCardCornerRadius = 10.0;
// Serves as both the preferred and the minimum width of a card; a card at this width has 120 - 2 *
// 12 = 96 left for text.
constexpr double kCardMinimumWidth = 120.0;
// The fonts are made on each call, so none is constructed during static initialisation, before the
// application object exists.
QFont cardTitleFont() { return LVTheme::font(9.5, QFont::Bold); }
QFont cardValueFont() { return LVTheme::font(20, QFont::Bold, LVFontDesign::monospaced); }
QFont cardSubtitleFont() { return LVTheme::font(11); }

// Meter rows.
constexpr double kMeterLabelWidth = 14.0;
// A fixed column for the level text, so the bar keeps its length when the text gets longer or
// shorter.
constexpr double kMeterValueWidth = 68.0;
// Used twice in a row: between label and bar, and between bar and value.
constexpr double kMeterGap = 8.0;
constexpr double kMeterBarHeight = 8.0;
constexpr double kMeterBarRadius = 3.0;
QFont meterLabelFont() { return LVTheme::font(10.5, QFont::Bold, LVFontDesign::monospaced); }
QFont meterValueFont() { return LVTheme::font(10.5, QFont::DemiBold, LVFontDesign::monospaced); }

// Graph.
constexpr double kGraphCornerRadius = 8.0;
// Black at this opacity lets 35 % of the card behind the graph show through.
constexpr double kGraphBackdropOpacity = 0.65;

// Without a report the empty summary stands in, so callers can read the figures without testing
// for a report first.
const AudioHealthSummary& shownAudio(const LumivaneViewModel& vm) {
    return vm.report() ? vm.report()->audioSummary : AudioHealthSummary::empty();
}

// Without a report the YouTube preset stands in, so the target line, legend and fixer text have a
// target to show before a movie is loaded.
DeliveryPreset shownPreset(const LumivaneViewModel& vm) {
    return vm.report() ? vm.report()->preset : DeliveryPreset(DeliveryPreset::youtube);
}

/// The result a fix of the shown movie would report: its figures brought to the preset.
AudioFixResult resultOfAFix(const LumivaneViewModel& vm, const AudioHealthSummary& audio, DeliveryPreset preset) {
    AudioFixResult result;
    // Without a report the location keeps its default value; the result is then used for its texts
    // alone.
    if (vm.report()) result.outputURL = vm.report()->mediaInfo.url;
    result.previousLUFS = audio.integratedLUFS;
    result.updatedLUFS = preset.targetLUFS();
    result.previousTruePeakdBTP = audio.truePeakdBTP;
    result.updatedTruePeakdBTP = preset.maxTruePeakdBTP();
    return result;
}

// Flat caps end a line exactly at its last point, where Qt's default square cap would run half a
// pen width past it. Joins are mitred up to a limit of 10 pen widths, so sharp peaks of a curve
// stay pointed.
QPen strokePen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// The brush is cleared along with setting the pen, so nothing left over from earlier drawing
// affects the curve.
void strokePolyline(QPainter& painter, const std::vector<QPointF>& points, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

// Builds a symbol and a label side by side. The label is handed back through `text`, so a caller
// whose title depends on the preset can change it later; the item itself is the return value and
// belongs to `parent`.
QWidget* legendItem(const QString& symbol, QLabel*& text, const QString& title, const QColor& color, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new LVSymbolView(symbol, color, LVIcons::symbolSide(10.5) * 0.8, item));
    text = makeLabel(title, LVTheme::font(10.5), color, item);
    row->addWidget(text);
    return item;
}

}  // namespace

// ---- Statistic card ------------------------------------------------------------------------

AudioStatCard::AudioStatCard(QWidget* parent) : QWidget(parent) {
    // Cards share out the width of their row but keep the height given by sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AudioStatCard::setCard(const rules::StatCard& card) {
    card_ = card;
    // Only schedules a repaint; paintEvent() reads card_ when Qt delivers it.
    update();
}

// Adds up what paintEvent() stacks: three text lines, the two gaps between them and the padding
// above and below, which is 2 * 5 + 2 * 12 = 34 plus the font heights. Rounding up keeps a
// fractional font height from cutting the last line. A change to the painted lines needs the same
// change here.
QSize AudioStatCard::sizeHint() const {
    const double height = QFontMetricsF(cardTitleFont()).height() + QFontMetricsF(cardValueFont()).height() +
                          QFontMetricsF(cardSubtitleFont()).height() + 2 * kCardLineGap + 2 * kCardPadding;
    return QSize(static_cast<int>(kCardMinimumWidth), static_cast<int>(std::ceil(height)));
}

// Keeps a layout from squeezing a card below the width and height its text was planned for.
QSize AudioStatCard::minimumSizeHint() const { return sizeHint(); }

void AudioStatCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCardCornerRadius, kCardCornerRadius);
    // The clip stays on for the whole paint, so the fill, the text and the outline all end at the
    // rounded corners.
    painter.setClipPath(shape);
    painter.fillPath(shape, LVTheme::surface());

    const double textWidth = width() - 2 * kCardPadding;
    double y = kCardPadding;
    // Draws one line at `y` and then moves `y` down past it, so the order of the calls below is
    // the order on the card. Text wider than the card ends in an ellipsis instead of running into
    // the padding.
    const auto line = [&](const QString& text, const QFont& font, const QColor& color) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(kCardPadding, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, textWidth));
        y += metrics.height() + kCardLineGap;
    };
    line(card_.title, cardTitleFont(), LVTheme::secondaryText());
    line(card_.value, cardValueFont(), rules::cardValueColor(card_.ok));
    line(card_.subtitle, cardSubtitleFont(), LVTheme::secondaryText());

    // Clipped to its own shape, so the inner half of the outline shows.
    painter.setPen(QPen(rules::cardOutlineColor(card_.ok), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// ---- Meter row ---------------------------------------------------------------------------------

StereoMeterRow::StereoMeterRow(QString channel, QWidget* parent) : QWidget(parent), channel_(std::move(channel)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StereoMeterRow::setLevel(double dBFS) {
    dBFS_ = dBFS;
    update();
}

// The width leaves a bar of 60 beside the fixed columns: 14 + 68 + 2 * 8 + 60 = 158. The height is
// that of the tallest of label, value and bar, rounded up.
QSize StereoMeterRow::sizeHint() const {
    const double height =
        std::max({QFontMetricsF(meterLabelFont()).height(), QFontMetricsF(meterValueFont()).height(), kMeterBarHeight});
    return QSize(static_cast<int>(kMeterLabelWidth + kMeterValueWidth + 2 * kMeterGap + 60),
                 static_cast<int>(std::ceil(height)));
}

// The bar takes the width the label, the value and the two gaps leave over, centred vertically: a
// row 300 wide gives 300 - 14 - 68 - 16 = 202, starting at x = 22. A row narrower than 98 gives an
// empty bar, not a negative width.
QRectF StereoMeterRow::barRect() const {
    const double barWidth = std::max(0.0, width() - kMeterLabelWidth - kMeterValueWidth - 2 * kMeterGap);
    return QRectF(kMeterLabelWidth + kMeterGap, (height() - kMeterBarHeight) / 2, barWidth, kMeterBarHeight);
}

// Shares the bar's top left corner and height, so the fill grows from the left; the rules turn the
// level into a part of the full bar width.
QRectF StereoMeterRow::fillRect() const {
    const QRectF bar = barRect();
    return QRectF(bar.topLeft(), QSizeF(rules::meterFillWidth(dBFS_, bar.width()), bar.height()));
}

void StereoMeterRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // One level decides the colours of label, bar and value together, so the three cannot disagree
    // within a paint.
    const rules::MeterColors colors = rules::meterColors(dBFS_);
    painter.setFont(meterLabelFont());
    painter.setPen(colors.label);
    painter.drawText(QRectF(0, 0, kMeterLabelWidth, height()), Qt::AlignCenter, channel_);

    // The full track goes first and the fill on top of it, so the unfilled rest of the track stays
    // visible to the right.
    painter.setPen(Qt::NoPen);
    painter.setBrush(LVTheme::elevated());
    painter.drawRoundedRect(barRect(), kMeterBarRadius, kMeterBarRadius);
    painter.setBrush(colors.bar);
    painter.drawRoundedRect(fillRect(), kMeterBarRadius, kMeterBarRadius);

    painter.setFont(meterValueFont());
    painter.setPen(colors.value);
    // Right-aligned in the last 68 of the row, the column barRect() leaves free; both must use the
    // same constant or the text would meet the bar.
    painter.drawText(QRectF(width() - kMeterValueWidth, 0, kMeterValueWidth, height()),
                     Qt::AlignRight | Qt::AlignVCenter, rules::meterValueText(dBFS_));
}

// ---- Graph -------------------------------------------------------------------------------------

LoudnessGraphView::LoudnessGraphView(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    setObjectName(QStringLiteral("loudnessGraph"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The graph listens to the playhead time itself, so playback repaints the graph alone and not
    // the whole pane. Qt merges pending update() calls, so frequent time changes do not each force
    // a paint.
    const auto repaint = [this] { update(); };
    connect(&vm_, &LumivaneViewModel::reportChanged, this, repaint);
    connect(&vm_, &LumivaneViewModel::currentTimeSecondsChanged, this, repaint);
}

// Worked out afresh for each call from the model and the current size, with nothing cached, so a
// resize or a new report needs no invalidation. Coordinates are in the widget's own units. Without
// a report the duration is 0.
rules::GraphPlan LoudnessGraphView::plan() const {
    const double duration = vm_.report() ? vm_.report()->mediaInfo.durationSeconds : 0.0;
    return rules::graphPlan(shownAudio(vm_), shownPreset(vm_), duration, vm_.currentTimeSeconds(), QSizeF(size()));
}

void LoudnessGraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = width();
    const double h = height();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kGraphCornerRadius, kGraphCornerRadius);
    // The saved state is the one without the clip; the outline at the end relies on getting it
    // back.
    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(kGraphBackdropOpacity)));

    const rules::GraphPlan drawing = plan();
    painter.setPen(strokePen(QColor::fromRgbF(1, 1, 1, 0.06f), 1.0));
    for (double y : drawing.gridY) painter.drawLine(QPointF(0, y), QPointF(w, y));

    QPen target = strokePen(LVTheme::withOpacity(LVTheme::pass(), 0.85), 1.5);
    target.setDashPattern({6.0 / 1.5, 4.0 / 1.5});  // in pen widths: 6 pt on, 4 pt off
    painter.setPen(target);
    painter.drawLine(QPointF(0, drawing.targetY), QPointF(w, drawing.targetY));

    // The momentary curve decides for the whole group: when it is empty, the dip ticks and the
    // short-term curve are left out too, and the grid and target line remain. The faint momentary
    // curve is drawn first, so the ticks and then the stronger short-term curve lie over it.
    if (!drawing.momentary.empty()) {
        strokePolyline(painter, drawing.momentary, strokePen(LVTheme::withOpacity(LVTheme::accent(), 0.32), 1.2));
        painter.setPen(Qt::NoPen);
        for (const QRectF& tick : drawing.phaseDipTicks) painter.fillRect(tick, LVTheme::critical());
        strokePolyline(painter, drawing.shortTerm, strokePen(LVTheme::accent(), 2.2));
    }
    // Drawn after the curves so that it stays visible across them; a plan without a playhead
    // position draws no line.
    if (drawing.playheadX) {
        painter.setPen(strokePen(Qt::white, 1.5));
        painter.drawLine(QPointF(*drawing.playheadX, 0), QPointF(*drawing.playheadX, h));
    }
    painter.restore();

    // Moved in by half a pixel, so the 1 wide stroke, centred on its path, covers 0 to 1 and lies
    // fully inside the widget. It is drawn after the clip is gone and would otherwise lose part of
    // its edge.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kGraphCornerRadius, kGraphCornerRadius);
    painter.setPen(QPen(LVTheme::border(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void LoudnessGraphView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) seekTo(event->position().x());
}

void LoudnessGraphView::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports no single button, so the held buttons are tested here, unlike in the
    // press handler.
    if (event->buttons() & Qt::LeftButton) seekTo(event->position().x());
}

// Without a report there is no duration to map the press onto, so it is ignored. During a drag `x`
// can lie outside the widget, below 0 or beyond its width, and is passed on as it is. The playhead
// is not moved here: the graph repaints when the model signals a new time.
void LoudnessGraphView::seekTo(double x) {
    if (!vm_.report()) return;
    vm_.seek(view::seekTimeForPress(x, width(), vm_.report()->mediaInfo.durationSeconds));
}

// ---- The pane ----------------------------------------------------------------------------------

struct AudioLoudnessScopeView::Parts {
    // Filled and read by index, in the order in which the rules list the cards.
    std::array<AudioStatCard*, 4> cards{};
    QWidget* fixer = nullptr;
    QLabel* fixerDescription = nullptr;
    QCheckBox* phaseCheckbox = nullptr;
    LVButton* fix = nullptr;
    panel::RoundedPanel* resultBox = nullptr;
    QLabel* resultHeadline = nullptr;
    QLabel* resultDetail = nullptr;
    QWidget* meters = nullptr;
    StereoMeterRow* left = nullptr;
    StereoMeterRow* right = nullptr;
    // Kept because its text names the preset's target and is set again on each refresh; the other
    // legend texts are fixed.
    QLabel* targetLegend = nullptr;
    LoudnessGraphView* graph = nullptr;
};

AudioLoudnessScopeView::AudioLoudnessScopeView(LumivaneViewModel& vm, QWidget* parent)
    : QWidget(parent), vm_(vm), parts_(std::make_unique<Parts>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // A reference to the pointer, so the assignment fills the slot in parts_. The equal stretch of
    // 1 gives the cards equal shares of the row.
    for (AudioStatCard*& card : parts_->cards) {
        card = new AudioStatCard(this);
        cards->addWidget(card, 1, Qt::AlignVCenter);
    }
    parts_->cards[0]->setObjectName(QStringLiteral("loudnessCard"));
    parts_->cards[1]->setObjectName(QStringLiteral("truePeakCard"));
    parts_->cards[2]->setObjectName(QStringLiteral("rangeCard"));
    parts_->cards[3]->setObjectName(QStringLiteral("phaseCard"));
    column->addLayout(cards);
    column->addWidget(buildFixerPanel());
    column->addWidget(buildMeters());
    // The one row with a stretch, so spare height goes to the graph while the rows above keep
    // theirs.
    column->addWidget(buildGraphCard(), 1);

    // One full refresh serves all four signals. The playhead time is not among them, because only
    // the graph depends on it.
    const auto redraw = [this] { refresh(); };
    connect(&vm_, &LumivaneViewModel::reportChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::fixInvertedPhaseEnabledChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::isFixingAudioChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::lastAudioFixResultChanged, this, redraw);
    // Fills the texts, visibility and levels the build functions left blank; it has to come last,
    // since it follows the pointers in parts_ they set.
    refresh();
}

// Defined here, where Parts is complete; the unique_ptr in the header could not delete an
// incomplete type.
AudioLoudnessScopeView::~AudioLoudnessScopeView() = default;

QWidget* AudioLoudnessScopeView::buildFixerPanel() {
    Parts& p = *parts_;
    auto* box = new panel::RoundedPanel(LVTheme::surface(), LVTheme::border(), 10,
                                        panel::RoundedPanel::Outline::innerHalf, this);
    box->setObjectName(QStringLiteral("loudnessFixer"));
    p.fixer = box;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The badge goes under the title when the two do not fit side by side.
    auto* heading = new panel::WrappingRow(6, box);
    heading->addItem(makeLabel(QStringLiteral("1-Click Audio Loudness & True-Peak Fixer"),
                               LVTheme::font(12.5, QFont::Bold), Qt::white, box));
    heading->addItem(new LVPillBadge(QStringLiteral("VIDEO BIT-EXACT PASSTHROUGH · NO VIDEO RE-ENCODE"),
                                     LVTheme::pass(), std::nullopt, box));
    texts->addWidget(heading);
    // Starts empty, because the description depends on the preset; refresh() sets it.
    p.fixerDescription = new panel::WrappingLabel(QString(), LVTheme::font(11), LVTheme::secondaryText(), box);
    p.fixerDescription->setObjectName(QStringLiteral("fixerDescription"));
    texts->addWidget(p.fixerDescription);
    controls->addLayout(texts, 1);

    p.phaseCheckbox = new QCheckBox(QStringLiteral("Auto-Fix Inverted Phase"), box);
    p.phaseCheckbox->setObjectName(QStringLiteral("phaseCheckbox"));
    p.phaseCheckbox->setFont(LVTheme::font(11.5));
    // clicked comes from a user's action and not from setChecked(), so refresh() can set the box
    // without writing the value back to the model.
    connect(p.phaseCheckbox, &QCheckBox::clicked, this, [this](bool on) { vm_.setFixInvertedPhaseEnabled(on); });
    controls->addWidget(p.phaseCheckbox, 0, Qt::AlignVCenter);
    p.fix = new LVButton(QString(), QStringLiteral("wand.and.stars"), LVButton::Style::prominent,
                         LVButton::ControlSize::regular, box);
    p.fix->setObjectName(QStringLiteral("loudnessFixButton"));
    p.fix->setTint(LVTheme::pass());
    p.fix->setLabelFont(LVTheme::font(12, QFont::Bold));
    // The button does not change its own face; its title and enabling follow from
    // isFixingAudioChanged through refresh().
    connect(p.fix, &QAbstractButton::clicked, this, [this] { vm_.applyLosslessVideoAudioFix(); });
    controls->addWidget(p.fix, 0, Qt::AlignVCenter);
    stack->addLayout(controls);

    p.resultBox = new panel::RoundedPanel(LVTheme::withOpacity(LVTheme::pass(), 0.12),
                                          LVTheme::withOpacity(LVTheme::pass(), 0.45), 8,
                                          panel::RoundedPanel::Outline::innerHalf, box);
    p.resultBox->setObjectName(QStringLiteral("loudnessResultBox"));
    // The box keeps its place in the layout while hidden, so the rows below do not jump when a
    // result appears.
    panel::keepRoomWhenHidden(*p.resultBox);
    auto* result = new QHBoxLayout(p.resultBox);
    result->setContentsMargins(9, 9, 9, 9);
    result->setSpacing(10);
    result->addWidget(
        new LVSymbolView(QStringLiteral("checkmark.seal.fill"), LVTheme::pass(), LVIcons::symbolSide(13), p.resultBox));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    p.resultHeadline =
        new panel::WrappingLabel(QString(), LVTheme::font(11.5, QFont::Bold), LVTheme::pass(), p.resultBox);
    p.resultHeadline->setObjectName(QStringLiteral("loudnessResultHeadline"));
    lines->addWidget(p.resultHeadline);
    p.resultDetail = new panel::WrappingLabel(QString(), LVTheme::font(10.5, QFont::Normal, LVFontDesign::monospaced),
                                              LVTheme::secondaryText(), p.resultBox);
    p.resultDetail->setObjectName(QStringLiteral("loudnessResultDetail"));
    lines->addWidget(p.resultDetail);
    result->addLayout(lines, 1);
    auto* inspect = new LVButton(QStringLiteral("Inspect Fixed File"), std::nullopt, LVButton::Style::bordered,
                                 LVButton::ControlSize::small, p.resultBox);
    inspect->setObjectName(QStringLiteral("inspectFixedButton"));
    connect(inspect, &QAbstractButton::clicked, this, [this] {
        // A copy: starting the scan clears the result the location lives in.
        if (const std::optional<AudioFixResult> last = vm_.lastAudioFixResult()) vm_.scanVideo(last->outputURL);
    });
    result->addWidget(inspect);
    auto* reveal = new LVButton(QStringLiteral("Show in Finder"), std::nullopt, LVButton::Style::bordered,
                                LVButton::ControlSize::small, p.resultBox);
    reveal->setObjectName(QStringLiteral("revealFixedButton"));
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        // The button does nothing when there is no result, even though the box that holds it is
        // hidden then.
        if (const auto& last = vm_.lastAudioFixResult()) vm_.revealFileInFinder(last->outputURL);
    });
    result->addWidget(reveal);
    stack->addWidget(p.resultBox);
    return box;
}

QWidget* AudioLoudnessScopeView::buildMeters() {
    Parts& p = *parts_;
    auto* box = new panel::RoundedPanel(LVTheme::surface(), LVTheme::border(), 8,
                                        panel::RoundedPanel::Outline::innerHalf, this);
    box->setObjectName(QStringLiteral("levelMeters"));
    p.meters = box;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(16);
    p.left = new StereoMeterRow(QStringLiteral("L"), box);
    p.right = new StereoMeterRow(QStringLiteral("R"), box);
    p.left->setObjectName(QStringLiteral("leftMeter"));
    p.right->setObjectName(QStringLiteral("rightMeter"));
    // Equal stretches keep the two bars the same length, so the left and right levels can be
    // compared by eye.
    row->addWidget(p.left, 1);
    row->addWidget(p.right, 1);
    return box;
}

QWidget* AudioLoudnessScopeView::buildGraphCard() {
    Parts& p = *parts_;
    auto* card =
        new panel::RoundedPanel(LVTheme::surface(), LVTheme::border(), 10, panel::RoundedPanel::Outline::whole, this);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // The title takes the spare width and wraps when it runs short, leaving the legend beside it.
    header->addWidget(
        new panel::WrappingLabel(QStringLiteral("MOMENTARY & SHORT-TERM LUFS TIMELINE — CLICK GRAPH TO JUMP"),
                                 LVTheme::font(11, QFont::Bold), LVTheme::secondaryText(), card),
        1);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(12);
    // Receives the labels of the two items whose text never changes; the labels still live on as
    // children of their items.
    QLabel* unused = nullptr;
    legend->addWidget(
        legendItem(QStringLiteral("circle.fill"), unused, QStringLiteral("Short-Term (3s)"), LVTheme::accent(), card));
    legend->addWidget(legendItem(QStringLiteral("line.diagonal"), p.targetLegend, QString(), LVTheme::pass(), card));
    p.targetLegend->setObjectName(QStringLiteral("targetLegend"));
    legend->addWidget(
        legendItem(QStringLiteral("circle.fill"), unused, QStringLiteral("Phase Dip"), LVTheme::critical(), card));
    header->addLayout(legend);
    stack->addLayout(header);
    p.graph = new LoudnessGraphView(vm_, card);
    stack->addWidget(p.graph, 1);
    return card;
}

void AudioLoudnessScopeView::refresh() {
    Parts& p = *parts_;
    const AudioHealthSummary& audio = shownAudio(vm_);
    const DeliveryPreset preset = shownPreset(vm_);
    const auto cards = rules::statCards(audio, preset);
    // Cards are matched by index, so the rules may return no more entries than the four slots of
    // p.cards.
    for (std::size_t i = 0; i < cards.size(); ++i) p.cards[i]->setCard(cards[i]);

    // A movie without an audio track has nothing to fix or meter, so both panels go, while the
    // cards and the graph stay. With no report at all, the empty summary decides.
    p.fixer->setVisible(audio.hasAudio);
    p.meters->setVisible(audio.hasAudio);
    p.fixerDescription->setText(rules::fixerDescription(preset));
    {
        // Holds back the check box's signals just for this block, so showing the model's value is
        // not taken for a change by a listener.
        const QSignalBlocker quiet(p.phaseCheckbox);
        p.phaseCheckbox->setChecked(vm_.fixInvertedPhaseEnabled());
    }
    const rules::FixButtonFace face = rules::fixButton(vm_.isFixingAudio());
    p.fix->setText(face.title);
    p.fix->setEnabled(face.enabled);
    // The title differs between the idle and the running state, so the layout is told to ask for
    // the button's size again.
    p.fix->updateGeometry();

    // Without a result the hidden box holds the texts a fix would report, so that the room
    // it keeps is the room the result will take.
    const auto& last = vm_.lastAudioFixResult();
    const AudioFixResult shown = last ? *last : resultOfAFix(vm_, audio, preset);
    p.resultBox->setVisible(last.has_value());
    p.resultHeadline->setText(rules::resultHeadline(shown));
    p.resultDetail->setText(rules::resultDetail(shown));
    p.left->setLevel(audio.leftRMSdBFS);
    p.right->setLevel(audio.rightRMSdBFS);
    p.targetLegend->setText(rules::targetLegend(preset));
    // The graph holds no copy of the data, so a repaint is enough to bring it up to date.
    p.graph->update();
}

}  // namespace lumivane

/*
 * Paints the before/after wipe and runs the patch panel below it, with the view model as the
 * source of what both show. Clicks and drags call the model's setters and patch actions; its
 * change signals then repaint the wipe or run refresh(), which fills the panel through the
 * gammasim functions. The constructor has to build the panel before the first refresh(), because
 * refresh() uses the widget pointers that buildPatchPanel() stores in Parts. State that should
 * appear in the panel therefore needs a model signal connected to refresh().
 */
#include "LumivaneKit/ui/GammaSplitScreenSimulatorView.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/GammaSimulatorRules.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/PanelParts.h"

namespace lumivane {

namespace rules = gammasim;

namespace {

/// Sizes of the wipe's furniture, in points.
constexpr double kWipeCornerRadius = 10.0;
constexpr double kDividerWidth = 2.0;
constexpr double kHandleDiameter = 28.0;
// Has to stay below the handle's radius of 14, because paintHandle subtracts it from the radius to
// place a gradient stop.
constexpr double kHandleShadowRadius = 4.0;
constexpr double kHandleShadowOpacity = 0.33;
constexpr double kHandleSymbolPoints = 11.0;
constexpr double kCaptionInset = 12.0;
constexpr double kCaptionPaddingX = 8.0;
constexpr double kCaptionPaddingY = 4.0;
constexpr double kCaptionCornerRadius = 5.0;
constexpr double kCaptionBackdropOpacity = 0.75;
constexpr double kPickerWidth = 175.0;

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// The static default gives callers a valid reference when no report is loaded. They use the result
// within one call; it must not be kept past a change of the report.
const ColorMetadata& shownTags(const LumivaneViewModel& vm) {
    static const ColorMetadata none;
    return vm.report() ? vm.report()->mediaInfo.colorMetadata : none;
}

/// The result an in-place fix of the shown file would report, timings aside.
GammaPatchResult resultOfAFix(const LumivaneViewModel& vm) {
    // Before and after are the same tags, so a 1-2-1 file yields "(1-2-1 → 1-2-1)", a line about
    // as long as a real result's. Without a report the path stays empty.
    GammaPatchResult result;
    if (vm.report()) result.outputURL = vm.report()->mediaInfo.url;
    result.patchedInPlace = true;
    result.previousMetadata = shownTags(vm);
    result.updatedMetadata = shownTags(vm);
    return result;
}

// A null image is passed on as "no frame", which yields the whole area, and not as a frame of size
// zero, which would yield an empty rectangle. Painting and moveDivider both go through here, so a
// press lands where the divider is drawn.
QRectF pictureRectFor(const QImage& frame, QSizeF area) {
    return rules::pictureRect(frame.isNull() ? std::nullopt : std::optional<QSizeF>(QSizeF(frame.size())), area);
}

QFont captionFont() { return LVTheme::font(10.5, QFont::Bold, LVFontDesign::monospaced); }

/// Draws a caption box with its top-left corner at `anchor`, or its top-right corner when
/// `alignRight`.
void paintCaption(QPainter& painter, const rules::Caption& caption, QPointF anchor, bool alignRight) {
    const QFont font = captionFont();
    const QFontMetricsF metrics(font);
    // The box grows with the text: 200 by 13 points of text make a box of 216 by 21.
    const QSizeF size(metrics.horizontalAdvance(caption.text) + 2 * kCaptionPaddingX,
                      metrics.height() + 2 * kCaptionPaddingY);
    // A right-aligned box extends leftwards from its anchor, so captions of different lengths end
    // at the same distance from the picture's edge.
    const QRectF box(alignRight ? anchor.x() - size.width() : anchor.x(), anchor.y(), size.width(), size.height());
    QPainterPath shape;
    shape.addRoundedRect(box, kCaptionCornerRadius, kCaptionCornerRadius);
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(kCaptionBackdropOpacity)));
    painter.setFont(font);
    painter.setPen(caption.color);
    painter.drawText(box, Qt::AlignCenter, caption.text);
}

void paintHandle(QPainter& painter, QPointF centre) {
    // No blur in QPainter: a radial fade around the disc stands in for the soft shadow.
    const double radius = kHandleDiameter / 2;
    const double reach = radius + kHandleShadowRadius;
    const auto shade = [](double opacity) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)); };
    QRadialGradient shadow(centre, reach);
    // The stops run outwards as fractions of the reach. With a radius of 14 and a reach of 18, the
    // full shade holds up to 10/18 (about 0.56), halves at the disc's rim at 14/18 (about 0.78)
    // and is gone at 1.
    shadow.setColorAt(0, shade(kHandleShadowOpacity));
    shadow.setColorAt((radius - kHandleShadowRadius) / reach, shade(kHandleShadowOpacity));
    shadow.setColorAt(radius / reach, shade(kHandleShadowOpacity / 2));
    shadow.setColorAt(1, shade(0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(centre, reach, reach);
    // The disc goes on after the shadow and covers its inner part, leaving a ring 4 points wide
    // that fades from half the shade to nothing.
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, radius, radius);
    const double side = LVIcons::symbolSide(kHandleSymbolPoints);
    LVIcons::paint(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), "arrow.left.and.right",
                   Qt::black);
}

void applyFace(LVButton* button, const rules::ButtonFace& face) {
    button->setText(face.title);
    button->setIconName(face.icon);
    button->setEnabled(face.enabled);
    // Titles differ in length, for example "Patching…" and "Fix Mac Gamma (0.1s)", so the layout
    // is told to ask for the button's size again.
    button->updateGeometry();
}

}  // namespace

// ---- Wipe ------------------------------------------------------------------------------------

GammaWipeArea::GammaWipeArea(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    setObjectName(QStringLiteral("gammaWipe"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(80);
    // update() merely schedules a paint, so several model signals in a row can end in a single
    // paintEvent.
    const auto repaint = [this] { update(); };
    connect(&vm_, &LumivaneViewModel::currentFrameImageChanged, this, repaint);
    connect(&vm_, &LumivaneViewModel::simulatedQuickTimeImageChanged, this, repaint);
    connect(&vm_, &LumivaneViewModel::gammaSplitPositionChanged, this, repaint);
    connect(&vm_, &LumivaneViewModel::previewBeforeAfterWashoutChanged, this, repaint);
    // The report matters to the wipe as well, since the washout caption depends on the gamma
    // status of its tags.
    connect(&vm_, &LumivaneViewModel::reportChanged, this, repaint);
}

void GammaWipeArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kWipeCornerRadius, kWipeCornerRadius);
    // The rounded clip applies to the black ground, the pictures and their furniture; the matching
    // restore lifts it before the outline is drawn.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(rect(), Qt::black);

    const QImage& reference = vm_.currentFrameImage();
    const QImage& washout = vm_.simulatedQuickTimeImage();
    // Both images are needed for a comparison. While either is missing, the area shows just the
    // black ground and its outline.
    if (!reference.isNull() && !washout.isNull()) {
        const double split = vm_.gammaSplitPosition();
        // The reference's size sets the rectangle for both images, so a washout image of other
        // dimensions is scaled to coincide with it.
        const QRectF picture = pictureRectFor(reference, size());
        painter.drawImage(picture, washout);
        painter.save();
        // The washout lies below in full and the reference covers its left part: a split of 0.25
        // on a picture 800 points wide uncovers 200 points of reference. Intersecting keeps the
        // outer rounded clip, which a plain replacement would drop, letting the reference paint
        // over the corners.
        painter.setClipRect(QRectF(picture.x(), picture.y(), rules::referenceWidth(picture, split), picture.height()),
                            Qt::IntersectClip);
        // Drawn at the full picture size and cut by the clip. Drawing into the narrower rectangle
        // would squeeze the frame and break the match with the washout.
        painter.drawImage(picture, reference);
        // The narrow clip has to go before the divider, handle and captions, which reach beyond
        // the reference's part.
        painter.restore();

        QPen divider(Qt::white, kDividerWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        divider.setMiterLimit(10);
        painter.setPen(divider);
        const double x = rules::dividerX(picture, split);
        painter.drawLine(QPointF(x, picture.top()), QPointF(x, picture.bottom()));
        paintHandle(painter, rules::handleCentre(picture, split));

        // Captions are placed from the picture's edges and not the widget's, so they sit on the
        // picture even when the aspect fit leaves black bars.
        const double captionTop = picture.y() + kCaptionInset;
        paintCaption(painter, rules::referenceCaption(), QPointF(picture.x() + kCaptionInset, captionTop), false);
        paintCaption(painter, rules::washoutCaption(vm_.previewBeforeAfterWashout(), shownTags(vm_).gammaStatus()),
                     QPointF(picture.right() - kCaptionInset, captionTop), true);
    }
    painter.restore();

    QPainterPath outline;
    // Half a point of inset puts the one-point stroke wholly inside the widget. Centred on the
    // edge itself, its outer half would be cut off.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kWipeCornerRadius, kWipeCornerRadius);
    painter.setPen(QPen(LVTheme::border(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void GammaWipeArea::mousePressEvent(QMouseEvent* event) {
    // There is no hit test on the handle: a left press anywhere in the area brings the divider to
    // the pointer, and a drag goes on from there.
    if (event->button() == Qt::LeftButton) moveDivider(event->position().x());
}

void GammaWipeArea::mouseMoveEvent(QMouseEvent* event) {
    // For a move event button() reports no button, so the held ones are read from buttons(). A
    // drag can continue outside the widget; splitForPointer then holds the split at its limits.
    if (event->buttons() & Qt::LeftButton) moveDivider(event->position().x());
}

void GammaWipeArea::moveDivider(double x) {
    // Nothing is repainted here. The new position comes back through the connection to
    // gammaSplitPositionChanged, so the divider follows changes from elsewhere in the same way.
    vm_.setGammaSplitPosition(rules::splitForPointer(x, pictureRectFor(vm_.currentFrameImage(), size())));
}

// ---- Chip ------------------------------------------------------------------------------------

namespace {

// sizeHint and paintEvent both lay out the chip from these values and the two fonts below. A
// change made in just one of them would clip or shorten the texts.
constexpr double kChipPaddingX = 10.0;
constexpr double kChipPaddingY = 6.0;
constexpr double kChipLineGap = 2.0;
constexpr double kChipCornerRadius = 6.0;

QFont chipLabelFont() { return LVTheme::font(9, QFont::Bold); }
QFont chipValueFont() { return LVTheme::font(11.5, QFont::Bold, LVFontDesign::monospaced); }

}  // namespace

AtomChip::AtomChip(QString label, QString value, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)) {
    // Maximum lets a tight row squeeze the chip down to minimumSizeHint, but does not widen it
    // beyond its texts; spare width goes to the row's stretch.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void AtomChip::setValue(const QString& value) {
    // refresh() passes the value on every run, so an unchanged one stops here and causes no new
    // layout.
    if (value == value_) return;
    value_ = value;
    // Both calls are needed: the first has the layout read the new size hint, the second repaints
    // the chip even if its size stays the same.
    updateGeometry();
    update();
}

QSize AtomChip::sizeHint() const {
    const QFontMetricsF label(chipLabelFont());
    const QFontMetricsF value(chipValueFont());
    const double width = std::max(label.horizontalAdvance(shownLabel()), value.horizontalAdvance(value_));
    const double height = label.height() + kChipLineGap + value.height();
    // Rounded up so that the texts fit: 61.2 points of text plus 20 of padding give 82, whereas 81
    // would leave too little room and bring on an ellipsis.
    return QSize(static_cast<int>(std::ceil(width + 2 * kChipPaddingX)),
                 static_cast<int>(std::ceil(height + 2 * kChipPaddingY)));
}

// Leaves room for about three average characters of the value, and keeps the full height so that
// squeezing affects the width alone.
QSize AtomChip::minimumSizeHint() const {
    // A narrow row shortens the texts rather than pushing the row wider.
    return QSize(static_cast<int>(std::ceil(2 * kChipPaddingX + QFontMetricsF(chipValueFont()).averageCharWidth() * 3)),
                 sizeHint().height());
}

void AtomChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kChipCornerRadius, kChipCornerRadius);
    painter.fillPath(shape, LVTheme::elevated());
    const QFontMetricsF label(chipLabelFont());
    const QFontMetricsF value(chipValueFont());
    painter.setFont(chipLabelFont());
    painter.setPen(LVTheme::secondaryText());
    // The width between the paddings, at which both texts are shortened. In a chip squeezed to 60
    // points they get 40.
    const double textWidth = width() - 2 * kChipPaddingX;
    painter.drawText(QRectF(kChipPaddingX, kChipPaddingY, textWidth, label.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label.elidedText(shownLabel(), Qt::ElideRight, textWidth));
    painter.setFont(chipValueFont());
    painter.setPen(Qt::white);
    // The value starts below the label and the gap, as sizeHint counts them: a label 11 points
    // high puts it at 6 + 11 + 2 = 19.
    painter.drawText(QRectF(kChipPaddingX, kChipPaddingY + label.height() + kChipLineGap, textWidth, value.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, value.elidedText(value_, Qt::ElideRight, textWidth));
}

// ---- The pane --------------------------------------------------------------------------------

struct GammaSplitScreenSimulatorView::Parts {
    // These pointers do not own their widgets; the Qt parents delete them. They stay null until
    // the constructor and buildPatchPanel() fill them, and they cover the widgets that later code
    // has to reach again.
    GammaWipeArea* wipe = nullptr;
    QLabel* explanation = nullptr;
    panel::Switch* compareSwitch = nullptr;
    panel::RoundedPanel* resultBox = nullptr;
    QLabel* resultHeadline = nullptr;
    panel::ElidedLabel* resultDetail = nullptr;
    LVButton* undo = nullptr;
    AtomChip* colrChip = nullptr;
    AtomChip* gamaChip = nullptr;
    AtomChip* codecChip = nullptr;
    QComboBox* targetPicker = nullptr;
    LVButton* copy = nullptr;
    LVButton* fix = nullptr;
};

GammaSplitScreenSimulatorView::GammaSplitScreenSimulatorView(LumivaneViewModel& vm, QWidget* parent)
    : QWidget(parent), vm_(vm), parts_(std::make_unique<Parts>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 10);
    column->setSpacing(12);
    parts_->wipe = new GammaWipeArea(vm_, this);
    // The stretch of 1 gives the wipe the spare height, while the patch panel below keeps to the
    // height it asks for.
    column->addWidget(parts_->wipe, 1);
    auto* patchPanel =
        new panel::RoundedPanel(LVTheme::surface(), LVTheme::border(), 10, panel::RoundedPanel::Outline::whole, this);
    patchPanel->setObjectName(QStringLiteral("patchPanel"));
    buildPatchPanel(patchPanel);
    column->addWidget(patchPanel);

    const auto redraw = [this] { refresh(); };
    connect(&vm_, &LumivaneViewModel::reportChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::gammaPatchTargetChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::lastGammaPatchResultChanged, this, redraw);
    connect(&vm_, &LumivaneViewModel::isPatchingGammaChanged, this, redraw);
    // refresh() goes first, so that previewSwitchChanged() judges the switch's visibility by the
    // current tags.
    connect(&vm_, &LumivaneViewModel::previewBeforeAfterWashoutChanged, this, [this] {
        refresh();
        previewSwitchChanged();
    });
    // The signals report later changes. This call shows what the model already holds when the pane
    // is created.
    refresh();
}

// Defined after Parts, because destroying parts_ needs the complete type.
GammaSplitScreenSimulatorView::~GammaSplitScreenSimulatorView() = default;

// Runs once, from the constructor. Texts that depend on the model start out empty and are filled
// by refresh(); the controls are wired to the model here.
void GammaSplitScreenSimulatorView::buildPatchPanel(QWidget* panel) {
    Parts& p = *parts_;
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);

    // Header: title and explanation, then the compare switch for matched files.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(
        new panel::WrappingLabel(QStringLiteral("Mac QuickTime Gamma Validator & 1-Click Lossless Atom Patcher"),
                                 LVTheme::font(13.5, QFont::Bold), Qt::white, panel));
    p.explanation = new panel::WrappingLabel(QString(), LVTheme::font(11.5), LVTheme::secondaryText(), panel);
    p.explanation->setObjectName(QStringLiteral("gammaExplanation"));
    titles->addWidget(p.explanation);
    header->addLayout(titles, 1);
    p.compareSwitch =
        new panel::Switch(QStringLiteral("Compare Before/After"), LVTheme::font(11, QFont::DemiBold), panel);
    p.compareSwitch->setObjectName(QStringLiteral("compareSwitch"));
    // clicked comes from the user, whereas the setChecked() in refresh() emits toggled but not
    // clicked. Listening to toggled would send the model's own value back to it.
    connect(p.compareSwitch, &QAbstractButton::clicked, this,
            [this](bool on) { vm_.setPreviewBeforeAfterWashout(on); });
    header->addWidget(p.compareSwitch, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    // Result of the last fix.
    p.resultBox = new panel::RoundedPanel(LVTheme::withOpacity(LVTheme::pass(), 0.12),
                                          LVTheme::withOpacity(LVTheme::pass(), 0.45), 8,
                                          panel::RoundedPanel::Outline::innerHalf, panel);
    p.resultBox->setObjectName(QStringLiteral("gammaResultBox"));
    // The hidden box goes on taking its place in the layout, so the wipe above does not change
    // height when a result appears.
    panel::keepRoomWhenHidden(*p.resultBox);
    auto* result = new QHBoxLayout(p.resultBox);
    result->setContentsMargins(10, 10, 10, 10);
    result->setSpacing(10);
    result->addWidget(
        new LVSymbolView(QStringLiteral("checkmark.seal.fill"), LVTheme::pass(), LVIcons::symbolSide(16), p.resultBox));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    p.resultHeadline =
        new panel::WrappingLabel(QString(), LVTheme::font(12, QFont::Bold), LVTheme::pass(), p.resultBox);
    p.resultHeadline->setObjectName(QStringLiteral("gammaResultHeadline"));
    lines->addWidget(p.resultHeadline);
    // A long path is cut in the middle, which leaves the words at the start and the end of the
    // line readable.
    p.resultDetail = new panel::ElidedLabel(LVTheme::font(11, QFont::Normal, LVFontDesign::monospaced),
                                            LVTheme::secondaryText(), Qt::ElideMiddle, p.resultBox);
    p.resultDetail->setObjectName(QStringLiteral("gammaResultDetail"));
    lines->addWidget(p.resultDetail);
    result->addLayout(lines, 1);
    p.undo = new LVButton(QString(), QStringLiteral("arrow.uturn.backward"), LVButton::Style::bordered,
                          LVButton::ControlSize::small, p.resultBox);
    p.undo->setObjectName(QStringLiteral("undoButton"));
    connect(p.undo, &QAbstractButton::clicked, this, [this] { vm_.undoLastGammaFix(); });
    result->addWidget(p.undo);
    auto* reveal = new LVButton(QStringLiteral("Show in Finder"), QStringLiteral("folder"), LVButton::Style::bordered,
                                LVButton::ControlSize::small, p.resultBox);
    reveal->setObjectName(QStringLiteral("revealButton"));
    connect(reveal, &QAbstractButton::clicked, this, [this] { vm_.revealPatchedFileInFinder(); });
    result->addWidget(reveal);
    auto* open = new LVButton(QStringLiteral("Open in QuickTime"), QStringLiteral("play.rectangle.fill"),
                              LVButton::Style::prominent, LVButton::ControlSize::small, p.resultBox);
    open->setObjectName(QStringLiteral("openButton"));
    open->setTint(LVTheme::accent());
    connect(open, &QAbstractButton::clicked, this, [this] { vm_.openPatchedFileInQuickTime(); });
    result->addWidget(open);
    stack->addWidget(p.resultBox);

    // Tag row: the chips, the target and the two fixes.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    p.colrChip = new AtomChip(QStringLiteral("colr Atom"), QString(), panel);
    p.gamaChip = new AtomChip(QStringLiteral("gama Atom"), QString(), panel);
    p.codecChip = new AtomChip(QStringLiteral("Codec Entry"), QString(), panel);
    p.colrChip->setObjectName(QStringLiteral("colrChip"));
    p.gamaChip->setObjectName(QStringLiteral("gamaChip"));
    p.codecChip->setObjectName(QStringLiteral("codecChip"));
    for (AtomChip* chip : {p.colrChip, p.gamaChip, p.codecChip}) row->addWidget(chip, 0, Qt::AlignVCenter);
    row->addStretch(1);
    p.targetPicker = new LVPopUpPicker(panel);
    p.targetPicker->setObjectName(QStringLiteral("targetPicker"));
    p.targetPicker->setAccessibleName(QStringLiteral("Target Tag"));
    p.targetPicker->setFixedWidth(static_cast<int>(kPickerWidth));
    // Items are added in the order of allCases(), and the item's index is the sole link to its
    // target. The activated handler and refresh() both depend on that order.
    for (GammaPatchTarget target : GammaPatchTarget::allCases()) {
        p.targetPicker->addItem(utf8(target.shortLabel()));
    }
    // activated reports a choice made by the user; an index set by refresh() does not come back
    // through it.
    connect(p.targetPicker, &QComboBox::activated, this, [this](int index) {
        const auto& targets = GammaPatchTarget::allCases();
        // The size is cast to int to keep the comparison signed, and an index of -1, meaning no
        // item, is turned away before it reaches the list.
        if (index >= 0 && index < static_cast<int>(targets.size())) vm_.setGammaPatchTarget(targets[index]);
    });
    row->addWidget(p.targetPicker, 0, Qt::AlignVCenter);
    p.copy = new LVButton(QString(), QStringLiteral("doc.on.doc"), LVButton::Style::bordered,
                          LVButton::ControlSize::regular, panel);
    p.copy->setObjectName(QStringLiteral("copyButton"));
    // The argument selects where the patch goes: false asks for a separate copy, while the fix
    // button below passes true to patch the file itself.
    connect(p.copy, &QAbstractButton::clicked, this, [this] { vm_.applyLosslessGammaFix(false); });
    row->addWidget(p.copy, 0, Qt::AlignVCenter);
    p.fix = new LVButton(QString(), std::nullopt, LVButton::Style::prominent, LVButton::ControlSize::regular, panel);
    p.fix->setObjectName(QStringLiteral("fixButton"));
    p.fix->setTint(LVTheme::pass());
    p.fix->setLabelFont(LVTheme::font(12, QFont::Bold));
    connect(p.fix, &QAbstractButton::clicked, this, [this] { vm_.applyLosslessGammaFix(true); });
    row->addWidget(p.fix, 0, Qt::AlignVCenter);
    stack->addLayout(row);
}

// Sets the panel's changeable widgets from the model's present state on every run, whichever
// signal called it, so repeated runs are harmless and no handler has to track what changed.
void GammaSplitScreenSimulatorView::refresh() {
    Parts& p = *parts_;
    const ColorMetadata& tags = shownTags(vm_);
    const std::string codec = vm_.report() ? vm_.report()->mediaInfo.codecFourCC : std::string();
    const bool patching = vm_.isPatchingGamma();

    // Without a report the tags are just defaults, and explaining them would describe a file that
    // is not there.
    p.explanation->setText(vm_.report() ? utf8(tags.humanExplanation()) : QString());
    p.compareSwitch->setVisible(vm_.report() && rules::showsCompareSwitch(tags));
    p.compareSwitch->setChecked(vm_.previewBeforeAfterWashout());

    // Without a result the hidden box holds the texts a fix of this file would report, so
    // that the room it keeps is the room the result will take.
    const auto& last = vm_.lastGammaPatchResult();
    const GammaPatchResult shown = last ? *last : resultOfAFix(vm_);
    p.resultBox->setVisible(last.has_value());
    p.resultHeadline->setText(rules::resultHeadline(shown));
    p.resultDetail->setText(rules::resultDetail(shown));
    const auto undo = rules::undoButton(shown, patching);
    // This applies to the placeholder too: for a file with a colr atom the undo button already
    // counts towards the hidden box's room. When there is no face, the button is hidden and keeps
    // its former title.
    p.undo->setVisible(undo.has_value());
    if (undo) applyFace(p.undo, *undo);

    p.colrChip->setValue(rules::colrChipValue(tags));
    p.gamaChip->setValue(rules::gamaChipValue(tags));
    p.codecChip->setValue(rules::codecChipValue(tags, codec));
    {
        // Silences the picker while the model's target is selected in it, so that the change is
        // not announced as a choice. The block ends with the braces.
        const QSignalBlocker quiet(p.targetPicker);
        const auto& targets = GammaPatchTarget::allCases();
        const auto chosen = std::find(targets.begin(), targets.end(), vm_.gammaPatchTarget());
        // The distance from the start is the item's index: the third target gives 2.
        p.targetPicker->setCurrentIndex(static_cast<int>(chosen - targets.begin()));
    }
    applyFace(p.copy, rules::copyButton(tags, patching));
    applyFace(p.fix, rules::fixButton(tags, vm_.gammaPatchTarget(), patching));
    // The button faces know nothing of whether a report is loaded, so that condition is added
    // here. It has to follow applyFace(), which sets the enabled state itself and would overwrite
    // it.
    const bool hasReport = vm_.report().has_value();
    p.copy->setEnabled(hasReport && p.copy->isEnabled());
    p.fix->setEnabled(hasReport && p.fix->isEnabled());
    p.wipe->update();
}

// isVisible() also requires the ancestors to be shown, so a change made while the whole pane is
// hidden requests no frame. A new simulated image reaches the wipe through
// simulatedQuickTimeImageChanged.
void GammaSplitScreenSimulatorView::previewSwitchChanged() {
    // The switch's own value change, whoever made it; a switch that is not on screen asks
    // for nothing, and its first appearance is not a change.
    if (parts_->compareSwitch->isVisible()) vm_.refreshSimulatedGammaFrame();
}

}  // namespace lumivane

/*
 * Draws two strips of the workspace from the view model's state: a ribbon with the report's
 * verdict, file and preset picker, and a row of mode tabs with a playhead readout. Clicks and
 * picks go to the view model, and the strips redraw when it signals a change. A preset that
 * differs from the last one shown, while the ribbon is visible, also saves the settings and scans
 * the current movie again. The ribbon leaves placement to a Qt layout; the tab row computes its
 * children's places itself, after each refresh and resize, from the size hints they derive from
 * their text.
 */
#include "LumivaneKit/ui/WorkspaceBars.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/WorkspaceGeometry.h"
#include "LumivaneKit/ui/WorkspaceRules.h"

namespace lumivane {
namespace {

// Rounds up, since truncating a fractional text width would leave the last glyph short of room:
// 41.2 by 15.5 becomes 42 by 16.
QSize ceilSize(double width, double height) {
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

}  // namespace

// ---- Elided label ---------------------------------------------------------------------

ElidedLabel::ElidedLabel(const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    // Kept as the widget's own font, so that the size hint and the painting measure with the same
    // face.
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    // An unchanged text returns early and costs neither a new layout pass nor a repaint.
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return ceilSize(metrics.horizontalAdvance(text_), metrics.height());
}

// Lets a layout squeeze the label down to 24 pixels however long its text is; the height stays
// that of a full line.
QSize ElidedLabel::minimumSizeHint() const { return QSize(24, sizeHint().height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    // The cut is made at paint time for the current width; text_ keeps the whole string, so
    // widening the label brings the rest back.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, width()));
}

// ---- Status ribbon --------------------------------------------------------------------

TopStatusRibbon::TopStatusRibbon(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    // Starts without text; refresh() fills it once there is a report.
    status_ = new LVPillBadge(QString(), LVTheme::pass(), std::nullopt, this);
    row->addWidget(status_, 0, Qt::AlignVCenter);

    auto* file = new QVBoxLayout();
    file->setContentsMargins(0, 0, 0, 0);
    file->setSpacing(2);
    fileName_ = new ElidedLabel(LVTheme::font(13.5, QFont::Bold), Qt::white, this);
    details_ = new ElidedLabel(LVTheme::font(11), LVTheme::secondaryText(), this);
    file->addWidget(fileName_);
    file->addWidget(details_);
    // The file column takes the spare width, and its labels shorten first when the window narrows.
    row->addLayout(file, 1);
    row->addStretch(0);

    gammaFix_ = new LVButton(QString(), QStringLiteral("wand.and.stars"), LVButton::Style::prominent,
                             LVButton::ControlSize::small, this);
    gammaFix_->setTint(LVTheme::warning());
    gammaFix_->setLabelFont(LVTheme::font(11.5, QFont::DemiBold));
    // Only switches the monitor mode; the scan configuration stays as it is.
    connect(gammaFix_, &LVButton::clicked, this, [this] { vm_.setMonitorMode(WorkspaceMonitorMode::gammaSimulator); });
    row->addWidget(gammaFix_, 0, Qt::AlignVCenter);
    gammaOk_ = new LVPillBadge(QString(), LVTheme::pass(), QStringLiteral("checkmark.circle.fill"), this);
    row->addWidget(gammaOk_, 0, Qt::AlignVCenter);

    preset_ = new LVPopUpPicker(this);
    preset_->setAccessibleName(QStringLiteral("Preset"));
    preset_->setFixedWidth(170);
    for (const DeliveryPreset preset : DeliveryPreset::allCases()) {
        // Added in the order of allCases(), so an entry's index is also the preset's index there.
        // The handler below and refresh() both rely on this.
        preset_->addItem(QString::fromStdString(preset.rawValue()));
    }
    // QComboBox emits activated for the user's picks, not for setCurrentIndex(), so refresh() can
    // move the selection without writing the configuration back.
    connect(preset_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(DeliveryPreset::allCases().size())) return;
        // A whole configuration is handed over, so the edit starts from a copy of the current one
        // to keep its other settings.
        ScanConfiguration config = vm_.config();
        config.preset = DeliveryPreset::allCases()[static_cast<std::size_t>(index)];
        vm_.setConfig(std::move(config));
    });
    row->addWidget(preset_, 0, Qt::AlignVCenter);

    shownPreset_ = vm_.config().preset;
    connect(&vm_, &LumivaneViewModel::reportChanged, this, &TopStatusRibbon::refresh);
    connect(&vm_, &LumivaneViewModel::configChanged, this, &TopStatusRibbon::presetMayHaveChanged);
    refresh();
}

// The picker follows the configuration even with no report. The rest needs a report; without one
// the ribbon keeps what it last showed.
void TopStatusRibbon::refresh() {
    const DeliveryPreset preset = vm_.config().preset;
    for (std::size_t i = 0; i < DeliveryPreset::allCases().size(); ++i) {
        if (DeliveryPreset::allCases()[i] == preset) preset_->setCurrentIndex(static_cast<int>(i));
    }
    const std::optional<ScanReport>& report = vm_.report();
    if (!report) return;
    const workspace::PillFace pill = workspace::statusPill(*report);
    status_->set(pill.text, pill.color, pill.icon);
    fileName_->setText(QString::fromStdString(report->mediaInfo.fileName));
    details_->setText(workspace::fileDetailsLine(*report));
    const workspace::GammaChip chip = workspace::gammaChip(report->mediaInfo.colorMetadata);
    gammaFix_->setText(chip.text);
    // The new text may need another width, so the layout is told to measure the button again.
    gammaFix_->updateGeometry();
    gammaOk_->set(chip.text, LVTheme::pass(), chip.icon);
    // The two gamma widgets share one place in the row: exactly one is shown, the button when
    // there is a fix to offer, otherwise the badge.
    gammaFix_->setVisible(chip.offersFix);
    gammaOk_->setVisible(!chip.offersFix);
}

// Runs on each configuration change and acts on the preset alone. The settings are saved before
// the scan starts; with no report there is nothing to scan and saving is all that happens.
void TopStatusRibbon::presetMayHaveChanged() {
    const DeliveryPreset preset = vm_.config().preset;
    if (preset == shownPreset_) return;  // another setting changed
    // Recorded before the calls below, so a configuration signal sent during them finds the same
    // preset and stops above.
    shownPreset_ = preset;
    refresh();
    if (!isVisible()) return;  // picked up silently when the ribbon shows again
    vm_.persistSettings();
    if (const std::optional<ScanReport>& report = vm_.report()) {
        // Copied first: the report is held by reference, and a scan may replace it while the path
        // is still in use.
        const std::filesystem::path movie = report->mediaInfo.url;
        vm_.scanVideo(movie);
    }
}

void TopStatusRibbon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What the ribbon shows when it appears is not a change.
    shownPreset_ = vm_.config().preset;
    refresh();
}

void TopStatusRibbon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::surface());
}

// ---- Mode tabs ------------------------------------------------------------------------

namespace {

constexpr double kTabPoints = 12.0;
constexpr double kTabPaddingX = 12.0, kTabPaddingY = 6.0, kTabIconGap = 6.0;

}  // namespace

// QAbstractButton supplies click and keyboard handling; the look and the size are defined here.
// The title is the button's text, so measuring and painting read the same string.
ModeTabButton::ModeTabButton(WorkspaceMonitorMode mode, QWidget* parent) : QAbstractButton(parent), mode_(mode) {
    setText(QString::fromStdString(mode.rawValue()));
    // The row places the tabs; a narrow window shrinks them (their titles then end in an
    // ellipsis) rather than pushing the row past the pane's edge.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Reachable with the Tab key, while a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

// A repaint is enough, as the size hints do not depend on which tab is current.
void ModeTabButton::setCurrent(bool current) {
    if (current == current_) return;
    current_ = current;
    update();
}

// For painting only; the measuring methods use the semibold face whatever the state.
QFont ModeTabButton::titleFont() const { return LVTheme::font(kTabPoints, current_ ? QFont::DemiBold : QFont::Medium); }

// What is left after both paddings, the symbol and the gap. It turns negative on a very narrow
// tab, so callers clamp it to zero.
double ModeTabButton::titleWidth() const {
    return width() - 2 * kTabPaddingX - LVIcons::symbolSide(kTabPoints) - kTabIconGap;
}

QString ModeTabButton::shownTitle() const {
    // Measured in the semibold face, so a title does not change its cut when the mode does.
    const QFontMetricsF metrics(LVTheme::font(kTabPoints, QFont::DemiBold));
    return metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, titleWidth()));
}

QSize ModeTabButton::sizeHint() const {
    // Sized for the semibold face so that the row does not move when the mode changes.
    const QFontMetricsF metrics(LVTheme::font(kTabPoints, QFont::DemiBold));
    const double side = LVIcons::symbolSide(kTabPoints);
    return ceilSize(side + kTabIconGap + metrics.horizontalAdvance(text()) + 2 * kTabPaddingX,
                    std::max(side, metrics.height()) + 2 * kTabPaddingY);
}

QSize ModeTabButton::minimumSizeHint() const {
    // The symbol and the first letter stay, so that the current tab can stay whole on a
    // narrow pane; the others take what room there is beyond that.
    const QFontMetricsF metrics(LVTheme::font(kTabPoints, QFont::DemiBold));
    const double side = LVIcons::symbolSide(kTabPoints);
    const QString shortest = text().left(1) + QString(QChar(0x2026));
    return ceilSize(side + kTabIconGap + metrics.horizontalAdvance(shortest) + 2 * kTabPaddingX,
                    std::max(side, metrics.height()) + 2 * kTabPaddingY);
}

void ModeTabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds(rect());
    if (current_) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, 7, 7);
        painter.fillPath(shape, LVTheme::withOpacity(LVTheme::accent(), 0.18));
    }
    // One colour for symbol and title, so they change together with the mode.
    const QColor ink = current_ ? LVTheme::accent() : LVTheme::secondaryText();
    const double side = LVIcons::symbolSide(kTabPoints);
    LVIcons::paint(painter, QRectF(kTabPaddingX, (bounds.height() - side) / 2, side, side), mode_.icon(), ink);
    painter.setFont(titleFont());
    painter.setPen(ink);
    painter.drawText(QRectF(kTabPaddingX + side + kTabIconGap, 0, std::max(0.0, titleWidth()), bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

PlayheadReadout::PlayheadReadout(QWidget* parent) : QWidget(parent) {
    setFont(LVTheme::font(12.5, QFont::Bold, LVFontDesign::monospaced));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlayheadReadout::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

// Sets the text whose width is reserved. It is not drawn, so a new layout pass is enough and no
// repaint is needed.
void PlayheadReadout::setWidestText(const QString& text) {
    if (text == widest_) return;
    widest_ = text;
    updateGeometry();
}

// Takes the wider of the shown and the reserved text, plus 10 pixels on each side and 4 above and
// below. The plate so keeps its width while the shown text is the shorter one.
QSize PlayheadReadout::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double textWidth = std::max(metrics.horizontalAdvance(text_), metrics.horizontalAdvance(widest_));
    return ceilSize(textWidth + 20, metrics.height() + 8);
}

void PlayheadReadout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(plate, LVTheme::elevated());
    painter.setPen(LVTheme::accent());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

namespace {

constexpr int kRowPaddingX = 12, kRowPaddingY = 7, kRowSpacing = 6;

}  // namespace

MonitorModeTabs::MonitorModeTabs(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const WorkspaceMonitorMode mode : WorkspaceMonitorMode::allCases()) {
        auto* tab = new ModeTabButton(mode, this);
        // The click does not mark the tab itself; refresh() does so when the view model reports
        // the new mode.
        connect(tab, &ModeTabButton::clicked, this, [this, mode] { vm_.setMonitorMode(mode); });
        tabs_.push_back(tab);
    }
    readout_ = new PlayheadReadout(this);

    connect(&vm_, &LumivaneViewModel::monitorModeChanged, this, &MonitorModeTabs::refresh);
    connect(&vm_, &LumivaneViewModel::reportChanged, this, &MonitorModeTabs::refresh);
    // While playing only the readout's text changes; it keeps its width.
    connect(&vm_, &LumivaneViewModel::currentTimeSecondsChanged, this, [this] {
        if (const std::optional<ScanReport>& report = vm_.report()) {
            readout_->setText(workspace::playheadReadout(vm_.currentTimeSeconds(), report->mediaInfo.frameRate));
        }
    });
    refresh();
}

// The current flags, the readout's visibility and its texts are set first, because placeChildren()
// reads all of them.
void MonitorModeTabs::refresh() {
    const WorkspaceMonitorMode mode = vm_.monitorMode();
    for (ModeTabButton* tab : tabs_) tab->setCurrent(tab->mode() == mode);
    const std::optional<ScanReport>& report = vm_.report();
    readout_->setVisible(report && workspace::modeShowsReadout(mode));
    if (report) {
        const double frameRate = report->mediaInfo.frameRate;
        readout_->setText(workspace::playheadReadout(vm_.currentTimeSeconds(), frameRate));
        // The clip's duration, formatted like the position, stands for the widest text the readout
        // will need.
        readout_->setWidestText(workspace::playheadReadout(report->mediaInfo.durationSeconds, frameRate));
    }
    // The parent is told of the new hints, and the children are placed at once as well: if the
    // row's own size does not change, no resize event follows to do it.
    updateGeometry();
    placeChildren();
}

// Counts the readout even while it is hidden, so the row keeps its height when a mode without it
// is chosen.
double MonitorModeTabs::rowHeight() const {
    int height = readout_->sizeHint().height();
    for (const ModeTabButton* tab : tabs_) height = std::max(height, tab->sizeHint().height());
    return height;
}

// Each tab brings one gap: those between the tabs and one before the readout. Tabs of 80 and 100
// with a readout of 90 give 24 + 90 + 86 + 106 = 306. A hidden readout still counts, which keeps
// the hint steady across modes.
QSize MonitorModeTabs::sizeHint() const {
    int width = 2 * kRowPaddingX + readout_->sizeHint().width();
    for (const ModeTabButton* tab : tabs_) width += tab->sizeHint().width() + kRowSpacing;
    return QSize(width, static_cast<int>(rowHeight()) + 2 * kRowPaddingY);
}

QSize MonitorModeTabs::minimumSizeHint() const {
    int width = 2 * kRowPaddingX + readout_->sizeHint().width();
    for (const ModeTabButton* tab : tabs_) width += tab->minimumSizeHint().width() + kRowSpacing;
    return QSize(width, sizeHint().height());
}

void MonitorModeTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

// Puts the readout at the right edge and shares the remaining width among the tabs. In a row 306
// wide with tabs of 80 and 100 and a readout of 90, 306 - 24 - 6 leaves 276, and the readout with
// its gap takes 96: the remaining 180 fits both tabs in full.
void MonitorModeTabs::placeChildren() {
    const int rowTop = kRowPaddingY;
    const double height = rowHeight();
    // Needs at least one tab, as the count is unsigned and one is subtracted from it.
    double available = width() - 2 * kRowPaddingX - kRowSpacing * static_cast<double>(tabs_.size() - 1);
    // isHidden() rather than isVisible(): the latter is also false while the window is not on
    // screen yet, and the readout would then get no room.
    if (!readout_->isHidden()) {
        const QSize readout = readout_->sizeHint();
        readout_->setGeometry(width() - kRowPaddingX - readout.width(),
                              rowTop + static_cast<int>((height - readout.height()) / 2), readout.width(),
                              readout.height());
        available -= readout.width() + kRowSpacing;
    }
    std::vector<double> full, minimum;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        full.push_back(tabs_[i]->sizeHint().width());
        // A very short title can be narrower than its own first letter with an ellipsis, so the
        // minimum is capped at the full width.
        minimum.push_back(std::min(tabs_[i]->minimumSizeHint().width(), tabs_[i]->sizeHint().width()));
        if (tabs_[i]->isCurrent()) current = i;
    }
    const std::vector<double> widths = workspace::fitTabWidths(full, minimum, available, current);
    double x = kRowPaddingX;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        const int tabHeight = tabs_[i]->sizeHint().height();
        // Whole points, never wider than the fit: a tab given its full width shows it all.
        tabs_[i]->setGeometry(static_cast<int>(std::lround(x)), rowTop + static_cast<int>((height - tabHeight) / 2),
                              static_cast<int>(std::floor(widths[i] + 1e-6)), tabHeight);
        // Advances by the unrounded width, so rounding does not add up along the row: widths of
        // 80.5 put the tabs at 12, 98.5 (drawn at 99) and 185.
        x += widths[i] + kRowSpacing;
    }
}

void MonitorModeTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::withOpacity(LVTheme::surface(), 0.75));
}

}  // namespace lumivane

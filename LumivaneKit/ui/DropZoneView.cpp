/*
 * Builds the landing page with its drop target, delivery preset picker, client list button and
 * feature cards, and turns a drop into a queued scan. The dashed target tracks a drag through the
 * zone's isDropTargeted_ flag: entering with a local file sets it, leaving or dropping clears it,
 * and a change repaints the target. The static helpers firstDroppedFile and handleDrop hold the
 * drop rules, so another widget can take drops in the same way. Button presses and preset choices
 * go to the view model, whose configChanged signal runs refresh to update the picker and the
 * button's label.
 */
#include "LumivaneKit/ui/DropZoneView.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ShellRules.h"

namespace lumivane {
namespace {

/// The dashed target: its fill and border follow the drop zone's hover state.
class DropTarget : public QWidget {
public:
    // The target grows with the page up to 740 by 280. The zone is its parent and deletes it, so
    // zone_ stays valid while events arrive.
    explicit DropTarget(DropZoneView& zone) : QWidget(&zone), zone_(zone) {
        setAcceptDrops(true);
        setMaximumSize(740, 280);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const bool targeted = zone_.isDropTargeted();
        const double lineWidth = targeted ? 2.5 : 1.5;
        const QRectF shape = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(targeted ? LVTheme::withOpacity(LVTheme::accent(), 0.12) : LVTheme::surface());
        painter.drawRoundedRect(shape, 18, 18);
        // Stroked inside the edge: the line is inset by half its width.
        QPen dash(targeted ? LVTheme::accent() : QColor::fromRgbF(1, 1, 1, 0.14f), lineWidth, Qt::CustomDashLine,
                  Qt::FlatCap, Qt::MiterJoin);
        // Qt measures dash patterns in pen widths, so dividing by the width keeps dashes of 8 and
        // gaps of 6 in both states. At 1.5 the pattern is about 5.33 and 4; at 2.5 it is 3.2 and
        // 2.4.
        dash.setDashPattern({8.0 / lineWidth, 6.0 / lineWidth});
        dash.setDashOffset(0);
        painter.setPen(dash);
        painter.setBrush(Qt::NoBrush);
        // The corner radius shrinks by the same inset, which makes the outer edge of the line
        // follow the fill's radius of 18. The 1.5 line gives an inset of 0.75 and a radius of
        // 17.25.
        const double inset = lineWidth / 2;
        painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), 18 - inset, 18 - inset);
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        if (DropZoneView::firstDroppedFile(event->mimeData())) {
            event->acceptProposedAction();
            // Set after the file check, so dragMoveEvent can rely on the flag instead of reading
            // the mime data again for each move.
            zone_.setDropTargeted(true);
        } else {
            // An ignored enter event lets Qt offer the drag to a parent widget that takes drops.
            event->ignore();
        }
    }

    void dragMoveEvent(QDragMoveEvent* event) override {
        if (zone_.isDropTargeted()) {
            event->acceptProposedAction();
        }
    }

    void dragLeaveEvent(QDragLeaveEvent* event) override {
        // Covers a drag that leaves without a drop; dropEvent clears the flag itself, because Qt
        // sends no leave event after a drop.
        zone_.setDropTargeted(false);
        event->accept();
    }

    void dropEvent(QDropEvent* event) override;

private:
    DropZoneView& zone_;
};

/// A card of the feature row: surface fill, hairline outline, rounded 12 pt.
class LayerCard : public QWidget {
public:
    explicit LayerCard(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        // The clip must be in place before the outline is stroked, or the outer half of the line
        // would be drawn too.
        painter.setClipPath(shape);
        painter.fillPath(shape, LVTheme::surface());
        painter.setPen(QPen(LVTheme::border(), 2.0));  // half of it falls outside the clip: 1 pt
        painter.drawPath(shape);
    }
};

/// The 68 pt accent disc with the film symbol at the top of the target.
class FilmDisc : public QWidget {
public:
    explicit FilmDisc(QWidget* parent) : QWidget(parent) { setFixedSize(68, 68); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(LVTheme::withOpacity(LVTheme::accent(), 0.14));
        painter.drawEllipse(QRectF(rect()));
        const double side = LVIcons::symbolSide(28);
        // Half of the space left over goes on each side, which centres the symbol: a side of 28
        // would start at (68 - 28) / 2 = 20.
        LVIcons::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), "film.stack.fill",
                       LVTheme::accent());
    }
};

// Hands back the label it was given, so a makeLabel call can be wrapped in place while the layout
// is built.
QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

// Builds the page from top to bottom, then connects the controls, and calls refresh last, when the
// picker and the button it updates exist. The view model is kept by reference and must outlive the
// zone.
DropZoneView::DropZoneView(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(28, 28, 28, 28);
    page->setSpacing(26);
    // A matching spacer closes the page. Both keep at least 10 and share leftover height, so the
    // content stays centred in a tall window.
    page->addSpacerItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(8);
    badgeRow->addStretch(1);
    badgeRow->addWidget(new LVPillBadge(QStringLiteral("APPLE SILICON NATIVE · 100% ON-DEVICE"), LVTheme::accent(),
                                        QStringLiteral("cpu"), this));
    badgeRow->addStretch(1);
    header->addLayout(badgeRow);
    header->addWidget(centred(makeLabel(QStringLiteral("Drop Your Master Export."),
                                        LVTheme::font(34, QFont::Bold, LVFontDesign::rounded), Qt::white, this)));
    auto* tagline = centred(makeLabel(
        QStringLiteral("Catch flash frames, Media Offline glitches, misspelled CEO lower-thirds, stock watermarks, "
                       "duplicate B-roll & QuickTime gamma shifts in 20 seconds."),
        LVTheme::font(14), LVTheme::secondaryText(), this));
    tagline->setWordWrap(true);
    tagline->setFixedWidth(650);
    // Reserves the height of the wrapped text at the fixed width, so the layout cannot cut off its
    // last line. Word wrap has to be on first, or the height would be that of unwrapped text.
    tagline->setMinimumHeight(tagline->heightForWidth(650));
    header->addWidget(tagline, 0, Qt::AlignHCenter);
    page->addLayout(header);

    // The drop target and the controls row.
    auto* dropBlock = new QVBoxLayout;
    dropBlock->setSpacing(18);
    dropTarget_ = new DropTarget(*this);
    auto* content = new QVBoxLayout(dropTarget_);
    content->setContentsMargins(34, 34, 34, 34);
    content->setSpacing(16);
    // With its counterpart below the buttons, this keeps the disc, text and buttons in the
    // vertical middle of the target.
    content->addStretch(1);
    content->addWidget(new FilmDisc(dropTarget_), 0, Qt::AlignHCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(centred(makeLabel(QStringLiteral("Drop .MOV or .MP4 Export Here"),
                                       LVTheme::font(18, QFont::DemiBold), Qt::white, dropTarget_)));
    lines->addWidget(centred(makeLabel(
        QStringLiteral("ProRes 422 HQ / 4444 · H.264 · HEVC 10-bit · Zero cloud uploads · Scans at 300–600 fps"),
        LVTheme::font(12), LVTheme::secondaryText(), dropTarget_)));
    content->addLayout(lines);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    chooseFileButton_ = new LVButton(QStringLiteral("Choose Video File…"), QStringLiteral("folder.fill"),
                                     LVButton::Style::prominent, LVButton::ControlSize::regular, dropTarget_);
    chooseFileButton_->setTint(LVTheme::accent());
    chooseFileButton_->setLabelFont(LVTheme::font(13, QFont::DemiBold));
    chooseFileButton_->setPadding({18, 9, 18, 9});
    demoButton_ = new LVButton(QStringLiteral("Run Live Demo (Planted Glitches)"), QStringLiteral("sparkles"),
                               LVButton::Style::bordered, LVButton::ControlSize::regular, dropTarget_);
    demoButton_->setLabelFont(LVTheme::font(13, QFont::DemiBold));
    demoButton_->setPadding({16, 9, 16, 9});
    buttons->addWidget(chooseFileButton_);
    buttons->addWidget(demoButton_);
    buttons->addStretch(1);
    content->addLayout(buttons);
    content->addStretch(1);
    auto* targetRow = new QHBoxLayout;
    // The target has the only nonzero stretch, so it takes the width until it reaches its maximum
    // of 740. The two side spacers then share the rest: a row 1000 wide leaves 130 on each side.
    // The row of feature cards below is centred in the same way, with a maximum of 880.
    targetRow->addStretch(0);
    targetRow->addWidget(dropTarget_, 1);
    targetRow->addStretch(0);
    dropBlock->addLayout(targetRow, 1);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    controls->addStretch(1);
    controls->addWidget(makeLabel(QStringLiteral("Delivery Target:"), LVTheme::font(12, QFont::DemiBold),
                                  LVTheme::secondaryText(), this));
    presetPicker_ = new LVPopUpPicker(this);
    presetPicker_->setAccessibleName(QStringLiteral("Preset"));
    presetPicker_->setFixedWidth(310);
    // Items go in the order of allCases, and both the activated handler and refresh use a picker
    // index as an index into that list. Sorting or filtering the items here would select the wrong
    // preset.
    for (DeliveryPreset preset : DeliveryPreset::allCases()) {
        presetPicker_->addItem(presetLabel(preset));
    }
    controls->addWidget(presetPicker_);
    // The count of 0 is a placeholder until refresh runs at the end of the constructor.
    clientListButton_ = new LVButton(clientListButtonLabel(0), QStringLiteral("text.book.closed"),
                                     LVButton::Style::bordered, LVButton::ControlSize::regular, this);
    clientListButton_->setLabelFont(LVTheme::font(12, QFont::Medium));
    controls->addWidget(clientListButton_);
    controls->addStretch(1);
    dropBlock->addLayout(controls);
    page->addLayout(dropBlock, 1);

    // Feature cards.
    auto* cardsHost = new QWidget(this);
    cardsHost->setMaximumWidth(880);
    cardsHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* cards = new QHBoxLayout(cardsHost);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(14);
    // Each card gets a stretch of 1, so the three share the row's width evenly, subject to their
    // minimum widths.
    cards->addWidget(layerCard(QStringLiteral("Layer 1 · Technical & Gamma"), QStringLiteral("bolt.shield.fill"),
                               LVTheme::pass(),
                               {QStringLiteral("1-Click Lossless NCLC / Gamma Fixer"),
                                QStringLiteral("1–3 Frame Flash & Media Offline Scan"),
                                QStringLiteral("EBU R128 LUFS, True-Peak & Mono Phase")},
                               cardsHost),
                     1);
    cards->addWidget(layerCard(QStringLiteral("Layer 2 · AI Editor's Eye"), QStringLiteral("eye.circle.fill"),
                               LVTheme::accent(),
                               {QStringLiteral("Shutterstock / Getty Watermark Radar"),
                                QStringLiteral("Lower-Third & Client Name Spellcheck"),
                                QStringLiteral("Duplicate B-Roll & Lip-Sync Drift")},
                               cardsHost),
                     1);
    cards->addWidget(layerCard(QStringLiteral("Layer 3 · Pro NLE Loop"), QStringLiteral("arrow.triangle.branch"),
                               LVTheme::warning(),
                               {QStringLiteral("1-Click Resolve CSV / EDL / FCPXML"),
                                QStringLiteral("Branded Agency 'QC Passed' PDF"),
                                QStringLiteral("Background Watch-Folder Auto-Pilot")},
                               cardsHost),
                     1);
    auto* cardsRow = new QHBoxLayout;
    cardsRow->addStretch(0);
    cardsRow->addWidget(cardsHost, 1);
    cardsRow->addStretch(0);
    page->addLayout(cardsRow);
    page->addSpacerItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(chooseFileButton_, &QAbstractButton::clicked, this, [this] { vm_.presentOpenPanel(); });
    connect(demoButton_, &QAbstractButton::clicked, this, [this] { vm_.loadAndScanDemoExport(); });
    connect(clientListButton_, &QAbstractButton::clicked, this, [this] { vm_.setShowClientDictionarySheet(true); });
    // The activated signal comes from a user's choice and not from setCurrentIndex, so refresh
    // cannot trigger this handler by moving the selection.
    connect(presetPicker_, &QComboBox::activated, this, [this](int index) {
        // Rejects -1, the index for no selection, and anything past the end before it is cast to
        // an unsigned index.
        if (index < 0 || index >= static_cast<int>(DeliveryPreset::allCases().size())) {
            return;
        }
        // Written at once and not saved: the choice lasts until some other action saves.
        ScanConfiguration config = vm_.config();
        // The preset is changed in a copy of the whole configuration, so the other settings go
        // back to the view model as they were.
        config.preset = DeliveryPreset::allCases()[static_cast<std::size_t>(index)];
        vm_.setConfig(std::move(config));
    });
    connect(&vm_, &LumivaneViewModel::configChanged, this, &DropZoneView::refresh);
    // No configChanged signal has reached the zone yet, so the first preset and client count are
    // filled in directly.
    refresh();
}

// Brings the picker and the client list button in line with the configuration. A preset that
// equals no entry of allCases leaves the picker's selection as it was.
void DropZoneView::refresh() {
    const ScanConfiguration& config = vm_.config();
    const auto& presets = DeliveryPreset::allCases();
    for (std::size_t index = 0; index < presets.size(); ++index) {
        if (presets[index] == config.preset) {
            // Keeps the picker from emitting index signals while the selection follows the
            // configuration, so listeners do not take it for a new choice.
            const QSignalBlocker blocker(presetPicker_);
            presetPicker_->setCurrentIndex(static_cast<int>(index));
        }
    }
    // The count covers the client's proper nouns; competitor brands are not part of it.
    clientListButton_->setText(clientListButtonLabel(config.clientProperNouns.size()));
    // The new text may need another width, so the layout is told to ask for the size hint again.
    clientListButton_->updateGeometry();
}

// Repaints the target on a real change and does nothing when the flag already has the value. The
// flag is stored before update is called, so the coming paint reads the new state.
void DropZoneView::setDropTargeted(bool targeted) {
    if (isDropTargeted_ != targeted) {
        isDropTargeted_ = targeted;
        dropTarget_->update();
    }
}

void DropZoneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::canvas());
}

// An empty list gives a label that says what the button is for, while 3 names give "Client List
// (3)".
QString DropZoneView::clientListButtonLabel(std::size_t count) {
    if (count == 0) {
        return QStringLiteral("Client Names / Brand List");
    }
    return QStringLiteral("Client List (%1)").arg(count);
}

// Joins the preset's raw value and its short specification, with the latter in parentheses.
QString DropZoneView::presetLabel(DeliveryPreset preset) {
    return QString::fromStdString(preset.rawValue()) + QStringLiteral(" (") + QString::fromStdString(preset.shortSpec()) +
           QStringLiteral(")");
}

// Returns the first URL that localFileFromUrl accepts and skips the others, so a web link followed
// by a file gives the file. Null mime data, data without URLs and a list with no local file all
// give an empty result. The file's existence and type are not tested here.
std::optional<std::filesystem::path> DropZoneView::firstDroppedFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return std::nullopt;
    }
    for (const QUrl& url : mime->urls()) {
        if (auto file = shell::localFileFromUrl(url)) {
            // encodeName turns the name into the bytes Qt uses for file names on the platform, and
            // the path is built from those bytes.
            return std::filesystem::path(QFile::encodeName(*file).toStdString());
        }
    }
    return std::nullopt;
}

// Shared by the drop handlers, which accept or ignore the event by the result. False means no
// local file was found and nothing was queued. When several files are dropped, the first one is
// scanned and the rest are left out.
bool DropZoneView::handleDrop(const QMimeData* mime, LumivaneViewModel& vm) {
    const auto file = firstDroppedFile(mime);
    if (!file) {
        return false;
    }
    // Accepted at once; the scan starts from the event loop, after the drop has finished.
    QMetaObject::invokeMethod(
        &vm,
        [target = QPointer<LumivaneViewModel>(&vm), path = *file] {
            // The view model may be destroyed before the queued call runs, and the QPointer is
            // then null. The path is captured by value because the local result is gone by that
            // time.
            if (target) {
                target->scanVideo(path);
            }
        },
        Qt::QueuedConnection);
    return true;
}

// Makes one feature card whose colour is used for both the symbol and the bullet dots. The card
// belongs to the given parent, and the caller still has to put it in a layout.
QWidget* DropZoneView::layerCard(const QString& title, const QString& icon, const QColor& color,
                                 const QStringList& bullets, QWidget* parent) {
    auto* card = new LayerCard(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new LVSymbolView(icon, color, LVIcons::symbolSide(13), card), 0, Qt::AlignVCenter);
    titleRow->addWidget(makeLabel(title, LVTheme::font(12.5, QFont::Bold), Qt::white, card), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    for (const QString& bullet : bullets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // Aligned to the top, so the dot stays beside the first line when the bullet's text wraps.
        row->addWidget(makeLabel(QStringLiteral("•"), LVTheme::font(11.5), color, card), 0, Qt::AlignTop);
        auto* text = makeLabel(bullet, LVTheme::font(11.5), LVTheme::secondaryText(), card);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    // The cards in a row share one height; this stretch takes the spare room in a shorter card and
    // keeps its text at the top.
    column->addStretch(1);
    return card;
}

// The highlight is cleared before the result is known, so it goes away for a refused drop as well.
void DropTarget::dropEvent(QDropEvent* event) {
    zone_.setDropTargeted(false);
    if (DropZoneView::handleDrop(event->mimeData(), zone_.vm())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace lumivane

/*
 * Builds a fixed-height row of controls and connects each button's click to one call on the view
 * model, which is held by reference and so must outlive the bar. The watch button is the one
 * control whose face changes: it is created blank and filled by refreshWatchButton, which runs at
 * the end of the constructor and again on isActiveChanged. What that face shows is decided in
 * ShellRules; this code only applies it. The small product pill measures and paints itself.
 */
#include "LumivaneKit/ui/StudioHeaderBar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ShellRules.h"

namespace lumivane {
namespace {

/// "PRE-FLIGHT QC": monospaced accent text on the accent at 15 %.
class ProductPill : public QWidget {
public:
    explicit ProductPill(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // Adds 6 pt of room left and right and 2 pt above and below, then rounds up so that the
        // text is not cut: a text 70.2 wide gives 82.2, so the pill is 83 wide.
        return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 12)),
                     static_cast<int>(std::ceil(metrics.height() + 4)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(LVTheme::withOpacity(LVTheme::accent(), 0.15));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        painter.setFont(font());
        // The pen was switched off to fill the box without an outline, and text is drawn with the
        // pen, so it has to be set again here.
        painter.setPen(LVTheme::accent());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QString text() { return QStringLiteral("PRE-FLIGHT QC"); }
    // Shared by sizeHint and paintEvent; measuring with one font and drawing with another would
    // make the pill the wrong size.
    static QFont font() { return LVTheme::font(9.5, QFont::Bold, LVFontDesign::monospaced); }
};

LVButton* headerButton(const QString& title, const QString& icon, QWidget* parent) {
    return new LVButton(title, icon, LVButton::Style::bordered, LVButton::ControlSize::small, parent);
}

}  // namespace

StudioHeaderBar::StudioHeaderBar(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);

    auto* logo = new QHBoxLayout;
    logo->setSpacing(7);
    logo->addWidget(new LVSymbolView(QStringLiteral("viewfinder.circle.fill"), LVTheme::accent(),
                                     LVIcons::symbolSide(16), this));
    logo->addWidget(makeLabel(QStringLiteral("Lumivane"), LVTheme::font(14, QFont::Bold, LVFontDesign::rounded),
                              Qt::white, this));
    logo->addWidget(new ProductPill(this));
    row->addLayout(logo);
    row->addWidget(new LVDivider(Qt::Vertical, 16, this));

    openButton_ = headerButton(QStringLiteral("Open Export"), QStringLiteral("folder.badge.plus"), this);
    batchButton_ = headerButton(QStringLiteral("Batch Folder"), QStringLiteral("square.stack.3d.up"), this);
    demoButton_ = headerButton(QStringLiteral("Live Demo"), QStringLiteral("sparkles"), this);
    demoButton_->setTint(LVTheme::accent());
    row->addWidget(openButton_);
    row->addWidget(batchButton_);
    row->addWidget(demoButton_);
    // Takes the spare width, which pushes the two buttons added after it to the right edge.
    row->addStretch(1);
    // Stays without title and icon until refreshWatchButton at the end of the constructor.
    watchButton_ = headerButton(QString(), QString(), this);
    clientListButton_ = headerButton(QStringLiteral("Client Brand List"), QStringLiteral("text.book.closed"), this);
    row->addWidget(watchButton_);
    row->addWidget(clientListButton_);

    connect(openButton_, &QAbstractButton::clicked, this, [this] { vm_.presentOpenPanel(); });
    connect(batchButton_, &QAbstractButton::clicked, this, [this] { vm_.presentBatchFolderPanel(); });
    connect(demoButton_, &QAbstractButton::clicked, this, [this] { vm_.loadAndScanDemoExport(); });
    // Only shows the dashboard; watching is started and paused there.
    connect(watchButton_, &QAbstractButton::clicked, this,
            [this] { vm_.setMonitorMode(WorkspaceMonitorMode::watchFolder); });
    connect(clientListButton_, &QAbstractButton::clicked, this, [this] { vm_.setShowClientDictionarySheet(true); });
    // The view model may have no watch service; the button then keeps its "not watching" face, and
    // a click still switches the monitor mode.
    if (WatchFolderService* watch = vm_.watchFolder()) {
        connect(watch, &WatchFolderService::isActiveChanged, this, &StudioHeaderBar::refreshWatchButton);
    }
    // The signal reports later changes only, so the first face is set by hand, once watchButton_
    // exists.
    refreshWatchButton();
}

void StudioHeaderBar::refreshWatchButton() {
    const WatchFolderService* watch = vm_.watchFolder();
    // A missing service counts as not watching.
    const shell::WatchButtonFace face = shell::watchButtonFace(watch != nullptr && watch->isActive());
    watchButton_->setText(face.title);
    watchButton_->setIconName(face.icon);
    // An empty optional takes the pass colour away again when watching stops.
    watchButton_->setTint(face.tintedPass ? std::optional<QColor>(LVTheme::pass()) : std::nullopt);
    // The two titles differ in width, so the layout has to ask for the button's size again.
    watchButton_->updateGeometry();
}

void StudioHeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.055f, 0.067f, 0.094f));
}

}  // namespace lumivane

/*
 * Shows a scan's progress on a centred card and follows two view model signals, both of which lead
 * to refresh(). That method refills the card, sizes and centres it, and shows or hides the
 * overlay, so what is visible comes from the view model and not from a flag kept here. Cancel goes
 * the same way round: it changes the view model and lets the signal close the overlay. The
 * parent's resize events arrive through an event filter.
 */
#include "LumivaneKit/ui/ScanningOverlay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ShellRules.h"

namespace lumivane {
namespace {

/// A linear progress bar 360 pt wide in the accent colour.
class ProgressBar : public QWidget {
public:
    explicit ProgressBar(QWidget* parent) : QWidget(parent) { setFixedSize(360, 6); }

    void setFraction(double fraction) {
        fraction_ = std::clamp(fraction, 0.0, 1.0);
        update();
    }
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        if (fraction_ > 0) {
            painter.setBrush(LVTheme::accent());
            // The filled part is at least 6 wide, which its two corners of radius 3 need. At 0.01
            // of 360 the share would be 3.6 and 6 is drawn; at 0.5 it is 180.
            painter.drawRoundedRect(QRectF(0, 0, std::max(6.0, width() * fraction_), height()), 3, 3);
        }
    }

private:
    double fraction_ = 0;
};

/// The card: surface fill, 1 pt border, corners of radius 14.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        painter.setClipPath(shape);
        painter.fillPath(shape, LVTheme::surface());
        painter.setPen(QPen(LVTheme::border(), 2.0));  // half inside the clip: 1 pt
        painter.drawPath(shape);
    }
};

}  // namespace

ScanningOverlay::ScanningOverlay(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    card_ = new Card(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(14);
    bar_ = new ProgressBar(card_);
    column->addWidget(bar_, 0, Qt::AlignHCenter);
    phase_ = makeLabel(QString(), LVTheme::font(14, QFont::DemiBold), Qt::white, card_);
    phase_->setAlignment(Qt::AlignHCenter);
    column->addWidget(phase_, 0, Qt::AlignHCenter);
    rate_ = makeLabel(QString(), LVTheme::font(11.5, QFont::Normal, LVFontDesign::monospaced), LVTheme::accent(), card_);
    column->addWidget(rate_, 0, Qt::AlignHCenter);
    cancelButton_ = new LVButton(QStringLiteral("Cancel"), std::nullopt, LVButton::Style::bordered,
                                 LVButton::ControlSize::small, card_);
    column->addWidget(cancelButton_, 0, Qt::AlignHCenter);

    connect(cancelButton_, &QAbstractButton::clicked, this, &ScanningOverlay::cancel);
    connect(&vm_, &LumivaneViewModel::isScanningChanged, this, &ScanningOverlay::refresh);
    connect(&vm_, &LumivaneViewModel::progressChanged, this, &ScanningOverlay::refresh);
    // A widget is not told when its parent changes size, so the overlay listens to the parent's
    // events. The parent must not be null, as it is used here and for the first geometry.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    refresh();
}

QString ScanningOverlay::phaseText() const { return phase_->text(); }

// isHidden() looks at the label's own flag. isVisible() would also be false while the overlay
// itself is hidden, and the line would then read as empty.
QString ScanningOverlay::rateText() const { return rate_->isHidden() ? QString() : rate_->text(); }

double ScanningOverlay::fraction() const { return static_cast<ProgressBar*>(bar_)->fraction(); }

QRect ScanningOverlay::cardGeometry() const { return card_->geometry(); }

void ScanningOverlay::refresh() {
    const ScanProgress& progress = vm_.progress();
    static_cast<ProgressBar*>(bar_)->setFraction(progress.fractionCompleted);
    phase_->setText(QString::fromStdString(progress.phase));
    const std::optional<QString> rate = shell::overlayRateLine(progress);
    rate_->setText(rate.value_or(QString()));
    // A hidden label takes no room in the layout, so the card gets shorter without a rate.
    rate_->setVisible(rate.has_value());
    // Follows the texts, since the card's size depends on them, and precedes the move, which needs
    // the new size. A card 412 wide in an overlay 1000 wide lands at x = 294.
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    if (vm_.isScanning()) {
        raise();
        show();
    } else {
        hide();
    }
}

void ScanningOverlay::cancel() {
    // The scan's own cancellation path clears the rest of the scanning state later.
    if (vm_.hasScanTask()) {
        vm_.cancelScan();
    }
    // Done with or without a task, so that the overlay need not wait for the scan to wind down;
    // isScanningChanged then brings refresh() to hide it.
    vm_.setIsScanning(false);
}

bool ScanningOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

void ScanningOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.68f));
    // Painted here because the card cannot draw outside its own rectangle; the card then covers
    // the middle of the shadow.
    paintSoftShadow(painter, QRectF(card_->geometry()), 14, 24, QColor::fromRgbF(0, 0, 0, 0.33f));
}

// The overlay swallows the pointer: nothing beneath it can be clicked or scrolled.
void ScanningOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
// QWidget's own handlers ignore mouse events, and an ignored one goes on to the parent widget;
// accepting it ends its way here.
void ScanningOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void ScanningOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void ScanningOverlay::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void ScanningOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace lumivane

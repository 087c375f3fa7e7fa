/*
 * Paints the audition player's current frame into a widget and reports the widget's size to the
 * player in device pixels. frameChanged only schedules a repaint; the paint then fetches the frame
 * afresh, so no picture is kept here between paints.
 */
#include "LumivaneKit/state/LivePlayerSurfaceView.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace lumivane {

LivePlayerSurfaceView::LivePlayerSurfaceView(AuditionPlayer* player, QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole
    // rectangle itself, which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setPlayer(player);
}

void LivePlayerSurfaceView::setPlayer(AuditionPlayer* player) {
    if (player == player_) return;
    disconnect(frameConnection_);
    player_ = player;
    if (player_) {
        frameConnection_ = connect(player_, &AuditionPlayer::frameChanged, this, qOverload<>(&QWidget::update));
        reportSize();
    }
    update();
}

QRectF LivePlayerSurfaceView::fittedRect(QSizeF picture, QRectF bounds) {
    if (picture.width() <= 0 || picture.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0) return {};
    // The smaller ratio lets both sides fit: 1920x1080 in 800x800 takes 800/1920, giving 800x450
    // with 175 left above and below.
    const double scale = std::min(bounds.width() / picture.width(), bounds.height() / picture.height());
    const double w = picture.width() * scale, h = picture.height() * scale;
    return {bounds.x() + (bounds.width() - w) / 2, bounds.y() + (bounds.height() - h) / 2, w, h};
}

void LivePlayerSurfaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const ImageRef frame = player_ ? player_->currentFrame() : nullptr;
    if (!frame || frame->empty()) return;
    // A view of the frame's pixels, drawn before `frame` lets go of them.
    const QImage picture(frame->pixels.data(), frame->width, frame->height, static_cast<qsizetype>(frame->stride()),
                         QImage::Format_RGB888);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(QSizeF(frame->width, frame->height), QRectF(rect())), picture);
}

void LivePlayerSurfaceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportSize();
}

void LivePlayerSurfaceView::reportSize() {
    if (!player_) return;
    // Widget sizes are logical: 400x300 at a ratio of 2 is reported as 800x600.
    const qreal ratio = devicePixelRatioF();
    player_->setSurfaceSize(QSize(qRound(width() * ratio), qRound(height() * ratio)));
}

}  // namespace lumivane

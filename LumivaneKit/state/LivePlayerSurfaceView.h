#pragma once
// The audition player's live picture: the player's current frame, aspect-fitted and centred
// on black, filling the widget. It holds no state of its own beyond the player it shows,
// and tells the player its size so that frames are scaled for it.

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "LumivaneKit/state/AuditionPlayer.h"

namespace lumivane {

class LivePlayerSurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit LivePlayerSurfaceView(AuditionPlayer* player = nullptr, QWidget* parent = nullptr);

    AuditionPlayer* player() const { return player_; }
    /// Shows another player; giving the one already shown changes nothing.
    void setPlayer(AuditionPlayer* player);

    /// Where a picture of size `picture` is drawn inside `bounds`: as large as fits with its
    /// shape kept, centred; empty when either size is empty.
    static QRectF fittedRect(QSizeF picture, QRectF bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reportSize();

    QPointer<AuditionPlayer> player_;
    QMetaObject::Connection frameConnection_;
};

}  // namespace lumivane

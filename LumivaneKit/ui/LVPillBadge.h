#pragma once
// The small rounded label that marks states, counts and names: text in the badge colour,
// an optional symbol before it, on the colour at 0.16 opacity with an outline at 0.35.
// The widget sizes itself to its content; views that paint their own content can place
// one with LVPillBadge::paint at any point.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

namespace lumivane {

class LVPillBadge : public QWidget {
    Q_OBJECT
public:
    /// The positions of a badge's parts, relative to its top-left corner.
    struct Layout {
        QSizeF size;                  // text (plus symbol and 4 pt gap) + 16 × 7
        std::optional<QRectF> icon;   // the symbol's square, when there is one
        QRectF text;
    };

    LVPillBadge(QString text, QColor color, std::optional<QString> icon = std::nullopt, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const QColor& color() const { return color_; }
    const std::optional<QString>& icon() const { return icon_; }

    /// Replaces the three fields and redraws.
    void set(QString text, QColor color, std::optional<QString> icon = std::nullopt);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// 11 pt semibold (rounded design).
    static QFont textFont();
    /// The symbol is drawn as glyphs of this size: 10 pt bold.
    static constexpr double iconPoints = 10.0;
    static Layout layout(const QString& text, bool hasIcon);
    /// Draws a badge with its top-left corner at `origin`.
    static void paint(QPainter& painter, QPointF origin, const QString& text, const QColor& color,
                      const std::optional<QString>& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
    std::optional<QString> icon_;
};

}  // namespace lumivane

#pragma once
// Small building blocks of the workspace's panels: a rounded box that holds a layout, a
// one-line label that shortens text that does not fit, and the mini switch.
//
// Main thread only.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <vector>

namespace lumivane::panel {

/// A rounded rectangle filled in one colour with a 1 pt outline; children sit in whatever
/// layout is set on it.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    /// Which part of the outline shows: only its inner half (the box is clipped to its own
    /// shape before the stroke), or all of it (the shape is inset by half the stroke).
    enum class Outline { innerHalf, whole };

    RoundedPanel(QColor fill, QColor outline, double radius, Outline mode, QWidget* parent = nullptr);

    void setColors(QColor fill, QColor outline);
    const QColor& fill() const { return fill_; }
    const QColor& outline() const { return outline_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor outline_;
    double radius_;
    Outline mode_;
};

/// One line of text that, when it does not fit, loses characters where `mode` says
/// (in the middle: "/Volumes/Job/…/Spot.mov · …"); the full text stays the tooltip.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(QFont font, QColor color, Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    /// The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    Qt::TextElideMode mode_;
};

/// Text that stays on one line while its row has room and wraps onto more lines when it
/// has not. (A plain word-wrapping QLabel asks for a narrow, many-line size even where one
/// line would fit.)
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    WrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

/// An on/off switch with its title before it, at the mini control size; checkable, and
/// clicking it toggles it.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    Switch(const QString& title, QFont titleFont, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QFont titleFont_;
};

/// Widgets laid left to right that go on over further rows when the width runs short,
/// rather than being squeezed or cut (workspace::wrapItems); each sits at its own size,
/// centred in the height of its row.
class WrappingRow : public QWidget {
    Q_OBJECT
public:
    explicit WrappingRow(int spacing, QWidget* parent = nullptr);
    void addItem(QWidget* item);
    /// Places the items again after one of them changed its size.
    void relayout();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Each item's rectangle in a row `width` wide.
    std::vector<QRect> placed(int width) const;

    int spacing_;
    std::vector<QWidget*> items_;
};

/// Makes `widget` keep its room in its layout while hidden, so that nothing around it
/// moves when it shows (a fix's result box appearing under a picture).
void keepRoomWhenHidden(QWidget& widget);

}  // namespace lumivane::panel

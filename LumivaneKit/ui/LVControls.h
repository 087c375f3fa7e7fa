#pragma once
// The controls every view builds with, painted in the product's palette: a button in the
// bordered, prominent (filled) or plain style with an optional symbol, a hairline divider,
// a text label, and a soft shadow for floating cards.
//
// Main thread only.

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QMarginsF>
#include <QWidget>
#include <optional>

namespace lumivane {

class LVButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { bordered, prominent, plain };
    enum class ControlSize { mini, small, regular };

    LVButton(const QString& title, std::optional<QString> icon = std::nullopt, Style style = Style::bordered,
             ControlSize size = ControlSize::regular, QWidget* parent = nullptr);

    Style style() const { return style_; }
    /// The tint: the fill of a prominent button, the text and symbol of the other styles.
    const std::optional<QColor>& tint() const { return tint_; }
    void setTint(std::optional<QColor> tint);
    const std::optional<QString>& iconName() const { return iconName_; }
    void setIconName(std::optional<QString> name);
    /// Replaces the control size's font (the size's own font otherwise).
    void setLabelFont(const QFont& font);
    /// Replaces the control size's padding around the label.
    void setPadding(const QMarginsF& padding);
    /// Gives the label area a fixed width (the label is centred in it).
    void setLabelWidth(std::optional<double> width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;
    double iconSide() const;

    Style style_;
    ControlSize size_;
    std::optional<QColor> tint_;
    std::optional<QString> iconName_;
    std::optional<QFont> font_;
    std::optional<QMarginsF> padding_;
    std::optional<double> labelWidth_;
    bool hovered_ = false;
};

/// A pop-up picker whose shown choice ends in "…" when the box is too narrow for it,
/// instead of being cut mid-letter; the list it opens shows every choice whole.
class LVPopUpPicker : public QComboBox {
    Q_OBJECT
public:
    explicit LVPopUpPicker(QWidget* parent = nullptr);
    /// The current choice as the box shows it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A 1 pt line in LVTheme::border: horizontal (fills the width) or vertical (fills the
/// height, or `length` tall).
class LVDivider : public QWidget {
    Q_OBJECT
public:
    explicit LVDivider(Qt::Orientation orientation, std::optional<int> length = std::nullopt,
                       QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

/// A plain area filled with one colour.
class LVFilledPane : public QWidget {
    Q_OBJECT
public:
    explicit LVFilledPane(QColor fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

/// A symbol drawn centred in a square of `side` pt.
class LVSymbolView : public QWidget {
    Q_OBJECT
public:
    LVSymbolView(QString name, QColor color, double side, QWidget* parent = nullptr);
    void setSymbol(QString name, QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QColor color_;
    double side_;
};

/// A label in `font` and `color` on a transparent background.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

/// A blurred shadow of a rounded rectangle, `blur` pt wide, drawn before the shape itself.
void paintSoftShadow(QPainter& painter, const QRectF& rect, double cornerRadius, double blur, const QColor& color);

}  // namespace lumivane

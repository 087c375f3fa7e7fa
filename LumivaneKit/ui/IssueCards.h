#pragma once
// The findings rail's cards. The list is a QListView over the filtered findings whose
// delegate paints each card, so only the cards in view are ever drawn and none is a
// widget of its own; the selected card's buttons (audition and the duplicate B-roll jumps)
// are the one persistent editor, placed over that card's button row. Qt frees a closed
// editor with deleteLater, so a button is never deleted while it handles its own click.
//
// A press on a card face selects the finding; presses on the selected card's buttons go to
// the buttons only. Main thread only.

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

#include "LumivaneKit/model/Finding.h"

namespace lumivane {

class LumivaneViewModel;
class LVButton;

/// Text broken into lines at `width`; with a line limit the last line ends in an ellipsis
/// when the text goes on.
struct WrappedText {
    QStringList lines;
    double lineHeight = 0;
    double height() const { return lines.size() * lineHeight; }
};
WrappedText wrapText(const QString& text, const QFont& font, double width, int maxLines = 0);

/// Where everything of one card lies, relative to the card's top-left corner.
struct IssueCardLayout {
    double height = 0;
    QRectF symbol;
    QRectF timecode;
    QRectF category;
    QRectF title;
    WrappedText titleText;
    QRectF detail;
    WrappedText detailText;
    std::optional<QRectF> fixSymbol;  // selected card with a suggested fix
    std::optional<QRectF> fixText;
    WrappedText fixLines;
    std::optional<QRectF> buttons;    // selected card only
};

/// The card of `issue` at `width` points; `buttonsSize` is the size of the button row.
IssueCardLayout issueCardLayout(const QCIssue& issue, bool selected, double width, QSizeF buttonsSize);

/// The filtered findings and which one is selected.
class IssueCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QCIssue& issue(int row) const { return issues_[static_cast<std::size_t>(row)]; }
    bool isSelected(int row) const;
    std::optional<int> selectedRow() const;

    /// Replaces the list (a reset: every editor closes).
    void setIssues(std::vector<QCIssue> issues, std::optional<Uuid> selected);
    /// Moves the selection; returns the rows whose card changed.
    std::vector<int> setSelected(std::optional<Uuid> selected);

private:
    std::vector<QCIssue> issues_;
    std::optional<Uuid> selected_;
};

/// The selected card's button row.
class IssueCardButtons : public QWidget {
    Q_OBJECT
public:
    IssueCardButtons(LumivaneViewModel& vm, const QCIssue& issue, QWidget* parent = nullptr);

    LVButton* auditionButton() const { return audition_; }
    /// The two jump buttons, or none.
    LVButton* firstShotButton() const { return firstShot_; }
    LVButton* duplicateButton() const { return duplicate_; }

    /// The row's size for a finding (the same for every finding of a category and metadata).
    static QSizeF rowSize(const QCIssue& issue);

private:
    LVButton* audition_ = nullptr;
    LVButton* firstShot_ = nullptr;
    LVButton* duplicate_ = nullptr;
};

class IssueCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    IssueCardDelegate(LumivaneViewModel& vm, QListView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    /// The card face inside a row's rectangle (rows carry the gaps and the column padding).
    QRectF cardRect(const QRect& rowRect, const QModelIndex& index) const;
    /// Tells the view that a row's card changed size.
    void cardChanged(const QModelIndex& index) { emit sizeHintChanged(index); }

private:
    const IssueCardModel& model(const QModelIndex& index) const;
    double cardWidth() const;

    LumivaneViewModel& vm_;
    QListView& view_;
};

/// The card column: a press released on the same card face selects its finding.
class IssueCardList : public QListView {
    Q_OBJECT
public:
    explicit IssueCardList(QWidget* parent = nullptr);

    /// The card face of a row in viewport coordinates (empty when the row is not laid out).
    QRectF cardRect(int row) const;

signals:
    void cardClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<int> cardAt(QPointF point) const;

    std::optional<int> pressedRow_;
};

}  // namespace lumivane

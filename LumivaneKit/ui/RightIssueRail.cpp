/*
 * Builds the rail from header, stack and footer once, then keeps it in step with the view model. A
 * click on a chip or a card calls the view model and alters nothing on screen itself; the view
 * model's signals lead back to one of two refresh paths. A new report, layer filter or search
 * query refills everything through refreshList(), while a new selection goes through
 * refreshSelection(), which works on the affected rows. Both end in openSelectedEditor(), because
 * the selected card is shown as an open item editor.
 */
#include "LumivaneKit/ui/RightIssueRail.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/IssueCards.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/ShellRules.h"
#include "LumivaneKit/ui/WorkspaceRules.h"

namespace lumivane {
namespace {

// The model is told the selection by id and not by row, since a finding can sit at another row
// once the filter or the search changes.
std::optional<Uuid> selectedId(const LumivaneViewModel& vm) {
    const std::optional<QCIssue>& selected = vm.selectedIssue();
    return selected ? std::optional<Uuid>(selected->id) : std::nullopt;
}

}  // namespace

// ---- Filter chip ----------------------------------------------------------------------

FilterChipButton::FilterChipButton(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void FilterChipButton::setFace(const QString& title, bool selected) {
    setText(title);
    selected_ = selected;
    // The size hint follows the title, so the layout has to hear of a new one; the selected flag
    // alters just the look.
    updateGeometry();
    update();
}

QFont FilterChipButton::chipFont() const { return LVTheme::font(11, selected_ ? QFont::Bold : QFont::Medium); }

QSize FilterChipButton::sizeHint() const {
    // Sized for the bold face so that selecting a chip does not move its neighbours.
    const QFontMetricsF metrics(LVTheme::font(11, QFont::Bold));
    // The 18 and 8 are the room around the text, 9 at either side and 4 above and below. Rounding
    // up avoids a clipped title: one 40.3 wide gives 58.3 and so 59.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 18)),
                 static_cast<int>(std::ceil(metrics.height() + 8)));
}

void FilterChipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, selected_ ? LVTheme::withOpacity(LVTheme::accent(), 0.22) : LVTheme::elevated());
    painter.setFont(chipFont());
    painter.setPen(selected_ ? LVTheme::accent() : LVTheme::secondaryText());
    painter.drawText(bounds, Qt::AlignCenter, text());
}

// ---- Chip row -------------------------------------------------------------------------

FilterChipRow::FilterChipRow(QWidget* parent) : panel::WrappingRow(6, parent) {}

void FilterChipRow::addChip(FilterChipButton* chip) {
    // The order of adding counts, because refreshList() matches chips to faces by position.
    chips_.push_back(chip);
    addItem(chip);
}

// ---- Rail -----------------------------------------------------------------------------

RightIssueRail::RightIssueRail(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(new LVDivider(Qt::Horizontal, std::nullopt, this));

    // The stack comes before its pages, which take it as their parent; buildEmptyState() reads
    // body_ for that.
    body_ = new QStackedWidget(this);
    list_ = new IssueCardList(body_);
    model_ = new IssueCardModel(list_);
    list_->setModel(model_);
    delegate_ = new IssueCardDelegate(vm_, *list_);
    list_->setItemDelegate(delegate_);
    body_->addWidget(list_);
    emptyState_ = buildEmptyState();
    body_->addWidget(emptyState_);
    column->addWidget(body_, 1);

    column->addWidget(new LVDivider(Qt::Horizontal, std::nullopt, this));
    column->addWidget(buildFooter());

    connect(list_, &IssueCardList::cardClicked, this, [this](int row) {
        if (row < 0 || row >= model_->rowCount()) return;
        const QCIssue issue = model_->issue(row);  // a copy: the rail may rebuild during the call
        vm_.selectIssue(issue);
    });
    connect(&vm_, &LumivaneViewModel::reportChanged, this, &RightIssueRail::refreshList);
    connect(&vm_, &LumivaneViewModel::layerFilterChanged, this, &RightIssueRail::refreshList);
    connect(&vm_, &LumivaneViewModel::searchQueryChanged, this, &RightIssueRail::refreshList);
    connect(&vm_, &LumivaneViewModel::selectedIssueChanged, this, &RightIssueRail::refreshSelection);
    // Comes last, because it writes to the caption, the chips, the marker button and the stack,
    // which must exist by now. It also picks up a report that was there before the rail.
    refreshList();
}

QWidget* RightIssueRail::buildHeader() {
    auto* header = new QWidget(this);
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    caption_ = makeLabel(QString(), LVTheme::font(11, QFont::Bold), LVTheme::secondaryText(), header);
    top->addWidget(caption_);
    top->addStretch(1);
    brandList_ = new LVButton(QStringLiteral("Brand List"), QStringLiteral("text.book.closed"),
                              LVButton::Style::bordered, LVButton::ControlSize::mini, header);
    brandList_->setLabelFont(LVTheme::font(11));
    connect(brandList_, &LVButton::clicked, this, [this] { vm_.setShowClientDictionarySheet(true); });
    top->addWidget(brandList_);
    rows->addLayout(top);

    chipRow_ = new FilterChipRow(header);
    // One chip more than there are layers: index 0 carries no layer and so lifts the filter, and
    // index i stands for layer i - 1. The faces used in refreshList() have to come in this same
    // order.
    for (std::size_t i = 0; i < 1 + QCLayer::allCases().size(); ++i) {
        auto* chip = new FilterChipButton(chipRow_);
        const std::optional<QCLayer> layer =
            i == 0 ? std::nullopt : std::optional<QCLayer>(QCLayer::allCases()[i - 1]);
        // The chip does not mark itself. The view model reports the new filter with
        // layerFilterChanged, and refreshList() then sets the faces, so that the marked chip and
        // the filter agree.
        connect(chip, &FilterChipButton::clicked, this, [this, layer] { vm_.setLayerFilter(layer); });
        chipRow_->addChip(chip);
    }
    rows->addWidget(chipRow_);
    return header;
}

QWidget* RightIssueRail::buildEmptyState() {
    auto* empty = new QWidget(body_);
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new LVSymbolView(QStringLiteral("checkmark.seal.fill"), LVTheme::pass(), 36 * 1.2, empty), 0,
                      Qt::AlignHCenter);
    column->addWidget(makeLabel(QString::fromUtf8(workspace::kEmptyStateTitle), LVTheme::font(16, QFont::Bold),
                                Qt::white, empty),
                      0, Qt::AlignHCenter);
    QLabel* text = makeLabel(QString::fromUtf8(workspace::kEmptyStateText), LVTheme::font(12),
                             LVTheme::secondaryText(), empty);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    // Added without an alignment so that the label gets the full column width to wrap in; its own
    // alignment centres the lines.
    column->addWidget(text);
    column->addStretch(1);
    return empty;
}

QWidget* RightIssueRail::buildFooter() {
    auto* footer = new LVFilledPane(LVTheme::withOpacity(LVTheme::elevated(), 0.6), this);
    auto* rows = new QVBoxLayout(footer);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    const QFont labelFont = LVTheme::font(12, QFont::DemiBold);

    markerButton_ = new LVButton(QStringLiteral("Export NLE Markers"), QStringLiteral("arrow.down.doc.fill"),
                                 LVButton::Style::bordered, LVButton::ControlSize::regular, footer);
    markerButton_->setLabelFont(labelFont);
    markerButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    markerMenu_ = new QMenu(markerButton_);
    for (const MarkerExportFormat format : MarkerExportFormat::allCases()) {
        // The action holds its own copy of the format, as the loop variable is gone by the time
        // the menu is used. menuItemText() keeps an ampersand in the name from turning into a
        // shortcut mark.
        markerMenu_->addAction(shell::menuItemText(QString::fromStdString(format.rawValue())), this,
                               [this, format] { vm_.exportMarkers(format); });
    }
    // popup() returns at once and does not wait for a choice, unlike exec(). The point (0, height)
    // is the button's lower left corner, so the menu opens below it.
    connect(markerButton_, &LVButton::clicked, this,
            [this] { markerMenu_->popup(markerButton_->mapToGlobal(QPoint(0, markerButton_->height()))); });
    buttons->addWidget(markerButton_, 1);

    certificateButton_ = new LVButton(QStringLiteral("QC PDF Certificate"), QStringLiteral("doc.richtext.fill"),
                                      LVButton::Style::prominent, LVButton::ControlSize::regular, footer);
    certificateButton_->setLabelFont(labelFont);
    certificateButton_->setTint(LVTheme::accent());
    certificateButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(certificateButton_, &LVButton::clicked, this, [this] { vm_.exportPDFCertificate(); });
    buttons->addWidget(certificateButton_, 1);
    rows->addLayout(buttons);

    QLabel* note =
        makeLabel(QString::fromUtf8(workspace::kExportNote), LVTheme::font(10.5), LVTheme::secondaryText(), footer);
    note->setWordWrap(true);
    rows->addWidget(note);
    return footer;
}

bool RightIssueRail::showsEmptyState() const { return body_->currentWidget() == emptyState_; }

void RightIssueRail::refreshList() {
    const std::optional<ScanReport>& report = vm_.report();
    // One filtered copy serves the caption, the cards and the choice of page, so that the three
    // cannot disagree.
    const std::vector<QCIssue> listed = vm_.filteredIssues();
    caption_->setText(workspace::railCaption(listed.size()));
    if (report) {
        const std::vector<workspace::FilterChip> faces = workspace::filterChips(*report, vm_.layerFilter());
        const std::vector<FilterChipButton*>& chips = chipRow_->chips();
        for (std::size_t i = 0; i < chips.size() && i < faces.size(); ++i) {
            chips[i]->setFace(faces[i].title, faces[i].selected);
        }
        // New titles change the widths of the chips, which can move the row breaks.
        chipRow_->relayout();
    }
    markerButton_->setEnabled(report && workspace::markerMenuEnabled(*report));
    // The selection goes in together with the list, so that openSelectedEditor() below finds its
    // row among the new cards.
    model_->setIssues(listed, selectedId(vm_));
    body_->setCurrentWidget(listed.empty() ? emptyState_ : static_cast<QWidget*>(list_));
    openSelectedEditor();
}

void RightIssueRail::refreshSelection() {
    // The old row has to be read before setSelected() replaces it; afterwards its editor could not
    // be found through the model and would stay open on a card that is no longer selected.
    const std::optional<int> before = model_->selectedRow();
    if (before) list_->closePersistentEditor(model_->index(*before));
    for (const int row : model_->setSelected(selectedId(vm_))) delegate_->cardChanged(model_->index(row));
    openSelectedEditor();
}

void RightIssueRail::openSelectedEditor() {
    // With no selected row there is nothing to open. A row that already has its editor gets no
    // second one, so both refresh paths may end here.
    if (const std::optional<int> row = model_->selectedRow()) list_->openPersistentEditor(model_->index(*row));
}

void RightIssueRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::surface());
}

}  // namespace lumivane

/*
 * Lets the user edit two word lists of the scan configuration as plain text, one entry per line.
 * The editors are filled from the model each time the sheet is shown, and nothing is written back
 * until Save, which stores both lists, persists the settings, closes the sheet and scans the
 * loaded movie again. Cancel and Escape only close it, so their edits are lost at the next
 * showing. Closing clears the model's flag first and then hides whatever window holds the sheet.
 */
#include "LumivaneKit/ui/ClientDictionarySheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include <filesystem>

#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVTheme.h"

namespace lumivane {

namespace {

// A carriage return and line feed pair counts as two separators; the empty piece between them is
// dropped by the caller.
bool isLineSeparator(char16_t unit) {
    switch (unit) {
        case u'\n':      // line feed
        case u'\v':      // line tabulation
        case u'\f':      // form feed
        case u'\r':      // carriage return
        case u'\u0085':  // next line
        case u'\u2028':  // line separator
        case u'\u2029':  // paragraph separator
            return true;
        default:
            return false;
    }
}

QPlainTextEdit* makeEditor(double height, QWidget* parent) {
    auto* editor = new QPlainTextEdit(parent);
    editor->setFont(LVTheme::font(12.5, QFont::Normal, LVFontDesign::monospaced));
    editor->setFixedHeight(static_cast<int>(height));
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QColor border = LVTheme::border();
    const QColor fill = LVTheme::surface();
    // Only the alpha of the border colour is used, with white written in as the colour itself. The
    // arg() calls format numbers with a decimal point in any locale, as a style sheet needs.
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgb(%1, %2, %3); color: white;"
                                         " border: 1px solid rgba(255, 255, 255, %4); border-radius: 6px;"
                                         " padding: 2px; }")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(border.alphaF()));
    return editor;
}

}  // namespace

// Cuts at each separator, trims the pieces and drops the blank ones. " Ana \r\n\nBo" gives the
// pieces " Ana ", "", "" and "Bo", and so the entries "Ana" and "Bo". Order and duplicates are
// kept.
std::vector<std::string> ClientDictionarySheet::entriesFromText(const QString& text) {
    std::vector<std::string> entries;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QString piece = text.mid(start, end - start).trimmed();
        if (!piece.isEmpty()) entries.push_back(piece.toStdString());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineSeparator(text[i].unicode())) {
            take(i);
            start = i + 1;
        }
    }
    // The last line usually has no separator after it, so it is taken here; after a trailing
    // separator this piece is empty and dropped.
    take(text.size());
    return entries;
}

// The reverse of entriesFromText() for trimmed, non-empty entries without line separators; an
// entry holding a separator would come back as several.
QString ClientDictionarySheet::textFromEntries(const std::vector<std::string>& entries) {
    QStringList lines;
    for (const std::string& entry : entries) lines.push_back(QString::fromStdString(entry));
    return lines.join(QChar(u'\n'));
}

ClientDictionarySheet::ClientDictionarySheet(LumivaneViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm) {
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    column->addWidget(makeLabel(QStringLiteral("Client Brand Names & Privacy Clearance List"),
                                LVTheme::font(17, QFont::Bold), Qt::white, this));
    QLabel* hint = makeLabel(
        QStringLiteral("Paste exact client CEO names, product spellings, and titles (one per line). Lumivane checks "
                       "every on-screen lower-third against this list to catch embarrassing typos like 'Rafeal' "
                       "instead of 'Rafael'."),
        LVTheme::font(12), LVTheme::secondaryText(), this);
    hint->setWordWrap(true);
    column->addWidget(hint);

    column->addWidget(makeLabel(QStringLiteral("Approved Client Names & Brands (1 per line)"),
                                LVTheme::font(11.5, QFont::Bold), Qt::white, this));
    // Both editors stay empty until showEvent() fills them.
    namesEditor_ = makeEditor(110, this);
    column->addWidget(namesEditor_);

    column->addWidget(makeLabel(QStringLiteral("Forbidden Competitor Brands for Privacy / Legal Radar (1 per line)"),
                                LVTheme::font(11.5, QFont::Bold), Qt::white, this));
    competitorsEditor_ = makeEditor(80, this);
    column->addWidget(competitorsEditor_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Painted buttons take part in no default-button handling, so Enter stays with the
    // editors, and neither has a shortcut.
    auto* cancel = new LVButton(QStringLiteral("Cancel"), std::nullopt, LVButton::Style::bordered,
                                LVButton::ControlSize::regular, this);
    auto* save = new LVButton(QStringLiteral("Save & Apply"), std::nullopt, LVButton::Style::prominent,
                              LVButton::ControlSize::regular, this);
    save->setTint(LVTheme::accent());
    // A title with "&" would otherwise make Alt+Space its mnemonic.
    save->setShortcut(QKeySequence());
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    cancelButton_ = cancel;
    saveButton_ = save;

    connect(cancel, &QAbstractButton::clicked, this, &ClientDictionarySheet::dismiss);
    connect(save, &QAbstractButton::clicked, this, &ClientDictionarySheet::saveAndApply);
}

// Refilling on each real showing throws away edits left from a cancelled one.
void ClientDictionarySheet::showEvent(QShowEvent* event) {
    // A window coming back from the task bar is not the sheet being shown again.
    if (!event->spontaneous()) fillFromConfiguration();
    QWidget::showEvent(event);
}

void ClientDictionarySheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The key ends here. The base class would ignore it, and Qt would then offer it to the
        // parent widget as well.
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Replaces the whole text, which also clears the undo history, so undo cannot bring back an
// earlier showing's edits.
void ClientDictionarySheet::fillFromConfiguration() {
    namesEditor_->setPlainText(textFromEntries(vm_.config().clientProperNouns));
    competitorsEditor_->setPlainText(textFromEntries(vm_.config().forbiddenCompetitors));
}

void ClientDictionarySheet::saveAndApply() {
    // Starts from a copy of the current configuration, so settings this sheet does not edit are
    // kept.
    ScanConfiguration names = vm_.config();
    names.clientProperNouns = entriesFromText(namesEditor_->toPlainText());
    vm_.setConfig(std::move(names));
    // Read again after the first setConfig(), so this copy already holds the new names; one taken
    // before it would put the old names back.
    ScanConfiguration competitors = vm_.config();
    competitors.forbiddenCompetitors = entriesFromText(competitorsEditor_->toPlainText());
    vm_.setConfig(std::move(competitors));
    // Comes after both lists are set, so the two are saved together.
    vm_.persistSettings();
    dismiss();
    // Scanned again even when neither list changed, so the report always reflects them.
    if (const auto& report = vm_.report()) {
        // A copy, because the path lives in the report that a new scan may replace.
        const std::filesystem::path movie = report->mediaInfo.url;
        vm_.scanVideo(movie);
    }
}

// Clears the flag in every case, then closes by how the sheet is hosted: a visible dialog is
// rejected, and a sheet that is its own window hides. Inside another kind of window only the flag
// changes.
void ClientDictionarySheet::dismiss() {
    vm_.setShowClientDictionarySheet(false);
    QWidget* top = window();
    if (auto* dialog = qobject_cast<QDialog*>(top)) {
        // A dialog that already closed in response to the flag is not rejected a second time.
        if (dialog->isVisible()) dialog->reject();
    } else if (top == this) {
        hide();
    }
}

}  // namespace lumivane

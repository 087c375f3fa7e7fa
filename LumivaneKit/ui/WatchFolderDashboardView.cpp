/*
 * Builds the watch-folder page once and then keeps it in step with the watch service and the view
 * model. User input goes to a setter followed by persistSettings; change signals come back to the
 * refresh and rebuild methods, which also run once at the end of the constructor. Fields and
 * switches are updated in place, while folder and job rows are thrown away and made anew. The
 * static functions turn state into texts and colours without touching widgets. The view model must
 * have a watch service and outlive the page.
 */
#include "LumivaneKit/ui/WatchFolderDashboardView.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "LumivaneKit/automation/WatchFolderService.h"
#include "LumivaneKit/state/LumivaneViewModel.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LVIcons.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/LVTheme.h"

namespace lumivane {
namespace {

// Passes the path's bytes through Qt's file-name decoding, so that names with letters outside
// ASCII read as they do elsewhere in Qt.
QString pathText(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

/// A rounded panel: `fill`, corner radius `radius`, and a 1 pt outline when `outlined`.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(QColor fill, double radius, bool outlined, QWidget* parent)
        : QWidget(parent), fill_(std::move(fill)), radius_(radius), outlined_(outlined) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        // Set before both painting steps: the fill stays inside the rounded corners, and whatever
        // lies behind the widget shows through outside them.
        painter.setClipPath(shape);
        painter.fillPath(shape, fill_);
        if (outlined_) {
            painter.setPen(QPen(LVTheme::border(), 2.0));  // half of it falls outside the clip: 1 pt
            painter.drawPath(shape);
        }
    }

private:
    QColor fill_;
    double radius_;
    bool outlined_;
};

/// A card of the page: surface fill, hairline outline, corner radius 10, 14 pt padding,
/// a column 10 pt apart.
RoundedPanel* makeCard(QWidget* parent, QVBoxLayout*& column) {
    // The layout is installed on the card, which owns it; `column` hands it back so that the
    // caller can fill the card.
    auto* card = new RoundedPanel(LVTheme::surface(), 10, true, parent);
    column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    return card;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    return makeLabel(text, LVTheme::font(11, QFont::Bold), LVTheme::secondaryText(), parent);
}

/// A folder path on one line, shortened in the middle to the width it gets.
class MiddleElidedLabel : public QWidget {
public:
    MiddleElidedLabel(std::filesystem::path path, QWidget* parent) : QWidget(parent), path_(std::move(path)) {
        setFont(LVTheme::font(12, QFont::Normal, LVFontDesign::monospaced));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The tooltip keeps the whole path readable when the painted one is shortened.
        setToolTip(pathText(path_));
    }
    QSize sizeHint() const override {
        // Asks for the width of the whole path, while the minimum below lets the layout squeeze
        // the label to 40, so a long path does not force the card wider.
        return {fontMetrics().horizontalAdvance(pathText(path_)), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Qt::white);
        // The shortening is worked out at each paint from the current width, so a resize needs no
        // extra handling.
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         WatchFolderDashboardView::fittedPath(path_, font(), width()));
    }

private:
    std::filesystem::path path_;
};

/// The small indeterminate progress indicator of a running job: an arc that turns.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        // A child of the spinner, so the ticking ends when the row is deleted.
        auto* timer = new QTimer(this);
        timer->setInterval(80);
        connect(timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 80 ms make one turn in about a second; the remainder
            // keeps the angle below 360.
            angle_ = (angle_ + 30) % 360;
            update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The inset keeps the 2 pt pen, which reaches 1 pt beyond the line, inside the widget.
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(LVTheme::withOpacity(Qt::white, 0.15), 2.0));
        painter.drawEllipse(ring);
        painter.setPen(QPen(LVTheme::secondaryText(), 2.0, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // makes the arc turn clockwise. At angle_ 30 it starts at -480 and spans 1600, which is
        // 100 degrees.
        painter.drawArc(ring, -angle_ * 16, 100 * 16);
    }

private:
    int angle_ = 0;
};

/// A switch in front of its label; the label wraps within the card, and a press on it
/// works the switch as a press on the box does.
class SwitchLabel : public QLabel {
public:
    // The box is not owned here; addSwitch gives both the same parent, so they live equally long.
    SwitchLabel(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), box_(box) {
        setFont(LVTheme::font(12));
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setBuddy(box);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && box_->isEnabled()) {
            // Uses click() and not setChecked(), because the page saves a setting on the clicked
            // signal, which setChecked() does not emit.
            box_->click();
        }
    }

private:
    QCheckBox* box_;
};

QCheckBox* addSwitch(const QString& label, QVBoxLayout* column, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* box = new QCheckBox(parent);
    // The box carries no text of its own, so assistive tools get the label's words from here.
    box->setAccessibleName(label);
    // Keeps the box beside the first line when the label wraps over several.
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(new SwitchLabel(label, box, parent), 1);
    column->addLayout(row);
    return box;
}

QLineEdit* makeField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(false);
    return field;
}

/// Replaces the field's text only when it differs, so that the cursor of a field being
/// typed into stays where it is.
void showText(QLineEdit* field, const QString& text) {
    if (field->text() != text) {
        // Holds back textChanged while the model's value is shown. The page's own handlers listen
        // to textEdited, which setText does not emit.
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

void showChecked(QCheckBox* box, bool checked) {
    if (box->isChecked() != checked) {
        // Holds back toggled in the same way; the clicked signal the page listens to is not
        // emitted by setChecked.
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
}

/// Removes every item of the list; widgets go through deleteLater, because the press
/// that led here may still be inside one of them.
void clearList(QVBoxLayout* list) {
    // takeAt returns null once the list is empty, which ends the loop; an empty list is fine.
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, and until then the old row is still a child of
            // the card; hiding it keeps it from showing among the new rows.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller. It is only the layout's holder of the widget,
        // so it can go at once.
        delete item;
    }
}

}  // namespace

WatchFolderDashboardView::WatchFolderDashboardView(LumivaneViewModel& vm, QWidget* parent)
    : QWidget(parent), vm_(vm) {
    // The page cannot work without the service, so it has to exist before this constructor runs.
    WatchFolderService& watcher = *vm_.watchFolder();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width, which is what makes the texts wrap and the folder
    // paths shorten.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette canvas = scroll->palette();
    canvas.setColor(QPalette::Window, LVTheme::canvas());
    scroll->setPalette(canvas);
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(canvas);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);
    scroll->setWidget(page);
    // Must come after setWidget, which switches the page's own background filling on.
    page->setAutoFillBackground(false);  // the viewport paints the canvas behind the cards

    // Header row.
    auto* header = new QHBoxLayout;
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    titleLine->addWidget(makeLabel(QStringLiteral("Watch-Folder Auto-Pilot"), LVTheme::font(20, QFont::Bold),
                                   Qt::white, page));
    // Blank for now, like the start button below; refreshHeader gives both their first content at
    // the end of the constructor.
    statusBadge_ = new LVPillBadge(QString(), LVTheme::secondaryText(), std::nullopt, page);
    titleLine->addWidget(statusBadge_, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    titleBlock->addLayout(titleLine);
    auto* intro = makeLabel(
        QStringLiteral("Point Lumivane at your Resolve or Premiere Exports/ folder. Every finished render is silently "
                       "scanned in the background, popping a macOS pass/alert notification + branded QC PDF."),
        LVTheme::font(12.5), LVTheme::secondaryText(), page);
    intro->setWordWrap(true);
    titleBlock->addWidget(intro);
    // The stretch gives the titles the spare width, and the button keeps its own size.
    header->addLayout(titleBlock, 1);
    header->addSpacing(12);
    startButton_ = new LVButton(QString(), std::nullopt, LVButton::Style::prominent, LVButton::ControlSize::regular,
                                page);
    startButton_->setLabelFont(LVTheme::font(13, QFont::Bold));
    header->addWidget(startButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Row of two cards.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(14);
    QVBoxLayout* foldersColumn = nullptr;
    auto* foldersCard = makeCard(page, foldersColumn);
    // Keeps the card from growing taller than its content when the settings card beside it is
    // taller.
    foldersCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* foldersTitle = new QHBoxLayout;
    foldersTitle->addWidget(sectionTitle(QStringLiteral("WATCHED EXPORT FOLDERS"), foldersCard));
    foldersTitle->addStretch(1);
    addFolderButton_ = new LVButton(QStringLiteral("Add Exports Folder…"), QStringLiteral("folder.badge.plus"),
                                    LVButton::Style::bordered, LVButton::ControlSize::small, foldersCard);
    foldersTitle->addWidget(addFolderButton_);
    foldersColumn->addLayout(foldersTitle);
    auto* emptyFolders = makeLabel(
        QStringLiteral("No folders watched yet. Click 'Add Exports Folder…' to monitor your Premiere / DaVinci Resolve "
                       "render output directory."),
        LVTheme::font(12), LVTheme::secondaryText(), foldersCard);
    emptyFolders->setWordWrap(true);
    emptyFolders->setContentsMargins(0, 16, 0, 16);
    // Kept as a member so that rebuildFolders can show the text only while there are no folders.
    folderEmptyText_ = emptyFolders;
    foldersColumn->addWidget(emptyFolders);
    // The rows get a layout of their own, so clearList can empty it without removing the title or
    // the empty text.
    folderList_ = new QVBoxLayout;
    folderList_->setSpacing(6);
    foldersColumn->addLayout(folderList_);
    cards->addWidget(foldersCard, 1, Qt::AlignTop);

    QVBoxLayout* settingsColumn = nullptr;
    auto* settingsCard = makeCard(page, settingsColumn);
    // The settings keep this width, and the folders card, added with stretch 1, takes the rest of
    // the row.
    settingsCard->setFixedWidth(360);
    settingsColumn->addWidget(sectionTitle(QStringLiteral("AGENCY CERTIFICATE & ALERTS"), settingsCard));
    agencyField_ = makeField(QStringLiteral("Agency / Studio Name"), settingsCard);
    operatorField_ = makeField(QStringLiteral("QC Operator Name (optional)"), settingsCard);
    webhookField_ = makeField(webhookPlaceholder(), settingsCard);
    // Only the display is masked; text() and textEdited still carry the real characters.
    webhookField_->setEchoMode(QLineEdit::Password);
    settingsColumn->addWidget(agencyField_);
    settingsColumn->addWidget(operatorField_);
    settingsColumn->addWidget(webhookField_);
    pdfSwitch_ = addSwitch(QStringLiteral("Auto-save Branded QC Certificate PDF to _Lumivane_QC/"), settingsColumn,
                           settingsCard);
    markersSwitch_ = addSwitch(QStringLiteral("Auto-save DaVinci Resolve Marker CSV on issues"), settingsColumn,
                               settingsCard);
    cards->addWidget(settingsCard, 0, Qt::AlignTop);
    column->addLayout(cards);

    // Activity feed.
    QVBoxLayout* feedColumn = nullptr;
    auto* feedCard = makeCard(page, feedColumn);
    feedTitle_ = sectionTitle(QString(), feedCard);
    feedColumn->addWidget(feedTitle_);
    auto* emptyFeed = makeLabel(QStringLiteral("Waiting for new exports… Render a video into a watched folder to "
                                               "trigger automatic pre-flight checks."),
                                LVTheme::font(12), LVTheme::secondaryText(), feedCard);
    emptyFeed->setWordWrap(true);
    emptyFeed->setContentsMargins(0, 12, 0, 12);
    jobEmptyText_ = emptyFeed;
    feedColumn->addWidget(emptyFeed);
    // Separate from feedColumn for the same reason as the folder list: rebuildJobs empties it
    // completely.
    jobList_ = new QVBoxLayout;
    jobList_->setSpacing(8);
    feedColumn->addLayout(jobList_);
    column->addWidget(feedCard);
    // Takes the spare height below the feed, so the cards stay at the top of a tall window.
    column->addStretch(1);

    // User edits write the value and save; refreshes from the model never do.
    connect(startButton_, &QAbstractButton::clicked, this, &WatchFolderDashboardView::toggleActive);
    connect(addFolderButton_, &QAbstractButton::clicked, this, [this] { vm_.pickWatchFolder(); });
    // Runs at each keystroke. The configuration is copied, one value changed and the whole handed
    // back, so the other settings are kept. A refresh that follows finds the same text in the
    // field and leaves the cursor alone.
    connect(agencyField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        ScanConfiguration config = vm_.config();
        config.agencyName = text.toStdString();
        vm_.setConfig(std::move(config));
        vm_.persistSettings();
    });
    connect(operatorField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        ScanConfiguration config = vm_.config();
        config.operatorName = text.toStdString();
        vm_.setConfig(std::move(config));
        vm_.persistSettings();
    });
    // The webhook address and the two switches belong to the watch service, not to the
    // configuration, so they go through its setters.
    connect(webhookField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        vm_.watchFolder()->setSlackWebhookURL(text.toStdString());
        vm_.persistSettings();
    });
    // `on` is the state after the press. The signal comes from a press on the box, from the
    // keyboard and from click() in SwitchLabel, but not from showChecked.
    connect(pdfSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        vm_.watchFolder()->setAutoExportPDF(on);
        vm_.persistSettings();
    });
    connect(markersSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        vm_.watchFolder()->setAutoExportResolveMarkers(on);
        vm_.persistSettings();
    });

    // The service's signals each update only the part that shows their value; the three settings
    // signals and configChanged share one refresh.
    connect(&watcher, &WatchFolderService::isActiveChanged, this, &WatchFolderDashboardView::refreshHeader);
    connect(&watcher, &WatchFolderService::watchedFoldersChanged, this, &WatchFolderDashboardView::rebuildFolders);
    connect(&watcher, &WatchFolderService::jobsChanged, this, &WatchFolderDashboardView::rebuildJobs);
    connect(&watcher, &WatchFolderService::autoExportPDFChanged, this, &WatchFolderDashboardView::refreshSettings);
    connect(&watcher, &WatchFolderService::autoExportResolveMarkersChanged, this,
            &WatchFolderDashboardView::refreshSettings);
    connect(&watcher, &WatchFolderService::slackWebhookURLChanged, this, &WatchFolderDashboardView::refreshSettings);
    connect(&vm_, &LumivaneViewModel::configChanged, this, &WatchFolderDashboardView::refreshSettings);
    // Signals tell of later changes only, so the present state is brought in by hand. This has to
    // follow the creation of the widgets, which these methods use without checking.
    refreshHeader();
    refreshSettings();
    rebuildFolders();
    rebuildJobs();
}

// ---- Pure texts ----------------------------------------------------------------------------

WatchFolderDashboardView::Badge WatchFolderDashboardView::statusBadge(bool isActive) {
    if (isActive) {
        return {QStringLiteral("MONITORING LIVE"), LVTheme::pass()};
    }
    return {QStringLiteral("PAUSED"), LVTheme::secondaryText()};
}

WatchFolderDashboardView::StartButton WatchFolderDashboardView::startButton(bool isActive) {
    // The button names what a press will do, the badge what is going on now: while active, the
    // badge says "MONITORING LIVE" and the button "Pause Auto-Pilot".
    if (isActive) {
        return {QStringLiteral("Pause Auto-Pilot"), QStringLiteral("pause.circle.fill"), LVTheme::warning()};
    }
    return {QStringLiteral("Start Auto-Pilot"), QStringLiteral("play.circle.fill"), LVTheme::pass()};
}

QString WatchFolderDashboardView::feedTitle(std::size_t jobCount) {
    return QStringLiteral("BACKGROUND QC ACTIVITY FEED (%1)").arg(jobCount);
}

QString WatchFolderDashboardView::reportLine(const ScanReport& report) {
    char loudness[64];
    // One decimal, and snprintf cuts off rather than writing past the buffer. A loudness of -14.04
    // gives "-14.0 LUFS".
    std::snprintf(loudness, sizeof loudness, "%.1f LUFS", report.audioSummary.integratedLUFS);
    // Counts the issues of every severity, so a report with 1 critical issue and 2 warnings reads
    // "3 alerts" if it holds nothing else.
    return QString::number(report.issues.size()) + QStringLiteral(" alerts · ") + QString::fromUtf8(loudness) +
           QStringLiteral(" · ") + QString::fromStdString(report.mediaInfo.colorMetadata.nclcTripletString());
}

WatchFolderDashboardView::JobRow WatchFolderDashboardView::jobRow(const WatchFolderJob& job) {
    JobRow row;
    row.fileName = pathText(job.fileURL.filename());
    // The cases are tried in order: a report decides the row even when an error message is present
    // too, then an error, and a job with neither counts as still running.
    if (job.report) {
        const ScanReport& report = *job.report;
        // The worst severity wins: 1 critical issue and 5 warnings give "ACTION REQUIRED", and
        // only a report without either passes.
        if (report.criticalCount() >= 1) {
            row.badge = Badge{QStringLiteral("ACTION REQUIRED"), LVTheme::critical()};
        } else if (report.warningCount() >= 1) {
            row.badge = Badge{QStringLiteral("WARNINGS"), LVTheme::warning()};
        } else {
            row.badge = Badge{QStringLiteral("PASSED"), LVTheme::pass()};
        }
        row.subtitle = reportLine(report);
        row.subtitleColor = LVTheme::secondaryText();
        // Added to the report line instead of replacing it, so the figures stay readable; the
        // badge is left as it was.
        if (job.deliverablesProblem) {
            // The verdict stands; what was not delivered is said in the alarm colour.
            row.subtitle += QStringLiteral(" · ") + QString::fromStdString(*job.deliverablesProblem);
            row.subtitleColor = LVTheme::critical();
        }
        row.showsInspect = true;
    } else if (job.errorMessage) {
        row.badge = Badge{QStringLiteral("ERROR"), LVTheme::critical()};
        row.subtitle = QString::fromStdString(*job.errorMessage);
        row.subtitleColor = LVTheme::critical();
    } else {
        // The badge stays empty here, which is how rebuildJobs knows to show a spinner instead.
        row.subtitle = QStringLiteral("Scanning on Apple Silicon…");
        row.subtitleColor = LVTheme::secondaryText();
    }
    // Independent of the cases above: the button depends only on whether a PDF path was recorded.
    row.showsOpenPDF = job.pdfExportedURL.has_value();
    return row;
}

QString WatchFolderDashboardView::fittedPath(const std::filesystem::path& folder, const QFont& font, int width) {
    // Measures with the font the caller draws with, or the result would not fit. A negative width
    // counts as 0.
    return QFontMetrics(font).elidedText(pathText(folder), Qt::ElideMiddle, std::max(width, 0));
}

QString WatchFolderDashboardView::webhookPlaceholder() {
    return QStringLiteral("Slack / Webhook URL (https://hooks.slack.com/…)");
}

// ---- Refresh --------------------------------------------------------------------------------

void WatchFolderDashboardView::refreshHeader() {
    // Badge and button are both derived from this one reading, so they cannot contradict each
    // other.
    const bool active = vm_.watchFolder()->isActive();
    const Badge badge = statusBadge(active);
    statusBadge_->set(badge.text, badge.color);
    const StartButton button = startButton(active);
    startButton_->setText(button.title);
    startButton_->setIconName(button.icon);
    startButton_->setTint(button.tint);
    // The new title may have another width, so the layout has to ask for the size again.
    startButton_->updateGeometry();
}

void WatchFolderDashboardView::refreshSettings() {
    // Reads all five values whichever signal came in; showText and showChecked leave alone the
    // widgets that already match.
    const WatchFolderService& watcher = *vm_.watchFolder();
    showText(agencyField_, QString::fromStdString(vm_.config().agencyName));
    showText(operatorField_, QString::fromStdString(vm_.config().operatorName));
    showText(webhookField_, QString::fromStdString(watcher.slackWebhookURL()));
    showChecked(pdfSwitch_, watcher.autoExportPDF());
    showChecked(markersSwitch_, watcher.autoExportResolveMarkers());
}

void WatchFolderDashboardView::rebuildFolders() {
    // The old rows go first: the list is made anew from the service's folders, in their order.
    clearList(folderList_);
    const auto& folders = vm_.watchFolder()->watchedFolders();
    folderEmptyText_->setVisible(folders.empty());
    for (const std::filesystem::path& folder : folders) {
        // Created under this view and moved under the card by addWidget at the end of the loop.
        auto* row = new RoundedPanel(LVTheme::elevated(), 7, false, this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->addWidget(new LVSymbolView(QStringLiteral("folder.fill"), LVTheme::accent(), LVIcons::symbolSide(12), row));
        line->addWidget(new MiddleElidedLabel(folder, row), 1);
        auto* remove = new LVButton(QString(), QStringLiteral("trash"), LVButton::Style::plain,
                                    LVButton::ControlSize::regular, row);
        remove->setTint(LVTheme::secondaryText());
        remove->setAccessibleName(QStringLiteral("Remove"));
        line->addWidget(remove);
        // Takes a copy of the path, because removing the folder changes the list that the loop's
        // reference points into. If that rebuilds the rows at once, the pressed button still lives
        // until the event loop runs, thanks to clearList.
        connect(remove, &QAbstractButton::clicked, this, [this, folder] {
            vm_.watchFolder()->removeFolder(folder);
            vm_.persistSettings();
        });
        folderList_->addWidget(row);
    }
}

void WatchFolderDashboardView::rebuildJobs() {
    clearList(jobList_);
    const auto& jobs = vm_.watchFolder()->jobs();
    // Title, empty text and rows all come from the same list, so the number shown matches the rows
    // below it.
    feedTitle_->setText(feedTitle(jobs.size()));
    jobEmptyText_->setVisible(jobs.empty());
    for (const WatchFolderJob& job : jobs) {
        const JobRow shown = jobRow(job);
        auto* row = new RoundedPanel(LVTheme::elevated(), 8, false, this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(12);
        // A row without a badge is a running job. Its spinner goes when a later jobsChanged
        // rebuilds the list.
        if (shown.badge) {
            line->addWidget(new LVPillBadge(shown.badge->text, shown.badge->color, std::nullopt, row));
        } else {
            line->addWidget(new Spinner(row));
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeLabel(shown.fileName, LVTheme::font(12.5, QFont::DemiBold), Qt::white, row));
        auto* subtitle = makeLabel(shown.subtitle, LVTheme::font(11), shown.subtitleColor, row);
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        // The texts take the spare width, which keeps the buttons at the right edge.
        line->addLayout(texts, 1);
        if (shown.showsInspect) {
            auto* inspectButton = new LVButton(QStringLiteral("Inspect"), std::nullopt, LVButton::Style::bordered,
                                               LVButton::ControlSize::small, row);
            // Only the id is kept, because the list may have changed by the time of the press. The
            // job is looked up again then, and if it is gone the press does nothing.
            const Uuid id = job.id;
            connect(inspectButton, &QAbstractButton::clicked, this, [this, id] {
                for (const WatchFolderJob& candidate : vm_.watchFolder()->jobs()) {
                    if (candidate.id == id) {
                        inspect(candidate);
                        // Leaves the loop right after the call; going on would rely on the list
                        // being unchanged by it.
                        return;
                    }
                }
            });
            line->addWidget(inspectButton);
        }
        if (shown.showsOpenPDF) {
            auto* pdfButton = new LVButton(QStringLiteral("Open PDF"), std::nullopt, LVButton::Style::bordered,
                                           LVButton::ControlSize::small, row);
            // The optional holds a value here, since showsOpenPDF is set from has_value(). The
            // path is copied, so the button does not depend on the job staying in the list.
            const std::filesystem::path pdf = *job.pdfExportedURL;
            connect(pdfButton, &QAbstractButton::clicked, this, [this, pdf] { vm_.openWatchFolderFile(pdf); });
            line->addWidget(pdfButton);
        }
        jobList_->addWidget(row);
    }
}

std::vector<QWidget*> WatchFolderDashboardView::folderRows() const {
    std::vector<QWidget*> rows;
    // Gives the rows in the order of the watched folders. Rows that wait for deletion are not
    // among them, as clearList has already taken them out of the layout.
    for (int index = 0; index < folderList_->count(); ++index) rows.push_back(folderList_->itemAt(index)->widget());
    return rows;
}

std::vector<QWidget*> WatchFolderDashboardView::jobRows() const {
    std::vector<QWidget*> rows;
    // In the order of the service's jobs, and like folderRows without the rows that wait for
    // deletion.
    for (int index = 0; index < jobList_->count(); ++index) rows.push_back(jobList_->itemAt(index)->widget());
    return rows;
}

// ---- Actions --------------------------------------------------------------------------------

void WatchFolderDashboardView::toggleActive() {
    WatchFolderService& watcher = *vm_.watchFolder();
    // Asks the service itself instead of keeping a flag here. The badge and the button are not
    // touched: they follow when isActiveChanged reaches refreshHeader.
    if (watcher.isActive()) {
        watcher.stopAll();
        return;
    }
    // Read when each job starts, so that later edits reach later jobs.
    watcher.startAll([model = QPointer<LumivaneViewModel>(&vm_)] {
        return model ? model->config() : ScanConfiguration();
    });
}

void WatchFolderDashboardView::inspect(const WatchFolderJob& job) {
    // A job without a report has nothing to open, so the call does nothing.
    if (job.report) {
        vm_.inspectReport(*job.report);
    }
}

void WatchFolderDashboardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), LVTheme::canvas());
}

}  // namespace lumivane

// The workspace as a whole: pages by mode, ribbon, tabs, drops, the findings rail and the
// issue timeline, driven through their widgets on stand-in engines.

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "LumivaneKit/state/SettingsStore.h"
#include "LumivaneKit/ui/DropZoneView.h"
#include "LumivaneKit/ui/IssueCards.h"
#include "LumivaneKit/ui/InteractiveIssueTimeline.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/LumivaneWindow.h"
#include "LumivaneKit/ui/LVTheme.h"
#include "LumivaneKit/ui/LVPillBadge.h"
#include "LumivaneKit/ui/QCFrameMonitor.h"
#include "LumivaneKit/ui/RightIssueRail.h"
#include "LumivaneKit/ui/WorkspaceBars.h"
#include "ui/WorkspaceHarness.h"

using namespace lumivane;
using test::eventually;
using test::settle;

namespace {

QCIssue categoryFinding(QCCategory category, double start, QCSeverity severity = QCSeverity::warning) {
    return test::findingAt(start, severity, category);
}

/// Clicks the centre of a card once the list has laid it out.
void clickCard(RightIssueRail& rail, int row) {
    IssueCardList* list = rail.cardList();
    // ASSERT_TRUE leaves this helper, not the test that called it, and needs a void function to do
    // so. A card that is not laid out in time is recorded as a fatal failure and gets no click,
    // while the caller runs on.
    ASSERT_TRUE(eventually([&] { return list->cardRect(row).isValid(); })) << "card " << row << " laid out";
    // An item view takes its mouse events on the viewport, so the click goes there and not to the
    // list itself. The rectangle has to be read after the wait above, since before layout it is
    // not valid and has no useful centre.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->cardRect(row).center().toPoint());
}

/// The button row of the selected card, once the list has opened it.
IssueCardButtons* selectedButtons(RightIssueRail& rail) {
    IssueCardButtons* buttons = nullptr;
    // The result of the wait is not passed on: after a timeout the function returns whatever the
    // last poll found, which is null if no button row turned up. Callers therefore assert on the
    // pointer before using it.
    eventually([&] {
        const std::optional<int> row = rail.cardModel()->selectedRow();
        if (!row) return false;
        // The row comes from the model's selection, so the helper follows whichever card is
        // selected at that poll. The cast gives null both when the row has no index widget and
        // when the widget is of another class, and either way polling goes on.
        buttons = qobject_cast<IssueCardButtons*>(rail.cardList()->indexWidget(rail.cardModel()->index(*row)));
        return buttons != nullptr && buttons->isVisible();
    });
    return buttons;
}

}  // namespace

TEST(WorkspaceShellView, WithoutAReportTheModeChoosesTheLandingPageAndNoTabsShow) {
    test::WorkspaceHarness h;
    for (const WorkspaceMonitorMode mode : WorkspaceMonitorMode::allCases()) {
        SCOPED_TRACE(mode.rawValue());
        // No report is given to the harness in this test, so changing the mode can only change the
        // landing page. One harness serves all modes, which also covers going from one landing
        // page to the next.
        h.vm().setMonitorMode(mode);
        EXPECT_FALSE(h.view->showsInspection());
        ASSERT_NE(h.view->landingPage(), nullptr);
        EXPECT_TRUE(h.view->landingPage()->isVisible());
        EXPECT_EQ(h.view->landingPage(), h.view->landingArea()->currentPage()) << "the window's page of the mode";
        // The page's class is checked just for modes that map to the drop zone. For the others it
        // is enough that the landing page is the working area's current page.
        if (WorkingArea::pageFor(mode) == WorkingArea::Page::dropZone) {
            EXPECT_NE(qobject_cast<DropZoneView*>(h.view->landingPage()), nullptr);
        }
        EXPECT_FALSE(h.view->monitorModeTabs()->isVisible());
    }
}

TEST(WorkspaceShellView, ModesSwapOnlyTheModeViewAndKeepReadoutAndTimelineAsTheyShould) {
    test::WorkspaceHarness h;
    h.show({categoryFinding(QCCategory::flashFrame, 2)}, {.durationSeconds = 30, .frameRate = 29.97});
    ASSERT_TRUE(h.view->showsInspection());
    // The pointer is taken before the first mode change so that the loop can compare identities. A
    // timeline rebuilt for a mode would look the same but fail that comparison.
    InteractiveIssueTimeline* timeline = h.view->interactiveIssueTimeline();
    struct Case {
        WorkspaceMonitorMode mode;
        bool timeline, readout;
        const char* viewClass;
    };
    const Case cases[] = {
        {WorkspaceMonitorMode::qcInspector, true, true, "lumivane::QCFrameMonitor"},
        {WorkspaceMonitorMode::gammaSimulator, true, true, "lumivane::GammaSplitScreenSimulatorView"},
        {WorkspaceMonitorMode::audioScope, true, true, "lumivane::AudioLoudnessScopeView"},
        {WorkspaceMonitorMode::revisionDiff, false, true, "lumivane::WorkingArea"},
        {WorkspaceMonitorMode::watchFolder, false, false, "lumivane::WorkingArea"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.rawValue());
        h.vm().setMonitorMode(c.mode);
        EXPECT_TRUE(h.view->monitorModeTabs()->isVisible());
        EXPECT_EQ(h.view->modeStack()->currentWidget(), h.view->modeView(c.mode));
        // The class is compared by its meta-object name, namespace included, so the table can hold
        // plain strings for views of unrelated types.
        EXPECT_STREQ(h.view->modeView(c.mode)->metaObject()->className(), c.viewClass);
        EXPECT_TRUE(h.view->modeView(c.mode)->isVisible());
        EXPECT_EQ(h.view->interactiveIssueTimeline(), timeline);
        EXPECT_EQ(timeline->isVisible(), c.timeline);
        EXPECT_EQ(h.view->monitorModeTabs()->readout()->isVisible(), c.readout);
        // Comparing the two booleans for every tab checks both directions: the tab of this mode is
        // current, and no other tab still is.
        for (ModeTabButton* tab : h.view->monitorModeTabs()->tabs()) EXPECT_EQ(tab->isCurrent(), tab->mode() == c.mode);
        // In the table the modes without a timeline are the same two that are shown by a
        // WorkingArea, so this flag also picks the cases for the page check.
        if (!c.timeline) {
            // The revision diff and the watch dashboard are the window's own pages of the mode.
            auto* pages = qobject_cast<WorkingArea*>(h.view->modeView(c.mode));
            ASSERT_NE(pages, nullptr);
            EXPECT_TRUE(pages->currentPage()->isVisible());
        }
    }
    // The readout follows the playhead, without drop-frame counting at 29.97.
    h.vm().setMonitorMode(WorkspaceMonitorMode::qcInspector);
    h.vm().seek(12.2);
    // 12.2 s at 29.97 fps is 365.6 frames, nearest to 366. Counted at 30 frames to the second, 366
    // is 12 × 30 + 6, hence 12 seconds and 6 frames; the F number is the same frame uncounted.
    EXPECT_EQ(h.view->monitorModeTabs()->readout()->text(), QStringLiteral("00:00:12:06  (F366)"));
    // A tab press sets the mode.
    QTest::mouseClick(h.view->monitorModeTabs()->tabs()[2], Qt::LeftButton);
    EXPECT_EQ(h.vm().monitorMode(), WorkspaceMonitorMode::audioScope);
}

TEST(WorkspaceShellView, ANarrowPaneCutsTheOtherTabTitlesInsteadOfPushingTheReadoutOut) {
    test::WorkspaceHarness h;
    h.show({});
    h.vm().setMonitorMode(WorkspaceMonitorMode::audioScope);
    struct Case {
        int windowWidth;
        bool fullTitles;
    };
    for (const Case c : {Case{1100, false}, Case{2600, true}}) {
        SCOPED_TRACE(c.windowWidth);
        // Both widths run on the same view, narrow first, so the second case also shows that cut
        // titles grow back to full length when room returns.
        h.view->resize(c.windowWidth, 900);
        settle();
        MonitorModeTabs* row = h.view->monitorModeTabs();
        const QRect readout = row->readout()->geometry();
        EXPECT_LE(readout.right(), row->width());
        for (ModeTabButton* tab : row->tabs()) {
            SCOPED_TRACE(tab->text().toStdString());
            // Tabs and readout are siblings in one row, so their geometries share coordinates and
            // can be compared directly.
            EXPECT_LE(tab->geometry().right(), readout.left()) << "the tab runs under the readout";
            // The current tab keeps its whole title even in the narrow window; the other tabs give
            // up the room. With the audio scope selected, that exception falls on that tab alone.
            if (c.fullTitles || tab->isCurrent()) {
                EXPECT_EQ(tab->shownTitle(), tab->text());
            } else {
                EXPECT_TRUE(tab->shownTitle().endsWith(QChar(0x2026))) << tab->shownTitle().toStdString();
                // The size includes the ellipsis, so 3 means at least two characters of the title
                // are left in front of it.
                EXPECT_GE(tab->shownTitle().size(), 3) << "a few letters stay";
            }
        }
    }
}

TEST(WorkspaceShellView, AtTheWindowsOpeningWidthEveryTabTitleShowsWhole) {
    // The rail opens narrower than its ideal width when the tabs need the room.
    test::WorkspaceHarness h;
    // The size is set before the report is shown, so the tabs and the rail are first laid out at
    // this width and not squeezed into it afterwards.
    h.view->resize(1420, 880);
    h.show({}, {.durationSeconds = 3600});  // an hour: the readout's widest frame number
    MonitorModeTabs* row = h.view->monitorModeTabs();
    ASSERT_TRUE(eventually([&] { return row->readout()->isVisible() && row->width() > 0; }));
    settle();
    // The bounds are the rail's minimum of 360 and its ideal of 410. Any width between them is
    // accepted, because how much the rail yields depends on how wide the tab titles come out.
    EXPECT_GE(h.view->rightIssueRail()->width(), 360);
    EXPECT_LE(h.view->rightIssueRail()->width(), 410);
    for (const WorkspaceMonitorMode mode : WorkspaceMonitorMode::allCases()) {
        h.vm().setMonitorMode(mode);
        settle();
        for (ModeTabButton* tab : row->tabs()) {
            SCOPED_TRACE(tab->text().toStdString());
            EXPECT_EQ(tab->shownTitle(), tab->text());
            // The watch folder mode hides the readout, and a hidden widget's geometry says nothing
            // about the space the tabs may use. The titles must still be whole there.
            if (row->readout()->isVisible()) {
                EXPECT_LE(tab->geometry().right(), row->readout()->geometry().left());
            }
        }
    }
}

TEST(WorkspaceShellView, SplitterGivesTheRailItsIdealWidthWithinItsLimits) {
    test::WorkspaceHarness h;
    h.show({});
    // The splitter reaches its sizes after the report is shown, so the width is polled. Here the
    // rail must get its exact ideal, which lies between the limits of 360 and 490 checked below.
    ASSERT_TRUE(eventually([&] { return h.view->rightIssueRail()->width() == 410; }))
        << "rail is " << h.view->rightIssueRail()->width();
    EXPECT_GE(h.view->splitter()->widget(0)->width(), DevariVuderWorkspaceView::kLeftPaneMinimumWidth);
    EXPECT_EQ(h.view->rightIssueRail()->minimumWidth(), 360);
    EXPECT_EQ(h.view->rightIssueRail()->maximumWidth(), 490);
}

TEST(WorkspaceShellView, RibbonShowsTheReportAndTheGammaChipOnlySwitchesTheMode) {
    test::WorkspaceHarness h;
    // The report is built by hand, not through h.show, because its colour tags and scan figures
    // have to be set before the view model receives it.
    ScanReport report = test::workspaceReport(h.movie, {categoryFinding(QCCategory::flashFrame, 1, QCSeverity::critical),
                                                        categoryFinding(QCCategory::frozenFrame, 2)});
    report.mediaInfo.colorMetadata = ColorMetadata{};  // no colour tags at all
    // 2400 frames in 4 seconds give the 600 fps that the ribbon's detail text must end with.
    report.framesAnalyzed = 2400;
    report.scanDurationSeconds = 4;
    h.vm().setReport(report);
    settle();
    TopStatusRibbon* ribbon = h.view->topStatusRibbon();
    EXPECT_EQ(ribbon->statusPill()->text(), QString::fromUtf8("ACTION REQUIRED · 2 ALERTS"));
    EXPECT_EQ(ribbon->statusPill()->color(), LVTheme::critical());
    EXPECT_EQ(ribbon->fileName()->text(), QStringLiteral("spot.mov"));
    EXPECT_TRUE(ribbon->details()->text().endsWith(QStringLiteral("Scanned in 4.0s (600 fps)")));
    ASSERT_TRUE(ribbon->gammaFixButton()->isVisible());
    EXPECT_FALSE(ribbon->gammaOkPill()->isVisible());
    EXPECT_EQ(ribbon->gammaFixButton()->text(), QString::fromUtf8("Gamma Shift (Untagged) · Fix Lossless"));

    QTest::mouseClick(ribbon->gammaFixButton(), Qt::LeftButton);
    EXPECT_EQ(h.vm().monitorMode(), WorkspaceMonitorMode::gammaSimulator);
    EXPECT_FALSE(h.vm().selectedIssue().has_value());
    EXPECT_FALSE(h.vm().isPatchingGamma());
    // A scan started by the press would be queued, so the event loop has to run before a count of
    // zero means anything.
    settle();
    EXPECT_EQ(h.model.fakes.scans.count(), 0u);

    report.mediaInfo.colorMetadata = test::nclc(9, 16, 9);  // HDR: the pass pill
    // Apart from the colour tags this is the same report, so the change of chip comes from the
    // tags. The checks follow without a wait: the ribbon has to be up to date when setReport
    // returns.
    h.vm().setReport(report);
    EXPECT_FALSE(ribbon->gammaFixButton()->isVisible());
    EXPECT_TRUE(ribbon->gammaOkPill()->isVisible());
    EXPECT_EQ(ribbon->gammaOkPill()->text(), QString::fromUtf8("Gamma OK · 9-16-9"));
}

TEST(WorkspaceShellView, PresetChangeSavesAndScansAgainWhileTheOldReportStays) {
    // Declared before the harness so that it is destroyed after it. The fake scan holds a
    // reference to this gate and may still be waiting on it while the harness shuts down.
    test::Gate rescan;
    test::WorkspaceHarness h;
    h.model.fakes.scan = [&](const std::filesystem::path& url, const ProgressCallback&, std::stop_token stop) {
        // The scan stays blocked until the test opens the gate or a stop is requested, which holds
        // the state between the start of a rescan and its report long enough to be checked.
        rescan.wait(stop);
        return test::workspaceReport(url, {categoryFinding(QCCategory::audioLoudness, 3)});
    };
    h.show({categoryFinding(QCCategory::flashFrame, 1)});
    // The id is copied now, because comparing it later is how the test tells the old report from
    // the new one.
    const Uuid shown = h.vm().report()->id;
    settle();
    ASSERT_EQ(h.model.fakes.scans.count(), 0u) << "showing the ribbon is not a change";

    QComboBox* picker = h.view->topStatusRibbon()->presetPicker();
    ASSERT_EQ(picker->count(), 6);
    EXPECT_EQ(picker->itemText(3), QStringLiteral("EU Broadcast (EBU R128)"));
    picker->setCurrentIndex(3);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is sent by
    // hand to complete the imitation of a pick from the list.
    emit picker->activated(3);

    EXPECT_EQ(h.vm().config().preset, DeliveryPreset::euBroadcast);
    // Loading the settings afresh reads what was stored, so the check does not depend on the view
    // model's copy in memory.
    EXPECT_EQ(SettingsStore::load().config.preset, DeliveryPreset::euBroadcast) << "settings.json rewritten";
    ASSERT_TRUE(eventually([&] { return h.model.fakes.scans.count() == 1; }));
    EXPECT_EQ(h.model.fakes.scans.all().front(), h.movie);
    EXPECT_EQ(h.vm().report()->id, shown) << "the old findings stay until the new report arrives";
    EXPECT_TRUE(h.view->showsInspection());

    rescan.open();
    // A different id is the sign that the gated scan's report has arrived. The settle after it
    // leaves time for a second scan to show up, if the new report were taken for a preset change.
    ASSERT_TRUE(eventually([&] { return h.vm().report()->id != shown; }));
    settle();
    EXPECT_EQ(h.model.fakes.scans.count(), 1u) << "the new report does not start another scan";

    // A change of another setting is not a preset change.
    ScanConfiguration config = h.vm().config();
    config.agencyName = "Another Studio";
    h.vm().setConfig(config);
    settle();
    EXPECT_EQ(h.model.fakes.scans.count(), 1u);
}

TEST(WorkspaceShellView, ADropOfSeveralFilesScansOnlyTheFirst) {
    test::WorkspaceHarness h;
    h.show({categoryFinding(QCCategory::flashFrame, 1)});
    const std::vector<std::filesystem::path> files = {h.writeMovie("a.mov"), h.writeMovie("b.mp4"),
                                                      h.writeMovie("c.txt")};
    QMimeData mime;
    // The web address comes first on purpose: the file to scan is the first local one, a.mov in
    // second place, and not simply the first entry of the list.
    mime.setUrls({QUrl(QStringLiteral("https://example.com/remote.mov")),
                  QUrl::fromLocalFile(QString::fromStdString(files[0].string())),
                  QUrl::fromLocalFile(QString::fromStdString(files[1].string())),
                  QUrl::fromLocalFile(QString::fromStdString(files[2].string()))});
    const QPointF where(700, 450);
    QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The events go straight to the view, so no drag of the window system is needed. The enter
    // event must be accepted by itself, since a real drag would otherwise end without a drop.
    QApplication::sendEvent(h.view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(h.model.fakes.scans.count(), 0u) << "the scan starts after the drop returns";
    ASSERT_TRUE(eventually([&] { return h.model.fakes.scans.count() == 1; }));
    settle();
    // Comparing the whole list after settling proves two things at once: a.mov was scanned, and
    // neither b.mp4 nor c.txt followed it.
    EXPECT_EQ(h.model.fakes.scans.all(), std::vector<std::filesystem::path>{files[0]});

    QMimeData remoteOnly;
    remoteOnly.setUrls({QUrl(QStringLiteral("https://example.com/remote.mov"))});
    QDropEvent refused(where, Qt::CopyAction, &remoteOnly, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    settle();
    EXPECT_EQ(h.model.fakes.scans.count(), 1u);
}

TEST(FindingsRailView, CardClickSelectsTheFindingAndOpensItsMode) {
    test::WorkspaceHarness h;
    h.show({categoryFinding(QCCategory::flashFrame, 1), categoryFinding(QCCategory::audioPhase, 2),
            categoryFinding(QCCategory::gammaShift, 3), categoryFinding(QCCategory::titleTypo, 4)});
    RightIssueRail* rail = h.view->rightIssueRail();
    InteractiveIssueTimeline* timeline = h.view->interactiveIssueTimeline();
    struct Case {
        int row;
        WorkspaceMonitorMode mode;
    };
    // Row 0 comes last so that each click moves the selection to a card other than the previous
    // case's. Rows 3 and 0 share a mode, so the last case changes the finding while the mode
    // stays.
    const Case cases[] = {{1, WorkspaceMonitorMode::audioScope},
                          {2, WorkspaceMonitorMode::gammaSimulator},
                          {3, WorkspaceMonitorMode::qcInspector},
                          {0, WorkspaceMonitorMode::qcInspector}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        clickCard(*rail, c.row);
        ASSERT_TRUE(h.vm().selectedIssue().has_value());
        // With no layer filter set, a card's row is also the finding's index in the report, which
        // is why the row can be used for both.
        EXPECT_EQ(h.vm().selectedIssue()->id, h.vm().report()->issues[static_cast<std::size_t>(c.row)].id);
        EXPECT_EQ(h.vm().monitorMode(), c.mode);
        EXPECT_EQ(h.view->modeStack()->currentWidget(), h.view->modeView(c.mode));
        EXPECT_DOUBLE_EQ(h.vm().currentTimeSeconds(), h.vm().report()->issues[static_cast<std::size_t>(c.row)].startSeconds);
        EXPECT_EQ(rail->cardModel()->selectedRow(), c.row);
        EXPECT_EQ(h.view->interactiveIssueTimeline(), timeline);
        // Only the selected card is open: taller, with its buttons.
        ASSERT_NE(selectedButtons(*rail), nullptr);
        for (int other = 0; other < 4; ++other) {
            if (other == c.row) continue;
            // After the first case this also checks the clean-up: the card selected before must
            // have lost its buttons when the selection moved on.
            EXPECT_EQ(rail->cardList()->indexWidget(rail->cardModel()->index(other)), nullptr);
            EXPECT_LT(rail->cardList()->cardRect(other).height(), rail->cardList()->cardRect(c.row).height());
        }
    }
}

TEST(FindingsRailView, ChipsCountTheReportWhileCaptionAndCardsFollowTheFilter) {
    test::WorkspaceHarness h;
    h.show({categoryFinding(QCCategory::flashFrame, 1), categoryFinding(QCCategory::audioPhase, 2),
            categoryFinding(QCCategory::deadFrame, 3), categoryFinding(QCCategory::audioJump, 4),
            categoryFinding(QCCategory::stockWatermark, 5)});
    RightIssueRail* rail = h.view->rightIssueRail();
    QTest::mouseClick(rail->chips()[2], Qt::LeftButton);  // Audio Health
    ASSERT_EQ(h.vm().layerFilter(), std::optional<QCLayer>(QCLayer::audio));
    // Two of the five findings are audio ones, the phase and the jump. The filter brings the
    // caption and the cards down to 2, while the first chip still counts 5.
    EXPECT_EQ(rail->chips()[0]->text(), QStringLiteral("All (5)"));
    EXPECT_EQ(rail->chips()[2]->text(), QStringLiteral("Audio Health (2)"));
    EXPECT_TRUE(rail->chips()[2]->isChipSelected());
    EXPECT_FALSE(rail->chips()[0]->isChipSelected());
    EXPECT_EQ(rail->caption()->text(), QStringLiteral("FLIGHT-CHECK FINDINGS (2)"));
    EXPECT_EQ(rail->cardModel()->rowCount(), 2);
    EXPECT_FALSE(rail->showsEmptyState());

    // A layer without findings: the empty state, while the export menu stays on.
    QTest::mouseClick(rail->chips()[4], Qt::LeftButton);  // Privacy & Legal
    EXPECT_EQ(rail->chips()[4]->text(), QStringLiteral("Privacy & Legal (0)"));
    EXPECT_EQ(rail->caption()->text(), QStringLiteral("FLIGHT-CHECK FINDINGS (0)"));
    EXPECT_TRUE(rail->showsEmptyState());
    // The menu depends on the report's findings, not on the filtered list, so an empty layer
    // leaves it on. A report with no findings at all turns it off.
    EXPECT_TRUE(rail->markerMenuButton()->isEnabled());

    // Pressing the selected chip again changes nothing; "All" lists everything.
    QSignalSpy filterChanges(&h.vm(), &LumivaneViewModel::layerFilterChanged);
    QTest::mouseClick(rail->chips()[4], Qt::LeftButton);
    EXPECT_EQ(filterChanges.count(), 0);
    QTest::mouseClick(rail->chips()[0], Qt::LeftButton);
    // "All" is stored as the absence of a filter and not as a layer of its own.
    EXPECT_FALSE(h.vm().layerFilter().has_value());
    EXPECT_EQ(rail->cardModel()->rowCount(), 5);
}

TEST(FindingsRailView, ReportWithoutFindingsTurnsOffOnlyTheMarkerMenu) {
    test::WorkspaceHarness h;
    h.show({});
    RightIssueRail* rail = h.view->rightIssueRail();
    EXPECT_TRUE(rail->showsEmptyState());
    for (FilterChipButton* chip : rail->chips()) EXPECT_TRUE(chip->text().endsWith(QStringLiteral("(0)")));
    EXPECT_FALSE(rail->markerMenuButton()->isEnabled());
    EXPECT_TRUE(rail->certificateButton()->isEnabled());
    ASSERT_EQ(rail->markerMenu()->actions().size(), 3);
    EXPECT_EQ(rail->markerMenu()->actions()[0]->text(), QStringLiteral("DaVinci Resolve Markers (.csv)"));

    // The certificate button asks for a location (the scripted dialog cancels).
    QTest::mouseClick(rail->certificateButton(), Qt::LeftButton);
    // The size is asserted before element 0 is read, and it also shows that one press asks once.
    ASSERT_EQ(h.model.dialogs.requests.size(), 1u);
    EXPECT_EQ(h.model.dialogs.requests[0].title, QStringLiteral("Export Branded QC Certificate PDF"));
}

TEST(FindingsRailView, SelectedCardButtonsActOnTheirOwnWithoutSelectingTheCard) {
    test::WorkspaceHarness h;
    test::FindingSpec good;
    good.category = QCCategory::duplicateBRoll;
    good.start = 8.2;
    good.metadata = {{"firstTimecode", "00:00:02:10"}, {"firstSeconds", "2.400"}};
    test::FindingSpec bad = good;
    bad.start = 9;
    // The number is followed by a unit, so the text as a whole does not read as seconds. The first
    // timecode is still present, which shows that the jump buttons depend on this value and not on
    // the timecode.
    bad.metadata["firstSeconds"] = "2.4 s";
    h.show({test::makeFinding(good), test::makeFinding(bad), categoryFinding(QCCategory::audioPhase, 9.5)});
    RightIssueRail* rail = h.view->rightIssueRail();
    QSignalSpy cardClicks(rail->cardList(), &IssueCardList::cardClicked);

    clickCard(*rail, 0);
    IssueCardButtons* buttons = selectedButtons(*rail);
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->firstShotButton(), nullptr);
    EXPECT_EQ(buttons->firstShotButton()->text(), QStringLiteral("1st Shot (00:00:02:10)"));
    EXPECT_EQ(buttons->duplicateButton()->text(), QStringLiteral("Duplicate (00:00:08:05)"));
    EXPECT_EQ(buttons->auditionButton()->text(), QString::fromUtf8("Audition ±2s"));
    EXPECT_EQ(cardClicks.count(), 1);

    // Leaving the inspector first makes the next check meaningful: the jump has to bring the mode
    // back by itself.
    h.vm().setMonitorMode(WorkspaceMonitorMode::audioScope);
    QTest::mouseClick(buttons->firstShotButton(), Qt::LeftButton);
    EXPECT_EQ(h.vm().monitorMode(), WorkspaceMonitorMode::qcInspector);
    // The jump target is the number parsed from the firstSeconds text, "2.400", not a time worked
    // out from the button's label.
    EXPECT_DOUBLE_EQ(h.vm().currentTimeSeconds(), 2.4);
    EXPECT_EQ(h.vm().selectedIssue()->id, h.vm().report()->issues[0].id) << "a jump seeks, it does not select";
    // The second button seeks to the finding's own start, 8.2 s, so the two buttons go back and
    // forth between both uses of the shot.
    QTest::mouseClick(buttons->duplicateButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.vm().currentTimeSeconds(), 8.2);
    EXPECT_EQ(cardClicks.count(), 1) << "presses on the buttons are not presses on the card";

    clickCard(*rail, 1);  // unreadable first time: no jumps
    // The row of buttons is fetched again after each selection, because the earlier one belonged
    // to the card that has just closed.
    buttons = selectedButtons(*rail);
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->firstShotButton(), nullptr);
    // The second jump goes as well, although its time is known: the two buttons come as a pair or
    // not at all.
    EXPECT_EQ(buttons->duplicateButton(), nullptr);

    clickCard(*rail, 2);  // phase cancellation auditions in mono
    buttons = selectedButtons(*rail);
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->auditionButton()->text(), QString::fromUtf8("Audition in iPhone Mono ±2s"));
    EXPECT_EQ(buttons->auditionButton()->tint(), std::optional<QColor>(LVTheme::warning()));
}

TEST(IssueTimelineView, PressSelectsNearAMarkerAndASidewaysDragScrubs) {
    test::WorkspaceHarness h;
    h.show({categoryFinding(QCCategory::audioLoudness, 20), categoryFinding(QCCategory::flashFrame, 60)},
           {.durationSeconds = 100});
    IssueTimelineStrip* strip = h.view->interactiveIssueTimeline()->strip();
    EXPECT_EQ(h.view->interactiveIssueTimeline()->rangeText(), QString::fromUtf8("00:00:00:00  →  00:01:40:00"));
    const double width = strip->width();
    ASSERT_GT(width, 100);
    // The report lasts 100 s, so a time maps to the strip in proportion: on a strip 1000 wide, 20
    // s lies at x = 200.
    const auto xOf = [&](double seconds) { return seconds / 100 * width; };

    // A press 3 pt from the first marker selects it (and opens the audio scope) at once.
    const QPoint press(static_cast<int>(std::lround(xOf(20) + 3)), 17);
    // This is a press without a release, so the checks below show that selecting does not wait for
    // the button to come up.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_TRUE(h.vm().selectedIssue().has_value());
    EXPECT_EQ(h.vm().selectedIssue()->id, h.vm().report()->issues[0].id);
    EXPECT_EQ(h.vm().monitorMode(), WorkspaceMonitorMode::audioScope);
    EXPECT_EQ(h.view->interactiveIssueTimeline()->strip(), strip) << "the strip stays in place";

    // 3 pt sideways is still a click; from 4 pt on every move seeks to the pointer.
    QTest::mouseMove(strip, press + QPoint(3, 0));
    // The time is the finding's start, exactly 20, and not the pointer's place. A press near a
    // marker snaps to it, and a move of 3 is too short to undo that.
    EXPECT_DOUBLE_EQ(h.vm().currentTimeSeconds(), 20);
    QTest::mouseMove(strip, press + QPoint(40, 0));
    // Once scrubbing, the time follows the pointer's position on the strip and not the distance
    // dragged: with a width of 1000 the press is at 203 and the pointer at 243, which gives 24.3
    // s.
    EXPECT_NEAR(h.vm().currentTimeSeconds(), (press.x() + 40) / width * 100, 1e-9);
    // The pointer is 50 past the right edge, and the time has to stop at the duration instead of
    // running beyond it.
    QTest::mouseMove(strip, QPoint(static_cast<int>(width) + 50, 17));
    EXPECT_DOUBLE_EQ(h.vm().currentTimeSeconds(), 100);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(width) + 50, 17));
    EXPECT_DOUBLE_EQ(h.vm().currentTimeSeconds(), 100) << "the release does nothing further";

    // A press away from the markers seeks.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(std::lround(xOf(40))), 17));
    // The expected time is worked out from the rounded pixel: on a strip 1003 wide, 401.2 becomes
    // 401, which is 39.98 s and not 40. The seek leaves the earlier selection as it was.
    EXPECT_NEAR(h.vm().currentTimeSeconds(), std::lround(xOf(40)) / width * 100, 1e-9);
    EXPECT_EQ(h.vm().selectedIssue()->id, h.vm().report()->issues[0].id);
}

// The client brand list sheet: editor text to list entries, filling on show, Cancel and
// Escape dropping the edits, Save storing, saving and re-scanning, and Enter staying in
// the editors.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>
#include <string>
#include <vector>

#include "LumivaneKit/state/SettingsStore.h"
#include "LumivaneKit/ui/ClientDictionarySheet.h"
#include "state/ViewModelHarness.h"

using namespace lumivane;
using namespace lumivane::test;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::string>;

/// A small regular file standing for the loaded movie.
fs::path movieIn(const ConfigHome& home) {
    const fs::path movie = home.scratch() / "loaded_spot.mov";
    std::ofstream(movie) << "not really a movie";
    return movie;
}

ScanConfiguration withLists(ScanConfiguration config, Entries names, Entries competitors) {
    config.clientProperNouns = std::move(names);
    config.forbiddenCompetitors = std::move(competitors);
    return config;
}

}  // namespace

TEST(ClientDictionarySheet, EditorTextToEntries) {
    struct Case {
        const char* what;
        QString text;
        Entries expected;
    };
    const std::vector<Case> cases = {
        {"empty editor", QString(), {}},
        {"line feeds", QStringLiteral("Rafael Dunmore\nOstrel\nSpring Launch"), {"Rafael Dunmore", "Ostrel", "Spring Launch"}},
        {"CR LF equals LF", QStringLiteral("Rafael Dunmore\r\nOstrel\r\n"), {"Rafael Dunmore", "Ostrel"}},
        {"lone CR", QStringLiteral("Rafael\rOstrel"), {"Rafael", "Ostrel"}},
        {"blank and space-only lines", QStringLiteral("\n   \n\t\t\nOstrel\n \t \n\n"), {"Ostrel"}},
        {"padded entries are trimmed inside only at the ends", QStringLiteral("  Rafael  Dunmore \t\n\u00a0Ostrel\u3000"),
         {"Rafael  Dunmore", "Ostrel"}},
        {"duplicates kept in order", QStringLiteral("Ostrel\nRafael\nOstrel"), {"Ostrel", "Rafael", "Ostrel"}},
        {"Unicode line and paragraph separators",
         QStringLiteral("Café\u2028Crème\u2029Brûlée\u0085Noël\vZoë\fÅsa"),
         {"Café", "Crème", "Brûlée", "Noël", "Zoë", "Åsa"}},
        {"characters beyond the basic plane survive", QStringLiteral("Lumi 🎬 Studio\n𝔄gency"), {"Lumi 🎬 Studio", "𝔄gency"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClientDictionarySheet::entriesFromText(c.text), c.expected) << c.what;
    }
    EXPECT_EQ(ClientDictionarySheet::textFromEntries({"Rafael Dunmore", "Ostrel"}).toStdString(),
              "Rafael Dunmore\nOstrel");
    EXPECT_EQ(ClientDictionarySheet::textFromEntries({}).toStdString(), "");
}

TEST(ClientDictionarySheet, ShowingFillsTheEditorsFromTheConfiguration) {
    ViewModelHarness h;
    LumivaneViewModel& vm = *h.vm;
    vm.setConfig(withLists(vm.config(), {"Rafael Dunmore", "Ostrel"}, {"Brightcast"}));
    ClientDictionarySheet sheet(vm);
    EXPECT_EQ(sheet.width(), ClientDictionarySheet::sheetWidth);
    EXPECT_TRUE(sheet.namesEditor()->toPlainText().isEmpty()) << "filled when shown, not when made";

    sheet.show();
    EXPECT_EQ(sheet.namesEditor()->toPlainText().toStdString(), "Rafael Dunmore\nOstrel");
    EXPECT_EQ(sheet.competitorsEditor()->toPlainText().toStdString(), "Brightcast");

    // Shown again later, it shows the lists as they stand then.
    sheet.hide();
    vm.setConfig(withLists(vm.config(), {"Nina Alvarez"}, {}));
    sheet.show();
    EXPECT_EQ(sheet.namesEditor()->toPlainText().toStdString(), "Nina Alvarez");
    EXPECT_TRUE(sheet.competitorsEditor()->toPlainText().isEmpty());
}

TEST(ClientDictionarySheet, CancelDropsTheEditsAndLeavesTheSettingsFile) {
    ViewModelHarness h;
    LumivaneViewModel& vm = *h.vm;
    vm.setConfig(withLists(vm.config(), {"Rafael Dunmore"}, {"Brightcast"}));
    vm.persistSettings();
    SettingsStore::waitForBackgroundSaves();
    const fs::path settings = SettingsStore::settingsURL();
    ASSERT_TRUE(fs::exists(settings));
    const std::string before = readFileBytes(settings);
    const ScanConfiguration configBefore = vm.config();

    vm.setShowClientDictionarySheet(true);
    ClientDictionarySheet sheet(vm);
    sheet.show();
    sheet.namesEditor()->setPlainText(QStringLiteral("Someone Else"));
    sheet.competitorsEditor()->setPlainText(QStringLiteral("Rival\nOther Rival"));
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);

    EXPECT_FALSE(vm.showClientDictionarySheet());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(vm.config(), configBefore);
    SettingsStore::waitForBackgroundSaves();
    EXPECT_EQ(readFileBytes(settings), before);
    EXPECT_EQ(h.fakes.scans.count(), 0u);

    sheet.show();
    EXPECT_EQ(sheet.namesEditor()->toPlainText().toStdString(), "Rafael Dunmore") << "reopened: the old lists";
    EXPECT_EQ(sheet.competitorsEditor()->toPlainText().toStdString(), "Brightcast");
}

TEST(ClientDictionarySheet, SaveStoresBothListsSavesAndScansTheLoadedFile) {
    ViewModelHarness h;
    LumivaneViewModel& vm = *h.vm;
    const fs::path movie = movieIn(h.home);
    vm.setReport(reportFor(movie));
    vm.setShowClientDictionarySheet(true);
    ClientDictionarySheet sheet(vm);
    sheet.show();
    sheet.namesEditor()->setPlainText(QStringLiteral("Rafael Dunmore\r\n  Ostrel \r\n\r\nOstrel"));
    sheet.competitorsEditor()->setPlainText(QStringLiteral("Brightcast\n\t\n"));
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);

    const Entries names{"Rafael Dunmore", "Ostrel", "Ostrel"};
    const Entries competitors{"Brightcast"};
    EXPECT_EQ(vm.config().clientProperNouns, names);
    EXPECT_EQ(vm.config().forbiddenCompetitors, competitors);
    const SettingsStore::PersistedState saved = SettingsStore::load();
    EXPECT_EQ(saved.config.clientProperNouns, names);
    EXPECT_EQ(saved.config.forbiddenCompetitors, competitors);
    EXPECT_FALSE(vm.showClientDictionarySheet());
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_TRUE(eventually([&] { return h.fakes.scans.count() == 1; }));
    EXPECT_EQ(h.fakes.scans.all()[0], movie);

    // Saved again without a change: scanned again all the same.
    sheet.show();
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return h.fakes.scans.count() == 2; }));
    EXPECT_EQ(vm.config().clientProperNouns, names);
}

TEST(ClientDictionarySheet, SaveWithoutAReportScansNothingAndEmptyEditorsClearTheLists) {
    ViewModelHarness h;
    LumivaneViewModel& vm = *h.vm;
    vm.setConfig(withLists(vm.config(), {"Rafael Dunmore"}, {"Brightcast"}));
    ClientDictionarySheet sheet(vm);
    sheet.show();
    sheet.namesEditor()->clear();
    sheet.competitorsEditor()->setPlainText(QStringLiteral("  \n"));
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);

    EXPECT_TRUE(vm.config().clientProperNouns.empty());
    EXPECT_TRUE(vm.config().forbiddenCompetitors.empty());
    EXPECT_TRUE(SettingsStore::load().config.clientProperNouns.empty());
    ASSERT_TRUE(fs::exists(SettingsStore::settingsURL()));
    settle();
    EXPECT_EQ(h.fakes.scans.count(), 0u);
    EXPECT_FALSE(vm.isScanning());
}

TEST(ClientDictionarySheet, InItsDialogEnterTypesALineBreakAndEscapeCancels) {
    ViewModelHarness h;
    LumivaneViewModel& vm = *h.vm;
    vm.setConfig(withLists(vm.config(), {"Rafael"}, {}));
    const ScanConfiguration configBefore = vm.config();
    vm.setShowClientDictionarySheet(true);

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* sheet = new ClientDictionarySheet(vm, &dialog);
    layout->addWidget(sheet);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QAbstractButton* button : {sheet->cancelButton(), sheet->saveButton()}) {
        EXPECT_TRUE(button->shortcut().isEmpty()) << button->text().toStdString();
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            EXPECT_FALSE(push->isDefault() || push->autoDefault()) << button->text().toStdString();
        }
    }

    sheet->namesEditor()->setFocus();
    sheet->namesEditor()->moveCursor(QTextCursor::End);
    QTest::keyClick(sheet->namesEditor(), Qt::Key_Return);
    QTest::keyClicks(sheet->namesEditor(), QStringLiteral("Dunmore"));
    QTest::keyClick(sheet->namesEditor(), Qt::Key_Enter);
    EXPECT_EQ(sheet->namesEditor()->toPlainText().toStdString(), "Rafael\nDunmore\n");
    EXPECT_TRUE(dialog.isVisible()) << "Enter neither saves nor cancels";
    EXPECT_EQ(vm.config(), configBefore);

    QTest::keyClick(sheet->namesEditor(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(vm.showClientDictionarySheet());
    EXPECT_EQ(vm.config(), configBefore) << "Escape drops the edits like Cancel";
}

// The gamma simulator pane against a view model with stand-in engines: what the wipe
// paints and where a press puts the divider, the patch panel's buttons and texts through a
// fix and an undo, and one real run on a generated 1-2-1 movie.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "LumivaneKit/media/QuickTimeAtomPatcher.h"
#include "LumivaneKit/ui/GammaSplitScreenSimulatorView.h"
#include "LumivaneKit/ui/LVControls.h"
#include "LumivaneKit/ui/PanelParts.h"
#include "state/ViewModelHarness.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::reportFor;
using test::tags;
using test::ViewModelHarness;

// Fills a flat picture, three bytes per pixel, so that a single sampled pixel tells which image
// was drawn. The default 160x90 is 16:9, which leaves black bars above and below in the wipe's
// 1000x800 area.
ImageRef colourImage(std::uint8_t r, std::uint8_t g, std::uint8_t b, int width = 160, int height = 90) {
    RgbImage image(width, height);
    for (std::size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return makeImage(std::move(image));
}

// Sends the event straight to the widget and returns once it is handled, so the split can be read
// on the next line. The changed button is always the left one; whether it is held down is told by
// the buttons argument alone, which is how a drag differs from hovering.
void sendMouse(QWidget& widget, QEvent::Type type, double x, double y, Qt::MouseButtons buttons) {
    const QPointF local(x, y);
    QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Starts from the harness's plain report and changes only what the gamma pane reads: the colour
// tags and the movie's codec.
ScanReport reportWithTags(const fs::path& movie, ColorMetadata colour, std::string codec = "avc1") {
    ScanReport report = reportFor(movie);
    report.mediaInfo.colorMetadata = std::move(colour);
    report.mediaInfo.codecFourCC = std::move(codec);
    return report;
}

// Tags of a movie without a colr atom, as opposed to one whose codes are unspecified.
ColorMetadata noColr() { return ColorMetadata{}; }

// Finds a child by object name and type. A miss is recorded with EXPECT because the fatal ASSERT
// form can't be used in a function that returns a value; callers use the pointer at once, so the
// names here must follow the view's object names.
template <class Widget>
Widget* part(QWidget& view, const char* name) {
    auto* widget = view.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// ---- Wipe --------------------------------------------------------------------------------------

struct WipeHarness : ViewModelHarness {
    // The base class is built first, so vm exists when the wipe is given it, and the wipe is
    // destroyed before vm.
    GammaWipeArea wipe{*vm};
    WipeHarness() {
        vm->setReport(reportWithTags("/m/Spot.mov", tags(1, 2, 1)));
        // At this size a 16:9 picture fills x 0 to 1000 and y 118.75 to 681.25. The pixel
        // positions in the tests are worked out from that.
        wipe.resize(1000, 800);
    }
    // Each call renders the widget afresh, so the pixel shows the view model's state at that
    // moment and the widget need not be on screen.
    QColor pixel(int x, int y) { return wipe.grab().toImage().pixelColor(x, y); }
};

TEST(GammaWipeView, LayersAppearOnlyWithBothImages) {
    // The same values as the flat images below, so exact comparison works away from the divider
    // and the handle.
    const QColor red(200, 0, 0), blue(0, 0, 200);
    struct Case {
        const char* name;
        bool reference;
        bool washout;
    };
    const Case cases[] = {{"neither", false, false}, {"reference only", true, false}, {"washout only", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WipeHarness h;
        if (c.reference) h.vm->setCurrentFrameImage(colourImage(200, 0, 0));
        if (c.washout) h.vm->setSimulatedQuickTimeImage(colourImage(0, 0, 200));
        // One point left of the divider, one on it and one right of it. Black at the three of them
        // means that neither the single image nor the divider or its handle was painted.
        for (QPoint at : {QPoint(250, 400), QPoint(500, 400), QPoint(750, 300)}) {
            EXPECT_EQ(h.pixel(at.x(), at.y()), QColor(Qt::black)) << at.x() << "," << at.y();
        }
    }

    // A new harness, so that no image from the cases above is left in the view model.
    WipeHarness h;
    h.vm->setCurrentFrameImage(colourImage(200, 0, 0));
    h.vm->setSimulatedQuickTimeImage(colourImage(0, 0, 200));
    EXPECT_EQ(h.pixel(250, 300), red);                // reference left of the divider
    EXPECT_EQ(h.pixel(750, 300), blue);               // washout right of it
    // This point is well above the handle, so white here can only be the divider line.
    EXPECT_EQ(h.pixel(500, 200), QColor(Qt::white));  // the divider at x 500
    EXPECT_EQ(h.pixel(511, 400), QColor(Qt::white));  // the handle around (500, 400), beside its symbol
    EXPECT_EQ(h.pixel(500, 389), QColor(Qt::white));
    // Twenty points from the centre the washout shows again, which limits how far the handle and
    // its shadow may spread.
    EXPECT_EQ(h.pixel(520, 400), blue);              // beyond the handle and its shadow
    EXPECT_EQ(h.pixel(250, 60), QColor(Qt::black));  // bar above the 16:9 picture
    // The divider moves to x 250. The point at x 400 was on the reference side before and now has
    // to show the washout, while x 200 stays on the reference side.
    h.vm->setGammaSplitPosition(0.25);
    EXPECT_EQ(h.pixel(400, 300), blue);
    EXPECT_EQ(h.pixel(200, 300), red);
}

TEST(GammaWipeView, PressAndDragMoveTheDivider) {
    WipeHarness h;
    h.vm->setCurrentFrameImage(colourImage(200, 0, 0, 1080, 1920));  // portrait: picture from x 275 to 725
    h.vm->setSimulatedQuickTimeImage(colourImage(0, 0, 200, 1080, 1920));
    // The press is 90 into a picture 450 wide, which gives 0.2. Measured from the widget's edge it
    // would have been 0.365, so the value also proves the offset.
    sendMouse(h.wipe, QEvent::MouseButtonPress, 275 + 90, 400, Qt::LeftButton);  // a bare press moves it
    EXPECT_DOUBLE_EQ(h.vm->gammaSplitPosition(), 0.2);
    // The pointer is now left of the picture, on the black bar, and the split stops at the lower
    // limit instead of going negative.
    sendMouse(h.wipe, QEvent::MouseMove, 10, 400, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.vm->gammaSplitPosition(), 0.04);
    sendMouse(h.wipe, QEvent::MouseMove, 2000, 400, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.vm->gammaSplitPosition(), 0.96);
    // Had the release been treated as a drag, x 500 would have set 0.5, so the unchanged 0.96
    // shows that it was ignored.
    sendMouse(h.wipe, QEvent::MouseButtonRelease, 500, 400, Qt::NoButton);
    EXPECT_DOUBLE_EQ(h.vm->gammaSplitPosition(), 0.96);  // the end of a drag does nothing
    // The same position with no button held: the widget has to look at the held buttons, not only
    // at the event type.
    sendMouse(h.wipe, QEvent::MouseMove, 500, 400, Qt::NoButton);
    EXPECT_DOUBLE_EQ(h.vm->gammaSplitPosition(), 0.96);  // hovering does nothing

    // Without a frame the whole area is the picture, and the drag still works.
    WipeHarness blank;
    // 300 of 1000 gives 0.3. The press at y 10 would fall on the bar above a 16:9 picture, but
    // without a frame the picture covers the full height.
    sendMouse(blank.wipe, QEvent::MouseButtonPress, 300, 10, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(blank.vm->gammaSplitPosition(), 0.3);
}

// ---- Patch panel -------------------------------------------------------------------------------

/// The pane on a view model whose patch and restore engines are stand-ins that can be held.
struct PanelHarness : ViewModelHarness {
    /// While set, the n-th patch waits for gates[n] to open.
    bool holdPatches = false;
    // The gates are indexed with at(), so a fifth held patch throws instead of reading past the
    // array.
    std::array<test::Gate, 4> gates;
    // One entry per request: the target asked for and whether the file itself was to be changed.
    test::Calls<std::pair<GammaPatchTarget, bool>> patches;
    test::Calls<fs::path> restores;
    // Holds the force argument of each washout request, so a test can count the requests and see
    // what the latest one asked for.
    test::Calls<bool> simulations;
    fs::path movie = "/Volumes/Job/Spot.mov";
    std::unique_ptr<GammaSplitScreenSimulatorView> view;

    // The engine lambdas are created while the base class is being built, before this struct's own
    // members exist. Capturing this is fine as long as no engine runs until the constructor body,
    // so nothing in the base set-up may trigger one.
    explicit PanelHarness(ColorMetadata colour)
        : ViewModelHarness([this](ViewModelEngines& e) {
              e.patchColorTags = [this](const fs::path& url, GammaPatchTarget target, bool inPlace) {
                  // The number is taken before the request is added, so the first patch waits at
                  // gates[0] and the second at gates[1].
                  const std::size_t index = patches.count();
                  patches.add({target, inPlace});
                  // The request is already recorded when the wait begins, which lets a test check
                  // its arguments while the patch is still held.
                  if (holdPatches) gates.at(index).wait();
                  GammaPatchResult result;
                  // The path follows the real distinction between the two buttons: the same file
                  // for a fix in place, a sibling file for a copy. The detail line, reveal, open
                  // and undo then work on this path.
                  result.outputURL = inPlace ? url : url.parent_path() / "Spot_GammaFixed.mov";
                  result.patchedInPlace = inPlace;
                  // Always the tags the harness started with, also for a second patch. The undo
                  // title therefore keeps naming those first tags.
                  result.previousMetadata = vmTagsAtStart;
                  // The new tags are derived from the requested target, so the panel shows 1-1-1
                  // or 1-2-1 according to what was picked.
                  const NclcTriplet t = target.nclcTriplet();
                  result.updatedMetadata = tags(t.primaries, t.transfer, t.matrix);
                  result.elapsedMilliseconds = 0.4;
                  return result;
              };
              // Hands the previous tags back as the updated ones and logs the path, so a test can
              // tell which file an undo was aimed at.
              e.restoreColorTags = [this](const fs::path& url, const ColorMetadata& previous) {
                  restores.add(url);
                  GammaPatchResult result;
                  result.outputURL = url;
                  result.patchedInPlace = true;
                  result.updatedMetadata = previous;
                  return result;
              };
              // Returns the picture unchanged; the panel tests look at how often and with which
              // flag it is asked for, not at the pixels.
              e.simulateWashout = [this](const ImageRef& image, const ColorMetadata&, bool force) {
                  simulations.add(force);
                  return image;
              };
          }),
          vmTagsAtStart(std::move(colour)) {
        // The report and the frame are in place before the view is built, so the view has to read
        // its first state from the model rather than from a later change signal.
        vm->setReport(reportWithTags(movie, vmTagsAtStart));
        vm->setCurrentFrameImage(colourImage(100, 100, 100));
        view = std::make_unique<GammaSplitScreenSimulatorView>(*vm);
        view->resize(1280, 820);
        // isVisible is true only when the parents are shown too, so the visibility checks need the
        // pane on screen.
        view->show();
    }

    LVButton* button(const char* name) { return part<LVButton>(*view, name); }
    AtomChip* chip(const char* name) { return part<AtomChip>(*view, name); }
    QWidget* resultBox() { return part<QWidget>(*view, "gammaResultBox"); }
    QString resultHeadline() { return part<QLabel>(*view, "gammaResultHeadline")->text(); }
    QString resultDetail() { return part<panel::ElidedLabel>(*view, "gammaResultDetail")->text(); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Meant to be called straight after a click: it relies on the click having raised the patching
    // flag already, otherwise it would return before the patch began.
    void waitForPatch() {
        ASSERT_TRUE(eventually([&] { return !vm->isPatchingGamma(); }));
    }

    ColorMetadata vmTagsAtStart;
};

TEST(GammaPatchPanel, ChipsAndButtonsFollowTheTags) {
    struct Case {
        const char* name;
        ColorMetadata colour;
        const char* colr;
        const char* gama;
        const char* fixTitle;
        bool fixEnabled;
        bool copyEnabled;
        bool compareSwitch;
    };
    ColorMetadata gama22 = tags(1, 2, 1);
    gama22.hasGamaAtom = true;
    gama22.gamaAtomValue = 2.2;
    const Case cases[] = {
        {"1-1-1 against target 1-1-1", tags(1, 1, 1), "nclc · 1-1-1", "None", "Gamma Matched (1-1-1)", false, true,
         true},
        {"1-2-1 with gama 2.2", gama22, "nclc · 1-2-1", "2.20", "Fix Mac Gamma (0.1s)", true, true, false},
        {"no colr atom", noColr(), "Missing", "None", "Fix Mac Gamma (0.1s)", true, true, false},
        {"HDR", tags(9, 16, 9), "nclc · 9-16-9", "None", "Fix Mac Gamma (0.1s)", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own harness, so each starts with the default target 1-1-1 and with no
        // earlier result to show.
        PanelHarness h(c.colour);
        EXPECT_EQ(h.chip("colrChip")->value(), QString::fromUtf8(c.colr));
        EXPECT_EQ(h.chip("gamaChip")->value(), QString::fromUtf8(c.gama));
        EXPECT_EQ(h.chip("codecChip")->value(), QStringLiteral("avc1"));
        EXPECT_EQ(h.chip("colrChip")->shownLabel(), QStringLiteral("COLR ATOM"));
        EXPECT_EQ(h.button("fixButton")->text(), QString::fromUtf8(c.fixTitle));
        EXPECT_EQ(h.button("fixButton")->isEnabled(), c.fixEnabled);
        EXPECT_EQ(h.button("copyButton")->isEnabled(), c.copyEnabled);
        // The switch exists in the pane for each row and is only shown or hidden, so it is looked
        // up first and its visibility compared.
        EXPECT_EQ(part<QWidget>(*h.view, "compareSwitch")->isVisible(), c.compareSwitch);
        EXPECT_FALSE(h.resultBox()->isVisible());
        // The expected text comes from the tags themselves. The test checks that the panel passes
        // it on and doesn't fix its wording.
        EXPECT_EQ(part<QLabel>(*h.view, "gammaExplanation")->text(),
                  QString::fromStdString(c.colour.humanExplanation()));
    }
}

TEST(GammaPatchPanel, CodecChipFallsBackToTheMovieCodec) {
    ColorMetadata entry = tags(1, 1, 1);
    entry.videoSampleEntryFourCC = "apcn";
    // The report's codec is avc1 here, so apcn can only have come from the sample entry.
    PanelHarness withEntry(entry);
    EXPECT_EQ(withEntry.chip("codecChip")->value(), QStringLiteral("apcn"));
    PanelHarness without(tags(1, 1, 1));
    // The view is already up when this report is set, so the chip also has to follow a change of
    // report.
    without.vm->setReport(reportWithTags(without.movie, tags(1, 1, 1), "hvc1"));
    EXPECT_EQ(without.chip("codecChip")->value(), QStringLiteral("hvc1"));
}

TEST(GammaPatchPanel, TargetPickerWritesTheTargetAndRelabelsTheFix) {
    PanelHarness h(tags(1, 1, 1));
    auto* picker = part<QComboBox>(*h.view, "targetPicker");
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("1-1-1 (Rec.709-A)"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("1-2-1 (Gamma 2.4)"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("1-13-1 (sRGB)"));
    EXPECT_EQ(picker->width(), 175);
    picker->setFocus();
    // A key press takes the user's path through the combo box, which a call to setCurrentIndex
    // would not: that one doesn't emit activated.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(h.vm->gammaPatchTarget(), GammaPatchTarget::rec709Broadcast);
    // The movie carries 1-1-1 and the target is now 1-2-1, so the button goes from matched back to
    // an enabled fix.
    EXPECT_EQ(h.button("fixButton")->text(), QStringLiteral("Fix Mac Gamma (0.1s)"));
    EXPECT_TRUE(h.button("fixButton")->isEnabled());
    // A target set elsewhere shows in the picker.
    h.vm->setGammaPatchTarget(GammaPatchTarget::srgbWeb);
    // The opposite direction: the third entry, index 2, is 1-13-1, set through the model without
    // touching the picker.
    EXPECT_EQ(picker->currentIndex(), 2);
}

TEST(GammaPatchPanel, CompareSwitchAsksForOneNewWashoutPerChange) {
    PanelHarness h(tags(1, 1, 1));
    auto* compare = part<panel::Switch>(*h.view, "compareSwitch");
    ASSERT_TRUE(compare->isVisible());
    // Setting the report and the frame may still have work queued. Letting it finish first keeps
    // those requests out of the count taken next.
    test::settle();
    const std::size_t before = h.simulations.count();

    QTest::mouseClick(compare, Qt::LeftButton);
    EXPECT_TRUE(h.vm->previewBeforeAfterWashout());
    EXPECT_TRUE(compare->isChecked());
    ASSERT_TRUE(eventually([&] { return h.simulations.count() == before + 1; }));
    // The wait above ends as soon as the first request arrives. Settling and counting again is
    // what would catch a second one for the same click.
    test::settle();
    EXPECT_EQ(h.simulations.count(), before + 1);
    EXPECT_TRUE(h.simulations.all().back());  // the simulation is forced while comparing

    // Each change counts once in either direction, so the total is now two above the start, and
    // the switch has to follow the model without being clicked.
    h.vm->setPreviewBeforeAfterWashout(false);  // a change made elsewhere counts too, once
    ASSERT_TRUE(eventually([&] { return h.simulations.count() == before + 2; }));
    EXPECT_FALSE(compare->isChecked());

    // The switch's first appearance asks for nothing; without it, changes ask for nothing.
    PanelHarness risk(tags(1, 2, 1));
    test::settle();
    const std::size_t riskBefore = risk.simulations.count();
    // Tags of 1-2-1 keep the switch hidden, so this change must not start a simulation.
    risk.vm->setPreviewBeforeAfterWashout(true);
    // The new tags make the switch appear while the preview is already on. Taking over that state
    // on first showing must not be mistaken for a change made by the user.
    risk.vm->setReport(reportWithTags(risk.movie, tags(1, 1, 1)));
    ASSERT_TRUE(part<QWidget>(*risk.view, "compareSwitch")->isVisible());
    test::settle();
    EXPECT_EQ(risk.simulations.count(), riskBefore);
}

TEST(GammaPatchPanel, InPlaceFixShowsPatchingThenTheResultWithUndo) {
    PanelHarness h(tags(1, 2, 1));
    h.holdPatches = true;
    h.click("fixButton");
    ASSERT_TRUE(eventually([&] { return h.gates[0].waiting() == 1; }));
    ASSERT_EQ(h.patches.count(), 1u);
    // The target is wrapped so that the pair has exactly the type stored in the log.
    EXPECT_EQ(h.patches.all()[0], std::make_pair(GammaPatchTarget(GammaPatchTarget::rec709QuickTime), true));
    EXPECT_EQ(h.button("fixButton")->text(), QString::fromUtf8("Patching…"));
    EXPECT_FALSE(h.button("fixButton")->isEnabled());
    EXPECT_FALSE(h.button("copyButton")->isEnabled());
    h.gates[0].open();
    h.waitForPatch();

    ASSERT_TRUE(h.resultBox()->isVisible());
    EXPECT_EQ(h.resultHeadline(),
              QString::fromUtf8("100% Complete — NCLC Color Tag Rewritten (1-2-1 → 1-1-1) in 0.4 ms"));
    EXPECT_EQ(h.resultDetail(),
              QString::fromUtf8("Updated in-place: /Volumes/Job/Spot.mov · Bit-exact lossless header patch (no "
                                "transcode needed)"));
    // The text comes from the report's tags, so it also shows that the finished patch wrote 1-1-1
    // back into the report. It matches the target, which disables the button.
    EXPECT_EQ(h.button("fixButton")->text(), QStringLiteral("Gamma Matched (1-1-1)"));
    EXPECT_FALSE(h.button("fixButton")->isEnabled());
    LVButton* undo = h.button("undoButton");
    ASSERT_TRUE(undo->isVisible());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo (1-2-1)"));
    EXPECT_TRUE(undo->isEnabled());

    // A second patch in flight: "Patching…" wins over "Gamma Matched", undo waits.
    h.vm->setGammaPatchTarget(GammaPatchTarget::rec709Broadcast);
    h.click("copyButton");
    ASSERT_TRUE(eventually([&] { return h.gates[1].waiting() == 1; }));
    EXPECT_EQ(h.button("fixButton")->text(), QString::fromUtf8("Patching…"));
    // The first result stays on show during the second patch, so its undo button is still there
    // but disabled.
    EXPECT_FALSE(undo->isEnabled());
    h.gates[1].open();
    h.waitForPatch();
    EXPECT_EQ(h.patches.all().back(), std::make_pair(GammaPatchTarget(GammaPatchTarget::rec709Broadcast), false));
    EXPECT_TRUE(h.resultDetail().startsWith(QStringLiteral("Saved copy: /Volumes/Job/Spot_GammaFixed.mov · ")));

    // Both buttons have to use the latest result's output path. After saving a copy that is the
    // new file, not the movie that was scanned.
    h.click("revealButton");
    h.click("openButton");
    ASSERT_EQ(h.desktop->revealed.size(), 1u);
    EXPECT_EQ(h.desktop->revealed[0], fs::path("/Volumes/Job/Spot_GammaFixed.mov"));
    ASSERT_EQ(h.desktop->opened.size(), 1u);
    EXPECT_EQ(h.desktop->opened[0], fs::path("/Volumes/Job/Spot_GammaFixed.mov"));

    h.click("undoButton");
    h.waitForPatch();
    ASSERT_EQ(h.restores.count(), 1u);
    // The undo goes to the path in the result too, so here it is aimed at the copy.
    EXPECT_EQ(h.restores.all()[0], fs::path("/Volumes/Job/Spot_GammaFixed.mov"));
    EXPECT_FALSE(h.resultBox()->isVisible());  // a successful undo clears the result
}

TEST(GammaPatchPanel, FixOfAnUntaggedMovieOffersNoUndo) {
    PanelHarness h(noColr());
    h.click("fixButton");
    h.waitForPatch();
    ASSERT_TRUE(h.resultBox()->isVisible());
    EXPECT_EQ(h.resultHeadline(),
              QString::fromUtf8("100% Complete — NCLC Color Tag Rewritten (Untagged → 1-1-1) in 0.4 ms"));
    // The result box is visible, as asserted above, so the button must have been hidden on its
    // own. The reveal button next to it stays.
    EXPECT_FALSE(h.button("undoButton")->isVisible());
    EXPECT_TRUE(h.button("revealButton")->isVisible());
}

TEST(GammaPatchPanel, TheResultAppearsWithoutMovingTheWipeOrTheTagRow) {
    PanelHarness h(tags(1, 2, 1));
    // Pending layout work has to finish before the geometry is recorded, or the comparison would
    // start from unsettled positions.
    QApplication::processEvents();
    QWidget* wipe = h.view->findChild<QWidget*>(QStringLiteral("gammaWipe"));
    ASSERT_NE(wipe, nullptr);
    const QRect wipeBefore = wipe->geometry();
    const QRect fixBefore = h.button("fixButton")->geometry();
    EXPECT_FALSE(h.resultBox()->isVisible());
    h.click("fixButton");
    h.waitForPatch();
    ASSERT_TRUE(eventually([&] { return h.resultBox()->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(wipe->geometry(), wipeBefore);
    // Only the top edge is compared, because the button's text changes with the fix and its width
    // may change with it.
    EXPECT_EQ(h.button("fixButton")->geometry().top(), fixBefore.top());
}

TEST(GammaPatchPanel, LongPathsAreShortenedInTheMiddle) {
    PanelHarness h(tags(1, 2, 1));
    GammaPatchResult result;
    // The folder name alone has 300 characters, so the line can't fit the pane and has to be
    // shortened.
    result.outputURL = "/Volumes/Job/" + std::string(300, 'x') + "/Final_Master.mov";
    result.patchedInPlace = true;
    result.previousMetadata = tags(1, 2, 1);
    result.updatedMetadata = tags(1, 1, 1);
    // The result is put into the model directly. No patch runs, so the path need not exist.
    h.vm->setLastGammaPatchResult(result);
    QApplication::processEvents();
    auto* detail = part<panel::ElidedLabel>(*h.view, "gammaResultDetail");
    const QString shown = detail->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Updated in-place: /Volumes/Job/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("(no transcode needed)"))) << shown.toStdString();
    // Start and end are checked above. The ellipsis between them shows that the cut was made
    // inside the path, so the kind of save and the closing note stay readable.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Text width is fractional and the label's width is a whole number, so one unit of difference
    // is allowed.
    EXPECT_LE(QFontMetricsF(detail->font()).horizontalAdvance(shown), detail->width() + 1);
}

// ---- One real run ------------------------------------------------------------------------------

fs::path movie121(const test::TempDir& folder) {
    // One second of test picture with BT.709 primaries and matrix and an unspecified transfer,
    // which are the codes 1, 2 and 1. The write_colr flag has the muxer store them in a colr atom,
    // the one the patch rewrites.
    const fs::path fixture = test::ffmpegFixture(
        "panel_gamma_121.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-color_primaries", "bt709",
                                "-color_trc", "unknown", "-colorspace", "bt709", "-movflags", "+write_colr"});
    const fs::path movie = folder / "Spot.mov";
    // The test changes the movie in place, so it works on a copy and leaves the generated fixture
    // as it was for later use.
    fs::copy_file(fixture, movie, fs::copy_options::overwrite_existing);
    return movie;
}

TEST(GammaPatchPanel, RealFixInPlaceThenUndoLeavesTheFileByteIdentical) {
    test::TempDir folder;
    const fs::path movie = movie121(folder);
    // Read before the view model sees the file, as the reference for both comparisons below.
    const std::string original = test::readFileBytes(movie);
    ViewModelHarness h([](ViewModelEngines& e) {
        e.invalidateFrames = nullptr;  // the program's own engines for everything but the scan
        e.extractFrame = nullptr;
        e.patchColorTags = nullptr;
        e.restoreColorTags = nullptr;
        e.simulateWashout = nullptr;
    });
    h.fakes.scan = [](const fs::path& url, const ProgressCallback&, std::stop_token) {
        ScanReport report = reportFor(url, {}, {.durationSeconds = 1.0});
        // The tags are read from the file and not made up, so the panel starts from what is really
        // stored there.
        report.mediaInfo.colorMetadata = QuickTimeAtomPatcher::inspectColorMetadata(url);
        return report;
    };
    GammaSplitScreenSimulatorView view(*h.vm);
    view.resize(1280, 820);
    view.show();
    h.vm->scanVideo(movie);
    // The report alone isn't enough: the scan must have ended and the first frame must have
    // arrived before the fix is clicked.
    ASSERT_TRUE(eventually([&] { return h.vm->report() && !h.vm->isScanning() && h.vm->currentFrameRef(); }));
    auto* fix = view.findChild<LVButton*>(QStringLiteral("fixButton"));
    ASSERT_EQ(fix->text(), QStringLiteral("Fix Mac Gamma (0.1s)"));

    QTest::mouseClick(fix, Qt::LeftButton);
    // Both conditions are needed: the result shows that the patch produced something, the flag
    // that it is over.
    ASSERT_TRUE(eventually([&] { return h.vm->lastGammaPatchResult().has_value() && !h.vm->isPatchingGamma(); }));
    EXPECT_TRUE(view.findChild<panel::ElidedLabel*>(QStringLiteral("gammaResultDetail"))
                    ->text()
                    .startsWith(QStringLiteral("Updated in-place: ") + QString::fromStdString(movie.string())));
    // What the status ribbon reads: the report's tags now match QuickTime.
    const ColorMetadata& now = h.vm->report()->mediaInfo.colorMetadata;
    EXPECT_EQ(now.gammaStatus(), GammaHealthStatus::matchedQuickTime);
    EXPECT_EQ(now.nclcTripletString(), "1-1-1");
    // Read from the disk again, since the report could say 1-1-1 without the file having changed.
    EXPECT_EQ(QuickTimeAtomPatcher::inspectColorMetadata(movie).nclcTripletString(), "1-1-1");
    EXPECT_EQ(fix->text(), QStringLiteral("Gamma Matched (1-1-1)"));
    // Without this check the comparison after the undo would also pass if neither step had touched
    // the file.
    EXPECT_NE(test::readFileBytes(movie), original);

    auto* undo = view.findChild<LVButton*>(QStringLiteral("undoButton"));
    ASSERT_TRUE(undo->isVisible());
    QTest::mouseClick(undo, Qt::LeftButton);
    // The reverse of the wait after the fix: a successful undo clears the result, so its absence
    // marks the end.
    ASSERT_TRUE(eventually([&] { return !h.vm->lastGammaPatchResult().has_value() && !h.vm->isPatchingGamma(); }));
    EXPECT_FALSE(h.vm->errorMessage().has_value());
    // Compared inside EXPECT_TRUE, so a mismatch prints the short message instead of the contents
    // of two movies.
    EXPECT_TRUE(test::readFileBytes(movie) == original) << "undo did not restore the file byte for byte";
    // The tags in the report have to go back as well: with 1-2-1 restored, the target 1-1-1 is no
    // longer met and the fix is offered again.
    EXPECT_EQ(fix->text(), QStringLiteral("Fix Mac Gamma (0.1s)"));
}

}  // namespace
}  // namespace lumivane

/*
 * Computes widths, rectangles and indices for painting and pointer handling; no function here
 * keeps state between calls. The monitor's path runs through composeMonitorScene, which fits one
 * picture rectangle and then maps the danger regions and the finding's box into it, so they stay
 * aligned with the picture. Markers, playhead and marker hits share view::timeToX, but drawing
 * clamps the position while a press compares the unclamped one. Sizes and times may be zero,
 * negative or not a number, so many steps below depend on the order of their min and max.
 */
#include "LumivaneKit/ui/WorkspaceGeometry.h"

#include <algorithm>
#include <cmath>

#include "LumivaneKit/ui/ViewGeometry.h"

namespace lumivane::workspace {
namespace {

// Floors applied after mapping to the picture, so a finding a few pixels wide can still be seen: a
// 10 × 30 box becomes 24 × 30.
constexpr double kBoxMinWidth = 24.0;
constexpr double kBoxMinHeight = 18.0;
// Taken from both sides, so the two bounds cross on a picture less than 120 wide.
constexpr double kLabelSideInset = 60.0;
constexpr double kLabelLift = 12.0;

constexpr double kMarkerWidth = 3.0, kMarkerHeight = 20.0;
constexpr double kSelectedMarkerWidth = 5.0, kSelectedMarkerHeight = 28.0;
constexpr double kPlayheadWidth = 2.0;

}  // namespace

// ---- Shell ----------------------------------------------------------------------------

std::vector<double> fitTabWidths(const std::vector<double>& fullWidths, const std::vector<double>& minimumWidths,
                                 double available, std::optional<std::size_t> current) {
    const std::size_t count = fullWidths.size();
    std::vector<double> widths = fullWidths;
    double whole = 0;
    for (const double width : fullWidths) whole += width;
    // The count test matters when available is negative: an empty row would otherwise reach
    // max_element below and dereference its end iterator.
    if (whole <= available || count == 0) return widths;

    // Must come before the index is used; a current tab out of range is treated as no current tab.
    if (current && *current >= count) current.reset();
    const double kept = current ? fullWidths[*current] : 0.0;
    // The minimum is applied last and so wins over the cap. With a full width of 100 and a minimum
    // of 30, caps of 10, 60 and 200 give 30, 60 and 100.
    const auto capped = [&](std::size_t i, double cap) {
        return std::max(minimumWidths[i], std::min(cap, fullWidths[i]));
    };
    // An empty current compares unequal to every index, so without a current tab all tabs are
    // summed. The sum never falls as the cap rises, which the bisection below relies on.
    const auto othersAt = [&](double cap) {
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i != current) sum += capped(i, cap);
        }
        return sum;
    };
    // Negative when the current tab alone is wider than the row; the next test then takes the
    // branch for minima.
    const double share = available - kept;
    if (othersAt(0) >= share) {
        // Not even the others' minima fit beside the whole current tab.
        for (std::size_t i = 0; i < count; ++i) widths[i] = minimumWidths[i];
        // With full widths 80, 50, 50, minima of 30, available 100 and the first tab current, the
        // others take 60 and the current tab gets 40.
        if (current) widths[*current] = std::max(minimumWidths[*current], std::min(available - othersAt(0), kept));
        return widths;
    }
    // The largest cap at which the others fit: their total grows with the cap.
    double low = 0, high = *std::max_element(fullWidths.begin(), fullWidths.end());
    // Bisection keeps low at a cap that fits and high at one that does not; 60 halvings narrow the
    // gap to practically nothing. With full widths 100, 80, 40, minima of 30, available 200 and
    // the first tab current, the share is 100 and the cap settles at 60, giving 100, 60, 40.
    for (int step = 0; step < 60; ++step) {
        const double middle = (low + high) / 2;
        (othersAt(middle) <= share ? low : high) = middle;
    }
    // Uses low, not high, because only low is known to fit. The current tab keeps the full width
    // copied at the start.
    for (std::size_t i = 0; i < count; ++i) {
        if (i != current) widths[i] = capped(i, low);
    }
    return widths;
}

double openingRailWidth(double splitterWidth, double handleWidth, double leftPaneNeeds, double leftPaneMinimum,
                        double railMinimum, double railIdeal) {
    // With a splitter of 1000, a handle of 1 and a left pane needing 700, the room is 299; rail
    // limits of 280 and 340 leave it at 299. The minimum must not exceed the ideal, as std::clamp
    // requires.
    const double room = splitterWidth - handleWidth - std::max(leftPaneNeeds, leftPaneMinimum);
    return std::clamp(room, railMinimum, railIdeal);
}

// ---- Findings rail --------------------------------------------------------------------

std::vector<QPointF> wrapItems(const std::vector<double>& widths, double rowWidth, double rowHeight,
                               double spacing) {
    std::vector<QPointF> corners;
    double x = 0, y = 0;
    for (const double width : widths) {
        // The x > 0 test keeps an overlong first item from leaving an empty row above it. Widths
        // 50, 60, 40 in a row of 120 with height 20 and spacing 10 land at (0, 0), (60, 0) and (0,
        // 30); an exact fit does not wrap.
        if (x > 0 && x + width > rowWidth) {
            x = 0;
            y += rowHeight + spacing;
        }
        corners.emplace_back(x, y);
        x += width + spacing;
    }
    return corners;
}

// ---- Frame monitor --------------------------------------------------------------------

QSizeF liveSourceSize(std::int64_t width, std::int64_t height) {
    return QSizeF(static_cast<double>(std::max<std::int64_t>(width, 1)),
                  static_cast<double>(std::max<std::int64_t>(height, 1)));
}

QRectF monitorPictureRect(QSizeF source, const QRectF& area) {
    // Written as negated comparisons so that a side that is not a number also gives the empty
    // rectangle.
    if (!(source.width() > 0) || !(source.height() > 0) || !(area.width() > 0) || !(area.height() > 0)) {
        return QRectF(area.topLeft(), QSizeF(0, 0));
    }
    return view::aspectFitRect(source, area);
}

bool findingBoxVisible(const QCIssue& issue, double playheadSeconds) {
    const double span = issue.endSeconds - issue.startSeconds + 0.5;
    // The explicit test is needed because std::max would return a NaN first argument, and the
    // comparison below would then always fail. The window lies on both sides of the start: a
    // finding from 10 to 12 s shows from 7.5 to 12.5 s.
    const double window = std::isnan(span) ? 0.8 : std::max(span, 0.8);
    return std::abs(issue.startSeconds - playheadSeconds) <= window;
}

QRectF findingBoxRect(const NormalizedBox& box, const QRectF& picture) {
    const QRectF mapped = view::mapNormalizedBox(box, picture);
    return QRectF(mapped.topLeft(),
                  QSizeF(std::max(mapped.width(), kBoxMinWidth), std::max(mapped.height(), kBoxMinHeight)));
}

QPointF findingLabelCentre(const QRectF& boxRect, const QRectF& picture) {
    const double centreX = boxRect.x() + boxRect.width() / 2;
    // The outer min lets the right bound win: on a picture 100 wide at x = 0 the bounds are 60 and
    // 40, and the label centres at 40.
    const double x = std::min(std::max(centreX, picture.x() + kLabelSideInset),
                              picture.x() + picture.width() - kLabelSideInset);
    const double y = std::max(picture.y() + kLabelLift, boxRect.y() - kLabelLift);
    return QPointF(x, y);
}

QRectF placeLabelPlate(QPointF centre, QSizeF plate, const QRectF& bounds) {
    const auto place = [](double middle, double length, double low, double room) {
        // The size is cut to the room before the start is worked out, which keeps the clamp's
        // bounds in order even when the room is negative. A length of 40 around 10 in a room of
        // 100 from 0 starts at 0, not −10.
        const double size = std::max(0.0, std::min(length, room));
        const double start = middle - size / 2;
        return std::pair{std::clamp(start, low, low + std::max(0.0, room - size)), size};
    };
    const auto [x, width] = place(centre.x(), plate.width(), bounds.x(), bounds.width());
    const auto [y, height] = place(centre.y(), plate.height(), bounds.y(), bounds.height());
    return QRectF(x, y, width, height);
}

SafeZonePlatform overlayPlatform(SafeZonePlatform active, std::int64_t width, std::int64_t height) {
    return active.resolved(width, height);
}

MonitorScene composeMonitorScene(const MonitorInputs& in) {
    MonitorScene scene;
    const QRectF area(QPointF(0, 0), in.area);
    // Playing wins over a decoded frame, and the live picture is fitted by the report's media
    // size, never by frameSize.
    if (in.playing) {
        scene.picture = MonitorScene::Picture::live;
        scene.pictureRect = monitorPictureRect(liveSourceSize(in.mediaWidth, in.mediaHeight), area);
        scene.regionFillOpacity = 0.2;
        scene.showsPills = true;
    } else if (in.frameSize) {
        scene.picture = MonitorScene::Picture::still;
        scene.pictureRect = monitorPictureRect(QSizeF(*in.frameSize), area);
        scene.regionFillOpacity = 0.22;
    } else {
        return scene;
    }
    const bool still = scene.picture == MonitorScene::Picture::still;
    for (const SafeZoneDangerRegion& region :
         overlayPlatform(in.overlay, in.mediaWidth, in.mediaHeight).dangerRegions()) {
        MonitorRegion drawn{view::mapNormalizedBox(region.box, scene.pictureRect), std::nullopt};
        if (still) drawn.label = QString::fromStdString(region.label).toUpper();
        scene.regions.push_back(std::move(drawn));
    }
    // The box's presence is tested here so that the dereferences inside are valid.
    if (still && in.selectedIssue && in.selectedIssue->boundingBox &&
        findingBoxVisible(*in.selectedIssue, in.playheadSeconds)) {
        MonitorFindingBox box;
        box.rect = findingBoxRect(*in.selectedIssue->boundingBox, scene.pictureRect);
        box.severity = in.selectedIssue->severity;
        box.label = QString::fromStdString(in.selectedIssue->category.rawValue()).toUpper();
        box.labelCentre = findingLabelCentre(box.rect, scene.pictureRect);
        scene.box = box;
    }
    return scene;
}

// ---- Issue timeline -------------------------------------------------------------------

double timelineClamp(double v) {
    if (std::isnan(v) || v >= 1.0) return 1.0;
    return std::max(v, 0.0);
}

QRectF markerRect(double startSeconds, double durationSeconds, double stripWidth, bool selected) {
    // Asks for the position on a strip of width 1, so the clamp works on a fraction before
    // scaling.
    const double x = timelineClamp(view::timeToX(startSeconds, durationSeconds, 1.0)) * stripWidth;
    // The selected width limits both sizes, so a marker's left edge stays put when it is selected.
    // At the end of a 400 wide strip both start at 395.
    const double left = std::max(0.0, std::min(stripWidth - kSelectedMarkerWidth, x - 2.0));
    const double width = selected ? kSelectedMarkerWidth : kMarkerWidth;
    const double height = selected ? kSelectedMarkerHeight : kMarkerHeight;
    return QRectF(left, (kStripHeight - height) / 2, width, height);
}

QRectF playheadRect(double seconds, double durationSeconds, double stripWidth) {
    const double xp = timelineClamp(view::timeToX(seconds, durationSeconds, 1.0)) * stripWidth;
    const double left = std::max(0.0, std::min(xp - 1.0, stripWidth - kPlayheadWidth));
    return QRectF(left, 0, kPlayheadWidth, kStripHeight);
}

TimelinePress timelinePress(const std::vector<QCIssue>& issues, double x, double dx, double stripWidth,
                            double durationSeconds) {
    const double width = std::max(stripWidth, 1.0);
    if (std::abs(dx) < kScrubDistance && !issues.empty()) {
        std::size_t candidate = 0;
        double nearest = std::abs(view::timeToX(issues[0].startSeconds, durationSeconds, width) - x);
        for (std::size_t i = 1; i < issues.size(); ++i) {
            const double distance = std::abs(view::timeToX(issues[i].startSeconds, durationSeconds, width) - x);
            // The strict comparison keeps the earlier finding on a tie. Markers at 100 and 106
            // with a press at 104 give distances 4 and 2, so the second is chosen.
            if (distance < nearest) {
                nearest = distance;
                candidate = i;
            }
        }
        if (nearest <= kMarkerHitDistance) return TimelinePress{candidate, 0};
    }
    // Reached by a drag, by a press too far from the markers, and by any press when there are no
    // findings.
    return TimelinePress{std::nullopt, view::seekTimeForPress(x, stripWidth, durationSeconds)};
}

std::optional<std::size_t> markerUnder(const std::vector<QCIssue>& issues, const std::optional<Uuid>& selectedId,
                                       QPointF point, double stripWidth, double durationSeconds) {
    // Runs backwards so that the last match in the list is found first. The test precedes the
    // decrement, so the unsigned index stops at 0 without wrapping.
    for (std::size_t i = issues.size(); i-- > 0;) {
        const bool selected = selectedId && *selectedId == issues[i].id;
        if (markerRect(issues[i].startSeconds, durationSeconds, stripWidth, selected).contains(point)) return i;
    }
    return std::nullopt;
}

}  // namespace lumivane::workspace

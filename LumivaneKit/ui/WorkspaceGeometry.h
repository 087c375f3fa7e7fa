#pragma once
// Where the workspace draws things, as pure functions: the widths of the mode tabs and the
// rail's opening width, the frame monitor's fitted picture, safe-zone regions (and where
// their labels fit), the selected finding's box and label, the timeline's markers and
// playhead, and what a press on the strip does. Built on the
// shared picture fit and strip time mapping of ViewGeometry.h; the views only paint
// what these return.

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "LumivaneKit/model/Finding.h"
#include "LumivaneKit/model/SafeZone.h"

namespace lumivane::workspace {

// ---- Shell ----------------------------------------------------------------------------

/// The widths of the mode tabs in a row that leaves them `available` points (after its
/// padding, the gaps and the readout). When the full widths fit, every tab has its full
/// width. Otherwise the current tab keeps its full width and the others share the rest:
/// each is cut to one common cap but never below its minimum, so a tab narrower than the
/// cap stays whole and the widest ones lose their ends first. When not even the minima
/// fit, the others keep their minima and the current tab takes what is left, down to its
/// own minimum (the row then runs past `available`). `minimumWidths` has one entry per
/// tab, none above its full width; `current` may name no tab.
std::vector<double> fitTabWidths(const std::vector<double>& fullWidths, const std::vector<double>& minimumWidths,
                                 double available, std::optional<std::size_t> current);

/// The rail's width when the inspection layout first opens in a splitter `splitterWidth`
/// wide: its ideal width when the left pane keeps the width it needs (`leftPaneNeeds`,
/// at least its minimum), else narrower to give the left pane that width, down to the
/// rail's minimum.
double openingRailWidth(double splitterWidth, double handleWidth, double leftPaneNeeds, double leftPaneMinimum,
                        double railMinimum, double railIdeal);

// ---- Findings rail --------------------------------------------------------------------

/// Where items of `widths` (the rail's filter chips, a heading and its badge) go in rows
/// `rowWidth` wide and `rowHeight` tall, `spacing` apart both ways: left to right, and an
/// item that would run past the end of a row starts the next one (an item wider than the
/// row has a row of its own). Each item's top-left corner, in order.
std::vector<QPointF> wrapItems(const std::vector<double>& widths, double rowWidth, double rowHeight,
                               double spacing);

// ---- Frame monitor --------------------------------------------------------------------

/// The size the live picture is fitted by: the report's media size, each side at least 1.
QSizeF liveSourceSize(std::int64_t width, std::int64_t height);

/// R, the rectangle the picture takes in `area`: the aspect fit, or the empty rectangle at
/// the area's origin when the picture or the area has a side that is not positive.
QRectF monitorPictureRect(QSizeF source, const QRectF& area);

/// The selected finding's box shows while |start − t| ≤ max(end − start + 0.5, 0.8)
/// (0.8 when that is not a number).
bool findingBoxVisible(const QCIssue& issue, double playheadSeconds);

/// The finding's box on the picture `picture`, at least 24 × 18 pt, growing to the right
/// and downwards from the box's origin.
QRectF findingBoxRect(const NormalizedBox& box, const QRectF& picture);

/// The centre of the box's label: 12 pt above the box, at least 12 pt below the picture's
/// top, and at least 60 pt inside either side (the right bound wins on a narrow picture).
QPointF findingLabelCentre(const QRectF& boxRect, const QRectF& picture);

/// A label's plate (its text plus padding, `plate` in size) centred on `centre`, moved as
/// little as needed to lie inside `bounds`. A plate wider or taller than `bounds` takes
/// their width or height, and its text is then shortened with "…" to what remains.
QRectF placeLabelPlate(QPointF centre, QSizeF plate, const QRectF& bounds);

/// The overlay drawn: "Auto (Match Aspect)" resolved by the movie's shape.
SafeZonePlatform overlayPlatform(SafeZonePlatform active, std::int64_t width, std::int64_t height);

/// What the monitor's picture area shows, from the published state.
struct MonitorInputs {
    bool playing = false;
    QSizeF area;                    // W × H of the picture area
    std::int64_t mediaWidth = 0;    // the report's media size
    std::int64_t mediaHeight = 0;
    std::optional<QSize> frameSize;  // pixel size of the decoded frame, none without one
    SafeZonePlatform overlay = SafeZonePlatform::none;
    std::optional<QCIssue> selectedIssue;
    double playheadSeconds = 0;
};

struct MonitorRegion {
    QRectF rect;
    std::optional<QString> label;  // upper case; still pictures only
    friend bool operator==(const MonitorRegion&, const MonitorRegion&) = default;
};

struct MonitorFindingBox {
    QRectF rect;
    QCSeverity severity = QCSeverity::info;
    QString label;  // the category's title in upper case
    QPointF labelCentre;
};

struct MonitorScene {
    enum class Picture { live, still, decoding };
    Picture picture = Picture::decoding;
    /// R (empty while decoding).
    QRectF pictureRect;
    /// Danger regions in drawing order; none while decoding.
    std::vector<MonitorRegion> regions;
    /// 0.2 live, 0.22 still.
    double regionFillOpacity = 0.22;
    /// The selected finding's box, on a still picture only.
    std::optional<MonitorFindingBox> box;
    /// The playing pills show.
    bool showsPills = false;
};

MonitorScene composeMonitorScene(const MonitorInputs& in);

// ---- Issue timeline -------------------------------------------------------------------

inline constexpr double kStripHeight = 34.0;
inline constexpr double kTrackHeight = 28.0;
/// A press within this distance of a marker's position selects it.
inline constexpr double kMarkerHitDistance = 7.0;
/// Sideways movement from the press point from which a drag scrubs.
inline constexpr double kScrubDistance = 4.0;

/// 1 when v is not below 1 or not a number, else max(v, 0).
double timelineClamp(double v);

/// A marker in the 34 pt strip: 3 × 20 pt, or 5 × 28 pt when selected, its left edge at
/// max(0, min(W − 5, x − 2)) with x = clamp(start / D) × W, centred vertically.
QRectF markerRect(double startSeconds, double durationSeconds, double stripWidth, bool selected);

/// The playhead: 2 × 34 pt, its left edge at max(0, min(xp − 1, W − 2)).
QRectF playheadRect(double seconds, double durationSeconds, double stripWidth);

/// What a press or drag on the strip does: select one finding (its index in the list),
/// or seek.
struct TimelinePress {
    std::optional<std::size_t> selectIndex;
    double seekSeconds = 0;  // when nothing is selected
    friend bool operator==(const TimelinePress&, const TimelinePress&) = default;
};

/// The pointer at `x`, `dx` sideways from where it was pressed: while |dx| < 4 the nearest
/// marker (by unclamped position, the earliest on ties) within 7 pt is selected; otherwise
/// the strip seeks to D × clamp(x / max(W, 1)).
TimelinePress timelinePress(const std::vector<QCIssue>& issues, double x, double dx, double stripWidth,
                            double durationSeconds);

/// The finding whose drawn marker is under `point` (the one drawn last when they overlap),
/// for the tooltip.
std::optional<std::size_t> markerUnder(const std::vector<QCIssue>& issues, const std::optional<Uuid>& selectedId,
                                       QPointF point, double stripWidth, double durationSeconds);

}  // namespace lumivane::workspace

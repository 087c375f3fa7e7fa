// The symbol drawings, one entry per name, in the 24 × 24 design box. Names ending in
// ".fill" are solid shapes; ".circle.fill" cuts the glyph out of a disc; ".badge.*" and
// "*badge.exclamationmark" clear room for a small badge at the lower right.

#include <QPainterPath>
#include <cmath>

#include "LumivaneKit/ui/LVIconShapes.h"

namespace lumivane::detail {
namespace {

using namespace iconshape;

// Middle of the design box. Glyphs meant to sit on a disc are laid out around this point too.
const QPointF centre{12, 12};

// The plate behind the symbols whose names end in ".circle.fill"; their glyphs are cut out of it.
QPainterPath disc() { return circle(centre, 10.5); }

// The body starts at y = 3 and the tab reaches down to y = 6, so the two overlap and the union has
// a single outer contour. That matters to folderOutline, which strokes the result and would
// otherwise draw a seam across the tab. Positions and sizes scale with the box, but the corner
// radii 2 and 1.6 do not.
QPainterPath folderShape(const QRectF& box) {
    // Body and tab of a folder, scaled into `box` (designed in 20 × 16).
    auto rect = [&](double x, double y, double w, double h) {
        return QRectF(box.x() + x * box.width() / 20, box.y() + y * box.height() / 16, w * box.width() / 20,
                      h * box.height() / 16);
    };
    return roundRect(rect(0, 3, 20, 13), 2).united(roundRect(rect(0, 0, 8.5, 6), 1.6));
}

QPainterPath folderOutline() { return strokeOf(folderShape(QRectF(2, 4, 20, 16)), stroke); }

// A page with its top right corner cut off. The cut takes 34% of the width along both edges, so it
// runs at 45 degrees whatever the height. For a box 15 wide at (4.5, 2) it is 5.1, and the cut
// goes from (14.4, 2) to (19.5, 7.1).
QPainterPath documentShape(const QRectF& box) {
    const double fold = box.width() * 0.34;
    return roundedPolygon({box.topLeft(), {box.right() - fold, box.top()}, {box.right(), box.top() + fold},
                           box.bottomRight(), box.bottomLeft()},
                          0.9);
}

// The control points lie far outside the visible lid, because a quadratic curve only gets halfway
// to its control point. With the ends at y = 12 and the control at 1.5 the upper lid peaks at
// 6.75, and the lower one mirrors it at 17.25.
QPainterPath eyeShape() {
    QPainterPath almond({1.8, 12});
    almond.quadTo({12, 1.5}, {22.2, 12});
    almond.quadTo({12, 22.5}, {1.8, 12});
    almond.closeSubpath();
    return almond;
}

// Removing a ring instead of a disc leaves the pupil standing as an island inside the eye.
QPainterPath solidEye() {
    return knockout(eyeShape(), ring(centre, 3.9, 1.6));
}

// The short bar near the top keeps its size and its distance from the edge for any box; only its
// horizontal centre follows. For the box (6.5, 2, 11, 20) it runs from x = 10.4 to 13.6 at y =
// 4.4.
QPainterPath phoneOutline(const QRectF& box) {
    return roundRectOutline(box, 2.4, 1.8).united(
        line({box.center().x() - 1.6, box.top() + 2.4}, {box.center().x() + 1.6, box.top() + 2.4}, 1.4));
}

// The two upright lines separate a column at each side from the picture area, and the three rungs
// split each column into four cells. Both columns are 4.5 wide, which keeps the strip symmetric
// about x = 12.
QPainterPath filmOutline() {
    QPainterPath film = roundRectOutline(QRectF(3, 3.5, 18, 17), 2, 1.8);
    film = film.united(line({7.5, 3.5}, {7.5, 20.5}, 1.5)).united(line({16.5, 3.5}, {16.5, 20.5}, 1.5));
    for (double y : {8.5, 12.0, 15.5}) {
        film = film.united(line({3, y}, {7.5, y}, 1.3)).united(line({16.5, y}, {21, y}, 1.3));
    }
    return film;
}

// The bars span 6 to 18 across and 4 to 20 down, symmetric about the middle of the box. The scale
// lets one drawing serve alone at 1.0 and on a disc at 0.52, where the 16 high bars shrink to
// about 8.3.
QPainterPath pauseBars(double scale) {
    return scaled(roundRect(QRectF(6, 4, 4, 16), 1.1).united(roundRect(QRectF(14, 4, 4, 16), 1.1)), scale);
}

QPainterPath waveformBars() {
    QPainterPath bars;
    const double heights[] = {6, 12, 18, 11, 15, 7};
    // The bound has to match the number of heights. The step of 3.8 puts the bars at x = 2.5 to
    // 21.5, centred on 12, and each bar extends equally above and below y = 12.
    for (int index = 0; index < 6; ++index) {
        const double x = 2.5 + index * 3.8;
        const double h = heights[index];
        bars = bars.united(line({x, 12 - h / 2}, {x, 12 + h / 2}, 1.9));
    }
    return bars;
}

QPainterPath seal() {
    QPainterPath star;
    const int points = 24;
    for (int index = 0; index < points; ++index) {
        const double angle = index * 2 * M_PI / points - M_PI / 2;
        // Even corners are tips and odd ones notches, so 24 corners make a twelve-pointed edge.
        // The quarter turn subtracted from the angle puts the first tip at the top, at (12, 0.8).
        // The number of corners must stay even, or two tips would meet where the outline closes.
        const double radius = index % 2 == 0 ? 11.2 : 9.4;
        const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
        if (index == 0) {
            star.moveTo(point);
        } else {
            star.lineTo(point);
        }
    }
    star.closeSubpath();
    // Adding the outline's own stroke thickens the seal slightly beyond its corner points.
    return star.united(strokeOf(star, 1.0));
}

// Each arc sweeps 145 degrees and the two start 180 apart, which leaves two gaps of 35. The
// arrowheads sit at the left and right ends of the circle and follow the radius, but keep their
// own size. With a radius of 5.6 the left one points down to (6.4, 14.6) and the right one up to
// (17.6, 9.4), so both turn the same way.
QPainterPath circlingArrows(double radius) {
    const QPainterPath upper = arc(centre, radius, 35, 145, 1.9);
    const QPainterPath lower = arc(centre, radius, 215, 145, 1.9);
    const QPainterPath headLeft = polygon({{12 - radius - 3, 11}, {12 - radius + 3, 11}, {12 - radius, 14.6}});
    const QPainterPath headRight = polygon({{12 + radius - 3, 13}, {12 + radius + 3, 13}, {12 + radius, 9.4}});
    return unite({upper, lower, headLeft, headRight});
}

// Four separate corners, each drawn from the end of one arm through the corner to the end of the
// other. With an inset of 3 and a length of 5.5 the top left one goes (3, 8.5), (3, 3), (8.5, 3).
// The arms on a side would meet once the length reached half the distance between the corners.
QPainterPath viewfinderBrackets(double inset, double length, double width) {
    const double a = inset;
    const double b = 24 - inset;
    return unite({polyline({{a, a + length}, {a, a}, {a + length, a}}, width),
                  polyline({{b - length, a}, {b, a}, {b, a + length}}, width),
                  polyline({{b, b - length}, {b, b}, {b - length, b}}, width),
                  polyline({{a + length, b}, {a, b}, {a, b - length}}, width)});
}

// The cone's front edge is at x = 11.5, the point from which the sound waves of the speaker symbol
// are drawn.
QPainterPath speaker() {
    return roundedPolygon({{2, 9}, {6.5, 9}, {11.5, 4.5}, {11.5, 19.5}, {6.5, 15}, {2, 15}}, 0.6);
}

}  // namespace

// The table is built once, on the first call, and lives until the program ends, so the returned
// reference stays valid. Its entries hold functions, not paths: a shape is computed only when its
// builder is called. The vector does not reject a repeated name, so each new entry needs a name of
// its own.
const std::vector<std::pair<std::string, LVIcons::Builder>>& builtInIcons() {
    static const std::vector<std::pair<std::string, LVIcons::Builder>> icons = {
        // Arrows and chevrons.
        {"arrow.right", [] { return unite({line({4, 12}, {20, 12}), polyline({{14, 6}, {20, 12}, {14, 18}})}); }},
        {"arrow.left.and.right",
         [] {
             // The shaft ends exactly at the middle points of both heads, so the strokes join
             // without a gap.
             return unite({line({3, 12}, {21, 12}), polyline({{7, 8}, {3, 12}, {7, 16}}),
                           polyline({{17, 8}, {21, 12}, {17, 16}})});
         }},
        {"arrow.uturn.backward",
         [] {
             // An open path from the tail at the lower right, up and around the bend to (5, 7),
             // which is also the tip of the arrowhead.
             QPainterPath hook({19, 20});
             hook.lineTo(19, 13);
             hook.cubicTo(19, 9, 16.5, 7, 13, 7);
             hook.lineTo(5, 7);
             return unite({strokeOf(hook, stroke), polyline({{9, 3}, {5, 7}, {9, 11}})});
         }},
        {"arrow.triangle.branch",
         [] {
             // The trunk and both branches share the point (12, 13). Each head is a right angle
             // whose corner lies on the end of its branch.
             return unite({line({12, 21}, {12, 13}), line({12, 13}, {6, 6}), line({12, 13}, {18, 6}),
                           polyline({{6, 11}, {6, 6}, {11, 6}}), polyline({{13, 6}, {18, 6}, {18, 11}})});
         }},
        {"arrow.triangle.2.circlepath.circle.fill", [] { return knockout(disc(), circlingArrows(5.6)); }},
        {"arrow.down.doc.fill",
         [] {
             // Shaft and head are united first, so the page is cut once with the complete arrow.
             return knockout(documentShape(QRectF(4.5, 2, 15, 20)),
                             unite({line({12, 8.5}, {12, 17}, 2.1), polyline({{8.5, 13.5}, {12, 17}, {15.5, 13.5}}, 2.1)}));
         }},
        {"chevron.left", [] { return polyline({{15.5, 4}, {8, 12}, {15.5, 20}}, 2.5); }},
        {"chevron.right", [] { return polyline({{8.5, 4}, {16, 12}, {8.5, 20}}, 2.5); }},
        {"gobackward.5",
         [] {
             // The sweep runs counter-clockwise from 100 degrees through 300, leaving a gap of 60
             // at the upper right. The head sits over the start of the arc, near (10.5, 3.3), and
             // points left, which makes the arrow read as going back.
             const QPainterPath sweep = arc(centre, 8.8, 100, 300, 1.9);
             const QPainterPath head = polygon({{8.2, 3.2}, {12.8, 0.6}, {12.8, 5.8}});
             return unite({sweep, head, text(QStringLiteral("5"), {12, 13}, 8)});
         }},
        {"line.diagonal", [] { return line({5, 19}, {19, 5}, 2.1); }},

        // Shapes, transport and status.
        {"circle.fill", [] { return disc(); }},
        {"checkmark.circle.fill", [] { return knockout(disc(), checkmark(centre, 11)); }},
        {"checkmark.seal.fill", [] { return knockout(seal(), checkmark(centre, 10)); }},
        {"plus.circle", [] { return unite({ring(centre, 9.5, 1.8), plus(centre, 9, 1.8)}); }},
        {"play.fill", [] { return playTriangle(QRectF(6.5, 3.5, 14, 17)); }},
        {"pause.fill", [] { return pauseBars(1.0); }},
        {"play.circle.fill", [] { return knockout(disc(), playTriangle(QRectF(9.5, 7.2, 7.5, 9.6))); }},
        {"pause.circle.fill", [] { return knockout(disc(), pauseBars(0.52)); }},
        {"play.rectangle.fill",
         [] { return knockout(roundRect(QRectF(2, 4.5, 20, 15), 3), playTriangle(QRectF(9.5, 8.3, 6.5, 7.4))); }},
        {"exclamationmark.triangle.fill", [] { return warningTriangle({12, 12.8}, 21.5); }},
        {"exclamationmark.octagon.fill",
         [] {
             QPainterPath octagon;
             QPolygonF corners;
             for (int index = 0; index < 8; ++index) {
                 // The offset of 22.5 degrees puts corners on either side of each axis, so the
                 // octagon rests on a flat side. Without it a corner would point straight up.
                 const double angle = (22.5 + index * 45) * M_PI / 180;
                 corners << QPointF(12 + 10.8 * std::cos(angle), 12 + 10.8 * std::sin(angle));
             }
             octagon.addPolygon(corners);
             // addPolygon leaves the subpath open; closing it gives the stroke below the eighth
             // side as well.
             octagon.closeSubpath();
             octagon = octagon.united(strokeOf(octagon, 0.8));
             return knockout(octagon, exclamation({12, 6.3}, 11.5, 2.3));
         }},
        {"hourglass",
         [] {
             // The two sides are separate open curves, mirrored about x = 12. At the neck they are
             // only 1 apart, less than the 1.7 stroke, so they merge there into a solid waist.
             QPainterPath glass({7, 3.5});
             glass.cubicTo(7, 9, 11.5, 10, 11.5, 12);
             glass.cubicTo(11.5, 14, 7, 15, 7, 20.5);
             glass.moveTo(17, 3.5);
             glass.cubicTo(17, 9, 12.5, 10, 12.5, 12);
             glass.cubicTo(12.5, 14, 17, 15, 17, 20.5);
             return unite({strokeOf(glass, 1.7), line({5, 3}, {19, 3}, 2), line({5, 21}, {19, 21}, 2),
                           polygon({{8.6, 20}, {15.4, 20}, {12, 16.2}})});
         }},
        {"sparkles",
         [] {
             return unite({sparkle({9.5, 14}, 8.5), sparkle({18.5, 5.5}, 4.2), sparkle({19, 17.5}, 3)});
         }},
        {"wand.and.stars",
         [] {
             // The thicker tip starts where the shaft ends, at (14, 10), on the same diagonal.
             return unite({line({3.5, 20.5}, {14, 10}, 2.4), line({14, 10}, {16, 8}, 3.6),
                           sparkle({19, 4.5}, 3.4), sparkle({20.5, 12}, 2.4), sparkle({11.5, 3.5}, 2.4)});
         }},
        {"snowflake",
         [] {
             QPainterPath arm = unite({line({12, 12}, {12, 1.8}, 1.7), polyline({{9, 2.8}, {12, 5.8}, {15, 2.8}}, 1.5)});
             QPainterPath flake = arm;
             // The unrotated arm is already in the flake, so five more copies at 60 to 300 degrees
             // complete the six.
             for (int index = 1; index < 6; ++index) {
                 flake = flake.united(rotated(arm, index * 60));
             }
             return flake;
         }},
        {"bolt.fill", [] { return bolt(QRectF(4.5, 2, 15, 20)); }},
        {"bolt.circle.fill", [] { return knockout(disc(), bolt(QRectF(8, 5, 8, 14))); }},
        {"bolt.shield.fill",
         [] {
             QPainterPath shield({12, 1.8});
             shield.lineTo(20.5, 5);
             shield.lineTo(20.5, 11);
             shield.cubicTo(20.5, 16.5, 16.5, 20, 12, 22.2);
             shield.cubicTo(7.5, 20, 3.5, 16.5, 3.5, 11);
             shield.lineTo(3.5, 5);
             shield.closeSubpath();
             // The shield is thickened before the bolt is cut, so the added edge cannot narrow the
             // opening.
             return knockout(shield.united(strokeOf(shield, 0.8)), bolt(QRectF(8.5, 6, 7, 12)));
         }},
        {"bolt.trianglebadge.exclamationmark.fill",
         [] { return withBadge(bolt(QRectF(2.5, 1.5, 13, 18)), warningTriangle({17.5, 17.2}, 11)); }},
        {"cpu",
         [] {
             QPainterPath chip = unite({roundRectOutline(QRectF(6, 6, 12, 12), 1.6, 1.7),
                                        roundRect(QRectF(9.3, 9.3, 5.4, 5.4), 0.8)});
             // Each pass adds one pin to all four sides, twelve in total. The positions 9, 12 and
             // 15 are symmetric about the middle, so the same number serves as x for the top and
             // bottom pins and as y for the side ones.
             for (double at : {9.0, 12.0, 15.0}) {
                 chip = unite({chip, line({at, 2.5}, {at, 5.5}, 1.5), line({at, 18.5}, {at, 21.5}, 1.5),
                               line({2.5, at}, {5.5, at}, 1.5), line({18.5, at}, {21.5, at}, 1.5)});
             }
             return chip;
         }},
        {"chart.line.uptrend.xyaxis",
         [] {
             // The y axis points down, so the rising curve goes from 17 to 6.
             return unite({polyline({{3, 3}, {3, 21}, {21, 21}}, 1.8),
                           polyline({{6.5, 17}, {10.5, 11.5}, {14, 14}, {20, 6}}, 2)});
         }},

        // Documents, folders and books.
        {"doc.on.doc",
         [] {
             const QRectF front(3.5, 7, 11.5, 15);
             const QPainterPath back = strokeOf(roundRect(QRectF(9, 2, 11.5, 15), 2), 1.8);
             // The front page, grown by 1.6 on each side, is first removed from the back outline.
             // That hides the covered part and leaves a thin gap around the front stroke; without
             // it the two outlines would cross.
             return unite({knockout(back, roundRect(front.adjusted(-1.6, -1.6, 1.6, 1.6), 2.5)),
                           strokeOf(roundRect(front, 2), 1.8)});
         }},
        {"doc.richtext.fill",
         [] {
             return knockout(documentShape(QRectF(4.5, 2, 15, 20)),
                             unite({circle({9.5, 8.5}, 1.6), line({8, 13}, {16, 13}, 1.5), line({8, 16.2}, {16, 16.2}, 1.5),
                                    line({8, 19.2}, {13, 19.2}, 1.5)}));
         }},
        {"folder", [] { return folderOutline(); }},
        {"folder.fill", [] { return folderShape(QRectF(2, 4, 20, 16)); }},
        {"folder.badge.plus",
         [] { return withBadge(folderOutline(), plus({18.5, 17.5}, 8, 2.1), 1.8); }},
        {"folder.badge.gearshape", [] { return withBadge(folderOutline(), gear({18, 17.5}, 5.2)); }},
        {"text.book.closed",
         [] {
             return unite({roundRectOutline(QRectF(4.5, 2.5, 15, 19), 2, 1.8), line({8.3, 2.5}, {8.3, 21.5}, 1.5),
                           line({11.5, 7.5}, {16.5, 7.5}, 1.5), line({11.5, 11}, {16.5, 11}, 1.5)});
         }},
        {"trash",
         [] {
             // The can is left open at the top because the lid line at y = 6.5 closes it visually.
             // The handle starts and ends on that same line.
             QPainterPath can({5.5, 6.5});
             can.lineTo(6.8, 21);
             can.lineTo(17.2, 21);
             can.lineTo(18.5, 6.5);
             return unite({line({3.5, 6.5}, {20.5, 6.5}), polyline({{9, 6.5}, {9.5, 3}, {14.5, 3}, {15, 6.5}}, 1.7),
                           strokeOf(can, 1.8), line({10, 10}, {10.3, 17.5}, 1.5), line({14, 10}, {13.7, 17.5}, 1.5)});
         }},
        {"square.stack.3d.up",
         [] {
             // The top sheet has all four corners, while the two below give only three, so just
             // their front edges show. The front corners are 4.5 apart, at y = 11.5, 16 and 20.5.
             return unite({polyline({{12, 2.5}, {21, 7}, {12, 11.5}, {3, 7}}, 1.7, true),
                           polyline({{3, 11.5}, {12, 16}, {21, 11.5}}, 1.7), polyline({{3, 16}, {12, 20.5}, {21, 16}}, 1.7)});
         }},
        {"square.on.square.dashed",
         [] {
             const QRectF front(2.5, 8.5, 13, 13);
             QPainterPath back;
             back.addRoundedRect(QRectF(8.5, 2.5, 13, 13), 2, 2);
             // The back square is dashed before the front one is cut out of it, so the cut does
             // not disturb the rhythm of the dashes.
             return unite({knockout(dashedStrokeOf(back, 1.7, {1.6, 1.2}), roundRect(front.adjusted(-1.5, -1.5, 1.5, 1.5), 3)),
                           roundRectOutline(front, 2, 1.8)});
         }},
        {"square.split.2x1.fill",
         [] { return roundRect(QRectF(3, 3, 8.25, 18), 2).united(roundRect(QRectF(12.75, 3, 8.25, 18), 2)); }},
        {"rectangle.split.2x1.fill",
         [] { return roundRect(QRectF(1.5, 5, 9.75, 14), 2).united(roundRect(QRectF(12.75, 5, 9.75, 14), 2)); }},
        {"rectangle.inset.filled",
         [] { return roundRectOutline(QRectF(2, 5, 20, 14), 2.5, 1.8).united(roundRect(QRectF(5.5, 8.5, 13, 7), 1)); }},
        {"rectangle.slash.fill",
         [] {
             const QPainterPath slash = line({4, 3}, {20, 21}, 1.9);
             // The wide line is cut first and the narrow slash added afterwards, leaving (4.6 -
             // 1.9) / 2 = 1.35 clear on either side. In the opposite order the cut would erase the
             // slash.
             return knockout(roundRect(QRectF(2, 5, 20, 14), 2.5), line({4, 3}, {20, 21}, 4.6)).united(slash);
         }},

        // Picture, sound and people.
        {"viewfinder", [] { return viewfinderBrackets(3, 5.5, 2); }},
        {"viewfinder.circle.fill",
         [] { return knockout(disc(), scaled(viewfinderBrackets(3, 6, 3), 0.5).united(circle(centre, 1.6))); }},
        {"film", [] { return filmOutline(); }},
        {"film.stack.fill",
         [] {
             QPainterPath front = roundRect(QRectF(3, 8.5, 18, 13), 2);
             // Each pass punches one hole in the left column and one in the right, at equal
             // distances from x = 12.
             for (double y : {11.0, 14.5, 18.0}) {
                 front = knockout(front, roundRect(QRectF(4.6, y - 0.9, 2, 1.8), 0.4));
                 front = knockout(front, roundRect(QRectF(17.4, y - 0.9, 2, 1.8), 0.4));
             }
             front = knockout(front, roundRect(QRectF(8.3, 10.6, 7.4, 8.8), 0.8));
             // The two shorter lines above the strip, 13 and 9 long, suggest further strips lying
             // behind it.
             return unite({front, line({5.5, 6}, {18.5, 6}, 1.6), line({7.5, 3}, {16.5, 3}, 1.6)});
         }},
        {"eye.circle.fill",
         [] { return knockout(disc(), scaled(strokeOf(eyeShape(), 2.6).united(circle(centre, 3.6)), 0.62)); }},
        {"eye.trianglebadge.exclamationmark.fill",
         [] { return withBadge(translated(scaled(solidEye(), 0.85), -1.2, -2.4), warningTriangle({17.5, 17.2}, 11)); }},
        {"ear.trianglebadge.exclamationmark",
         [] {
             QPainterPath ear({6.5, 9});
             ear.cubicTo(6.5, 4.5, 9.5, 2, 12.5, 2);
             ear.cubicTo(16, 2, 18, 4.8, 18, 8.2);
             ear.cubicTo(18, 11.5, 14.5, 12.5, 14.2, 15.5);
             ear.cubicTo(14, 18.5, 12.5, 20.5, 10, 20.5);
             ear.cubicTo(8.5, 20.5, 7.5, 19.8, 7, 19);
             QPainterPath curl({10, 9});
             curl.cubicTo(10, 7, 11, 5.6, 12.6, 5.6);
             curl.cubicTo(14.2, 5.6, 15, 6.8, 15, 8.2);
             // Both curves are stroked and united before the badge is added, so the room cleared
             // for it is taken from the whole ear.
             return withBadge(unite({strokeOf(ear, 1.8), strokeOf(curl, 1.6)}), warningTriangle({18, 17.5}, 10.5));
         }},
        {"mouth.fill",
         [] {
             QPainterPath lips({2, 11.5});
             lips.cubicTo(6, 6, 9, 6.5, 12, 8.3);
             lips.cubicTo(15, 6.5, 18, 6, 22, 11.5);
             lips.cubicTo(18, 19, 6, 19, 2, 11.5);
             lips.closeSubpath();
             // The parting starts and ends 1.5 inside the corners of the mouth, so the two lips
             // stay joined there.
             QPainterPath parting({3.5, 11.7});
             parting.quadTo(12, 14.2, 20.5, 11.7);
             return knockout(lips, strokeOf(parting, 1.3));
         }},
        {"iphone", [] { return phoneOutline(QRectF(6.5, 2, 11, 20)); }},
        {"iphone.badge.exclamationmark",
         [] { return withBadge(phoneOutline(QRectF(4.5, 2, 10.5, 20)), exclamationDisc({18, 17}, 5.2)); }},
        {"iphone.radiowaves.left.and.right",
         [] {
             // Angles of 145 to 215 lie around the left side and -35 to 35 around the right, so
             // the waves mirror each other. Both pairs share the phone's centre.
             return unite({phoneOutline(QRectF(8.8, 4.5, 6.4, 15)), arc(centre, 6.3, 145, 70, 1.6),
                           arc(centre, 9.6, 145, 70, 1.6), arc(centre, 6.3, -35, 70, 1.6), arc(centre, 9.6, -35, 70, 1.6)});
         }},
        {"speaker.wave.3.fill",
         [] {
             // Each arc is symmetric about the horizontal, for example from -40 to 40 degrees, and
             // the outer ones open slightly wider.
             return unite({speaker(), arc({11.5, 12}, 4, -40, 80, 1.7), arc({11.5, 12}, 7, -42, 84, 1.7),
                           arc({11.5, 12}, 10, -44, 88, 1.7)});
         }},
        {"waveform.path.ecg",
         [] { return polyline({{2, 12}, {6.5, 12}, {9, 6}, {12, 19}, {15, 3.5}, {17.5, 12}, {22, 12}}, 1.8); }},
        {"waveform.badge.exclamationmark", [] { return withBadge(waveformBars(), exclamationDisc({18.5, 17.5}, 5.2)); }},
        {"paintpalette.fill",
         [] {
             QPainterPath palette = circle(centre, 10.3);
             palette = knockout(palette, circle({16, 16.5}, 2.5));
             for (const QPointF& dot : {QPointF(7, 11.5), QPointF(8.5, 6.8), QPointF(13.2, 5.3), QPointF(17.5, 8.3)}) {
                 palette = knockout(palette, circle(dot, 1.7));
             }
             return palette;
         }},
        {"c.circle.fill", [] { return knockout(disc(), arc(centre, 5, 50, 260, 2.5)); }},
        {"textformat.abc.dottedunderline",
         [] {
             QPainterPath dots;
             // Seven dots from 3 to 21. The bound lies just above 21 so that rounding in the
             // running sum could not drop the last one.
             for (double x = 3; x <= 21.01; x += 3) {
                 dots = dots.united(circle({x, 20.5}, 0.95));
             }
             return unite({text(QStringLiteral("abc"), {12, 11}, 10), dots});
         }},
        {"wrench.and.screwdriver.fill",
         [] {
             QPainterPath wrench = unite({line({4, 20}, {14, 10}, 3.2), circle({16.5, 7.5}, 4.6)});
             // The handle, the head and the pivot of this notch all lie on the diagonal where x +
             // y = 24. Turning the slot by 45 degrees about that pivot lines it up with the handle
             // and lets it run out past the head, which opens the jaw.
             wrench = knockout(wrench, rotated(roundRect(QRectF(17, 1.2, 3.6, 6), 0.6), 45, {18.8, 5.2}));
             const QPainterPath driver = unite({line({4.5, 4.5}, {8.5, 8.5}, 4.2), line({8.5, 8.5}, {19, 19}, 1.8),
                                                line({18.5, 18.5}, {20.5, 20.5}, 2.6)});
             // The tools cross at the middle and are merged without a gap, so they read as one
             // silhouette.
             return unite({wrench, driver});
         }},
    };
    return icons;
}

}  // namespace lumivane::detail

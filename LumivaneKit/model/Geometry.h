#pragma once
// A plain floating-point rectangle for drawing and intersection tests.

namespace lumivane {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }

    /// The same rectangle with a non-negative width and height.
    Rect standardized() const {
        Rect r = *this;
        if (r.width < 0) {
            r.x += r.width;
            r.width = -r.width;
        }
        if (r.height < 0) {
            r.y += r.height;
            r.height = -r.height;
        }
        return r;
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace lumivane

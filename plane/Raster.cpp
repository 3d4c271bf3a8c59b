// Raster lines and polylines, written byte by byte into the bitmap's rows.
#include "plane/Draw2D.h"

#include <algorithm>
#include <utility>

bool TDraw2D::Inside(TPixelPoint P) {
    return P.X >= 0 && P.X < Image1->Width() && P.Y >= 0 && P.Y < Image1->Height();
}

uint8_t* TDraw2D::FetchRow(int32_t row) {
    Row = Image1->Bitmap()->ScanLine(row);
    return Row;
}

// The ends are checked before anything is written, so a line that leaves the plane is left
// out whole rather than clipped. The line always runs from its left end, which makes the
// pixels independent of the order the ends come in.
void TDraw2D::RasterLine(TPixelPoint P1, TPixelPoint P2, uint8_t Index) {
    if (!Inside(P1) || !Inside(P2)) return;
    int32_t x1 = P1.X, y1 = P1.Y, x2 = P2.X, y2 = P2.Y;
    int32_t dx = x2 - x1;
    if (dx < 0) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        dx = -dx;
    }
    int32_t dy = y2 - y1;

    FetchRow(y1)[x1] = Index;

    // Nine cases by slope and direction, the downward one first of each pair: vertical 1 and
    // 2, diagonal 3 and 4, steep 5 and 7, shallow 6 and 8, horizontal 9. Up and down share a
    // loop wherever the rows are fetched from y1 towards y2 either way; case 2 fetches its
    // rows upwards from y2, so that Row ends on y1 - 1, and keeps its own loop.
    if (dx == 0) {
        if (dy > 0) {
            // Case 1: vertical, going down.
            for (int32_t row = y1 + 1; row <= y2; ++row)
                FetchRow(row)[x1] = Index;
        } else {
            // Case 2: vertical, going up; the start pixel alone when dy = 0.
            for (int32_t row = y2; row <= y1 - 1; ++row)
                FetchRow(row)[x1] = Index;
        }
        return;
    }
    if (dy == 0) {
        // Case 9: horizontal, one row for the whole line.
        for (int32_t column = x1 + 1; column <= x2; ++column)
            Row[column] = Index;
        return;
    }
    // From here on dx > 0 and the line crosses a = |dy| rows, stepping through them one at
    // a time from y1 towards y2.
    const int32_t a = dy > 0 ? dy : -dy, step = dy > 0 ? 1 : -1;
    if (dx == a) {
        // Cases 3 (down) and 4 (up): diagonal.
        for (int32_t k = 1; k <= dx; ++k)
            FetchRow(y1 + step * k)[x1 + k] = Index;
    } else if (dx < a) {
        // Cases 5 (down) and 7 (up): steep, one pixel per row, the column sometimes steps
        // right.
        int32_t d = 2 * dx - a, x = x1;
        for (int32_t k = 1; k <= a; ++k) {
            if (d > 0) {
                ++x;
                d += 2 * (dx - a);
            } else {
                d += 2 * dx;
            }
            FetchRow(y1 + step * k)[x] = Index;
        }
    } else {
        // Cases 6 (down) and 8 (up): shallow, one pixel per column, a new row only when it
        // steps.
        int32_t d = 2 * a - dx, y = y1;
        for (int32_t column = x1 + 1; column <= x2; ++column) {
            if (d > 0) {
                y += step;
                FetchRow(y);
                d += 2 * (a - dx);
            } else {
                d += 2 * a;
            }
            Row[column] = Index;
        }
    }
}

// Every point is mapped, also those whose segments are left out, so a point beyond the
// 32-bit pixel range ends the command wherever it lies.
void TDraw2D::RasterPolyline(const TPointList& List, uint16_t Count, uint8_t Index) {
    // The list holds 801 points; a larger count must not read past it.
    size_t count = std::min<size_t>(Count, List.size());
    if (count == 0) return;
    TPixelPoint from, to;
    WorldToPixel(List[0], from);
    for (size_t k = 1; k < count; ++k) {
        WorldToPixel(List[k], to);
        if (Inside(from) && Inside(to)) RasterLine(from, to, Index);
        from = to;
    }
}

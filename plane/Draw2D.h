// The drawing plane: the window TDraw2D with its 8-bit bitmap and fixed colour table, the
// world window and its mapping to pixels, raster lines written straight into bitmap rows,
// and the axes drawn with the bitmap's canvas.
#pragma once

#include "formula/Formula.h"
#include "platform/api/ExtCtrls.h"
#include "platform/api/Forms.h"
#include "platform/core/Graphics.h"

#include <array>
#include <cstdint>

struct TWorldPoint {
    double X;
    double Y;
    double Z;
};

using TPointList = std::array<TWorldPoint, 801>;

// Column X from the left edge, row Y from the top edge.
struct TPixelPoint {
    int32_t X;
    int32_t Y;
};

// The palette indices the plane draws with: the colour table holds a 6 x 6 x 6 cube with red
// varying fastest, then white.
constexpr uint8_t IndexBlack = 0;
constexpr uint8_t IndexRed = 5;
constexpr uint8_t IndexBlue = 180;
constexpr uint8_t IndexWhite = 255;

// The plane's colour table: entries 0..215 the cube, 216..255 white.
TColorTable PlaneColorTable();

// The formula variables VarK .. VarZ come from TFormulaVariables, so that the evaluator reads
// them without knowing the window. Every field starts at zero.
class TDraw2D : public TForm, public TFormulaVariables {
  public:
    // The window as designed, visible, with no picture until CreatePlane gives it one.
    TDraw2D();

    TPanel* Panel1 = nullptr;
    TImage* Image1 = nullptr;
    // The bitmap row fetched last by FillPlane or RasterLine.
    uint8_t* Row = nullptr;
    double ScaleX = 0.0;
    double ScaleY = 0.0;
    double ShiftX = 0.0;
    double ShiftY = 0.0;
    TWorldPoint LineStart{};
    TWorldPoint LineEnd{};
    // VarX, VarY: in TFormulaVariables
    double X1 = 0.0;
    double X2 = 0.0;
    double Y1 = 0.0;
    double Y2 = 0.0;
    // VarT, VarR, VarS, VarZ, VarK: in TFormulaVariables
    double Fi1 = 0.0;
    double Fi2 = 0.0;
    double DFi = 0.0;
    double Radius = 0.0;
    // VarN: in TFormulaVariables
    TPointList Points{};

    // Gives Image1 a new Width x Height bitmap with the plane's colour table, clears it to
    // white and shows the window. Raises EOSError when the colour table cannot be loaded.
    void CreatePlane(int32_t Width, int32_t Height);
    void FillPlane(uint8_t Index);

    // Derives the mapping from the window left X1, right X2, bottom Y1, top Y2. An empty
    // window divides by zero after the fields before the failing one are stored.
    void SetWorldWindow(double X1, double X2, double Y1, double Y2);
    int32_t WorldToPixelX(double X);
    int32_t WorldToPixelY(double Y);
    void WorldToPixel(TWorldPoint P, TPixelPoint& Q);

    // Both end pixels included; nothing at all when either end is outside the plane.
    void RasterLine(TPixelPoint P1, TPixelPoint P2, uint8_t Index);
    // Joins List[0] .. List[Count - 1], leaving out every segment with an end outside.
    void RasterPolyline(const TPointList& List, uint16_t Count, uint8_t Index);

    void CanvasLine(TWorldPoint A, TWorldPoint B, TColor Color);
    void HorizontalLine(TColor Color, double XA, double XB, double Y);
    void VerticalLine(TColor Color, double YA, double YB, double X);
    // The axis from X1 to X2 at height Y, with ticks at the multiples of a power of ten, each
    // labelled with its multiplier, and "*10" with the exponent at the right end.
    void DrawXAxis(TColor Color, double X1, double X2, double Y);
    void DrawYAxis(TColor Color, double Y1, double Y2, double X);

  private:
    bool Inside(TPixelPoint P);
    uint8_t* FetchRow(int32_t row);
};

extern TDraw2D* Draw2D;

// --- The axes' arithmetic, each step a function of its own -------------------------------

// The largest power of ten, at most 1e30, into which the axis A..B goes at least three
// times, as the repeated product by the extended tenth leaves it, and its exponent. A
// reversed axis divides by zero once the step has shrunk to nothing.
struct TAxisStep {
    double Step;
    int Exponent;
};
TAxisStep AxisStep(double A, double B);

// The first tick index for the lower end A: the largest k >= 1 with k * step <= A when
// A >= 0, the smallest k <= -1 with k * step >= A otherwise. Raises EInvalidOp when it
// does not fit 32 bits.
int32_t FirstTickIndex(double A, double step);

// The last tick index after `first`: the largest k with (k + 1) * step <= B, but at least
// `first`. A value past the 32-bit range comes back as INT64_MAX.
int64_t LastTickIndex(int32_t first, double B, double step);

// The advances of the characters a tick label is made of, as the canvas measures them. The
// canvas measures a text, and fills its cell, as the sum of its characters' advances.
struct TLabelAdvances {
    std::array<int, 10> Digit; // '0' to '9'
    int Minus;
};

// The width of the label of tick k: the advances of its digits and of its minus sign.
int LabelWidth(const TLabelAdvances& advances, int64_t k);

// The largest j in low..high whose label is wider than `width`, or low - 1 when there is
// none. The labels low..high must share their sign and number of digits.
int64_t LastLabelWiderThan(const TLabelAdvances& advances, int64_t low, int64_t high, int width);

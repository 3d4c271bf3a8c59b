// The plane window, its bitmap and colour table, and the world-to-pixel mapping.
#include "plane/Draw2D.h"
#include "platform/core/Windows.h"

#include <cstring>
#include <memory>

TDraw2D* Draw2D = nullptr;

TColorTable PlaneColorTable() {
    TColorTable table{};
    for (int index = 0; index < 216; ++index) {
        table[index].rgbRed = static_cast<uint8_t>(51 * (index % 6));
        table[index].rgbGreen = static_cast<uint8_t>(51 * (index / 6 % 6));
        table[index].rgbBlue = static_cast<uint8_t>(51 * (index / 36));
        table[index].rgbReserved = 0;
    }
    for (int index = 216; index < 256; ++index)
        table[index] = RGBQUAD{255, 255, 255, 0};
    return table;
}

TDraw2D::TDraw2D() {
    SetCaption("2D Graphic Plane");
    SetLeft(311);
    SetTop(91);
    SetWidth(508);
    SetHeight(527);
    SetColor(clWhite);
    TFont font;
    font.Name = "MS Sans Serif";
    font.Height = -10;
    SetFont(font);
    SetScaled(false);
    Panel1 = new TPanel(this);
    Panel1->SetBounds(0, 0, 500, 500);
    Image1 = new TImage(Panel1);
    Image1->SetBounds(0, 0, 500, 500);
    // Visible as designed: should the plane's bitmap fail, the window still stands there.
    SetVisible(true);
}

void TDraw2D::CreatePlane(int32_t Width, int32_t Height) {
    Image1->SetBitmap(std::make_unique<TBitmap>());
    TBitmap* bitmap = Image1->Bitmap();
    bitmap->SetPixelFormat(pf8bit);
    Image1->SetAlign(alNone);
    bitmap->SetWidth(Width);
    bitmap->SetHeight(Height);
    // Loaded only now: the table belongs to the bitmap at its final size.
    TColorTable table = PlaneColorTable();
    if (SetDIBColorTable(bitmap->Canvas()->Handle(), 0, 256, table.data()) == 0) RaiseLastOSError();
    Image1->SetWidth(Width);
    Image1->SetHeight(Height);
    FillPlane(IndexWhite);
    Image1->Repaint();
    SetVisible(true);
}

// Whole rows at a time: the Draw command clears all 250,000 bytes every time.
void TDraw2D::FillPlane(uint8_t Index) {
    TBitmap* bitmap = Image1->Bitmap();
    int width = Image1->Width(), height = Image1->Height();
    for (int row = 0; row < height; ++row) {
        Row = bitmap->ScanLine(row);
        std::memset(Row, Index, static_cast<size_t>(width));
    }
}

void TDraw2D::SetWorldWindow(double X1, double X2, double Y1, double Y2) {
    Extended width = Image1->Width(), height = Image1->Height();
    ScaleX = StoreDouble(FDiv(width, FSub(X2, X1)));
    ScaleY = StoreDouble(FDiv(height, FSub(Y2, Y1)));
    ShiftX = StoreDouble(FMul(-Extended{X1}, ScaleX));
    ShiftY = StoreDouble(FMul(Y2, ScaleY));
}

int32_t TDraw2D::WorldToPixelX(double X) {
    return Round(FAdd(FMul(ScaleX, X), ShiftX));
}

int32_t TDraw2D::WorldToPixelY(double Y) {
    return Round(FSub(ShiftY, FMul(ScaleY, Y)));
}

void TDraw2D::WorldToPixel(TWorldPoint P, TPixelPoint& Q) {
    Q.X = WorldToPixelX(P.X);
    Q.Y = WorldToPixelY(P.Y);
}

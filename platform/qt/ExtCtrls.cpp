#include "ExtCtrls.h"

#include "ImageWidget.h"

#include <QImage>
#include <QList>
#include <QPainter>

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new QWidget) {}

TImage::TImage(TWinControl* parent) : TControl(parent, new ImageWidget(this)) {}

// The widget goes with TControl's destructor, after the bitmap it might still paint: cut
// the bitmap's tie to it first.
TImage::~TImage() {
    if (bitmap_) bitmap_->OnChange = nullptr;
}

void TImage::SetBitmap(std::unique_ptr<TBitmap> bitmap) {
    if (bitmap_) bitmap_->OnChange = nullptr;
    bitmap_ = std::move(bitmap);
    if (bitmap_) {
        QWidget* widget = Widget();
        // update() rather than repaint(): a command that ends with an error, without its
        // own Repaint, still shows what it drew once the event loop runs.
        bitmap_->OnChange = [widget] { widget->update(); };
        bitmap_->ChangeShown();
    }
    Widget()->update();
}

void TImage::Repaint() {
    Widget()->repaint();
}

void ImageWidget::paintEvent(QPaintEvent*) {
    TBitmap* bitmap = image_->Bitmap();
    if (!bitmap) return;
    bitmap->ChangeShown();
    if (bitmap->Width() == 0 || bitmap->Height() == 0) return;

    QList<QRgb> colors;
    colors.reserve(static_cast<qsizetype>(bitmap->ColorTable().size()));
    for (const RGBQUAD& entry : bitmap->ColorTable())
        colors.append(qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue));
    const TBitmap& pixels = *bitmap;
    QImage view(pixels.ScanLine(0), pixels.Width(), pixels.Height(), pixels.BytesPerRow(),
                QImage::Format_Indexed8);
    view.setColorTable(colors);
    QPainter(this).drawImage(0, 0, view);
}

#include "platform/api/ExtCtrls.h"

#include "platform/qt/ImageWidget.h"
#include "platform/qt/QtNative.h"

#include <QPaintEvent>
#include <QPainter>

#include <cstring>

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, AsNative(new QWidget)) {}

TImage::TImage(TWinControl* parent) : TControl(parent, AsNative(new ImageWidget(this))) {}

// The widget goes with TControl's destructor, after the bitmap it might still paint: cut
// the bitmap's tie to it first.
TImage::~TImage() {
    if (bitmap_) bitmap_->OnChange = nullptr;
}

void TImage::SetBitmap(std::unique_ptr<TBitmap> bitmap) {
    if (bitmap_) bitmap_->OnChange = nullptr;
    bitmap_ = std::move(bitmap);
    if (bitmap_) {
        QWidget* widget = QtWidget(this);
        // update() rather than repaint(): a command that ends with an error, without its
        // own Repaint, still shows what it drew once the event loop runs.
        bitmap_->OnChange = [widget] { widget->update(); };
        bitmap_->ChangeShown();
    }
    QtWidget(this)->update();
}

void TImage::Repaint() {
    QtWidget(this)->repaint();
}

void ImageWidget::Follow(const TBitmap& bitmap) {
    int width = bitmap.Width(), height = bitmap.Height();
    size_t rowBytes = static_cast<size_t>(bitmap.BytesPerRow());
    bool whole =
        shown_.width() != width || shown_.height() != height ||
        std::memcmp(shownTable_.data(), bitmap.ColorTable().data(), sizeof(TColorTable)) != 0;
    if (whole) {
        shown_ = QImage(width, height, QImage::Format_RGB32);
        shownIndices_.assign(rowBytes * height, 0);
        shownTable_ = bitmap.ColorTable();
    }
    QRgb colors[256];
    for (int index = 0; index < 256; ++index) {
        const RGBQUAD& entry = shownTable_[index];
        colors[index] = qRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
    }
    // Most rows are as they were; in the others, eight pixels are compared at a time and the
    // tail of a row is taken as it is.
    for (int row = 0; row < height; ++row) {
        const uint8_t* source = bitmap.ScanLine(row);
        uint8_t* seen = &shownIndices_[rowBytes * row];
        if (!whole && std::memcmp(source, seen, static_cast<size_t>(width)) == 0) continue;
        auto* target = reinterpret_cast<QRgb*>(shown_.scanLine(row));
        int column = 0;
        for (; column + 8 <= width; column += 8) {
            if (!whole && std::memcmp(source + column, seen + column, 8) == 0) continue;
            for (int pixel = column; pixel < column + 8; ++pixel)
                target[pixel] = colors[source[pixel]];
            std::memcpy(seen + column, source + column, 8);
        }
        for (; column < width; ++column) {
            target[column] = colors[source[column]];
            seen[column] = source[column];
        }
    }
}

void ImageWidget::paintEvent(QPaintEvent* event) {
    TBitmap* bitmap = image_->Bitmap();
    if (!bitmap) return;
    bitmap->ChangeShown();
    if (bitmap->Width() == 0 || bitmap->Height() == 0) return;
    Follow(*bitmap);
    QRect area = event->rect() & shown_.rect();
    QPainter(this).drawImage(area, shown_, area);
}

// The panel and the image without a window: the image keeps its bitmap for whoever reads it.
#include "platform/api/ExtCtrls.h"

#include "platform/headless/Native.h"

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, NewNative(false)) {}

TImage::TImage(TWinControl* parent) : TControl(parent, NewNative(false)) {}

TImage::~TImage() = default;

void TImage::SetBitmap(std::unique_ptr<TBitmap> bitmap) {
    bitmap_ = std::move(bitmap);
}

// Nothing to paint on: the bitmap itself is the picture.
void TImage::Repaint() {
    if (bitmap_) bitmap_->ChangeShown();
}

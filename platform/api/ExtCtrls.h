// The panel and the image control. Stands in for the component library's TPanel and TImage;
// the panel leaves out its caption and bevels, the image holds only a TBitmap and leaves out
// stretching, centring, transparency and other graphic kinds.
#pragma once

#include "platform/api/Controls.h"
#include "platform/core/Graphics.h"

#include <memory>

// A plain container for other controls.
class TPanel : public TWinControl {
  public:
    explicit TPanel(TWinControl* parent);
};

// Shows one bitmap, owned by the control, at its top-left corner in the bitmap's exact
// colours. A change to the bitmap's pixels or colour table schedules a repaint for when the
// event loop next runs; Repaint paints at once.
class TImage : public TControl {
  public:
    explicit TImage(TWinControl* parent);
    ~TImage() override;

    // The picture's bitmap, or nullptr while the image has none.
    TBitmap* Bitmap() const { return bitmap_.get(); }
    // Takes the bitmap over and shows it; the previous one is destroyed.
    void SetBitmap(std::unique_ptr<TBitmap> bitmap);
    // The bitmap's canvas; the image must hold a bitmap.
    TCanvas* Canvas() const { return bitmap_->Canvas(); }

    void Repaint();

  private:
    std::unique_ptr<TBitmap> bitmap_;
};

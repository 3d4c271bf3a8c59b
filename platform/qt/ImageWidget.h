// The widget behind TImage: paints the bitmap through a true-colour copy of it.
#pragma once

#include "platform/core/Graphics.h"

#include <QImage>
#include <QWidget>

#include <vector>

class TImage;

class ImageWidget : public QWidget {
  public:
    explicit ImageWidget(const TImage* image) : image_(image) {}

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Brings the copy up to date with the bitmap.
    void Follow(const TBitmap& bitmap);

    const TImage* image_;
    // Letting Qt convert the indexed bitmap on every paint costs about a millisecond of
    // its pooled threads' time for the plane, more than the whole Draw command besides;
    // a paint after a command mostly meets pixels it has converted before. So the widget
    // keeps the indices it converted last and converts only the ones that differ.
    QImage shown_;
    std::vector<uint8_t> shownIndices_;
    TColorTable shownTable_{};
};

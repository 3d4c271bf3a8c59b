// The widget behind TImage: paints the bitmap through one indexed 8-bit QImage.
#pragma once

#include <QWidget>

class TImage;

class ImageWidget : public QWidget {
  public:
    explicit ImageWidget(const TImage* image) : image_(image) {}

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const TImage* image_;
};

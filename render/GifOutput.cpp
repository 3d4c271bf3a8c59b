#include "Outputs.h"

std::vector<uint8_t> EncodeGif(const TFigure&, const TAnimation&) {
    throw std::runtime_error("GIF is not written yet");
}
bool ReadGif(const std::vector<uint8_t>&, TGifPictures&, std::string& error, bool, int, int) {
    error = "GIF is not read yet";
    return false;
}

#include "Outputs.h"

std::vector<uint8_t> EncodeSvg(const TFigure&) {
    throw std::runtime_error("SVG is not written yet");
}
std::vector<uint8_t> EncodePdf(const TFigure&) {
    throw std::runtime_error("PDF is not written yet");
}
std::string StoredLineOfSvg(const std::vector<uint8_t>&) {
    return "";
}
std::string StoredLineOfPdf(const std::vector<uint8_t>&) {
    return "";
}

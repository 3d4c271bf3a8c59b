#include "Outputs.h"

std::string EncodeTable(const TFigure&) {
    return "";
}

// polarcurve-render: draws a polar curve as polarcurve's Draw does, with no display, into a
// picture file.
#include "render/RenderTool.h"

int main(int argc, char** argv) {
    return RenderMain(argc, argv);
}

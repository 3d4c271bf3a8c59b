// The C library's functions in place of the correctly rounded ones, for draw_bench_clib: the
// Draw's time with them is the yardstick for ours. Linked ahead of the run time's archive,
// these definitions keep its CorrectlyRounded.o out of the program.
#include "platform/core/CorrectlyRounded.h"

#include <cmath>

namespace correctly_rounded {

void SinCos(double x, Extended& sine, Extended& cosine) {
    sincosl(x, &sine, &cosine);
}
Extended Sin(double x) {
    return sinl(x);
}
Extended Cos(double x) {
    return cosl(x);
}
Extended Exp(Extended x) {
    return expl(x);
}
Extended Log(double x) {
    return logl(x);
}
Extended ArcTan(Extended x) {
    return atanl(x);
}
TPassCounts PassCounts() {
    return {};
}
void StartPassesAt(TPass) {}

} // namespace correctly_rounded

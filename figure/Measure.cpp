// What the bound is: for each interval the Kronrod 15-point value is taken and |K - G|, the
// difference from the embedded 7-point Gauss value, stands for its error. For a smooth
// integrand K is far more accurate than G, so |K - G| overstates K's error many times over;
// it is an estimate, as every such rule's is, not a proof: an integrand that oscillates in
// step with the nodes, or a narrow spike between them, can fool both rules alike. To it are
// added a floor for the integrand's own rounding (r is a double, rounded at least once: 2^-52
// of the interval's sum of |f|) and, for the total, the rounding of adding the intervals in
// extended precision. Each node is rounded to a double of t for the engine, and r and r'
// are carried back to the node itself by their second-order Taylor series, with an estimate
// of the series' next term added to the bound. Intervals of at
// most 2^24 units in the last place of t (reached only where the integrand is singular, as
// dr/dt at the end of a square root's domain) are bracketed instead from r and r' at their
// two ends, on the assumption that r and r' are monotonic over those doubles (checked only
// as far as the slopes at the ends agree with the rise): 1/2 r^2 lies between its values at
// the ends, and the arc between |dr| and |dr| plus the least of (width) max |r| and
// (width) max r^2 / (2 min |r'|), since |r'| <= sqrt(r^2 + r'^2) <= |r'| + min(|r|, r^2/2|r'|).
#include "figure/Measure.h"

#include "figure/Sampling.h"
#include "formula/Derivative.h"
#include "formula/Formula.h"
#include "platform/core/RunTime.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <queue>

namespace {

constexpr long double Infinity = std::numeric_limits<long double>::infinity();

// The 15-point Kronrod nodes on [-1, 1] (the odd ones are the 7-point Gauss nodes) and their
// weights, from largest node to the middle.
constexpr long double KronrodNodes[8] = {
    0.991455371120812639206854697526329L, 0.949107912342758524526189684047851L,
    0.864864423359769072789712788640926L, 0.741531185599394439863864773280788L,
    0.586087235467691130294144845693013L, 0.405845151377397166906606412076961L,
    0.207784955007898467600689403773245L, 0.0L};
constexpr long double KronrodWeights[8] = {
    0.022935322010529224963732008058970L, 0.063092092629978553290700663189204L,
    0.104790010322250183839876322541518L, 0.140653259715525918745189590510238L,
    0.169004726639267902826583426598550L, 0.190350578064785409913256402421014L,
    0.204432940075298892414161999234649L, 0.209482141084727828012999174891714L};
constexpr long double GaussWeights[4] = {
    0.129484966168869693270611432679082L, 0.279705391489276667901467771423780L,
    0.381830050505118944950369775488975L, 0.417959183673469387755102040816327L};

// The defined parts are looked for on this many steps of t, then refined by bisection.
constexpr int64_t SearchSteps = 2048;
// The quadrature stops a little below the goal, so that the rounding added afterwards keeps
// the total within it.
constexpr long double InnerGoal = MeasureGoal / 16;
// An interval this many units in the last place of t wide, or less, is bracketed, not
// integrated: its nodes would round to doubles too far from where the rule puts them.
// Also wide enough that a node lies thousands of units from an end where r' is singular, so
// that the second-order correction of a node's rounding (see Integrate) holds.
constexpr long double NarrowUlps = 1 << 24;
constexpr long double DoubleRounding = DBL_EPSILON;        // 2^-52
constexpr long double ExtendedRounding = LDBL_EPSILON / 2; // 2^-64

class TCurveProgram {
  public:
    explicit TCurveProgram(const std::string& formulaText) {
        CompileFormula(formulaText, compileError_, program_);
        if (compileError_.empty()) plan_ = PlanProgram(program_);
    }
    bool Compiled() const { return compileError_.empty(); }

    // Whether r is defined at t, as the figure's sampling decides.
    bool Defined(double t) {
        variables_.VarT = t;
        std::string error;
        try {
            EvaluatePlan(variables_, plan_, error);
        } catch (const Exception&) {
            ResetFloatingPointState();
            return false;
        }
        return error.empty();
    }

    // r at t, false where undefined.
    bool Radius(double t, double& r) {
        variables_.VarT = t;
        std::string error;
        try {
            r = EvaluatePlan(variables_, plan_, error);
        } catch (const Exception&) {
            ResetFloatingPointState();
            return false;
        }
        return error.empty();
    }

    // r and dr/dt at t; false where r is undefined.
    bool WithSlope(double t, TValueAndSlope& value) {
        variables_.VarT = t;
        std::string error;
        try {
            value = EvaluateWithSlope(variables_, program_, error);
        } catch (const Exception&) {
            ResetFloatingPointState();
            return false;
        }
        return error.empty();
    }

  private:
    std::string compileError_;
    TPostfixProgram program_{};
    TEvaluationPlan plan_{};
    TFormulaVariables variables_{};
};

// The last double on the defined side of a boundary between `defined` and `undefined`.
double LastDefined(TCurveProgram& curve, double defined, double undefined) {
    // Each step halves the doubles between them: at most 64 steps per binade crossed.
    for (int step = 0; step < 4400; ++step) {
        const double middle =
            static_cast<double>((static_cast<long double>(defined) + undefined) / 2);
        if (middle == defined || middle == undefined) break;
        (curve.Defined(middle) ? defined : undefined) = middle;
    }
    return defined;
}

std::vector<std::pair<double, double>> DefinedParts(TCurveProgram& curve, double t1, double t2) {
    std::vector<double> ts;
    std::vector<bool> defined;
    const int64_t steps = t1 == t2 ? 0 : SearchSteps;
    for (int64_t k = 0; k <= steps; ++k) {
        ts.push_back(SampleT(t1, t2, k, steps));
        defined.push_back(curve.Defined(ts.back()));
    }
    std::vector<std::pair<double, double>> parts;
    for (size_t k = 0; k < ts.size(); ++k) {
        if (!defined[k] || (k > 0 && defined[k - 1])) continue;
        size_t last = k;
        while (last + 1 < ts.size() && defined[last + 1])
            ++last;
        const double first = k == 0 ? ts[0] : LastDefined(curve, ts[k], ts[k - 1]);
        const double end =
            last + 1 == ts.size() ? ts[last] : LastDefined(curve, ts[last], ts[last + 1]);
        parts.emplace_back(first, end);
    }
    return parts;
}

// One interval's share of both integrals.
struct TPiece {
    double A = 0, B = 0;
    long double Area = 0, AreaError = 0;
    long double Length = 0, LengthError = 0;
    bool Final = false; // bracketed, or not to be split further
};

long double Ulp(double t) {
    const double x = std::fabs(t);
    return static_cast<long double>(std::nextafter(x, Infinity)) - x;
}

// Brackets both integrals over an interval of a few doubles from r and dr/dt at its ends.
void Bracket(TCurveProgram& curve, TPiece& piece) {
    piece.Final = true;
    TValueAndSlope at[2];
    if (!curve.WithSlope(piece.A, at[0]) || !curve.WithSlope(piece.B, at[1])) {
        piece.Area = piece.Length = 0;
        piece.AreaError = piece.LengthError = Infinity;
        return;
    }
    const long double ra = at[0].Value, rb = at[1].Value;
    // r must rise or fall as the slopes at the ends say; otherwise it swings within these
    // doubles (a formula of t far too fast for them), and there is nothing to bracket.
    for (const TValueAndSlope& end : at)
        if (end.SlopeDefined && end.Slope != 0 && rb != ra && (end.Slope > 0) != (rb > ra)) {
            piece.Area = piece.Length = 0;
            piece.AreaError = piece.LengthError = Infinity;
            return;
        }
    const long double width = static_cast<long double>(piece.B) - piece.A;
    const long double fa = 0.5L * ra * ra, fb = 0.5L * rb * rb;
    const long double low = (ra < 0) != (rb < 0) ? 0 : std::min(fa, fb), high = std::max(fa, fb);
    piece.Area = width * (low + high) / 2;
    piece.AreaError = width * (high - low) / 2;
    // sqrt(r^2 + r'^2) - |r'| is at most |r| and at most r^2 / (2 |r'|); |r'| taken no
    // smaller inside than at the ends (where it is defined), as over so few doubles it is
    // monotonic too.
    const long double largest = std::max(fabsl(ra), fabsl(rb));
    long double excess = width * largest;
    long double slowest = Infinity;
    for (const TValueAndSlope& end : at)
        if (end.SlopeDefined) slowest = std::min(slowest, fabsl(end.Slope));
    if (std::isfinite(slowest) && slowest > 0)
        excess = std::min(excess, width * largest * largest / (2 * slowest));
    piece.Length = fabsl(rb - ra) + excess / 2;
    piece.LengthError = excess / 2;
}

void Integrate(TCurveProgram& curve, TPiece& piece) {
    const long double a = piece.A, b = piece.B;
    const long double half = (b - a) / 2, centre = (a + b) / 2;
    if (b - a <= NarrowUlps * std::max(Ulp(piece.A), Ulp(piece.B))) return Bracket(curve, piece);
    long double area[15], length[15], areaTail[15], lengthTail[15];
    bool lengthDefined = true;
    for (int k = 0; k < 15; ++k) {
        const long double x = k < 8 ? -KronrodNodes[k] : KronrodNodes[14 - k];
        const long double node = centre + half * x;
        const double t = static_cast<double>(node);
        TValueAndSlope value;
        if (!curve.WithSlope(t, value)) {
            // Not defined inside: split, and in the end bracket what is left.
            piece.Area = piece.Length = 0;
            piece.AreaError = piece.LengthError = Infinity;
            return;
        }
        // r and r' at the node itself rather than at the double it rounds to, by Taylor's
        // formula: near a square root's end r' changes so fast that the half unit of t
        // between them would otherwise outweigh the rule's own error. The next term of the
        // series, not known, is taken as the correction times its own relative size, four
        // times over; where the series does not converge fast (t's units coarse beside how
        // fast r turns, as for a huge t) the whole correction counts as error instead.
        const long double offset = node - t;
        const long double r0 = value.Value, slope0 = value.Slope;
        long double r = r0, slope = slope0;
        if (value.SecondDefined) {
            r += offset * (slope0 + offset * value.Second / 2);
            slope += offset * value.Second;
        }
        const long double ratio = slope0 == 0 ? 1 : fabsl(offset * value.Second / slope0);
        const bool converges = ratio <= 1.0L / 1024;
        const long double tailFactor = converges ? 4 * ratio : 1;
        area[k] = 0.5L * r * r;
        length[k] = sqrtl(r * r + slope * slope);
        areaTail[k] = tailFactor * fabsl(area[k] - 0.5L * r0 * r0);
        lengthTail[k] = tailFactor * fabsl(length[k] - sqrtl(r0 * r0 + slope0 * slope0));
        if (!converges) {
            area[k] = 0.5L * r0 * r0;
            length[k] = sqrtl(r0 * r0 + slope0 * slope0);
        }
        lengthDefined = lengthDefined && value.SlopeDefined && std::isfinite(length[k]) &&
                        std::isfinite(lengthTail[k]);
    }
    auto rule = [&](const long double(&f)[15], const long double(&tail)[15], long double& result,
                    long double& error) {
        long double kronrod = 0, gauss = 0, absolute = 0, tails = 0;
        for (int k = 0; k < 15; ++k) {
            const long double weight = KronrodWeights[k < 8 ? k : 14 - k];
            kronrod += weight * f[k];
            absolute += weight * fabsl(f[k]);
            tails += weight * tail[k];
            if (k % 2 == 1) gauss += GaussWeights[(k < 8 ? k : 14 - k) / 2] * f[k];
        }
        result = kronrod * half;
        error = (fabsl(kronrod - gauss) + tails) * half +
                absolute * half * (DoubleRounding + 50 * ExtendedRounding);
        if (!std::isfinite(error)) error = Infinity;
    };
    rule(area, areaTail, piece.Area, piece.AreaError);
    if (lengthDefined) {
        rule(length, lengthTail, piece.Length, piece.LengthError);
    } else {
        piece.Length = 0;
        piece.LengthError = Infinity;
    }
}

// Sums in extended precision with the rounding of the sum added to its bound.
TMeasured Total(const std::vector<TPiece>& pieces, long double TPiece::*value,
                long double TPiece::*error) {
    long double sum = 0, absolute = 0, bound = 0;
    for (const TPiece& piece : pieces) {
        sum += piece.*value;
        absolute += fabsl(piece.*value);
        bound += piece.*error;
    }
    bound += static_cast<long double>(pieces.size()) * ExtendedRounding * absolute;
    return {sum, bound};
}

std::string Number(const char* format, long double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string ValueAndBound(const char* name, const TMeasured& measured) {
    // 16 digits, trailing zeros kept so that every value shows the same precision.
    std::string digits = Number("%#.16Lg", measured.Value);
    if (digits.back() == '.') digits.pop_back();
    std::string text = std::string(name) + " " + digits + " ± ";
    if (!std::isfinite(measured.Bound)) return text + "(no bound)";
    text += Number("%.2Lg", measured.Bound);
    if (measured.Value != 0)
        text += " (" + Number("%.1Lg", measured.Bound / fabsl(measured.Value)) + " relative)";
    return text;
}

std::string Shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    // The shortest of %.15g ... %.17g that reads back the same.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

} // namespace

TCurveMeasure MeasureCurve(const std::string& formulaText, double t1, double t2) {
    TCurveMeasure measure;
    TCurveProgram curve(formulaText);
    if (!curve.Compiled()) return measure;
    measure.Compiled = true;
    measure.T1 = std::min(t1, t2);
    measure.T2 = std::max(t1, t2);
    measure.Parts = DefinedParts(curve, measure.T1, measure.T2);

    // A few pieces per part to begin with, so that a formula that swings many times over the
    // range is not judged from 15 points.
    std::vector<TPiece> pieces;
    const int64_t start = std::clamp<int64_t>(
        MeasureIntervalCap / 8 / std::max<int64_t>(1, measure.Parts.size()), 1, 16);
    for (const auto& [a, b] : measure.Parts) {
        if (a == b) continue;
        double from = a;
        for (int64_t k = 1; k <= start; ++k) {
            const double to = k == start ? b : SampleT(a, b, k, start);
            if (to == from) continue;
            TPiece piece{from, to};
            Integrate(curve, piece);
            pieces.push_back(piece);
            from = to;
        }
    }
    // The worst interval first, by its share of the goal of each integral.
    TMeasured area = Total(pieces, &TPiece::Area, &TPiece::AreaError);
    TMeasured length = Total(pieces, &TPiece::Length, &TPiece::LengthError);
    const long double areaScale = std::max(fabsl(area.Value), LDBL_MIN);
    const long double lengthScale = std::max(fabsl(length.Value), LDBL_MIN);
    auto score = [&](size_t k) {
        return std::max(pieces[k].AreaError / areaScale, pieces[k].LengthError / lengthScale);
    };
    auto worse = [&](size_t x, size_t y) { return score(x) < score(y); };
    std::priority_queue<size_t, std::vector<size_t>, decltype(worse)> queue(worse);
    for (size_t k = 0; k < pieces.size(); ++k)
        if (!pieces[k].Final) queue.push(k);
    auto met = [&](long double goal) {
        return area.Bound <= goal * fabsl(area.Value) && length.Bound <= goal * fabsl(length.Value);
    };
    // The running bounds are refreshed now and then rather than updated, so that an infinity
    // leaving them is not an infinity minus an infinity.
    int64_t sinceTotal = 0;
    // Each doubling of the intervals past the first checkpoint must at least halve the bound;
    // otherwise more of them will not help (a pole, a range of t so long that the formula
    // swings more often than any cap could follow), and the work stops well before the cap.
    int64_t checkpoint = 8192;
    long double atCheckpoint = Infinity;
    auto relativeBound = [&] {
        return std::max(area.Bound / areaScale, length.Bound / lengthScale);
    };
    while (!queue.empty() && static_cast<int64_t>(pieces.size()) < MeasureIntervalCap) {
        if (sinceTotal == 0 || sinceTotal >= 64) {
            area = Total(pieces, &TPiece::Area, &TPiece::AreaError);
            length = Total(pieces, &TPiece::Length, &TPiece::LengthError);
            sinceTotal = 1;
            if (met(InnerGoal)) break;
            if (static_cast<int64_t>(pieces.size()) >= checkpoint) {
                const long double now = relativeBound();
                if (!(now <= atCheckpoint / 2) && std::isfinite(atCheckpoint)) break;
                if (!std::isfinite(now) && checkpoint > 8192) break;
                atCheckpoint = now;
                checkpoint *= 2;
            }
        }
        ++sinceTotal;
        const size_t worst = queue.top();
        if (score(worst) == 0) break;
        queue.pop();
        TPiece& piece = pieces[worst];
        const double middle =
            static_cast<double>((static_cast<long double>(piece.A) + piece.B) / 2);
        if (middle == piece.A || middle == piece.B) {
            Bracket(curve, piece);
            continue;
        }
        TPiece left{piece.A, middle}, right{middle, piece.B};
        Integrate(curve, left);
        Integrate(curve, right);
        pieces[worst] = left;
        pieces.push_back(right);
        if (!left.Final) queue.push(worst);
        if (!right.Final) queue.push(pieces.size() - 1);
    }
    measure.Area = Total(pieces, &TPiece::Area, &TPiece::AreaError);
    measure.Length = Total(pieces, &TPiece::Length, &TPiece::LengthError);
    area = measure.Area;
    length = measure.Length;
    measure.GoalMet = met(MeasureGoal) || (area.Bound == 0 && length.Bound == 0);
    measure.Intervals = static_cast<int64_t>(pieces.size());
    return measure;
}

std::string MeasureSummary(const TCurveMeasure& measure) {
    if (!measure.Compiled) return "the formula is not well formed: nothing to measure";
    const std::string range = "t from " + Shortest(measure.T1) + " to " + Shortest(measure.T2);
    if (measure.Parts.empty())
        return "r is undefined over the whole range (" + range + "): nothing to measure";
    std::string text = ValueAndBound("area", measure.Area) + ", " +
                       ValueAndBound("length", measure.Length) + " (" + range + ")";
    if (!measure.WholeRange()) {
        constexpr size_t MostParts = 4;
        text += "; r is undefined on part of the range: measured over ";
        for (size_t k = 0; k < std::min(measure.Parts.size(), MostParts); ++k)
            text += (k == 0 ? "" : " and ") + std::string("[") + Shortest(measure.Parts[k].first) +
                    ", " + Shortest(measure.Parts[k].second) + "]";
        if (measure.Parts.size() > MostParts)
            text += " and " + std::to_string(measure.Parts.size() - MostParts) + " more";
    }
    if (!measure.GoalMet)
        text += "; the accuracy goal (1e-12 relative) was not met with " +
                std::to_string(measure.Intervals) + " intervals";
    return text;
}

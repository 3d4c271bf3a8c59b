// What every figure must satisfy, whatever its curves: the paths are the mapped samples, the
// breaks are exactly where r is undefined, no two labels overlap and all stay on the page.
#pragma once

#include "figure/Figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

template <typename T> std::vector<const T*> ItemsOf(const TDisplayList& list) {
    std::vector<const T*> items;
    for (const TItem& item : list.Items)
        if (const T* one = std::get_if<T>(&item)) items.push_back(one);
    return items;
}

inline std::vector<const TText*> TextsOf(const TDisplayList& list, TTextRole role) {
    std::vector<const TText*> texts;
    for (const TText* text : ItemsOf<TText>(list))
        if (text->Role == role) texts.push_back(text);
    return texts;
}

inline void ExpectLabelsClear(const TDisplayList& list) {
    const std::vector<const TText*> texts = ItemsOf<TText>(list);
    for (size_t i = 0; i < texts.size(); ++i) {
        const TBox& box = texts[i]->Box;
        EXPECT_TRUE(box.X0 >= 0 && box.Y0 >= 0 && box.X1 <= list.Width && box.Y1 <= list.Height)
            << "off the page: " << texts[i]->Text;
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(BoxesOverlap(box, texts[j]->Box))
                << "\"" << texts[i]->Text << "\" overlaps \"" << texts[j]->Text << "\"";
    }
}

// Each point of a curve's polylines is its sample mapped, or at either end the curve's edge
// beside it; consecutive points are consecutive samples; every segment between two drawn
// samples is drawn once, the others never; and a drawn run goes on to each edge it meets.
// drawn(curve, k) says whether sample k is to be drawn and inDash whether a segment is dashed.
template <typename Drawn> void ExpectCurvesAreTheSamples(const TFigure& figure, Drawn drawn) {
    const TDisplayList& list = figure.List;
    std::vector<std::set<int32_t>> segments(figure.Curves.size());
    std::vector<std::set<int64_t>> edges(figure.Curves.size());
    for (const TPolyline* line : ItemsOf<TPolyline>(list)) {
        if (line->Curve < 0) continue;
        ASSERT_LT(static_cast<size_t>(line->Curve), figure.Curves.size());
        const TCurveSamples& curve = figure.Curves[line->Curve];
        ASSERT_EQ(line->Points.size(), line->Samples.size());
        for (size_t i = 0; i < line->Points.size(); ++i) {
            const int32_t k = line->Samples[i];
            if (IsEdgeMark(k)) {
                // The curve's edge, at an end of the polyline, beside its defined sample
                // (unless the segment to it was cut at the guard box) and on the side of the
                // undefined one.
                const int64_t e = EdgeOfMark(k);
                ASSERT_LT(static_cast<size_t>(e), curve.Edges.size());
                const TCurveEdge& edge = curve.Edges[static_cast<size_t>(e)];
                const bool first = i == 0, last = i + 1 == line->Points.size();
                ASSERT_TRUE(first || last) << "an edge inside a polyline";
                ASSERT_TRUE(line->Points.size() > 1) << "an edge alone";
                const int32_t beside = line->Samples[first ? i + 1 : i - 1];
                EXPECT_TRUE(beside == edge.Sample || beside == -1);
                EXPECT_EQ(edge.Beyond, edge.Sample + (first ? -1 : 1));
                EXPECT_TRUE(drawn(line->Curve, static_cast<int32_t>(edge.Sample)));
                const TFigureSample& from = curve.Samples[static_cast<size_t>(edge.Sample)];
                const TFigureSample& beyond = curve.Samples[static_cast<size_t>(edge.Beyond)];
                EXPECT_TRUE(from.Defined());
                EXPECT_FALSE(beyond.Defined());
                EXPECT_TRUE(from.T <= beyond.T ? edge.T >= from.T && edge.T < beyond.T
                                               : edge.T <= from.T && edge.T > beyond.T);
                const TPt expected = figure.Mapping.Map(edge.X, edge.Y);
                EXPECT_NEAR(line->Points[i].X, expected.X, 1e-9);
                EXPECT_NEAR(line->Points[i].Y, expected.Y, 1e-9);
                EXPECT_TRUE(edges[line->Curve].insert(e).second) << "edge drawn twice";
                continue;
            }
            if (k < 0) {
                // Cut at the guard box: on its edge.
                const TBox& g = list.Guard;
                const TPt p = line->Points[i];
                EXPECT_TRUE(std::fabs(p.X - g.X0) < 1e-6 || std::fabs(p.X - g.X1) < 1e-6 ||
                            std::fabs(p.Y - g.Y0) < 1e-6 || std::fabs(p.Y - g.Y1) < 1e-6);
                continue;
            }
            const TFigureSample& s = curve.Samples[static_cast<size_t>(k)];
            ASSERT_TRUE(drawn(line->Curve, k)) << "sample " << k << " of curve " << line->Curve;
            const TPt expected = figure.Mapping.Map(s.X, s.Y);
            EXPECT_NEAR(line->Points[i].X, expected.X, 1e-9);
            EXPECT_NEAR(line->Points[i].Y, expected.Y, 1e-9);
            if (i > 0 && line->Samples[i - 1] >= 0) {
                EXPECT_EQ(line->Samples[i - 1] + 1, k);
                EXPECT_TRUE(segments[line->Curve].insert(k).second) << "segment drawn twice";
            }
        }
    }
    for (size_t c = 0; c < figure.Curves.size(); ++c) {
        const std::vector<TFigureSample>& samples = figure.Curves[c].Samples;
        // A drawn sample beside an undefined one goes on to the edge between them, where it
        // is on the page (near it: inside the guard box) and not left out for r < 0.
        const std::vector<TCurveEdge>& curveEdges = figure.Curves[c].Edges;
        for (size_t e = 0; e < curveEdges.size(); ++e) {
            const TCurveEdge& edge = curveEdges[e];
            const TFigureSample& from = samples[static_cast<size_t>(edge.Sample)];
            const TPt a = figure.Mapping.Map(from.X, from.Y);
            const TPt b = figure.Mapping.Map(edge.X, edge.Y);
            const TBox& g = list.Guard;
            const auto inside = [&g](TPt p) {
                return p.X >= g.X0 && p.X <= g.X1 && p.Y >= g.Y0 && p.Y <= g.Y1;
            };
            if (drawn(static_cast<int32_t>(c), static_cast<int32_t>(edge.Sample)) &&
                (edge.R >= 0 || from.R < 0) && inside(a) && inside(b)) {
                EXPECT_TRUE(edges[c].count(static_cast<int64_t>(e)))
                    << "edge " << e << " of curve " << c << " missing";
            }
        }
        for (size_t k = 1; k < samples.size(); ++k) {
            const bool both = drawn(static_cast<int32_t>(c), static_cast<int32_t>(k - 1)) &&
                              drawn(static_cast<int32_t>(c), static_cast<int32_t>(k));
            const bool far = !segments[c].count(static_cast<int32_t>(k)) && both;
            if (far) {
                // Only a segment cut at the guard box, far off the page, may be missing.
                const TPt a = figure.Mapping.Map(samples[k - 1].X, samples[k - 1].Y);
                const TPt b = figure.Mapping.Map(samples[k].X, samples[k].Y);
                const TBox& g = list.Guard;
                const auto outside = [&g](TPt p) {
                    return !(p.X >= g.X0 && p.X <= g.X1 && p.Y >= g.Y0 && p.Y <= g.Y1);
                };
                EXPECT_TRUE(outside(a) || outside(b))
                    << "segment to sample " << k << " of curve " << c << " missing";
            } else {
                EXPECT_EQ(segments[c].count(static_cast<int32_t>(k)) > 0, both)
                    << "segment to sample " << k << " of curve " << c;
            }
        }
    }
}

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

// Each point of a curve's polylines is its sample mapped; consecutive points are consecutive
// samples; and every segment between two drawn samples is drawn once, the others never.
// drawn(curve, k) says whether sample k is to be drawn and inDash whether a segment is dashed.
template <typename Drawn> void ExpectCurvesAreTheSamples(const TFigure& figure, Drawn drawn) {
    const TDisplayList& list = figure.List;
    std::vector<std::set<int32_t>> segments(figure.Curves.size());
    for (const TPolyline* line : ItemsOf<TPolyline>(list)) {
        if (line->Curve < 0) continue;
        ASSERT_LT(static_cast<size_t>(line->Curve), figure.Curves.size());
        const TCurveSamples& curve = figure.Curves[line->Curve];
        ASSERT_EQ(line->Points.size(), line->Samples.size());
        for (size_t i = 0; i < line->Points.size(); ++i) {
            const int32_t k = line->Samples[i];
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

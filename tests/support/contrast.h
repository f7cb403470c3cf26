#pragma once

// How readable a colour is on another, measured as the WCAG 2 contrast ratio: 1 for the same
// colour, 21 for black on white; 4.5 is the least for text of ordinary size.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace qm::test {

inline constexpr double READABLE_CONTRAST = 4.5;

inline double relative_luminance(const QColor& c)
{
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

inline double contrast_ratio(const QColor& a, const QColor& b)
{
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `text` as it shows when painted over `ground`: a colour with alpha is blended into it.
inline QColor painted_over(const QColor& text, const QColor& ground)
{
    const double a = text.alphaF();
    return QColor::fromRgbF(float(a * text.redF() + (1 - a) * ground.redF()),
                            float(a * text.greenF() + (1 - a) * ground.greenF()),
                            float(a * text.blueF() + (1 - a) * ground.blueF()));
}

// The colour most pixels of `image` within `area` have: the ground that a widget paints.
inline QColor most_common_colour(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

}  // namespace qm::test

// Paints the program's two pictures: the misty forest behind the main window and the dragon
// icon. Everything comes from a fixed seed, so a run gives the same files every time.
//
//   quillmoor-artwork OUTDIR   writes OUTDIR/background.jpg, OUTDIR/icon.png and OUTDIR/icon.ico
//
// icon.ico is the Windows executable's icon (Explorer, the task bar): the same picture in the
// sizes Windows asks for.

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Positions are mostly fractions of this size, but trunk widths, leaf sizes and blur radii are in
// pixels and do not grow with it. The ground outline also counts on a width that 90 divides.
constexpr int BG_WIDTH = 1620;
constexpr int BG_HEIGHT = 1080;
// The dragon's coordinates are written for a square of 256, so another size would misplace the
// head rather than scale it.
constexpr int ICON_SIZE = 256;

// splitmix64: small, and its sequence does not depend on the standard library in use.
class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : state_(seed)
    {}

    // Unsigned arithmetic wraps, as the algorithm needs. Each call moves the state on, so adding,
    // removing or reordering a draw changes everything painted after it, and the checked-in
    // pictures have to be written again.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53: from 0 up to,
    // but not including, 1.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint64_t state_;
};

// Blends the colours only: t = 0 gives a, 1 gives b, and values outside are clamped. The alpha of
// both inputs is ignored in favour of the parameter.
QColor mix(const QColor& a, const QColor& b, double t, int alpha = 255)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(alpha / 255.0));
}

// Works on a copy, so the caller's colour keeps its own alpha.
QColor with_alpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Three passes of a box blur approximate a Gaussian; enough for glows and soft fog.
void box_blur(QImage& image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    // Holds a copy of one row or column. The result is written over the source, and reading from
    // there would average pixels already blurred.
    std::vector<std::uint32_t> line(std::size_t(std::max(w, h)));
    // Blurs the first n entries of px into out. The step is 1 along a row and one row's length
    // down a column, so both directions share the code.
    auto blur_line = [radius](std::vector<std::uint32_t>& px, int n, std::uint32_t* out,
                              std::ptrdiff_t step) {
        long sum[4] = {0, 0, 0, 0};
        const int span = 2 * radius + 1;
        auto at = [&](int i) {
            // Beyond either end the edge pixel repeats, so the borders do not darken.
            return px[std::size_t(std::clamp(i, 0, n - 1))];
        };
        // The window around pixel 0, summed per channel; from here on it is only slid along.
        for (int i = -radius; i <= radius; ++i)
            for (int c = 0; c < 4; ++c)
                sum[c] += (at(i) >> (8 * c)) & 0xFF;
        for (int i = 0; i < n; ++i) {
            std::uint32_t v = 0;
            // The integer average never exceeds 255, so a channel cannot spill into its neighbour.
            for (int c = 0; c < 4; ++c)
                v |= std::uint32_t(sum[c] / span) << (8 * c);
            out[std::ptrdiff_t(i) * step] = v;
            // Moving on by one takes in the next pixel and drops the last, so the cost does not
            // depend on the radius. With radius 1, the values 0 0 9 0 become 0 3 3 3: the sums are
            // 0, 9, 9, 9, each divided by 3.
            const std::uint32_t add = at(i + radius + 1);
            const std::uint32_t sub = at(i - radius);
            for (int c = 0; c < 4; ++c)
                sum[c] += long((add >> (8 * c)) & 0xFF) - long((sub >> (8 * c)) & 0xFF);
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            // The cast needs an image with 32 bits per pixel, as all callers here pass. The fourth
            // byte is blurred like the others, which for premultiplied pixels keeps colour and
            // alpha in step.
            auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            std::copy(row, row + w, line.begin());
            blur_line(line, w, row, 1);
        }
        // Step from one row to the next in pixels rather than bytes, since base points to 32-bit
        // values.
        const std::ptrdiff_t stride = image.bytesPerLine() / 4;
        auto* base = reinterpret_cast<std::uint32_t*>(image.bits());
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[std::size_t(y)] = base[y * stride + x];
            blur_line(line, h, base + x, stride);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The forest

const QPointF LIGHT_SOURCE(BG_WIDTH * 0.63, -BG_HEIGHT * 0.18);

// One distance step of the forest. Widths and ground are in pixels; ground may lie below the
// picture, as it does for the closest layer.
struct Layer {
    double depth;  // 0 far away .. 1 close
    int trunks;
    double min_width, max_width;
    double ground;  // y where the trunks meet the ground
};

void paint_backdrop(QPainter& p)
{
    QLinearGradient sky(0, 0, 0, BG_HEIGHT);
    sky.setColorAt(0.0, QColor(0x5a, 0x74, 0x52));
    sky.setColorAt(0.35, QColor(0x3a, 0x55, 0x3a));
    sky.setColorAt(0.7, QColor(0x1c, 0x30, 0x1f));
    sky.setColorAt(1.0, QColor(0x0a, 0x15, 0x0c));
    p.fillRect(0, 0, BG_WIDTH, BG_HEIGHT, sky);

    // The light itself is 194 pixels above the picture; a quarter of the height further down, the
    // glow's centre comes to lie about 76 pixels inside it.
    QRadialGradient glow(LIGHT_SOURCE + QPointF(0, BG_HEIGHT * 0.25), BG_WIDTH * 0.55);
    glow.setColorAt(0.0, QColor(0xe4, 0xee, 0xb8, 200));
    glow.setColorAt(0.35, QColor(0xa8, 0xc4, 0x84, 110));
    glow.setColorAt(1.0, QColor(0x60, 0x80, 0x58, 0));
    p.fillRect(0, 0, BG_WIDTH, BG_HEIGHT, glow);
}

// One trunk: slightly leaning and tapering, flaring into roots at the ground, lit from the side
// that faces the light.
void paint_trunk(QPainter& p, Rng& rng, double x, double width, double ground, double depth,
                 const QColor& dark, const QColor& lit)
{
    const double lean = rng.range(-0.035, 0.035) * BG_HEIGHT;
    // Above the picture's edge, so the flat cut at the top of a trunk is never seen.
    const double top = -40;
    const double top_width = width * rng.range(0.7, 0.85);
    const double flare = width * rng.range(0.35, 0.7);
    // A little below the ground line, so the roots seem to sink in; wider trunks go deeper.
    const double bottom = ground + width * 0.15;

    QPainterPath path;
    // Down the left edge, across the foot and up the right edge. The lean is full at the top, half
    // at the upper control points and gone at the ground, so the trunk bends instead of tilting as
    // a whole.
    path.moveTo(x + lean - top_width / 2, top);
    path.cubicTo(x + lean * 0.5 - width / 2, ground * 0.45, x - width / 2, ground * 0.8,
                 x - width / 2 - flare, bottom);
    path.lineTo(x + width / 2 + flare, bottom);
    path.cubicTo(x + width / 2, ground * 0.8, x + lean * 0.5 + width / 2, ground * 0.45,
                 x + lean + top_width / 2, top);
    path.closeSubpath();

    // The side facing the light catches a little of it.
    const bool light_from_right = LIGHT_SOURCE.x() > x;
    QLinearGradient shade(x - width / 2 - flare, 0, x + width / 2 + flare, 0);
    // The weight of the light falls from 0.8 in the farthest layer to 0.55 in the closest, so near
    // trunks stay darker.
    const QColor edge = mix(dark, lit, 0.55 + 0.25 * (1 - depth));
    shade.setColorAt(0.0, light_from_right ? dark : edge);
    shade.setColorAt(0.5, mix(dark, lit, 0.15));
    shade.setColorAt(1.0, light_from_right ? edge : dark);
    p.fillPath(path, shade);

    // Bark: a few long dark furrows on the closer trunks.
    if (depth > 0.45) {
        p.save();
        // Keeps the furrows within the trunk; the surrounding save and restore take the clip off
        // again for what is painted next.
        p.setClipPath(path);
        QPen furrow(with_alpha(dark.darker(160), 120), std::max(1.0, width * 0.03));
        p.setPen(furrow);
        // One furrow for each full 9 pixels of width: 2 on a trunk of 26, 7 on one of 70.
        const int furrows = int(width / 9);
        for (int i = 0; i < furrows; ++i) {
            const double fx = x + rng.range(-0.45, 0.45) * width;
            const double y0 = rng.range(0, ground * 0.6);
            const double y1 = y0 + rng.range(80, 320);
            QPainterPath f;
            // The ends shift with the trunk's lean at their height, less and less towards the
            // ground, so the furrows follow the bark.
            f.moveTo(fx + lean * (1 - y0 / ground) * 0.5, y0);
            f.cubicTo(fx + rng.range(-4, 4), y0 + (y1 - y0) / 3, fx + rng.range(-4, 4),
                      y0 + 2 * (y1 - y0) / 3, fx + lean * (1 - y1 / ground) * 0.5, y1);
            p.drawPath(f);
        }
        p.restore();
    }

    // A few bare side branches reaching up and out, thin and tapering.
    const int branches = depth < 0.15 ? 0 : int(rng.range(0, 3.0));
    // None in the farthest layer, otherwise 0 to 2, as the cast drops the fraction.
    for (int i = 0; i < branches; ++i) {
        const double by = rng.range(0.08, 0.5) * ground;
        const double side = rng.uniform() < 0.5 ? -1.0 : 1.0;
        // Follows the trunk's width but never exceeds a limit drawn between 70 and 150: a trunk of
        // 10 gets 16 to 32 pixels, one of 140 is cut to the limit.
        const double len = std::min(width * rng.range(1.6, 3.2), rng.range(70, 150));
        const double thick = std::clamp(width * 0.07, 1.0, 7.0);
        const double bx = x + lean * (1 - by / ground) * 0.6 + side * width * 0.3;
        const QPointF tip(bx + side * len, by - len * rng.range(0.35, 0.8));
        QPainterPath b;
        b.moveTo(bx, by - thick);
        // Out along the upper side and back along the lower one; both curves meet in the tip,
        // which gives the taper.
        b.quadTo(QPointF(bx + side * len * 0.5, by - len * 0.1), tip);
        b.quadTo(QPointF(bx + side * len * 0.5, by - len * 0.1 + thick), QPointF(bx, by + thick));
        b.closeSubpath();
        p.fillPath(b, mix(dark, lit, 0.1));
    }
    // The painting steps share a convention: the painter is handed on without a pen, so filled
    // shapes get no outline.
    p.setPen(Qt::NoPen);
}

// Mist lying on the ground of one depth layer plus a thin haze over everything behind it.
void paint_fog(QPainter& p, Rng& rng, double ground, double depth)
{
    const QColor fog(0x96, 0xba, 0x84);
    // Covers the whole picture, with alpha 54 at depth 0 and 18 at depth 0.75. One call follows
    // each layer but the closest, so a layer gathers the haze of every later call and the farthest
    // ends up palest.
    const int haze = int(48 * (1 - depth) + 6);
    p.fillRect(0, 0, BG_WIDTH, BG_HEIGHT, with_alpha(fog, haze));

    // From 270 pixels in the far mist down to 150 at depth 0.75; the band reaches its full height
    // above the ground line and 0.4 of it below.
    const double band = 110 + 160 * (1 - depth);
    QLinearGradient ground_mist(0, ground - band, 0, ground + band * 0.4);
    ground_mist.setColorAt(0.0, with_alpha(fog, 0));
    ground_mist.setColorAt(0.65, with_alpha(fog, int(110 - 60 * depth)));
    ground_mist.setColorAt(1.0, with_alpha(fog, int(60 - 30 * depth)));
    p.fillRect(QRectF(0, ground - band, BG_WIDTH, band * 1.4), ground_mist);

    // Drifting wisps: wide soft ellipses.
    for (int i = 0; i < 7; ++i) {
        const QPointF c(rng.range(-100, BG_WIDTH + 100), ground - rng.range(0, band));
        const double rx = rng.range(180, 420);
        QRadialGradient wisp(c, rx);
        wisp.setColorAt(0.0, with_alpha(fog, int(rng.range(25, 55) * (1 - 0.5 * depth))));
        wisp.setColorAt(1.0, with_alpha(fog, 0));
        p.save();
        // Squashes the round gradient to 18 to 32 percent of its height about its own centre.
        // Without the two shifts the scaling would start from the picture's origin and move the
        // wisp.
        p.translate(c);
        p.scale(1.0, rng.range(0.18, 0.32));
        p.translate(-c);
        p.fillRect(QRectF(c.x() - rx, c.y() - rx, 2 * rx, 2 * rx), wisp);
        p.restore();
    }
}

void paint_rays(QPainter& p, Rng& rng, int count, double strength)
{
    p.save();
    // Screen can only brighten what is below. The save around it keeps the mode from reaching
    // later steps.
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    for (int i = 0; i < count; ++i) {
        const double angle = rng.range(-0.55, 0.42);  // radians from straight down
        const double spread = rng.range(0.012, 0.05);
        const double length = BG_HEIGHT * rng.range(1.15, 1.45);
        // The point at the given angle and distance from the light: sine goes into x and cosine
        // into y because 0 means straight down.
        const auto end = [&](double a) {
            return LIGHT_SOURCE + QPointF(std::sin(a) * length, std::cos(a) * length);
        };
        QPainterPath ray;
        ray.moveTo(LIGHT_SOURCE + QPointF(std::sin(angle) * 10, 0));
        ray.lineTo(end(angle - spread));
        ray.lineTo(end(angle + spread));
        ray.closeSubpath();
        // Runs along the middle of the ray and is transparent at both ends, so neither the start
        // nor the far edge shows as a line.
        QLinearGradient fade(LIGHT_SOURCE, end(angle));
        // Strength scales the opacity alone, not the size: 18 to 45 at full strength, 9 to 25 at
        // 0.55.
        const int a = int(rng.range(18, 46) * strength);
        fade.setColorAt(0.0, QColor(0xf4, 0xf8, 0xc8, 0));
        fade.setColorAt(0.2, QColor(0xf0, 0xf4, 0xc0, a));
        fade.setColorAt(0.6, QColor(0xd8, 0xe8, 0xa8, a * 2 / 3));
        fade.setColorAt(1.0, QColor(0xc0, 0xd8, 0x98, 0));
        p.fillPath(ray, fade);
    }
    p.restore();
}

// Leaf masses hanging into the top of the picture, thinner where the light breaks through:
// clusters of small soft leaves rather than single blobs.
void paint_canopy(QPainter& p, Rng& rng, const QColor& color, int clusters, double max_y)
{
    for (int i = 0; i < clusters; ++i) {
        const double x = rng.range(-60, BG_WIDTH + 60);
        // 1 straight below the light, about 0.37 at 240 pixels to either side and close to 0
        // further out.
        const double gap = std::exp(-std::pow((x - LIGHT_SOURCE.x()) / 240.0, 2));
        // At the light's own x the lowest position shrinks to a fifth of max_y: for the first
        // canopy from about 238 to 48 pixels.
        const double y = rng.range(-80, max_y * (1 - 0.8 * gap));
        const double spread = rng.range(40, 120);
        // 26 to 45 leaves, scattered more widely across than down.
        const int leaves = 26 + int(rng.range(0, 20));
        for (int l = 0; l < leaves; ++l) {
            const QPointF c(x + rng.range(-1, 1) * spread * 1.4,
                            y + rng.range(-1, 1) * spread * 0.6);
            const double r = rng.range(5, 16);
            QRadialGradient leaf(c, r);
            const QColor shade = mix(color, color.lighter(140), rng.range(0, 0.5));
            leaf.setColorAt(0.0, with_alpha(shade, 230));
            leaf.setColorAt(0.75, with_alpha(shade, 150));
            leaf.setColorAt(1.0, with_alpha(shade, 0));
            p.setBrush(leaf);
            p.drawEllipse(c, r * rng.range(1.0, 1.7), r);
        }
    }
}

void paint_undergrowth(QPainter& p, Rng& rng, double ground, const QColor& dark, const QColor& lit,
                       int plants)
{
    for (int i = 0; i < plants; ++i) {
        const double x = rng.range(-40, BG_WIDTH + 40);
        const double y = ground + rng.range(-10, 60);
        const double size = rng.range(40, 110);
        // Brightest around the middle of the picture, x = 810, rather than below the light source,
        // which lies further right.
        const double light = std::exp(-std::pow((x - BG_WIDTH * 0.5) / 380.0, 2));
        const int fronds = 7 + int(rng.range(0, 6));
        for (int f = 0; f < fronds; ++f) {
            const double a = rng.range(-1.35, 1.35);
            const double len = size * rng.range(0.6, 1.0);
            // The angle counts from straight up, so the cosine is subtracted from y.
            const QPointF tip(x + std::sin(a) * len, y - std::cos(a) * len * 0.75);
            QPainterPath frond;
            frond.moveTo(x, y);
            // The control point lies high up but only part of the way out, so a frond first rises
            // and then arches over.
            frond.quadTo(QPointF(x + std::sin(a) * len * 0.4, y - len * 0.75), tip);
            p.setPen(QPen(mix(dark, lit, 0.3 * light + rng.range(0, 0.15)), rng.range(2.0, 5.0),
                          Qt::SolidLine, Qt::RoundCap));
            // With a brush set, drawPath would also fill the area between the curve and its chord.
            p.setBrush(Qt::NoBrush);
            p.drawPath(frond);
        }
    }
    p.setPen(Qt::NoPen);
}

void paint_motes(QPainter& p, Rng& rng)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    for (int i = 0; i < 140; ++i) {
        // Angle and distance from the light source, as for the rays, so the motes float within the
        // lit cone and not all over the picture.
        const double a = rng.range(-0.45, 0.35);
        const double d = rng.range(BG_HEIGHT * 0.45, BG_HEIGHT * 1.15);
        const QPointF c = LIGHT_SOURCE + QPointF(std::sin(a) * d, std::cos(a) * d);
        const double r = rng.range(1.0, 3.2);
        QRadialGradient mote(c, r * 2);
        mote.setColorAt(0.0, QColor(0xf0, 0xf4, 0xc8, int(rng.range(60, 150))));
        mote.setColorAt(1.0, QColor(0xf0, 0xf4, 0xc8, 0));
        p.setBrush(mote);
        p.drawEllipse(c, r * 2, r * 2);
    }
    p.restore();
}

void add_grain(QImage& image, Rng& rng)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One value for all three channels changes the brightness but not the hue. The cast
            // rounds towards zero, so 0 comes up about twice as often as any other value.
            const int n = int(rng.range(-5.0, 5.0));
            const QRgb c = row[x];
            // Clamped per channel, as a value leaving 0 to 255 would spill into the next one. qRgb
            // sets the alpha to opaque.
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
}

QImage paint_forest()
{
    // Opaque with 32 bits per pixel, which box_blur and add_grain rely on. The memory starts out
    // undefined; paint_backdrop covers all of it.
    QImage image(BG_WIDTH, BG_HEIGHT, QImage::Format_RGB32);
    // One generator feeds every step below, so their order is part of the picture as much as their
    // parameters.
    Rng rng(0x5155494C4C4D4F52ULL);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    paint_backdrop(p);
    paint_canopy(p, rng, QColor(0x42, 0x5e, 0x3c), 40, BG_HEIGHT * 0.22);

    const QColor fog_trunk(0x6a, 0x84, 0x62);
    const QColor near_trunk(0x08, 0x10, 0x09);
    const QColor lit_bark(0xb8, 0xc8, 0x88);
    // Listed from far to near, because each layer is painted over the ones before. The ground
    // drops from y = 691 to 1112, trunks grow wider and their number falls from 46 to 4.
    const std::vector<Layer> layers = {
        {0.00, 46, 6, 14, BG_HEIGHT * 0.64},  {0.18, 34, 10, 22, BG_HEIGHT * 0.68},
        {0.36, 24, 16, 34, BG_HEIGHT * 0.73}, {0.55, 15, 26, 52, BG_HEIGHT * 0.80},
        {0.75, 7, 40, 70, BG_HEIGHT * 0.90},  {1.00, 4, 90, 140, BG_HEIGHT * 1.03},
    };
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        // The exponent darkens early: depth 0.18 is already 36 percent of the way to the near
        // colour, 0.55 about 70.
        const QColor dark = mix(fog_trunk, near_trunk, std::pow(layer.depth, 0.6));
        const QColor lit = mix(dark, lit_bark, 0.5 * (1 - 0.4 * layer.depth));

        // Ground of this layer: a gently rolling band of earth and moss.
        QPainterPath ground;
        ground.moveTo(0, BG_HEIGHT);
        ground.lineTo(0, layer.ground);
        // 90 goes into the width 18 times, so the last point falls on the right edge. The roll
        // grows from 12 pixels either way to 36 in the closest layer.
        for (int x = 0; x <= BG_WIDTH; x += 90)
            ground.lineTo(x, layer.ground + rng.range(-12, 12) * (1 + 2 * layer.depth));
        ground.lineTo(BG_WIDTH, BG_HEIGHT);
        ground.closeSubpath();
        p.fillPath(ground, mix(dark, QColor(0x20, 0x34, 0x1c), 0.3));

        // Spread the trunks evenly with jitter, the middle of the closest layer left open.
        for (int t = 0; t < layer.trunks; ++t) {
            // Each trunk stays within the middle 70 percent of its own slot, so the axes of
            // neighbours are at least 0.3 slots apart before any shift.
            double x = (t + rng.range(0.15, 0.85)) * BG_WIDTH / layer.trunks;
            const double opening = layer.depth > 0.9 ? 360 : layer.depth > 0.7 ? 170 : 0;
            // Pushes a trunk outwards by the opening instead of leaving it out: in the closest
            // layer x = 900 moves to 1260 and 700 to 340, so no axis stays within 360 of the
            // middle.
            if (std::abs(x - BG_WIDTH * 0.5) < opening)
                x = x < BG_WIDTH * 0.5 ? x - opening : x + opening;
            paint_trunk(p, rng, x, rng.range(layer.min_width, layer.max_width), layer.ground,
                        layer.depth, dark, lit);
        }
        if (layer.depth > 0.3)
            paint_undergrowth(p, rng, layer.ground, dark, lit_bark, int(12 + 18 * layer.depth));

        // The closest layer gets no mist and so keeps its full contrast.
        if (i + 1 < layers.size())
            paint_fog(p, rng, layer.ground, layer.depth);
        // What lies behind the closer trunks goes softly out of focus.
        if (i < 3) {
            // box_blur writes to the pixels directly, so painting has to be finished first.
            // begin() resets the painter, which is why hint and pen are set again.
            p.end();
            // Radius 3, 2 and 1 after the first three layers. Each blur takes in all that is
            // painted so far, so the farthest layer is softened three times.
            box_blur(image, 3 - int(i));
            p.begin(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
        }
        // Painted after the third blur, so these rays stay crisp, and the trunks of the closer
        // layers cover them.
        if (i == 2)
            paint_rays(p, rng, 22, 1.0);
        // A fainter set over the second closest layer; only the closest one stands in front of it.
        if (i == 4)
            paint_rays(p, rng, 10, 0.55);
    }

    // The closest leaves hang far out of focus.
    {
        // An image of their own lets the leaves be blurred without touching the forest behind
        // them.
        QImage near(image.size(), QImage::Format_ARGB32_Premultiplied);
        near.fill(Qt::transparent);
        QPainter n(&near);
        n.setRenderHint(QPainter::Antialiasing);
        n.setPen(Qt::NoPen);
        paint_canopy(n, rng, QColor(0x07, 0x12, 0x08), 30, BG_HEIGHT * 0.1);
        n.end();
        box_blur(near, 5);
        p.drawImage(0, 0, near);
    }
    paint_motes(p, rng);

    // Darken the edges so the eye rests on the light in the middle.
    QRadialGradient vignette(QPointF(BG_WIDTH * 0.55, BG_HEIGHT * 0.42), BG_WIDTH * 0.75);
    // Even the centre is darkened slightly; the strongest shade is reached 1215 pixels away from
    // it.
    vignette.setColorAt(0.0, QColor(0, 0, 0, 20));
    vignette.setColorAt(0.6, QColor(0, 0, 0, 40));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 170));
    p.fillRect(image.rect(), vignette);
    p.end();

    // Works on the pixels, so it comes after the painter has ended, and after the darkening, which
    // would otherwise weaken the grain at the edges.
    add_grain(image, rng);
    return image;
}

// ---------------------------------------------------------------------------------------------
// The icon

QPainterPath square_outline(QPointF centre, double side, double degrees)
{
    QPainterPath path;
    // Built around the origin so that it turns about its own centre: the transform applies the
    // rotation first and then the shift, the reverse of the order of the calls. Turned by 45
    // degrees, a side of 150 reaches 106 pixels from the centre.
    path.addRect(QRectF(-side / 2, -side / 2, side, side));
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    return t.map(path);
}

// The head faces right: horns sweep back over the neck, the jaw hangs open.
QPainterPath dragon_head()
{
    // Runs up the back of the neck, over the crown to the nose and back along the jaw. The mouth
    // is a notch in this outline, and paint_icon repeats its corners (204,130), (150,134) and
    // (206,150) when filling it, so these must change together.
    QPainterPath head;
    head.moveTo(64, 236);
    head.cubicTo(58, 200, 56, 160, 70, 128);     // back of the neck
    head.cubicTo(78, 108, 88, 94, 104, 86);      // nape
    head.cubicTo(122, 76, 142, 74, 160, 80);     // crown
    head.cubicTo(168, 82, 172, 86, 176, 92);     // brow ridge
    head.cubicTo(192, 96, 208, 100, 222, 106);   // bridge of the snout
    head.cubicTo(230, 109, 234, 116, 230, 122);  // nose tip
    head.cubicTo(226, 128, 214, 130, 204, 130);  // upper lip
    head.lineTo(150, 134);                       // back into the mouth
    head.cubicTo(166, 142, 186, 148, 206, 150);  // lower jaw, inside
    head.cubicTo(212, 151, 214, 156, 208, 160);  // chin
    head.cubicTo(188, 168, 160, 172, 136, 172);  // underside of the jaw
    head.cubicTo(124, 176, 116, 186, 114, 198);  // throat
    head.cubicTo(112, 212, 114, 224, 118, 236);  // front of the neck
    head.closeSubpath();
    return head;
}

QPainterPath dragon_horns()
{
    // Two separate shapes, each out to a tip and back. They are painted before the head, which
    // then covers their roots.
    QPainterPath horns;
    horns.moveTo(112, 84);
    horns.cubicTo(96, 62, 70, 44, 36, 36);
    horns.cubicTo(62, 52, 80, 70, 94, 96);
    horns.closeSubpath();
    horns.moveTo(132, 78);
    horns.cubicTo(122, 56, 104, 40, 80, 28);
    horns.cubicTo(98, 46, 108, 62, 114, 84);
    horns.closeSubpath();
    return horns;
}

QPainterPath dragon_spines()
{
    QPainterPath spines;
    // Points along the back of the neck, the first being a joint of the head's outline; moving the
    // neck means moving these.
    const QPointF base[] = {{70, 128}, {64, 152}, {60, 178}, {60, 204}};
    for (const QPointF& b : base) {
        // A triangle 18 pixels high at its root with the tip 20 to the left. The root reaches
        // slightly into the neck, so no gap shows once the head lies over it.
        spines.moveTo(b + QPointF(4, -9));
        spines.lineTo(b + QPointF(-20, -2));
        spines.lineTo(b + QPointF(1, 9));
        spines.closeSubpath();
    }
    return spines;
}

QPainterPath dragon_teeth()
{
    QPainterPath teeth;
    // Five teeth, at x = 160 to 200. Their roots rise from 130.8 to 128, roughly parallel to the
    // upper lip.
    for (double x = 160; x < 208; x += 10) {  // upper row, pointing down
        const double y = 131.5 + (x - 150) * -0.07;
        teeth.moveTo(x, y);
        teeth.lineTo(x + 3, y + 9);
        teeth.lineTo(x + 6, y);
        teeth.closeSubpath();
    }
    // Four teeth, at x = 168 to 201, with the roots descending along the lower jaw from 142.9 to
    // 148.2.
    for (double x = 168; x < 204; x += 11) {  // lower row, pointing up
        const double y = 140 + (x - 150) * 0.16;
        teeth.moveTo(x, y);
        teeth.lineTo(x + 3, y - 8);
        teeth.lineTo(x + 6, y + 1);
        teeth.closeSubpath();
    }
    return teeth;
}

QImage paint_icon()
{
    const QRectF box(0, 0, ICON_SIZE, ICON_SIZE);
    const QPointF centre(ICON_SIZE / 2.0, ICON_SIZE / 2.0);
    QImage image(ICON_SIZE, ICON_SIZE, QImage::Format_ARGB32_Premultiplied);
    // New images hold undefined memory; what lies outside the rounded tile stays transparent.
    image.fill(Qt::transparent);

    QPainterPath tile;
    tile.addRoundedRect(box.adjusted(2, 2, -2, -2), 34, 34);

    // The two squares: a glow layer blurred wide, then the sharp lines over it.
    const QPainterPath squares[] = {square_outline(centre, 150, 0),
                                    square_outline(centre, 150, 45)};
    QImage glow(image.size(), QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        // Lives in a block of its own, so that it has let go of the image before box_blur changes
        // the pixels.
        QPainter g(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0xff, 0x7a, 0x10), 12, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        for (const QPainterPath& s : squares)
            g.drawPath(s);
    }
    // Three passes of radius 7 carry the light up to 21 pixels beyond the lines.
    box_blur(glow, 7);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(tile, Qt::black);
    // Stays in force until painting ends, so nothing drawn later can leave the rounded tile.
    p.setClipPath(tile);

    QRadialGradient ember(centre, 130);
    ember.setColorAt(0.0, QColor(0x40, 0x12, 0x02));
    ember.setColorAt(1.0, QColor(0, 0, 0));
    p.fillRect(box, ember);

    // Adds the glow to what is there, twice for more brightness. The normal mode must return
    // before the lines, which would otherwise be added to the glow too.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.drawImage(0, 0, glow);
    p.drawImage(0, 0, glow);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QPainterPath& s : squares) {
        // A broad orange line, then a thin pale one along its middle, which makes it look lit from
        // within.
        p.setPen(QPen(QColor(0xff, 0x8c, 0x1a), 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPath(s);
        p.setPen(QPen(QColor(0xff, 0xd8, 0x90), 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPath(s);
    }

    // The head: a dark halo to lift it off the lines, then the red body shaded top to bottom.
    const QPainterPath head = dragon_head();
    const QPainterPath horns = dragon_horns();
    const QPainterPath spines = dragon_spines();
    // Merged so that the halo follows the outer silhouette, without lines where horns and spines
    // meet the head.
    const QPainterPath whole = head.united(horns).united(spines);

    // Half of the pen's 7 pixels falls inside the outline and is covered by the fills below,
    // leaving a rim of 3.5.
    p.setPen(QPen(QColor(0, 0, 0, 200), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(whole);
    p.setPen(Qt::NoPen);

    QLinearGradient horn_shade(40, 30, 120, 90);
    horn_shade.setColorAt(0.0, QColor(0xf0, 0xd8, 0xa0));
    horn_shade.setColorAt(1.0, QColor(0x8a, 0x5a, 0x30));
    p.fillPath(horns, horn_shade);

    QLinearGradient body(0, 80, 0, 236);
    body.setColorAt(0.0, QColor(0xe8, 0x32, 0x20));
    body.setColorAt(0.45, QColor(0xb0, 0x14, 0x12));
    body.setColorAt(1.0, QColor(0x4a, 0x04, 0x06));
    // The spines come before the head so that the neck hides their roots.
    p.fillPath(spines, QColor(0x8a, 0x0c, 0x0c));
    p.fillPath(head, body);

    // Mouth inside, teeth, a ridge line along the cheek and a few scales.
    QPainterPath mouth;
    // The open mouth lies outside the head's outline, so without this fill the background and the
    // glowing lines would show through. The teeth go on top of it.
    mouth.moveTo(204, 130);
    mouth.lineTo(150, 134);
    mouth.cubicTo(166, 142, 186, 148, 206, 150);
    mouth.cubicTo(196, 140, 200, 134, 204, 130);
    p.fillPath(mouth, QColor(0x30, 0x02, 0x04));
    p.fillPath(dragon_teeth(), QColor(0xf4, 0xec, 0xd8));

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x5a, 0x04, 0x06), 2.2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath ridge;
    ridge.moveTo(150, 134);
    ridge.cubicTo(132, 128, 118, 118, 100, 118);
    p.drawPath(ridge);
    QPainterPath jaw_line;
    jaw_line.moveTo(136, 172);
    jaw_line.cubicTo(126, 160, 118, 146, 112, 136);
    p.drawPath(jaw_line);
    p.setPen(QPen(QColor(0x6a, 0x06, 0x08), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Five short arcs down the neck, each 16 pixels lower and 2 further right than the last.
    for (int i = 0; i < 5; ++i) {
        QPainterPath scale;
        const QPointF s(84 + i * 2.0, 150 + i * 16.0);
        scale.moveTo(s);
        scale.quadTo(s + QPointF(10, 6), s + QPointF(18, 2));
        p.drawPath(scale);
    }

    // Nostril and brow.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x02, 0x04));
    p.drawEllipse(QPointF(222, 112), 3.2, 2.0);
    p.setPen(QPen(QColor(0xff, 0x80, 0x50, 200), 2.0, Qt::SolidLine, Qt::RoundCap));
    QPainterPath highlight;
    highlight.moveTo(124, 82);
    highlight.cubicTo(146, 76, 162, 78, 174, 90);
    highlight.cubicTo(190, 96, 206, 100, 220, 106);
    p.drawPath(highlight);

    // The eye glows, with a slit pupil.
    QRadialGradient eye_glow(QPointF(160, 98), 14);
    eye_glow.setColorAt(0.0, QColor(0xff, 0xe0, 0x40, 220));
    eye_glow.setColorAt(1.0, QColor(0xff, 0x90, 0x10, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(eye_glow);
    p.drawEllipse(QPointF(160, 98), 14, 14);
    QPainterPath eye;
    eye.moveTo(149, 99);
    eye.quadTo(158, 90, 170, 96);
    eye.quadTo(160, 104, 149, 99);
    p.fillPath(eye, QColor(0xff, 0xd0, 0x30));
    // The ellipse is 12 pixels tall; cut with the eye's shape, the pupil ends at the lids instead
    // of crossing them.
    p.fillPath(eye.intersected([] {
        QPainterPath slit;
        slit.addEllipse(QPointF(160, 97.5), 1.6, 6);
        return slit;
    }()),
               QColor(0x10, 0x02, 0x00));

    // Rim light from the glowing lines on the back of the head.
    p.setBrush(Qt::NoBrush);
    // Translucent and drawn last, over the outline of the head alone; horns and spines get no such
    // line.
    p.setPen(QPen(QColor(0xff, 0x9a, 0x40, 110), 1.4));
    p.drawPath(head);
    p.end();

    // Painting and blurring use premultiplied colours; the result is handed on with plain alpha.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Writes one picture and reports a failure on standard error. A negative quality leaves the
// encoder's default, as the PNG call does.
bool save(const QImage& image, const QString& path, const QByteArray& format, int quality)
{
    QImageWriter writer(path, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (format == "jpg") {
        // These settings and the quality decide the bytes of the file, not just its look, and the
        // artwork test compares bytes: changing one means writing the checked-in picture again.
        writer.setProgressiveScanWrite(false);
        writer.setOptimizedWrite(true);
    }
    if (!writer.write(image)) {
        QTextStream(stderr) << "cannot write " << path << ": " << writer.errorString() << '\n';
        return false;
    }
    return true;
}

// A Windows icon file holding `image` scaled to each of the usual sizes, every entry stored as
// PNG (which Windows reads in icon files since Vista). Little-endian throughout.
bool save_ico(const QImage& image, const QString& path)
{
    // The order here is that of the directory entries and of the picture data, which have to
    // agree.
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
    const int count = int(std::size(sizes));
    QList<QByteArray> pngs;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The largest entry is the picture itself, without resampling, as long as the image is 256
        // wide.
        const QImage scaled =
            size == image.width()
                ? image
                : image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // All pictures are encoded before anything is laid out, because the directory in front of
        // them needs their lengths.
        if (!scaled.save(&buffer, "png"))
            return false;
        pngs.append(png);
    }
    QByteArray ico;
    // The low byte goes first, so 1 becomes 01 00. put32 builds on this and writes its low half
    // first.
    const auto put16 = [&ico](quint32 v) {
        ico.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    };
    const auto put32 = [&put16](quint32 v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    put16(0);      // reserved
    put16(1);      // an icon, not a cursor
    put16(count);  // images
    // The data starts behind the header of 6 bytes and one entry of 16 per size: with ten sizes at
    // byte 166.
    quint32 offset = 6 + 16 * quint32(count);
    for (int i = 0; i < count; ++i) {
        const int size = sizes[i];
        ico.append(char(size == 256 ? 0 : size));  // 0 stands for 256
        ico.append(char(size == 256 ? 0 : size));
        ico.append(char(0));  // no palette
        ico.append(char(0));  // reserved
        put16(1);             // colour planes
        put16(32);            // bits per pixel
        put32(quint32(pngs[i].size()));
        put32(offset);
        // The pictures follow each other without padding, so each one starts where the last ends.
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        ico.append(png);
    QFile file(path);
    // QFile buffers its writes, so an error such as a full disk may show only on flushing; without
    // that step the function could report success too early.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ico) != ico.size() ||
        !file.flush()) {
        QTextStream(stderr) << "cannot write " << path << ": " << file.errorString() << '\n';
        return false;
    }
    return true;
}

}  // namespace

// Exit code 2 means wrong usage, 1 a folder or file that could not be written, 0 that all three
// files are there.
int main(int argc, char** argv)
{
    // The core application is enough: painting goes to QImage only and draws no text, so no
    // display is needed.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: quillmoor-artwork OUTDIR\n";
        return 2;
    }
    const QDir out(args.at(1));
    // Makes missing parent folders as well and succeeds when the folder exists already.
    if (!QDir().mkpath(out.path())) {
        QTextStream(stderr) << "cannot create " << out.path() << '\n';
        return 1;
    }
    const QImage icon = paint_icon();
    // Stops at the first failure, leaving files already written in place. The icon is painted
    // once, so the PNG and the icon file show the same picture.
    const bool ok = save(paint_forest(), out.filePath(u"background.jpg"_s), "jpg", 88) &&
                    save(icon, out.filePath(u"icon.png"_s), "png", -1) &&
                    save_ico(icon, out.filePath(u"icon.ico"_s));
    return ok ? 0 : 1;
}

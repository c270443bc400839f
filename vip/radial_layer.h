#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <functional>
#include <vector>

class QPainter;

// Round glows, blurred rings and gradient discs drawn from their radial profile: the colour
// is worked out once per quarter device pixel of distance, then written into a square
// scratch picture by mirroring one quadrant. This costs about as much as blitting
// pre-rendered sprites, and it holds no picture per phase and colour (a blurred ring at
// every step of its growth, for every role colour and screen scale, adds up to tens of MB).
namespace tilmo::radial {

// A premultiplied colour built up layer over layer, bottom first.
struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0;
    // `colour` with its own alpha times `coverage` (0 … 1), over what is there.
    void over(const QColor &colour, double coverage);
    // An unpremultiplied colour given as channels 0 … 255, over what is there.
    void over(double red, double green, double blue, double alpha);
};

// The standard normal distribution function: a Gaussian blur's edge profile.
double normalCdf(double x);
// How much of a Gaussian-blurred (sigma) band between radii `inner` and `outer` reaches
// distance `r`.
double blurredBand(double r, double inner, double outer, double sigma);
// How much of the pixel of width `pixel` centred at distance `r` lies inside the band.
double bandCoverage(double r, double inner, double outer, double pixel);

// The colour at logical distance `r` from the centre; `pixel` is one device pixel in
// logical units, for edge coverage.
using Profile = std::function<Rgba(double r, double pixel)>;

// The profile worked out once for every distance a layer of half-side `reach` at `dpr`
// looks up: a few KB, where the layer's picture is a few hundred KB on a dense screen.
struct Table
{
    double reach = 0;
    double dpr = 0;
    std::vector<quint32> colours; // premultiplied, by quarter device pixel of distance
    double extent = 0;            // logical; transparent beyond
    bool isNull() const { return colours.empty(); }
};
Table table(double reach, double dpr, const Profile &profile);

// A square of half-side `reach` (logical) at `dpr` filled from `profile` (or its table), its
// centre in the middle; nothing beyond `reach`. From a table the square reaches only as far
// as the table's extent, or `atLeast` if that is further. The picture shows a scratch buffer
// reused by the next call of the same reach: draw it before asking again.
QImage render(double reach, double dpr, const Profile &profile);
QImage render(const Table &table, double atLeast = 0);
// The same in `into`, a picture of the table's whole square kept by the caller (made when it
// is not one): the result shows it until it is drawn in again.
QImage render(const Table &table, double atLeast, QImage &into);

// A round layer kept as its top left quarter: the other three are its mirror images, made as
// it is drawn, so a step keeps a quarter of the pixels and its blend reads a quarter of the
// memory. What is not round (the ripple's sparks) lies over the mirror as patches of the
// whole layer's pixels.
struct Quarter
{
    // Row y holds the layer's rows y and side() - 1 - y, column x its columns x and
    // side() - 1 - x; the picture's ratio is the layer's.
    QImage pixels;
    // By row, the first column that is not transparent (the quarter's width if none is).
    std::vector<quint16> from;
    struct Patch
    {
        QRect rect; // in the whole layer's pixels
        QImage pixels;
    };
    std::vector<Patch> patches; // by their left edges
    int side() const { return 2 * pixels.width(); }
    bool isNull() const { return pixels.isNull(); }
    qsizetype bytes() const;
    // Columns x0 … x1 (past the end) of the whole layer's row y, mirrored out (no patches).
    void rowInto(int y, int x0, int x1, quint32 *out) const;
    // The whole layer, mirrored out with its patches on, in `into` (made when it is not one).
    QImage whole(QImage &into) const;
};

// The table's layer (as render() makes it) as its quarter, in `into` (made when it is not the
// square of the table's whole quarter): the result shows it until it is rendered in again.
Quarter renderQuarter(const Table &table, double atLeast, QImage &into);
// The same with pixels of its own.
Quarter renderQuarter(const Table &table, double atLeast = 0);

// A round layer (transparent outside the circle its square holds) with its centre on
// `centre`, as vipsprites::blitCentred draws it, only where the circle is and under the clip.
// Into the raster engine's own picture, at the layer's scale and blending over, it is blended
// here in rows, as wide as the circle, in the toolkit's own arithmetic (the same pixels);
// else in slices of rows drawn by the toolkit.
void blitRound(QPainter &p, QPointF centre, const QImage &layer, qreal opacity = 1.0);
void blitRound(QPainter &p, QPointF centre, const Quarter &layer, qreal opacity = 1.0);

// `sprite` over `target` with its top left on device pixel `corner`, at `opacity`, as the
// raster engine draws an unscaled picture (the same pixels), without a painter. Both are
// premultiplied ARGB32 (false, and nothing drawn, when either is not or the toolkit blends).
bool blendOnto(QImage &target, QPoint corner, const QImage &sprite, qreal opacity);

// The blend's instruction sets. The widest the processor has is used; with neither wide one,
// the toolkit blends (its SSE2 loop is faster than the plain one) unless Plain is pinned, as
// tests pin each in turn to see that they give the same pixels.
enum class Blend { Plain, Avx2, Avx512 };
bool hasBlend(Blend blend);
Blend blendInUse();
void useBlend(Blend blend);

} // namespace tilmo::radial

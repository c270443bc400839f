#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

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

// A round layer (transparent outside the circle its square holds) with its centre on
// `centre`, as vipsprites::blitCentred draws it: in slices of rows, each only as wide as the
// circle is there, so the square's empty corners cost nothing; under a clip, only the slices
// that reach into it.
void blitRound(QPainter &p, QPointF centre, const QImage &layer, qreal opacity = 1.0);

} // namespace tilmo::radial

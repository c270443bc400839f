#pragma once

// How two shots a bench saved differ: the pixels that differ, the largest difference of a
// channel, where they lie, and how many differ by each level.

#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace tilmo::bench {

inline int diffShots(const QString &a, const QString &b)
{
    QImageReader::setAllocationLimit(0); // a shot at 2x is larger than the default allows
    const QImage x = QImage(a).convertToFormat(QImage::Format_ARGB32);
    const QImage y = QImage(b).convertToFormat(QImage::Format_ARGB32);
    if (x.isNull() || x.size() != y.size()) {
        std::printf("the shots do not load or differ in size\n");
        return 1;
    }
    long long differing = 0;
    int most = 0;
    QRect where;
    std::array<long long, 256> byLevel{};
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col])),
                                    std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            if (d == 0)
                continue;
            ++differing;
            most = std::max(most, d);
            ++byLevel[size_t(d)];
            where |= QRect(col, row, 1, 1);
        }
    }
    std::printf("%lld of %lld pixels differ, by at most %d/255, within %d,%d %dx%d\n", differing,
                qint64(x.width()) * x.height(), most, where.x(), where.y(), where.width(),
                where.height());
    for (int d = 1; d < 256; ++d)
        if (byLevel[size_t(d)] > 0)
            std::printf("  by %3d: %lld\n", d, byLevel[size_t(d)]);
    return 0;
}

} // namespace tilmo::bench

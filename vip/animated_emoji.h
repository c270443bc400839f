#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QSet>
#include <QString>

class QNetworkAccessManager;
class QPainter;

namespace tilmo {

namespace emoji3d {
inline constexpr int kPeriodMs = 1600; // one way of the back-and-forth
inline constexpr int kDecodeSide = 96; // pictures are decoded at this size, whatever is drawn
inline constexpr int kMaxFrames = 180;
} // namespace emoji3d

// The animated pictures of emoji, fetched once per address for the run and decoded at
// 96 × 96 into their frames. Lists that draw many emoji ask for the frame of the moment and
// repaint when `ready` names an address they draw.
class AnimatedEmojiFrames : public QObject
{
    Q_OBJECT
public:
    static AnimatedEmojiFrames &instance();

    // The frame to show `elapsedMs` into the picture's loop; null while it loads or when it
    // failed (the glyph stands in). Asking starts the fetch.
    QPixmap frameAt(const QString &url, qint64 elapsedMs);
    bool hasFailed(const QString &url) const { return failed_.contains(url); }
    // Tests and benches: no fetch is made, every picture counts as failed.
    void setOffline(bool offline) { offline_ = offline; }

Q_SIGNALS:
    void ready(const QString &url);

private:
    struct Frames
    {
        QList<QPixmap> frames;
        QList<int> ends; // running end time of each frame, in ms
    };
    AnimatedEmojiFrames();
    void decode(const QString &url, const QByteArray &bytes);

    QNetworkAccessManager *client_ = nullptr;
    QHash<QString, Frames> loaded_;
    QSet<QString> pending_;
    QSet<QString> failed_;
    bool offline_ = false;
};

// The big emoji of an emoji-only message in a size × size box: its animated picture once a
// frame is there, else the glyph in a soft glow, bobbing, tilting and breathing with the
// back-and-forth `phase` (0 … 1, linear; the curve is applied here).
void paintTilmo3DEmoji(QPainter &p, const QRectF &box, const QString &emoji, double phase,
                       qint64 elapsedMs);
// All that paintTilmo3DEmoji may cover for `box` at any moment of its swing: the glyph's glow
// reaches past the box, and the swing lifts, turns and grows it.
QRectF tilmo3DEmojiReach(const QRectF &box);
// The glyph alone (the picture's stand-in).
void paintTilmo3DEmojiGlyph(QPainter &p, const QRectF &box, const QString &emoji, double phase);

} // namespace tilmo

#pragma once

#include "vip/vip_model.h"

#include <QCache>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>

// The three tab pages of the VIP profile (gallery, posts, visitors), each one painted list
// that draws only the entries in view, with the photo viewer and the post dialog.
namespace tilmo {

class TilmoVipProfileView;

namespace vipprofile {

inline constexpr int kPageInset = 14;
inline constexpr int kTileMax = 190;
inline constexpr int kTileGap = 10;
inline constexpr int kPhotoDecodeWidth = 360;
// The pictures a list keeps of its entries painted lately.
inline constexpr int kEntryPicturesKb = 24 * 1024;

struct PageActions
{
    std::function<void()> upload;
    std::function<void()> createPost;
    std::function<void(QJsonValue id)> deletePhoto;
    std::function<void(QJsonValue id)> deletePost;
    std::function<void(QString url)> openPhoto;
};

// Painted entries: each knows its box and the boxes of its buttons.
class PaintedList : public QWidget
{
    Q_OBJECT
public:
    explicit PaintedList(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    // How many entries the last paint drew (the rest were out of view).
    int paintedCount() const { return painted_; }

protected:
    virtual int contentHeight(int width) const = 0;
    // Paints the entries that meet `dirty` (what is to be painted and on screen).
    virtual void paintEntries(QPainter &p, const QRegion &dirty) = 0;
    virtual void clickAt(QPointF pos) = 0;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Entry `key` at `box` (whole pixels), painted by `paint` at the origin the first time
    // and kept as a picture after: what lies over a list is repainted at every tick of the
    // profile's effect.
    void drawEntry(QPainter &p, int key, const QRectF &box,
                   const std::function<void(QPainter &, const QRectF &)> &paint) const;
    int painted_ = 0;

private:
    mutable QCache<int, QPixmap> entries_{kEntryPicturesKb};
};

class GalleryGrid : public PaintedList
{
    Q_OBJECT
public:
    GalleryGrid(QJsonArray photos, bool canEdit, QString baseUrl, PageActions actions,
                QWidget *parent = nullptr);
    int heightForWidth(int width) const override { return contentHeight(width); }
    int columns(int width) const;
    QRectF tileRect(int index) const;
    QRectF deleteRect(int index) const;
    QString photoUrl(int index) const;

protected:
    int contentHeight(int width) const override;
    void paintEntries(QPainter &p, const QRegion &dirty) override;
    void clickAt(QPointF pos) override;

private:
    qreal tileSide(int width) const;
    QJsonArray photos_;
    bool canEdit_;
    QString baseUrl_;
    PageActions actions_;
};

class PostsList : public PaintedList
{
    Q_OBJECT
public:
    PostsList(QJsonArray posts, bool canEdit, const TilmoVipPalette &palette, QString baseUrl,
              PageActions actions, QWidget *parent = nullptr);
    int heightForWidth(int width) const override { return contentHeight(width); }
    QRectF cardRect(int index) const;
    QRectF deleteRect(int index) const;
    bool hasPicture(int index) const;
    // How many times a post's text has been measured: once for a text of one short line,
    // once per width for a longer one.
    int measuredCount() const { return measured_; }

protected:
    int contentHeight(int width) const override;
    void paintEntries(QPainter &p, const QRegion &dirty) override;
    void clickAt(QPointF pos) override;

private:
    // Where the cards lie at one width: measured once for it, then looked up.
    struct Geometry
    {
        int width = -1;
        QList<qreal> tops;
        QList<qreal> heights;
        qreal bottom = 0;
    };
    const Geometry &geometry(int width) const;
    qreal measureCard(int index, int width) const;
    int lineCount(int index, qreal width) const;
    // The post's text laid out at `width`, kept for the cards painted lately.
    const QTextLayout &textLayout(int index, qreal width) const;
    QString pictureUrl(int index) const;
    QJsonArray posts_;
    bool canEdit_;
    const TilmoVipPalette *palette_;
    QString baseUrl_;
    PageActions actions_;
    mutable std::array<Geometry, 2> geometries_; // the widths asked for last
    mutable int nextGeometry_ = 0;
    mutable QCache<QPair<int, int>, QTextLayout> layouts_;
    // Per post, the advance of its text on one line (infinite when it holds line breaks).
    mutable QList<qreal> natural_;
    mutable int measured_ = 0;
};

class VisitorsList : public PaintedList
{
    Q_OBJECT
public:
    explicit VisitorsList(QJsonArray visitors, QWidget *parent = nullptr);
    int heightForWidth(int width) const override { return contentHeight(width); }
    QRectF rowRect(int index) const;
    // The unchanged stored tier ("none" when missing).
    static QString visitorTier(const QJsonValue &visitor);

protected:
    int contentHeight(int width) const override;
    void paintEntries(QPainter &p, const QRegion &dirty) override;
    void clickAt(QPointF) override {}

private:
    QJsonArray visitors_;
};

// A page: the add button when the profile is editable, then the list or its empty text.
QWidget *buildGalleryTab(const QJsonArray &photos, bool canEdit, const TilmoVipPalette &palette,
                         const QString &baseUrl, const PageActions &actions, QWidget *parent);
QWidget *buildPostsTab(const QJsonArray &posts, bool canEdit, const TilmoVipPalette &palette,
                       const QString &baseUrl, const PageActions &actions, QWidget *parent);
QWidget *buildVisitorsTab(const QJsonArray &visitors, QWidget *parent);

// The photo alone on black, to zoom and pan; a tap beside it closes it.
QCoro::Task<> showPhotoViewer(QWidget *context, QString url);

// The post dialog over `view`; completes when it has closed (the caller reloads).
QCoro::Task<> runPostDialog(QPointer<TilmoVipProfileView> view);

} // namespace vipprofile
} // namespace tilmo

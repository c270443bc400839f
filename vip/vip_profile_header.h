#pragma once

#include "vip/vip_model.h"
#include "vip/vip_profile_record.h"
#include "vip/vip_profile_widgets.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace tilmo::ui {
class AnimationController;
}

// The header block of the VIP profile: the cover with the framed avatar and the top buttons,
// the details column (shimmering name, badge, days, like, bio, chips, quote, VIP card offer,
// statistics, song strip) and the tab bar. It is rebuilt from the record on every redraw;
// only the name and the equaliser follow the profile's animation clock.
namespace tilmo::vipprofile {

// Sizes that follow the dialog (wide) or sheet form.
struct HeaderSizes
{
    int headerHeight;
    int belowCover;
    int avatar;
    qreal nameSize;
    qreal badgeScale;
    qreal statValueSize;
    int statPadY;
};
HeaderSizes headerSizes(bool wide);

struct HeaderInputs
{
    QString baseUrl;
    bool wide = true;
    bool songPlaying = false;
    ui::AnimationController *fx = nullptr;
};

struct HeaderActions
{
    std::function<void()> edit;
    std::function<void()> toggleSong;
    std::function<void()> close;
    std::function<void()> like;
    std::function<void()> vipCard;
};

// The statistics box's value: bans show "نظيف ✓" when there are none.
QString statValueText(const QString &label, int value);

// The header and the details column as one widget.
class ProfileHeaderBlock : public QWidget
{
    Q_OBJECT
public:
    ProfileHeaderBlock(const VipProfileRecord &record, const HeaderInputs &inputs,
                       HeaderActions actions, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Over the header and under the details, so the glow is neither cut nor over the name.
    QWidget *glow_ = nullptr;
    QWidget *avatar_ = nullptr;
    QWidget *details_ = nullptr;
    int headerHeight_ = 0;
};

// The three fixed tabs with their counts; the indicator in the palette's accent.
class ProfileTabBar : public QWidget
{
    Q_OBJECT
public:
    ProfileTabBar(QStringList labels, int current, const TilmoVipPalette &palette,
                  QWidget *parent = nullptr);
    QStringList labels() const { return labels_; }
    int current() const { return current_; }
    QRect tabRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tabChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList labels_;
    int current_;
    const TilmoVipPalette *palette_;
    // The bar runs under the effect's border at both sides: kept as a picture.
    PaintCache cache_;
};

// The packages dialog the VIP card button opens; completes when it closes.
QCoro::Task<> showVipPackagesDialog(QWidget *context, const TilmoVipPalette &palette);

} // namespace tilmo::vipprofile

#pragma once

#include "shell/look_helpers.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace tilmo {

namespace ui {
class AnimationController;
}

namespace avatar {
inline constexpr int kCount = look::kAvatarCount;
inline constexpr const char *kPickerTitle = "اختر صورتك الرمزية (34 صورة)";
inline constexpr const char *kCloseTip = "إغلاق";
} // namespace avatar

// The avatar `offset` steps away from `avatar`, wrapping round the 34 built-in ones
// (34 + 1 gives 1, 1 − 1 gives 34).
int avatarAt(int avatar, int offset);

// The carousel's base face size for the width it is given: (width − 72) / 6.5, held to
// 22 … 46.
qreal carouselBaseSize(qreal availableWidth);

// The carousel of the sign-in form: previous button, the five faces around the chosen
// avatar (offsets −2 … +2) and the next button, in reading order. The middle face asks for
// the picker, a side face or a button chooses another avatar.
class AvatarCarousel : public QWidget
{
    Q_OBJECT
public:
    explicit AvatarCarousel(QWidget *parent = nullptr);
    ~AvatarCarousel() override;

    int avatar() const { return avatar_; }
    // Moves the carousel to `avatar` (animated); any value is brought into range first.
    void setAvatar(int avatar);

    qreal baseSize() const { return carouselBaseSize(width()); }
    // The avatars shown, in reading order (offsets −2 … +2).
    QList<int> shownAvatars() const;
    // Where things are, in widget coordinates (right to left when the widget is).
    QRectF faceRect(int offset) const;
    QRectF previousRect() const;
    QRectF nextRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void avatarChosen(int avatar);
    void pickerRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Slot
    {
        int offset;
        QRectF box;
    };
    enum class Hit { None, Previous, Next, Face };
    struct Target
    {
        Hit hit = Hit::None;
        int offset = 0;
    };

    // Slots for a base size, in reading order, laid out for the current width.
    QList<Slot> slotsFor(qreal base) const;
    QRectF buttonRect(bool previous, qreal base) const;
    // The row of buttons and faces, centred: where it starts (logical x), its width, the gap.
    struct Row
    {
        qreal start;
        qreal width;
        qreal gap;
    };
    Row rowFor(qreal base) const;
    Target targetAt(QPointF pos) const;
    qreal shownBase() const;
    void startTransition();

    int avatar_ = 1;
    int fromAvatar_ = 1;
    qreal fromBase_ = 0;
    qreal targetBase_ = 0;
    Target pressed_;
    ui::AnimationController *transition_;
};

// The grid of all 34 avatars inside the picker dialog.
class AvatarGrid : public QWidget
{
    Q_OBJECT
public:
    explicit AvatarGrid(int current, QWidget *parent = nullptr);

    int current() const { return current_; }
    QRectF cellRect(int avatar) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(int avatar);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal cellSize(qreal width) const;
    int avatarAt(QPointF pos) const;

    int current_;
    int pressed_ = 0;
};

// The picker dialog: a title row with a close button and the scrolling grid. It closes its
// overlay entry with the avatar number tapped, or with nothing.
class AvatarPicker : public QWidget
{
    Q_OBJECT
public:
    explicit AvatarPicker(int current, QWidget *parent = nullptr);

    AvatarGrid *grid() const { return grid_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AvatarGrid *grid_;
};

} // namespace tilmo

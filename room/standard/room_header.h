#pragma once

#include "platform/ui/pixmap_cache.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;

namespace tilmo {

class DesktopMarqueeText;
class RoomIconButton;
class RoomViewState;
class TilmoBrand;
class VoiceRoomState;

// "Orbitron" for a name made only of characters up to U+007F, "Cairo" otherwise.
bool roomNameUsesOrbitron(const QString &name);

// The people count of the header: an icon and the number of present users ("…" before the
// first load).
class PeopleChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PeopleChip(QWidget *parent = nullptr);
    void setCount(const QString &text);
    QString countText() const { return count_; }
    void setCompact(bool compact);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString count_;
    bool compact_ = false;
    ui::KeptKey pillKey_;
};

// The room's name in a pill: the voice connection dot, the crown and the scrolling name,
// shaded gold; the word mark under it outside the compact layout.
class RoomTitle : public QWidget
{
    Q_OBJECT
public:
    explicit RoomTitle(QWidget *parent = nullptr);
    void setCompact(bool compact);
    void setName(const QString &name);
    void setConnected(bool connected);
    // The bar's fill under the title: on an opaque one the pill and the word mark are kept
    // as pictures of what the window shows.
    void setBackdrop(const QColor &fill);
    DesktopMarqueeText *nameText() const { return name_; }
    TilmoBrand *brand() const { return brand_; }
    bool connected() const { return connected_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();
    void applyMargins();

    QWidget *pill_;
    DesktopMarqueeText *name_;
    TilmoBrand *brand_;
    QString text_;
    bool compact_ = false;
    bool connected_ = false;
};

// The standard layout's top bar: leave, the title, people, my VIP profile, the control
// panel, notifications and, compact only, the room tools.
class RoomHeader : public QWidget
{
    Q_OBJECT
public:
    RoomHeader(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    void refresh();

    RoomIconButton *exitButton() const { return exit_; }
    RoomTitle *title() const { return title_; }
    PeopleChip *peopleChip() const { return people_; }
    RoomIconButton *vipButton() const { return vip_; }
    RoomIconButton *panelButton() const { return panel_; }
    RoomIconButton *bellButton() const { return bell_; }
    RoomIconButton *toolsButton() const { return tools_; }
    RoomIconButton *requestsButton() const { return requests_; }

Q_SIGNALS:
    // The compact layout's tools button: the room tools sheet.
    void toolsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onPeople();

    VoiceRoomState *state_;
    RoomViewState *view_;
    RoomIconButton *exit_;
    RoomTitle *title_;
    PeopleChip *people_;
    RoomIconButton *vip_;
    RoomIconButton *panel_;
    RoomIconButton *bell_;
    RoomIconButton *tools_;
    RoomIconButton *requests_;
    QColor fill_;
    bool compact_ = false;
};

// The notices of the room log in a dialog with the button that opens private chat and marks
// them read. Built from the notices of the moment it opens.
void openNotificationsDialog(VoiceRoomState *state, QWidget *context);

} // namespace tilmo

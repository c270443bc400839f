#pragma once

#include "platform/ui/animation_controller.h"
#include "room/desktop/desktop_room_rules.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tilmo {

class DesktopMarqueeText;
class ElidedLabel;
class RoomIconButton;
class RoomViewState;
class VoiceRoomState;

// A round or square button of the desktop bars, painted: the icon, an optional badge, a hover
// tooltip, and the greyed look without an action. The dock's orbs fade from one look to the
// next over 180 ms on the animation clock.
class DeskButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Shape { Glass, Calm, Orb };
    static constexpr std::chrono::milliseconds kOrbFade{180};
    DeskButton(Shape shape, QWidget *parent = nullptr);

    // What an orb's disc shows: the middle of its radial fill, its border and its glow (alpha
    // 0: none).
    struct OrbLook
    {
        QColor middle;
        QColor border;
        qreal borderWidth = 1.4;
        QColor glow;
        qreal glowBlur = 0;
        bool operator==(const OrbLook &) const = default;
    };
    // The disc as painted now, part way between two looks while the fade runs.
    OrbLook shownOrbLook() const;

    void setLook(const QString &icon, const QString &tip, const QColor &color, bool active,
                 int badge = 0);
    // Without an action the button is greyed and shows the plain pointer.
    void setActionable(bool actionable);
    bool actionable() const { return actionable_; }
    QString iconName() const { return icon_; }
    QColor color() const { return color_; }
    bool active() const { return active_; }
    int badge() const { return badge_; }
    QSize sizeHint() const override;
    // Where an orb's disc is drawn (42 across, inside the room its glow takes); the whole
    // button for the other shapes.
    QRectF discRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    OrbLook targetOrbLook() const;
    // Called after a change of colour, activity or action: fades an orb to its new look.
    void fadeOrb(const OrbLook &before);

    Shape shape_;
    QString icon_;
    QColor color_;
    bool active_ = false;
    int badge_ = 0;
    bool actionable_ = true;
    bool hasLook_ = false;
    OrbLook from_;
    OrbLook to_;
    ui::AnimationController fade_;
};

// The top bar: voice dot, premium mark, room name, the announcement line, then the tools
// menu, notifications, my VIP profile, the control panel, the users toggle and the exit.
class DesktopTopBar : public QWidget
{
    Q_OBJECT
public:
    DesktopTopBar(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void refresh();

    QString roomName() const;
    DesktopMarqueeText *line() const { return line_; }
    DeskButton *toolsButton() const { return tools_; }
    DeskButton *bellButton() const { return bell_; }
    DeskButton *vipButton() const { return vip_; }
    DeskButton *panelButton() const { return panel_; }
    DeskButton *peopleButton() const { return people_; }
    DeskButton *exitButton() const { return exit_; }
    bool voiceDotConnected() const { return connected_; }
    // The tools menu as it would open now: the values of its entries, in order.
    QStringList toolsEntries() const;
    void chooseTool(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openTools();

    VoiceRoomState *state_;
    RoomViewState *view_;
    QWidget *dot_;
    ElidedLabel *name_;
    DesktopMarqueeText *line_;
    DeskButton *tools_;
    DeskButton *bell_;
    DeskButton *vip_;
    DeskButton *panel_;
    DeskButton *people_;
    DeskButton *exit_;
    bool connected_ = false;
};

// The strip between the stage and the chat: pause and text style at the left, the four tab
// pills at the right.
class DesktopTabBar : public QWidget
{
    Q_OBJECT
public:
    DesktopTabBar(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void refresh();

    DeskButton *pauseButton() const { return pause_; }
    DeskButton *styleButton() const { return style_; }
    // The pill of a tab.
    QAbstractButton *tabButton(ChatTab tab) const;
    int privateBadge() const;
    // What a tap on each tab does.
    void chooseTab(ChatTab tab);

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    DeskButton *pause_;
    DeskButton *style_;
    QList<QAbstractButton *> tabs_; // log, public, private, announcements
};

// The composer of the dock: send, emoji, reactions, text style, the VIP picture and the field.
class DesktopComposer : public QWidget
{
    Q_OBJECT
public:
    DesktopComposer(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void refresh();
    QLineEdit *field() const { return field_; }
    RoomIconButton *sendButton() const { return send_; }
    RoomIconButton *emojiButton() const { return emoji_; }
    RoomIconButton *reactionButton() const { return reaction_; }
    RoomIconButton *styleButton() const { return style_; }
    RoomIconButton *pictureButton() const { return picture_; }
    const desktoproom::ComposerLook &look() const { return look_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    RoomIconButton *send_;
    RoomIconButton *emoji_;
    RoomIconButton *reaction_;
    RoomIconButton *style_;
    RoomIconButton *picture_;
    QLineEdit *field_;
    desktoproom::ComposerLook look_;
};

// The bottom dock: the composer, then the seat, microphone, sound and hand controls, and for
// staff the requests control and the microphone mode picker.
class DesktopDock : public QWidget
{
    Q_OBJECT
public:
    DesktopDock(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void refresh();

    DesktopComposer *composer() const { return composer_; }
    DeskButton *seatOrb() const { return seat_; }
    DeskButton *micOrb() const { return mic_; }
    DeskButton *soundOrb() const { return sound_; }
    DeskButton *handOrb() const { return hand_; }
    DeskButton *requestsOrb() const { return requests_; }
    DeskButton *modeOrb() const { return mode_; }
    int visibleOrbs() const;
    // The mode picker's entries as (label, code), in order.
    static QList<std::pair<QString, QString>> modeEntries();
    void chooseMode(const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openModes();
    void placeOrbs();

    // The box shadow as it falls in the dock, kept per size and ratio: its blur costs far more
    // than the rest of a paint, and every repaint of the composer, the field or an orb paints
    // the dock under it. Along the width only the ends differ, so the ends are kept and a band
    // of the even middle is laid along between them.
    struct Shadow
    {
        QSize size; // device pixels
        qreal dpr = 0;
        QImage start;
        QImage band;
        QImage end;
    };
    const Shadow &shadow(qreal dpr);

    VoiceRoomState *state_;
    RoomViewState *view_;
    DesktopComposer *composer_;
    QWidget *orbRow_;
    DeskButton *seat_;
    DeskButton *mic_;
    DeskButton *sound_;
    DeskButton *hand_;
    DeskButton *requests_;
    DeskButton *mode_;
    Shadow shadow_;
};

} // namespace tilmo

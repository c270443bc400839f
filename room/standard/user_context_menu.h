#pragma once

#include "room/state/room_event_records.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tilmo {

class VoiceRoomState;

struct ContextMenuItem
{
    QString value; // "mention", "copy_name", … as the menu returns it
    QString icon;
    QColor iconColor;
    QString label;
};

// What the menu decided when it opened, from the map it was handed.
struct ContextMenuPlan
{
    QJsonValue rawId; // the map's "id" as it came, for the request bodies
    QString id;
    QString nickname;
    QColor nameColor;
    bool outranks = false;
    bool micMuted = false;
    bool textMuted = false;
    bool seated = false;
    bool ignored = false;
    QList<ContextMenuItem> items; // under the name and the divider
};

// The menu's items on `user`; nothing for a map without an id or for myself. A visitor gets
// the member sheet instead (the caller's business).
std::optional<ContextMenuPlan> contextMenuPlan(const VoiceRoomState &state,
                                               const PresenceUser &user);

// The pop-up: the name in its rank colour, a divider and the items, 48 high each.
class UserContextMenu : public QWidget
{
    Q_OBJECT
public:
    explicit UserContextMenu(ContextMenuPlan plan, QWidget *parent = nullptr);
    const ContextMenuPlan &plan() const { return plan_; }
    // Where an item sits; empty for a value the menu lacks.
    QRect itemRect(const QString &value) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int itemAt(QPoint pos) const;
    ContextMenuPlan plan_;
    int hover_ = -1;
};

// Opens the menu at a global position (the member sheet for a visitor) and runs the chosen
// item; completes when that item's dialogs and requests are done.
QCoro::Task<> showUserContextMenu(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                                  QPoint globalPos, PresenceUser user);

} // namespace tilmo

#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace tilmo::admin {

class AdminPanelState;
struct AdminPanelContext;

struct RoomTheme
{
    QString key;
    QString label;
    QColor swatch;
};
// The ten room themes, in display order.
const QList<RoomTheme> &roomThemes();
// The check mark on a swatch: black on light colours, white on dark ones.
QColor checkMarkColor(const QColor &swatch);

// POST "/admin/room" {roomId, changes} inside runAction; a theme among the changes reaches the
// room through onThemeChanged once the server took it, before the notice and the reload.
QCoro::Task<> updateRoomField(AdminPanelState &state, QJsonObject changes, QString successText);

// The room tab: theme, quick switches, texts, password, background and a room announcement.
QWidget *buildRoomTab(AdminPanelState &state, AdminPanelContext &context);

} // namespace tilmo::admin

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace tilmo {

// The caller's REST function: GET without a body, POST with one; the caller's token goes with
// every request and the profile never sees it.
using VipRestCall =
    std::function<QCoro::Task<QJsonValue>(QString path, std::optional<QJsonObject> data)>;

// Shows the VIP profile of `accountId` over `context`. `onProfileUpdated` runs after every
// stored upload and every saved edit.
void showTilmoVipProfile(const QString &accountId, VipRestCall call, QWidget *context,
                         std::function<void()> onProfileUpdated = {});
// The same, completing when the profile has closed.
QCoro::Task<> openTilmoVipProfile(QString accountId, VipRestCall call, QWidget *context,
                                  std::function<void()> onProfileUpdated = {});

namespace vipprofile {
// At this window width and wider the profile is a dialog; narrower, a bottom sheet.
inline constexpr int kDialogFromWidth = 760;
inline constexpr int kDialogSideMargin = 24;
inline constexpr int kDialogEndMargin = 16;
inline constexpr int kDialogMaxWidth = 840;
inline constexpr int kDialogMaxHeight = 790;
inline constexpr quint32 kDialogBarrier = 0xC7000000; // black at 78 %
inline constexpr qreal kSheetHeightShare = 0.94;
inline constexpr int kSheetDragToClose = 90;
} // namespace vipprofile

} // namespace tilmo

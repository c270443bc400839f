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

} // namespace tilmo

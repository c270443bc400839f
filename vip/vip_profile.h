#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

class QWidget;

namespace tilmo {

// One request of the profile: GET without `data`, POST with it.
struct VipRequest
{
    QString path;
    std::optional<QJsonObject> data;
    // The body's keys in the order they go out; empty: any order.
    QStringList keyOrder;
    // A time limit of its own instead of the caller's per-request one (uploads of megabytes).
    std::optional<std::chrono::milliseconds> limit;
};

// The caller's REST function; the caller's token goes with every request and the profile
// never sees it. A plain caller takes the path and the body and sends the body its own way,
// without the key order and the limit a request asks for; a shaped one takes the whole request.
class VipRestCall
{
public:
    using Plain =
        std::function<QCoro::Task<QJsonValue>(QString path, std::optional<QJsonObject> data)>;
    using Shaped = std::function<QCoro::Task<QJsonValue>(VipRequest request)>;

    VipRestCall() = default;
    template<typename F>
    requires std::is_invocable_r_v<QCoro::Task<QJsonValue>, F, QString,
                                   std::optional<QJsonObject>>
    VipRestCall(F plain) // NOLINT(google-explicit-constructor): callers pass their functions
        : plain_(std::move(plain))
    {
    }
    template<typename F>
    requires(std::is_invocable_r_v<QCoro::Task<QJsonValue>, F, VipRequest> &&
             !std::is_invocable_r_v<QCoro::Task<QJsonValue>, F, QString,
                                    std::optional<QJsonObject>>)
        VipRestCall(F shaped) // NOLINT(google-explicit-constructor)
        : shaped_(std::move(shaped))
    {
    }

    QCoro::Task<QJsonValue> operator()(VipRequest request) const;
    QCoro::Task<QJsonValue> operator()(QString path, std::optional<QJsonObject> data) const;
    explicit operator bool() const { return plain_ || shaped_; }

private:
    Plain plain_;
    Shaped shaped_;
};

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

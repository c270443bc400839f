#include "vip/vip_profile.h"

#include "platform/ui/overlay.h"

namespace tilmo {

void showTilmoVipProfile(const QString &, VipRestCall, QWidget *context, std::function<void()>)
{
    // The profile screen is not built yet.
    if (ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr)
        overlay->showSnackBar(QString::fromUtf8("هذه الميزة غير متاحة بعد"),
                              std::chrono::milliseconds(3000));
}

} // namespace tilmo

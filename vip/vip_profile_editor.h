#pragma once

#include "vip/vip_profile_record.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QAbstractButton;

// The profile editor: card effect and theme, the three uploads, the texts and the two privacy
// switches. Uploads go at once, each on its own request; one save sends everything else.
namespace tilmo {

class TilmoVipProfileView;

namespace vipprofile {

struct EditorUpload
{
    const char *button;
    const char *icon;
    const char *kind;
    const char *uploading;
    const char *done;
};
inline constexpr EditorUpload kEditorUploads[] = {
    {"رفع صورتك الشخصية", "face", "avatar", "جاري رفع الصورة الشخصية...",
     "تم تحديث الصورة الشخصية ✅"},
    {"رفع صورة الغلاف", "landscape", "cover", "جاري رفع صورة الغلاف...", "تم تحديث الغلاف ✅"},
    {"رفع أغنية البروفايل", "music_note", "song", "جاري رفع أغنية البروفايل...",
     "تم رفع أغنية البروفايل ✅"},
};
inline constexpr const char *kDefaultSongTitle = "أغنيتي المفضلة";
inline constexpr quint32 kEditorFill = 0xFF0E111D;
inline constexpr quint32 kEditorStatus = 0xFF7BE8FF;
inline constexpr int kEditorWidth = 470;

// Shows the editor for `record` over `view`; completes when it has closed, however it closed.
QCoro::Task<> runProfileEditor(QPointer<TilmoVipProfileView> view, VipProfileRecord record);

} // namespace vipprofile
} // namespace tilmo

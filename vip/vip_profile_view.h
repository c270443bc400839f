#pragma once

#include "platform/ui/animation_controller.h"
#include "platform/ui/palette.h"
#include "vip/vip_profile.h"
#include "vip/vip_profile_record.h"

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QLabel;
class QPushButton;

namespace tilmo::audio {
class AudioPlayer;
}

namespace tilmo {

class VipEffectMovie;

namespace vipprofile {
inline constexpr std::chrono::milliseconds kFxPeriod{4800};
inline constexpr quint32 kScreenFill = 0xFF0A0C14;
inline constexpr qreal kRadius = 26;
inline constexpr double kSongVolume = 0.75;
inline constexpr int kHeaderHeightWide = 255;
inline constexpr int kHeaderHeight = 200;
inline constexpr quint32 kErrorIcon = palette::kAmber;
inline constexpr int kErrorIconSize = 40;
inline constexpr const char *kLoadFailed = "تعذر تحميل البروفايل";
inline constexpr const char *kClose = "إغلاق";
inline constexpr const char *kTooLarge = "حجم الملف أكبر من 5 ميجا — اختر ملفاً أصغر";
inline constexpr const char *kNotAPicture =
    "الملف المختار ليس صورة (PNG أو JPG أو GIF أو WEBP أو BMP)";
} // namespace vipprofile

// The profile of one account: loads its record on opening and after each change, and draws
// the loading view, the error view or the card with its header and tab pages.
class TilmoVipProfileView : public QWidget
{
    Q_OBJECT
public:
    enum class Showing { Loading, Error, Profile };

    TilmoVipProfileView(QString accountId, VipRestCall call, std::function<void()> onProfileUpdated,
                        bool wide, QWidget *parent = nullptr);
    ~TilmoVipProfileView() override;

    QString accountId() const { return accountId_; }
    bool wide() const { return wide_; }
    QString baseUrl() const { return baseUrl_; }
    const std::optional<VipProfileRecord> &profile() const { return profile_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool liking() const { return liking_; }
    bool songPlaying() const { return songPlaying_; }
    bool songAutoStarted() const { return songAutoStarted_; }
    Showing showing() const;
    int tabIndex() const { return tab_; }
    void setTabIndex(int index);
    ui::AnimationController &fx() { return fx_; }
    audio::AudioPlayer &songPlayer() { return *songPlayer_; }
    // The scroll area of the profile view (none before the first record).
    QScrollArea *scroll() const { return scroll_; }
    QWidget *errorCloseButton() const;

    QCoro::Task<> load();
    QCoro::Task<> toggleSong();
    QCoro::Task<> toggleLike();
    // The stored file's address, or nothing when nothing was sent or the reply is not an
    // object. A failed request reaches the caller.
    QCoro::Task<std::optional<QString>> pickAndUpload(QString kind,
                                                      std::optional<QString> title = std::nullopt);
    QCoro::Task<> openEditModal();
    QCoro::Task<> openCreatePostDialog();
    QCoro::Task<> uploadToGallery();
    QCoro::Task<> deletePhoto(QJsonValue id);
    QCoro::Task<> deletePost(QJsonValue id);
    QCoro::Task<QJsonValue> call(QString path, std::optional<QJsonObject> data = std::nullopt);
    QCoro::Task<QJsonValue> call(VipRequest request);
    void notifyProfileUpdated();
    void showNotice(const QString &text);

Q_SIGNALS:
    void closeRequested();
    // After every redraw of the state (load, like, song).
    void redrawn();

private:
    void redraw();
    void rebuildProfile();
    void rebuildPage();
    void takeMovie();
    QWidget *buildLoadingPage();
    QWidget *buildErrorPage();

    QString accountId_;
    QString baseUrl_;
    VipRestCall call_;
    std::function<void()> onProfileUpdated_;
    bool wide_;

    std::optional<VipProfileRecord> profile_;
    bool loading_ = true;
    QString error_;
    bool liking_ = false;
    int tab_ = 0;
    ui::AnimationController fx_;
    std::unique_ptr<audio::AudioPlayer> songPlayer_;
    bool songPlaying_ = false;
    bool songAutoStarted_ = false;

    QStackedLayout *stack_ = nullptr;
    QWidget *loadingPage_ = nullptr;
    QWidget *errorPage_ = nullptr;
    QLabel *errorText_ = nullptr;
    QPushButton *errorClose_ = nullptr;
    QWidget *profilePage_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *content_ = nullptr;
    QWidget *pageHolder_ = nullptr;
    QWidget *effectLayer_ = nullptr;
    std::shared_ptr<VipEffectMovie> movie_;
    QMetaObject::Connection movieTick_;
    // Scroll position to restore after a redraw that is not a fresh load.
    int keepScroll_ = 0;
};

} // namespace tilmo

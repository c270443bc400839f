#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

namespace tilmo {

namespace ui {
class AnimationController;
}

namespace splash {
inline constexpr std::chrono::milliseconds kFadeIn{850};
inline constexpr std::chrono::milliseconds kProbeLimit{1800};
inline constexpr std::chrono::milliseconds kSuccessHold{950};
inline constexpr std::chrono::milliseconds kLobbyFade{450};
inline constexpr std::chrono::milliseconds kLogoGrow{750};
inline constexpr qreal kLogoFraction = 0.64;
inline constexpr qreal kLogoMin = 240;
inline constexpr qreal kLogoMax = 420;
inline constexpr const char *kConnecting = "جارٍ الاتصال بسيرفر TILMO...";
inline constexpr const char *kConnected = "تم الاتصال بسيرفر TILMO بنجاح ✨";
inline constexpr const char *kFailed = "تعذر الاتصال بالسيرفر حالياً";
inline constexpr const char *kRetry = "إعادة المحاولة";
inline constexpr const char *kEnterLobby = "دخول للوبي";
inline constexpr const char *kEdition = "TILMO v0.5 • Velora Edition";

// The logo's width in a layer of this width.
qreal logoWidth(qreal layerWidth);
} // namespace splash

// The full-window background of the splash: starry image, vignette, the logo column.
class IdentitySplash : public QWidget
{
    Q_OBJECT
public:
    explicit IdentitySplash(QWidget *parent = nullptr);
    ~IdentitySplash() override;
    QRectF logoRect() const;
    QRectF barRect() const;
    // While waiting for the user after a failed probe the layer holds still.
    void setWaiting(bool waiting);
    bool animating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const QPixmap &backdrop();
    const QPixmap &scaledLogo();

    ui::AnimationController *grow_;
    ui::AnimationController *bar_;
    // Decoded once for the screen's life.
    QPixmap background_;
    QPixmap logo_;
    QPixmap backdrop_;
    QPixmap scaledLogo_;
    bool waiting_ = false;
};

class SplashStatusBlock;

// The first screen: shows the identity while it probes the backend once, then replaces
// itself by the lobby; on failure it offers a retry and a way into the lobby anyway.
class Splash : public QWidget
{
    Q_OBJECT
public:
    explicit Splash(QWidget *parent = nullptr);
    ~Splash() override;

    QString status() const { return status_; }
    bool ok() const { return ok_; }
    bool failed() const { return failed_; }
    bool navigated() const { return navigated_; }

    void probe();
    void goLobby();

    // Builds the lobby route; tests replace it.
    static void setLobbyFactory(std::function<QWidget *()> factory);
    // The splash's rules of the application style sheet.
    static QString styleRules();

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void layoutBlocks();

    ui::AnimationController *anim_;
    QString status_;
    bool ok_ = false;
    bool failed_ = false;
    bool navigated_ = false;
    int probeSerial_ = 0;
    IdentitySplash *identity_;
    SplashStatusBlock *statusBlock_;
};

} // namespace tilmo

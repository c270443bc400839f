#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;

// Asking the update site once per start whether a newer build exists.
namespace tilmo {

namespace update {
inline constexpr std::chrono::milliseconds kFetchLimit{5000};
inline constexpr std::chrono::milliseconds kNoticeDuration{4000};
inline constexpr const char *kManifestPath = "/version.json";
inline constexpr const char *kDefaultNotes = "تحديث جديد متاح لتحسين الأداء والمظهر.";
} // namespace update

struct UpdateManifest
{
    int latestBuild = 0;
    QString version;
    QString notes;
    QString url;
    bool force = false;
};

// The manifest's fields with their defaults; `siteUrl` is the download address when none is given.
UpdateManifest readUpdateManifest(const QJsonObject &json, const QString &siteUrl);
// The manifest to offer, from a reply's status, content type and body: nothing unless the
// status is exactly 200, the body is a JSON object and it names a build above ours.
std::optional<UpdateManifest> manifestToOffer(int status, const QByteArray &contentType,
                                              const QByteArray &body, const QString &siteUrl);

// What the check depends on outside itself; tests replace parts of it.
struct UpdateCheckEnvironment
{
    std::chrono::milliseconds limit = update::kFetchLimit;
    bool windows = false; // the platform's own value by default
    std::function<QCoro::Task<bool>(QString)> openUrl;
};
UpdateCheckEnvironment &updateCheckEnvironment();

// Fetches the manifest and, while `host` is still shown, offers a newer build in the
// update dialog and waits until it is closed. Never fails and shows nothing on a failure.
QCoro::Task<> checkAppUpdate(QWidget *host);

// The dialog's content; a compulsory update has no "later" and stays open.
class UpdateDialog : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateDialog(UpdateManifest manifest, QWidget *parent = nullptr);
    // The update dialog's rules of the application style sheet.
    static QString styleRules();
    QSize sizeHint() const override;
    const UpdateManifest &manifest() const { return manifest_; }
    QString title() const;
    // The download button: copies the address, opens it (Windows) or says it was copied,
    // and closes the dialog unless the update is compulsory.
    void download();

Q_SIGNALS:
    void downloadHandled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UpdateManifest manifest_;
};

} // namespace tilmo

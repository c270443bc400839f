/*
 * Fetches the site's version manifest, decides whether it names a newer build and, if so, shows a
 * dialog that hands over the download address. Control runs through one coroutine: fetch under a
 * time limit, filter with manifestToOffer, show in the host's overlay and wait for the close. A
 * timeout, an unusable reply, a build that is not newer or a vanished host ends the check without
 * a message. The check and the dialog's download button share one environment object, which holds
 * the limit and the way to open an address. The dialog's text colours come from styleRules,
 * matched by object name.
 */
#include "shell/update_check.h"

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/config.h"
#include "platform/base/json_text.h"
#include "platform/io/platform_io_native.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/pixmap_cache.h"
#include "shell/api.h"
#include "shell/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include <qcoro/qcorosignal.h>

namespace tilmo {

namespace update {
constexpr quint32 kBackground = palette::kPanelFill;
constexpr quint32 kBorder = palette::kGold;
constexpr qreal kBorderWidth = 1.6;
constexpr qreal kRadius = 20;
constexpr int kWidth = 420;
constexpr int kPadding = 24;
constexpr int kTitleGap = 16;
constexpr int kIconSize = 26;
constexpr int kIconGap = 8;
constexpr quint32 kTitleColor = palette::kGold;
constexpr qreal kTitleSize = 17;
constexpr quint32 kNotesColor = palette::kTextPrimary;
constexpr qreal kNotesSize = 14.5;
constexpr int kUrlGap = 10;
constexpr quint32 kUrlColor = palette::kAccent;
constexpr qreal kUrlSize = 13.5;
constexpr int kActionsGap = 20;
constexpr int kActionsBetween = 8;
constexpr quint32 kDownloadBg = palette::kGold;
constexpr quint32 kDownloadFg = palette::kOnGold;
constexpr int kDownloadIcon = 18;
constexpr int kButtonHeight = 44;
constexpr const char *kTitle = "يتوفر تحديث جديد (%1)";
constexpr const char *kLater = "لاحقاً";
constexpr const char *kDownload = "تحميل التحديث الآن";
constexpr const char *kCopiedNotice = "تم نسخ رابط التحميل (%1) — افتحه في المتصفح";
// A stalled transfer past the check's own limit still lets go of its socket.
constexpr int kAbandonAfterMs = 60000;
} // namespace update

using namespace update;

UpdateManifest readUpdateManifest(const QJsonObject &json, const QString &siteUrl)
{
    UpdateManifest m;
    // A build number that jsonInt cannot give counts as 0.
    m.latestBuild = jsonInt(json.value(QStringLiteral("latestBuild"))).value_or(0);
    auto text = [&json](const char *key, const QString &fallback) {
        const QJsonValue v = json.value(QLatin1String(key));
        // The fallback is for a missing or null key. Any other value is kept as jsonText renders
        // it, so an empty string stays empty.
        return v.isUndefined() || v.isNull() ? fallback : jsonText(v);
    };
    // Needs latestBuild to be read first: a manifest of just {"latestBuild": 42} gets the version
    // "42", the default notes and the site's own address.
    m.version = text("version", QString::number(m.latestBuild));
    m.notes = text("notes", QString::fromUtf8(kDefaultNotes));
    m.url = text("url", siteUrl);
    m.force = jsonIsTrue(json.value(QStringLiteral("force")));
    return m;
}

std::optional<UpdateManifest> manifestToOffer(int status, const QByteArray &contentType,
                                              const QByteArray &body, const QString &siteUrl)
{
    if (status != 200)
        return std::nullopt;
    QJsonValue decoded;
    try {
        // A body that does not decode or parse is treated like a missing manifest, so the caller
        // handles no exception for it.
        decoded = parseJsonValue(decodeReplyText(body, contentType));
    } catch (const Failure &) {
        return std::nullopt;
    }
    if (!decoded.isObject())
        return std::nullopt;
    UpdateManifest m = readUpdateManifest(decoded.toObject(), siteUrl);
    // An equal build is not an update: with build 42 running, 42 gives nothing and 43 is offered.
    if (m.latestBuild <= kAppBuildNumber)
        return std::nullopt;
    return m;
}

UpdateCheckEnvironment &updateCheckEnvironment()
{
    // Built on the first call and handed out by reference, so a part replaced by a caller stays
    // replaced for later checks and downloads.
    static UpdateCheckEnvironment env = [] {
        UpdateCheckEnvironment e;
#ifdef Q_OS_WIN
        e.windows = true;
#endif
        e.openUrl = [](QString url) {
            return platformOpenExternalUrl(std::move(url));
        };
        return e;
    }();
    return env;
}

namespace {

struct FetchResult
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// A plain GET: no JSON content type, no token. Nothing when the limit passed first.
QCoro::Task<std::optional<FetchResult>> fetchManifest(QString address,
                                                      std::chrono::milliseconds limit)
{
    QNetworkRequest request{QUrl(address)};
    // Two limits apply: this one aborts a transfer that stalls, while the shorter one passed in as
    // `limit` decides how long the check itself waits.
    request.setTransferTimeout(kAbandonAfterMs);
    auto *client = new QNetworkAccessManager;
    // Redirects are followed, but not from https down to http.
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = client->get(request);
    // The reply is a child of the client and goes with it. deleteLater is used because this
    // coroutine can resume from within the reply's own finished signal, where deleting the sender
    // at once would break the emission.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> owner(
        client, [](QNetworkAccessManager *c) { c->deleteLater(); });
    const bool finished = co_await signalWithin(reply, &QNetworkReply::finished, limit);
    if (!finished) {
        // The late answer is dropped together with its client.
        if (reply->isFinished())
            owner.reset();
        else
            QObject::connect(reply, &QNetworkReply::finished, owner.release(),
                             &QObject::deleteLater);
        co_return std::nullopt;
    }
    FetchResult result;
    // A request that got no HTTP answer has no such attribute and gives 0, which manifestToOffer
    // turns away like any status other than 200.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->rawHeader("Content-Type");
    result.body = reply->readAll();
    co_return result;
}

// Its colour is the application style sheet's, by object name (UpdateDialog::styleRules).
QLabel *label(const char *name, const QString &text, qreal size, int weight, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText); // manifest texts are never markup
    l->setText(text);
    l->setWordWrap(true);
    // Start-aligned by the screen's direction, also for a Latin address or version.
    l->setAlignment(ui::startAlignment(QGuiApplication::layoutDirection() == Qt::RightToLeft));
    l->setFont(theme::cairo(size, weight));
    return l;
}

} // namespace

namespace {

QCoro::Task<> runUpdateCheck(QPointer<QWidget> guard)
{
    const UpdateCheckEnvironment env = updateCheckEnvironment();
    const QString site = updateBaseUrl();
    const std::optional<FetchResult> reply =
        co_await fetchManifest(site + QString::fromLatin1(kManifestPath), env.limit);
    // The host may have been destroyed during the fetch; the QPointer is null then, and there is
    // nowhere to show an offer.
    if (!reply || !guard)
        co_return;
    const std::optional<UpdateManifest> offer =
        manifestToOffer(reply->status, reply->contentType, reply->body, site);
    if (!offer || !guard)
        co_return;
    ui::Overlay *overlay = ui::Overlay::of(guard);
    if (!overlay)
        co_return;
    ui::OverlayOptions options;
    // Goes together with the dialog leaving out its "later" button: a compulsory update can be
    // dismissed neither from outside nor from inside.
    options.dismissible = !offer->force;
    // The coroutine stays suspended here while the dialog is open, so the caller's await ends with
    // the dialog and not with the fetch.
    co_await overlay->show(new UpdateDialog(*offer), options);
}

} // namespace

QCoro::Task<> checkAppUpdate(QWidget *host)
{
    // The raw pointer becomes a QPointer as the inner task is created, so the host is tracked from
    // before the first suspension.
    co_await ignoreFailure(runUpdateCheck(host), "the update check never troubles the user");
}

UpdateDialog::UpdateDialog(UpdateManifest manifest, QWidget *parent)
    : QWidget(parent)
    , manifest_(std::move(manifest))
{
    setObjectName(QStringLiteral("UpdateDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(kIconGap);
    auto *icon = new QLabel(this);
    // Rendered for the screen's pixel ratio, then held to a fixed logical size so that the long
    // title wraps beside the icon and does not squeeze it.
    icon->setPixmap(ui::iconPixmap(QStringLiteral("system_update"), kIconSize,
                                   ui::argb(kTitleColor), ui::devicePixelRatio(this)));
    icon->setFixedSize(kIconSize, kIconSize);
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto *titleLabel = label("updateTitle", title(), kTitleSize, 900, this);
    titleRow->addWidget(titleLabel, 1);
    column->addLayout(titleRow);
    column->addSpacing(kTitleGap);

    auto *notes = label("updateNotes", manifest_.notes, kNotesSize, 600, this);
    column->addWidget(notes);
    column->addSpacing(kUrlGap);
    auto *url = label("updateUrl", manifest_.url, kUrlSize, 800, this);
    url->setTextFormat(Qt::PlainText);
    // The address can also be selected by hand, apart from what the download button copies.
    url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    url->setWordWrap(true);
    column->addWidget(url);
    column->addSpacing(kActionsGap);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(kActionsBetween);
    actions->addStretch(1);
    if (!manifest_.force) {
        auto *later = new QPushButton(QString::fromUtf8(kLater), this);
        later->setObjectName(QStringLiteral("updateLater"));
        later->setProperty("tilmoButton", QStringLiteral("text"));
        later->setCursor(Qt::PointingHandCursor);
        later->setFixedHeight(kButtonHeight);
        theme::elevate(later);
        connect(later, &QPushButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
        actions->addWidget(later);
    }
    auto *download = new QPushButton(QString::fromUtf8(kDownload), this);
    download->setObjectName(QStringLiteral("updateDownload"));
    // The theme's filled button in the dialog's gold.
    download->setProperty("tilmoButton", QStringLiteral("filled"));
    theme::elevate(download);
    download->setCursor(Qt::PointingHandCursor);
    download->setIcon(QIcon(ui::iconPixmap(QStringLiteral("download"), kDownloadIcon,
                                           ui::argb(kDownloadFg), ui::devicePixelRatio(this))));
    download->setIconSize(QSize(kDownloadIcon, kDownloadIcon));
    download->setFixedHeight(kButtonHeight);
    download->setFont(theme::cairo(15, 900));
    connect(download, &QPushButton::clicked, this, &UpdateDialog::download);
    actions->addWidget(download);
    column->addLayout(actions);
}

QString UpdateDialog::styleRules()
{
    // The selectors repeat the object names given in the constructor, so a rename has to be made
    // in both places. The five colours fill %1 to %5 in the order of the arguments.
    return QStringLiteral("QLabel#updateTitle { color: %1; }"
                          "QLabel#updateNotes { color: %2; }"
                          "QLabel#updateUrl { color: %3; }"
                          "QPushButton#updateLater { padding: 0 16px; }"
                          "QPushButton#updateDownload { background: %4; color: %5; border: none; "
                          "border-radius: 14px; padding: 0 16px; font-weight: 900; }")
        .arg(theme::css(kTitleColor), theme::css(kNotesColor), theme::css(kUrlColor),
             theme::css(kDownloadBg), theme::css(kDownloadFg));
}

QSize UpdateDialog::sizeHint() const
{
    // The labels wrap, so the height is known only for a given width; the layout is asked for the
    // height at the full 420.
    return {kWidth, heightForWidth(kWidth)};
}

QString UpdateDialog::title() const
{
    return bidi::rtlArgs(QString::fromUtf8(kTitle), {manifest_.version});
}

void UpdateDialog::download()
{
    const QString address = manifest_.url;
    // Copied first and on every platform, so the address is at hand even if opening it does not
    // work out.
    QGuiApplication::clipboard()->setText(address);
    const UpdateCheckEnvironment &env = updateCheckEnvironment();
    if (env.windows) {
        // Not awaited, and its result is not looked at: the dialog carries on while the address is
        // being opened.
        if (env.openUrl)
            detach(env.openUrl(address));
    } else if (ui::Overlay *overlay = ui::Overlay::of(this)) {
        // Comes before the close below, while the dialog can still find its overlay.
        overlay->showSnackBar(bidi::rtlArgs(QString::fromUtf8(kCopiedNotice), {address}),
                              kNoticeDuration);
    }
    // A compulsory dialog stays, so the button can be pressed again.
    if (!manifest_.force)
        ui::Overlay::closeEntryOf(this);
    Q_EMIT downloadHandled();
}

void UpdateDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The widget's own background is translucent, so this panel is all that is painted behind the
    // content and its rounded corners let the screen show through.
    ui::paintPanel(p, rect(),
                   {ui::argb(kBackground), {}, ui::argb(kBorder), kBorderWidth, kRadius});
}

} // namespace tilmo

/*
 * Asks where new songs come from, turns the answer into tracks and hands them to the room state.
 * pickLocalSongs() leads the way: askSongSource() first, then the platform's file picker or
 * askSongLink(), then addSongs() on the state. Both dialogs run in the overlay and get their
 * answer as the value their entry is closed with; a dismissed dialog becomes an empty optional,
 * which ends the run without a message. The room can go away during each of these waits, so the
 * flow checks it again before going on.
 */
#include "room/standard/music_song_adder.h"

#include "platform/base/async.h"
#include "platform/io/platform_io_native.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/room_widgets.h"
#include "room/standard/music_controls.h"
#include "room/state/voice_room_state.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tilmo {

namespace songadder {
constexpr int kChoiceWidth = 380;
constexpr int kLinkWidth = 420;
constexpr int kPad = 20;
constexpr int kGap = 12;
constexpr qreal kTitleSize = 16;
constexpr qreal kRowSize = 14;
constexpr qreal kFieldSize = 14;
constexpr int kRowIcon = 24;
constexpr int kRowHeight = 48;
constexpr qreal kRowRadius = 12;
constexpr quint32 kRowHover = palette::kHover;
constexpr quint32 kFieldFill = palette::kRowFill;
constexpr quint32 kFieldEdge = palette::kAccentEdge;
constexpr const char *kChoiceTitle = "إضافة أغاني — TILMO Music";
#ifdef Q_OS_WIN
// Only the label differs by platform: the computer wording speaks of files, the other of one song
// on the device. Both lead to the same picker call, which may return several paths.
constexpr const char *kFilesRow = "ملفات صوت من الكمبيوتر (MP3 / WAV / M4A)";
#else
constexpr const char *kFilesRow = "اختيار أغنية من الجهاز (MP3 / WAV / M4A)";
#endif
constexpr const char *kLinkRow = "رابط يوتيوب أو ساوند كلاود أو MP3";
constexpr const char *kLinkTitle = "تشغيل رابط يوتيوب / ساوند كلاود / MP3";
constexpr const char *kLinkHint = "الرابط (YouTube / SoundCloud / MP3)";
constexpr const char *kNameHint = "اسم الأغنية (اختياري)";
constexpr const char *kCancel = "إلغاء";
constexpr const char *kPlay = "تشغيل وبث للغرفة";
} // namespace songadder

using namespace songadder;

namespace {
// Titles and the play button are matched by object name, the two input fields by the songField
// property that dialogField() sets. The five arguments fill %1 to %5 by position.
QString styleRules()
{
    return QStringLiteral("QLabel#songChoiceTitle { color: %1; }"
                          "QLabel#songLinkTitle { color: %2; }"
                          "QLineEdit[songField=\"true\"] { background: %3; color: white; "
                          "border: 1px solid %4; border-radius: 12px; padding: 9px 12px; }"
                          "QPushButton#songLinkPlay { background: %5; color: white; border: none; "
                          "border-radius: 14px; padding: 10px 20px; font-size: 15px; "
                          "font-weight: 800; }")
        .arg(ui::css(palette::kGold), ui::css(palette::kAccentPale), ui::css(kFieldFill),
             ui::css(kFieldEdge), ui::css(palette::kVioletNeon));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

namespace {

// The text is Arabic and must be read as UTF-8; the name is plain ASCII and picks the title's
// colour in styleRules().
QLabel *dialogTitle(const char *text, const char *name, QWidget *parent)
{
    auto *title = new QLabel(QString::fromUtf8(text), parent);
    title->setObjectName(QString::fromLatin1(name));
    title->setFont(theme::cairo(kTitleSize, 800));
    title->setWordWrap(true);
    return title;
}

QLineEdit *dialogField(const char *hint, const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(QString::fromUtf8(hint));
    field->setFont(theme::cairo(kFieldSize, 600));
    // Set while the dialog is being built, before it is shown. Qt does not apply property
    // selectors again by itself when a property changes on a widget already styled.
    field->setProperty("songField", true);
    return field;
}

// One answer of the choice dialog: an icon and a text.
class SongSourceRow : public QAbstractButton
{
public:
    SongSourceRow(QString icon, QColor color, QString text, QWidget *parent)
        : QAbstractButton(parent)
        , icon_(std::move(icon))
        , color_(color)
    {
        // Kept in the button's own text, from which sizeHint() and paintEvent() both read it.
        setText(std::move(text));
        setFont(theme::cairo(kRowSize, 700));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // The row fills the dialog's width, while its height stays at the 48 px of sizeHint().
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The width adds up to what paintEvent() uses: gap, icon, gap, text, gap, or 60 px plus the
    // text. A text of 200 px asks for 260, and the label rectangle then gets exactly 200. Change
    // both together.
    QSize sizeHint() const override
    {
        return QSize(kRowIcon + kGap + fontMetrics().horizontalAdvance(text()) + 2 * kGap,
                     kRowHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::argb(kRowHover));
            p.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
        }
        // Both rectangles are measured from the leading side and then passed through the mirror
        // for the widget's direction. Before mirroring, the icon covers 12 to 36 and the label
        // runs from 48 to 12 px before the far edge.
        const ui::Mirror place(this);
        const QRectF icon = place(QRectF(kGap, (height() - kRowIcon) / 2.0, kRowIcon, kRowIcon));
        const QRectF label =
            place(QRectF(2 * kGap + kRowIcon, 0, width() - 3 * kGap - kRowIcon, height()));
        ui::drawIcon(p, icon, icon_, color_);
        p.setPen(ui::argb(palette::kTextPrimary));
        p.drawText(label, place.start(), text());
    }
    // The hover fill depends on underMouse(), so the row must be repainted when the pointer enters
    // and when it leaves.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString icon_;
    QColor color_;
};

} // namespace

// Gives nothing when there is no overlay to show the dialog in, just as when the user dismisses
// it.
QCoro::Task<std::optional<SongSource>> askSongSource(QWidget *context)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay)
        co_return std::nullopt;
    auto *box = musicDialogFrame(ui::argb(palette::kGoldSoft));
    box->setObjectName(QStringLiteral("songSourceDialog"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(kGap);
    column->addWidget(dialogTitle(kChoiceTitle, "songChoiceTitle", box));
    // Capturing by reference is fine for this helper, which is called only right below. The click
    // handler inside lives on with the row, so it takes its values by copy.
    auto addRow = [&](const char *icon, quint32 color, const char *text, SongSource answer,
                      const char *name) {
        auto *row = new SongSourceRow(QString::fromLatin1(icon), ui::argb(color),
                                      QString::fromUtf8(text), box);
        row->setObjectName(QString::fromLatin1(name));
        QObject::connect(row, &QAbstractButton::clicked, box, [row, answer] {
            // The answer travels as a plain int in the variant and is turned back into a
            // SongSource after the wait.
            ui::Overlay::closeEntryOf(row, QVariant::fromValue(int(answer)));
        });
        column->addWidget(row);
    };
    addRow("folder_open", palette::kAccent, kFilesRow, SongSource::Files, "songSourceFiles");
    addRow("link", palette::kPink, kLinkRow, SongSource::Link, "songSourceLink");
    ui::OverlayOptions options;
    options.maxWidth = kChoiceWidth;
    const QVariant answer = co_await overlay->show(box, options);
    // Validity is tested, not the value: Files is 0, so a test for zero or false would take that
    // choice for a dismissal.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return SongSource(answer.toInt());
}

QCoro::Task<std::optional<SongLink>> askSongLink(QWidget *context)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay)
        co_return std::nullopt;
    auto *box = musicDialogFrame(ui::argb(palette::kAccent));
    box->setObjectName(QStringLiteral("songLinkDialog"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(kGap);
    column->addWidget(dialogTitle(kLinkTitle, "songLinkTitle", box));
    QLineEdit *link = dialogField(kLinkHint, QStringLiteral("songLinkField"), box);
    QLineEdit *name = dialogField(kNameHint, QStringLiteral("songNameField"), box);
    column->addWidget(link);
    column->addWidget(name);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kGap);
    auto *cancel = new QPushButton(QString::fromUtf8(kCancel), box);
    cancel->setObjectName(QStringLiteral("songLinkCancel"));
    cancel->setProperty("tilmoButton", QStringLiteral("text"));
    auto *play = new QPushButton(QString::fromUtf8(kPlay), box);
    play->setObjectName(QStringLiteral("songLinkPlay"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(play);
    column->addLayout(buttons);
    // Both fields are read when the dialog closes; the editors go with it.
    auto read = std::make_shared<SongLink>();
    // Each connection below keeps its own copy of this lambda, but all copies share one SongLink
    // through the pointer, and so does the waiting coroutine. The texts must be read before the
    // entry is closed, as the fields may be gone afterwards.
    auto finish = [box, link, name, read](bool yes) {
        read->link = link->text().trimmed();
        read->name = name->text().trimmed();
        ui::Overlay::closeEntryOf(box, yes);
    };
    QObject::connect(cancel, &QPushButton::clicked, box, [finish] { finish(false); });
    QObject::connect(play, &QPushButton::clicked, box, [finish] { finish(true); });
    // Return in either field counts as pressing play, even with an empty link; musicTrackForLink()
    // later decides whether the text gives a track.
    QObject::connect(link, &QLineEdit::returnPressed, box, [finish] { finish(true); });
    QObject::connect(name, &QLineEdit::returnPressed, box, [finish] { finish(true); });
    // Runs when control is back in the event loop, after the show() call below has begun. With the
    // field as context, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, link, [link] { link->setFocus(Qt::OtherFocusReason); });
    ui::OverlayOptions options;
    options.maxWidth = kLinkWidth;
    const QVariant answer = co_await overlay->show(box, options);
    // Cancel closes with false and a dismissal leaves an invalid variant; toBool() is false for
    // both.
    if (!answer.toBool())
        co_return std::nullopt;
    co_return *read;
}

QCoro::Task<> pickLocalSongs(VoiceRoomState *stateArg, QWidget *contextArg)
{
    // The arguments are raw pointers and would dangle if the room closed during a wait; these
    // copies turn null instead.
    QPointer<VoiceRoomState> state = stateArg;
    QPointer<QWidget> context = contextArg;
    // True while the room still exists, is mounted and is not being left. The null test comes
    // first because the other two use the pointer. Call it after each wait, before touching the
    // state.
    auto here = [&] {
        return state && state->mounted() && !state->leaving();
    };
    const std::optional<SongSource> source = co_await askSongSource(context);
    if (!source || !here())
        co_return;

    QList<MusicTrack> tracks;
    if (*source == SongSource::Files) {
        // The failure comes back as a value, so the room can be checked before the error is
        // reported to it.
        const auto picked = co_await attempt(platformPickAudioFiles());
        if (!here())
            co_return;
        if (picked.failed()) {
            state->report(picked.failure());
            co_return;
        }
        // Tracks keep the picker's order; empty paths are skipped.
        for (const QString &path : picked.value())
            if (!path.isEmpty())
                tracks.append(musicTrackForFile(path));
    } else {
        const std::optional<SongLink> answer = co_await askSongLink(context);
        if (!answer || !here())
            co_return;
        if (std::optional<MusicTrack> track = musicTrackForLink(answer->link, answer->name))
            tracks.append(*track);
    }
    // A pick without usable paths and a link that gives no track both end here, with nothing
    // added.
    if (tracks.isEmpty())
        co_return;
    // No wait lies between the last here() and this call, so the state is still present.
    co_await state->addSongs(std::move(tracks));
}

} // namespace tilmo

/*
 * Builds three cards of widgets once and then keeps them in step with the shared AdminPanelState.
 * A chip, button or list row hands its request to the state, and refresh() reads the state back
 * into the widgets, so the handlers here don't change the widgets themselves. refreshWhileShown()
 * gets refresh() as its callback, and the constructor also calls it once, after all the widgets
 * exist. Each list has a key that tells refresh() whether its rows must be made again. The search
 * text lives in the state as well, and filterSessions() applies it to the sessions already loaded.
 */
#include "admin/moderation_tab.h"

#include "admin/admin_buttons.h"
#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/confirm_dialog.h"
#include "admin/moderation_lists.h"
#include "admin/sanction_dialog.h"
#include "admin/section_card.h"
#include "admin/tab_refresh.h"
#include "platform/base/async.h"
#include "platform/base/json_text.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/rtl.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo::admin {

namespace moderationstyle {
constexpr const char *kMicCard = "🎙️ تحكم المايكات والشات";
constexpr const char *kPresentCard = "👥 المتواجدون الآن (";
constexpr const char *kBansCard = "🚫 المحظورون حالياً (";
constexpr const char *kClearChat = "مسح الشات العام بالكامل";
constexpr const char *kClearTitle = "مسح الشات العام";
constexpr const char *kClearMessage = "سيتم مسح جميع رسائل الشات العام في الغرفة، هل أنت متأكد؟";
constexpr const char *kCleared = "تم مسح الشات العام";
constexpr const char *kModeChanged = "تم تغيير وضع المايكات إلى: ";
constexpr const char *kSearchHint = "ابحث عن متواجد...";
constexpr const char *kMuted = "تم منع الكتابة عن ";
constexpr const char *kNoBans = "لا يوجد محظورون حالياً";
constexpr const char *kUnbanned = "تم فك الحظر بنجاح";
constexpr quint32 kChipEdgeOn = kit::kGold;
constexpr qreal kChipEdgeOnWidth = 1.6;
constexpr quint32 kChipFillOn = kit::kGoldFill;
constexpr quint32 kChipEdgeOff = kit::kChipEdge;
constexpr quint32 kChipDim = kit::kMuted;
constexpr int kChipGap = 6;
constexpr int kChipHeight = 64;
constexpr quint32 kMuteColor = kit::kOrange;
constexpr const char *kNoRoom = "لا توجد بيانات للغرفة";
// The lists of present users and bans scroll inside their cards past this height.
constexpr int kListHeight = 420;
} // namespace moderationstyle

using namespace moderationstyle;

namespace {
// Ties one mode's wire value to what its chip shows. The pointers refer to string literals, so
// copying the struct into a chip is cheap and leaves no lifetime to manage.
struct ModeSpec
{
    // Sent to the server and compared with the room's micMode(), so it must match the server's
    // spelling exactly. It is read as Latin-1, unlike the label, which is UTF-8.
    const char *mode;
    const char *label;
    const char *icon;
};
// The chips are added to their row in this order.
constexpr ModeSpec kModes[] = {
    {"free", "حر", "mic"},
    {"request", "طلب موافقة", "back_hand"},
    {"closed", "مغلق", "mic_off"},
};

// One microphone mode: icon above label, gold while it is the room's mode.
class ModeChip : public QAbstractButton
{
public:
    ModeChip(const ModeSpec &spec, QWidget *parent)
        : QAbstractButton(parent)
        , spec_(spec)
    {
        // The label is stored as the button's text, which paintEvent() draws and the success
        // message of a mode change repeats.
        setText(QString::fromUtf8(spec.label));
        setAccessibleName(text());
        // Without this setChecked() would do nothing, and refresh() could not mark the current
        // mode.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(kChipHeight);
        // Horizontal expansion together with the equal stretch given in addWidget() lets the chips
        // share the row's width.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString mode() const { return QString::fromLatin1(spec_.mode); }
    // Selection follows the server's mode only, never the click itself.
    void nextCheckState() override {}
    QSize sizeHint() const override { return QSize(90, kChipHeight); }
    QSize minimumSizeHint() const override { return QSize(50, kChipHeight); }

protected:
    // Draws the whole chip by hand: panel first, then icon and label over it. The checked state
    // picks the colours, border width and font weight; the hover and pressed states have no look
    // of their own.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before any drawing, so the panel, the icon and the label all fade together.
        if (!isEnabled())
            p.setOpacity(0.55);
        const bool on = isChecked();
        ui::PanelStyle s;
        s.fill = on ? ui::argb(kChipFillOn) : QColor(Qt::transparent);
        s.border = ui::argb(on ? kChipEdgeOn : kChipEdgeOff);
        s.borderWidth = on ? kChipEdgeOnWidth : 1;
        s.radius = 14;
        // With a height of 64 the panel spans 1 to 63. The icon then takes 9 to 33 and the label
        // 35 to 59, so a change of kChipHeight needs these offsets checked too.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        ui::paintPanel(p, r, s);
        ui::drawIcon(p, QRectF(r.center().x() - 12, r.top() + 8, 24, 24),
                     QString::fromLatin1(spec_.icon), ui::argb(on ? kit::kGold : kChipDim));
        p.setFont(ui::cairo(13, on ? 800 : 600));
        p.setPen(ui::argb(on ? kit::kGoldPale : kChipDim));
        // The metrics come from the painter's font, so the font must be set first. Text and
        // elision use the same width, the panel's less 4 on each side.
        p.drawText(QRectF(r.left() + 4, r.top() + 34, r.width() - 8, 24), Qt::AlignCenter,
                   QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, int(r.width() - 8)));
    }

private:
    ModeSpec spec_;
};

// The present users the search finds in the last load, cut at the list bound; their rows are
// made as they come into view.
struct ShownSessions
{
    // At most kit::kListBound records, in the order received.
    QList<QJsonObject> records;
    // Counts matches beyond the bound too. With a bound of 100 and 130 matches, records holds 100
    // and matched is 130, which is how refresh() knows that the list was cut.
    qsizetype matched = 0;
};

// Makes one pass over the loaded sessions and doesn't stop at the bound, because the card's title
// needs the full count.
ShownSessions filterSessions(const QJsonArray &sessions, const QString &queryText)
{
    // A query of blanks alone counts as no search and lists everyone.
    const QString query = queryText.trimmed();
    ShownSessions out;
    for (const QJsonValue &entry : sessions) {
        // Entries that aren't objects are neither listed nor counted.
        if (!entry.isObject())
            continue;
        if (query.isEmpty()) {
            // Without a search only the first ones are read; the others are counted.
            ++out.matched;
            if (out.records.size() < kit::kListBound)
                out.records.append(entry.toObject());
            continue;
        }
        const QJsonObject record = entry.toObject();
        // Matches any part of the nickname, ignoring case: "ali" finds "Khalid". The other fields
        // aren't searched.
        if (!jsonText(record.value(QStringLiteral("nickname")))
                 .contains(query, Qt::CaseInsensitive))
            continue;
        // Counted before the bound is tested, so a match that no longer fits is still in the
        // total.
        ++out.matched;
        if (out.records.size() < kit::kListBound)
            out.records.append(record);
    }
    return out;
}

QLabel *dimLine(const QString &text)
{
    QLabel *l = plainLabel(text, kit::kDim, 12.5, 500);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

class ModerationTab : public TabPage
{
public:
    // Creates every widget that refresh() touches. Titles that carry a count start empty and are
    // filled there. The context is kept by reference, so it must outlive the tab.
    ModerationTab(AdminPanelState &state, AdminPanelContext &context)
        : state_(&state)
        , context_(context)
    {
        setObjectName(QStringLiteral("moderationTab"));
        // Card 1: microphone mode and the public chat.
        auto *micBody = new QWidget;
        auto *micColumn = new QVBoxLayout(micBody);
        micColumn->setContentsMargins(0, 0, 0, 0);
        micColumn->setSpacing(10);
        chipsBox_ = new QWidget(micBody);
        auto *chips = new QHBoxLayout(chipsBox_);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(kChipGap);
        for (const ModeSpec &spec : kModes) {
            auto *chip = new ModeChip(spec, chipsBox_);
            // The click leaves the chip's checked state alone. The gold mark moves when refresh()
            // reads another mode from the room's record.
            connect(chip, &QAbstractButton::clicked, this, [this, chip] {
                detach(state_->post(QStringLiteral("/voice/settings"),
                                    QJsonObject{{QStringLiteral("mode"), chip->mode()}},
                                    QString::fromUtf8(kModeChanged) + chip->text()));
            });
            chips->addWidget(chip, 1);
            chips_.append(chip);
        }
        micColumn->addWidget(chipsBox_);
        // Without this room's record the mode shown would be another room's.
        noRoom_ = dimLine(QString::fromUtf8(kNoRoom));
        noRoom_->setObjectName(QStringLiteral("noRoomMode"));
        micColumn->addWidget(noRoom_);
        clearChat_ = adminButton(QString::fromUtf8(kClearChat), ButtonLook::DangerOutline);
        clearChat_->setObjectName(QStringLiteral("clearChat"));
        setButtonIcon(clearChat_, QStringLiteral("cleaning_services"), ui::argb(kit::kRed));
        connect(clearChat_, &QPushButton::clicked, this, [this] {
            // The callback holds a guarded pointer instead of the tab, so a confirmation that
            // arrives after the tab is gone doesn't touch it, and one that arrives after the state
            // is gone does nothing.
            QPointer<AdminPanelState> state = state_;
            detach(confirmAction(context_.host, QString::fromUtf8(kClearTitle),
                                 QString::fromUtf8(kClearMessage), [state] {
                                     if (state)
                                         detach(state->emitEvent(QStringLiteral("chat:clear"), {},
                                                                 QString::fromUtf8(kCleared)));
                                 }));
        });
        micColumn->addWidget(clearChat_);
        addCard(sectionCard(micBody, QString::fromUtf8(kMicCard)));

        // Card 2: who is here.
        auto *presentBody = new QWidget;
        auto *presentColumn = new QVBoxLayout(presentBody);
        presentColumn->setContentsMargins(0, 0, 0, 0);
        presentColumn->setSpacing(8);
        search_ = new QLineEdit;
        search_->setObjectName(QStringLiteral("sessionSearch"));
        search_->setPlaceholderText(QString::fromUtf8(kSearchHint));
        search_->setFont(ui::cairo(14, 500));
        search_->setClearButtonEnabled(true);
        search_->addAction(QIcon(ui::iconPixmap(QStringLiteral("search"), 18,
                                                ui::argb(kit::kGoldPale), devicePixelRatioF())),
                           QLineEdit::LeadingPosition);
        search_->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:white;border:1px "
                                              "solid %2;border-radius:14px;padding:7px 8px;}")
                                   .arg(ui::css(kit::kFieldFill), ui::css(kit::kFieldEdge)));
        // Brings back the search kept in the state when the tab is built again. textEdited fires
        // for the user's edits and not for setText(), so this doesn't write the query back.
        search_->setText(state.sessionQuery());
        connect(search_, &QLineEdit::textEdited, this,
                [this](const QString &text) { state_->setSessionQuery(text); });
        presentColumn->addWidget(search_);
        sessions_ = new SessionList(presentBody);
        sessions_->setFitHeight(kListHeight);
        connect(sessions_, &SessionList::actionTapped, this,
                [this](const QJsonObject &record, SessionList::Action action) {
                    act(AdminSessionRecord(record), action);
                });
        presentColumn->addWidget(sessions_);
        sessionsCut_ = dimLine(QString());
        sessionsCut_->setObjectName(QStringLiteral("sessionsCut"));
        presentColumn->addWidget(sessionsCut_);
        presentCard_ = sectionCard(presentBody, QString());
        addCard(presentCard_);

        // Card 3: current bans.
        auto *bansBody = new QWidget;
        auto *bansColumn = new QVBoxLayout(bansBody);
        bansColumn->setContentsMargins(0, 0, 0, 0);
        bansColumn->setSpacing(6);
        noBans_ = dimLine(QString::fromUtf8(kNoBans));
        bansColumn->addWidget(noBans_);
        bans_ = new BanList(bansBody);
        bans_->setFitHeight(kListHeight);
        // The id goes back as the JSON value it came as, so a number stays a number and a string
        // stays a string.
        connect(bans_, &BanList::unbanTapped, this, [this](const QJsonObject &ban) {
            detach(
                state_->post(QStringLiteral("/admin/unban"),
                             QJsonObject{{QStringLiteral("id"), ban.value(QStringLiteral("id"))}},
                             QString::fromUtf8(kUnbanned)));
        });
        bansColumn->addWidget(bans_);
        bansCut_ = dimLine(QString());
        bansCut_->setObjectName(QStringLiteral("bansCut"));
        bansColumn->addWidget(bansCut_);
        bansCard_ = sectionCard(bansBody, QString());
        addCard(bansCard_);

        // These two calls stay last: refresh() uses the members without null checks, and they are
        // assigned above.
        refreshWhileShown(this, state_, [this] { refresh(); });
        refresh();
    }

private:
    // Runs the action of a tapped row. Taps during a running request are dropped here as well, so
    // a second action can't start from the list.
    void act(const AdminSessionRecord &r, SessionList::Action action)
    {
        if (state_->busy())
            return;
        if (action == SessionList::Action::Sanction) {
            detach(openSanctionDialog(*state_, context_.host, r));
            return;
        }
        // Sends muted as true in each case; this path has no way to lift a mute.
        detach(state_->post(
            QStringLiteral("/admin/text-mute"),
            QJsonObject{{QStringLiteral("sessionId"), r.id()}, {QStringLiteral("muted"), true}},
            QString::fromUtf8(kMuted) + r.nickname()));
    }

    // Copies the state into the widgets and may run any number of times. Visibility, enabling and
    // the chips are set on each call, while rows, titles and cut notes wait for a changed key.
    void refresh()
    {
        const AdminPanelState &s = *state_;
        const bool busy = s.busy();
        const auto room = s.currentRoom();
        chipsBox_->setVisible(room.has_value());
        noRoom_->setVisible(!room);
        // Without a room the mode is empty and matches none of the chips, so all of them are
        // unchecked behind the note.
        const QString mode = room ? room->micMode() : QString();
        for (ModeChip *chip : chips_) {
            chip->setChecked(chip->mode() == mode);
            chip->setEnabled(!busy && s.allows(QStringLiteral("mic.mode")));
        }
        clearChat_->setVisible(s.allows(QStringLiteral("text.clear")));
        clearChat_->setEnabled(!busy);

        // Rows are rebuilt only when the data, the search or the rights changed; a busy flip
        // only repaints them.
        const bool mayKick = s.allows(QStringLiteral("kick"));
        const bool mayMute = s.allows(QStringLiteral("text.user_mute"));
        // Generation 7 with the kick right, no mute right and the search "ali" gives "7/10/ali".
        // The search comes last, so a slash typed into it can't be mistaken for a separator.
        const QString sessionsKey = QString::number(s.dataGeneration()) + QLatin1Char('/') +
                                    QString::number(mayKick) + QString::number(mayMute) +
                                    QLatin1Char('/') + s.sessionQuery();
        if (sessionsKey != sessionsKey_) {
            sessionsKey_ = sessionsKey;
            ShownSessions shown = filterSessions(
                s.adminState().value(QStringLiteral("sessions")).toArray(), s.sessionQuery());
            // Shows the number of matches, not of listed rows, so it shrinks as the user types.
            presentCard_->setTitle(QString::fromUtf8(kPresentCard) +
                                   QString::number(shown.matched) + QLatin1Char(')'));
            // Taken now because the records are moved into the list below, after which their size
            // can't be relied on.
            const qsizetype rows = shown.records.size();
            sessionsCut_->setVisible(shown.matched > rows);
            sessionsCut_->setText(listBoundNote(rows, shown.matched));
            sessions_->setVisible(rows > 0);
            sessions_->setSessions(std::move(shown.records), mayKick, mayMute);
        }
        // Outside the key check, since busy isn't part of the key and has to reach the list on
        // each refresh.
        sessions_->setBusy(busy);

        const bool mayUnban = s.allows(QStringLiteral("unban"));
        // The right is applied on each refresh, which is why it needs no place in the bans' key.
        // The rows are prepared even while the card is hidden.
        bansCard_->setVisible(mayUnban);
        const quint64 bansKey = s.dataGeneration();
        if (bansKey != bansKey_) {
            bansKey_ = bansKey;
            const QJsonArray &all = s.sanctions();
            // Counts each entry received, while the cut note below counts objects.
            bansCard_->setTitle(QString::fromUtf8(kBansCard) + QString::number(all.size()) +
                                QLatin1Char(')'));
            QList<QJsonObject> rows;
            qsizetype maps = 0;
            for (const QJsonValue &entry : all) {
                if (!entry.isObject())
                    continue;
                // Goes on counting past the bound so that the cut note can give the full number.
                ++maps;
                if (rows.size() < kit::kListBound)
                    rows.append(entry.toObject());
            }
            noBans_->setVisible(all.isEmpty());
            bansCut_->setVisible(maps > rows.size());
            bansCut_->setText(listBoundNote(rows.size(), maps));
            bans_->setVisible(!rows.isEmpty());
            // Moves the rows away, so the lines that read their size must come before it.
            bans_->setBans(std::move(rows));
        }
        bans_->setBusy(busy);
    }

    // Not owned. It becomes null when the state is destroyed, which the clear-chat callback relies
    // on.
    QPointer<AdminPanelState> state_;
    AdminPanelContext &context_;
    QWidget *chipsBox_;
    QList<ModeChip *> chips_;
    QLabel *noRoom_;
    QPushButton *clearChat_;
    QLineEdit *search_;
    SectionCard *presentCard_;
    SessionList *sessions_;
    QLabel *sessionsCut_;
    SectionCard *bansCard_;
    QLabel *noBans_;
    BanList *bans_;
    QLabel *bansCut_;
    // Starts empty. A built key contains at least two slashes, so the first refresh fills the
    // list.
    QString sessionsKey_;
    // Starts at the largest value, which a generation counter won't reach in practice, so the
    // first refresh builds the bans.
    quint64 bansKey_ = ~quint64(0);
};
} // namespace

// The page gets no parent here, so the caller has to put it into a widget tree or delete it.
QWidget *buildModerationTab(AdminPanelState &state, AdminPanelContext &context)
{
    return new ModerationTab(state, context);
}

} // namespace tilmo::admin

#include "admin/moderation_tab.h"

#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/sanction_dialog.h"
#include "platform/base/async.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/rtl.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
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
constexpr const char *kSanctionTip = "طرد / حظر";
constexpr const char *kMuteTip = "منع الكتابة";
constexpr const char *kMuted = "تم منع الكتابة عن ";
constexpr const char *kNoBans = "لا يوجد محظورون حالياً";
constexpr const char *kUnban = "فك الحظر";
constexpr const char *kUnbanned = "تم فك الحظر بنجاح";
constexpr quint32 kChipEdgeOn = 0xFFFFD56B;
constexpr qreal kChipEdgeOnWidth = 1.6;
constexpr quint32 kChipFillOn = 0x55FFD56B;
constexpr quint32 kChipEdgeOff = 0x44A855F7;
constexpr quint32 kChipDim = 0x99FFFFFF;
constexpr int kChipGap = 6;
constexpr int kChipHeight = 64;
constexpr quint32 kMuteColor = 0xFFFF9800;
constexpr quint32 kRowFill = 0x22FFFFFF;
} // namespace moderationstyle

using namespace moderationstyle;

namespace {
struct ModeSpec
{
    const char *mode;
    const char *label;
    const char *icon;
};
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
        setText(QString::fromUtf8(spec.label));
        setAccessibleName(text());
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(kChipHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString mode() const { return QString::fromLatin1(spec_.mode); }
    // Selection follows the server's mode only, never the click itself.
    void nextCheckState() override {}
    QSize sizeHint() const override { return QSize(90, kChipHeight); }
    QSize minimumSizeHint() const override { return QSize(50, kChipHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.55);
        const bool on = isChecked();
        ui::PanelStyle s;
        s.fill = on ? ui::argb(kChipFillOn) : QColor(Qt::transparent);
        s.border = ui::argb(on ? kChipEdgeOn : kChipEdgeOff);
        s.borderWidth = on ? kChipEdgeOnWidth : 1;
        s.radius = 14;
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        ui::paintPanel(p, r, s);
        ui::drawIcon(p, QRectF(r.center().x() - 12, r.top() + 8, 24, 24),
                     QString::fromLatin1(spec_.icon), ui::argb(on ? kit::kGold : kChipDim));
        p.setFont(ui::cairo(13, on ? 800 : 600));
        p.setPen(ui::argb(on ? kit::kGoldPale : kChipDim));
        p.drawText(QRectF(r.left() + 4, r.top() + 34, r.width() - 8, 24), Qt::AlignCenter,
                   QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, int(r.width() - 8)));
    }

private:
    ModeSpec spec_;
};

// One line from the reading edge, whatever the text's own direction (English titles, addresses).
QWidget *textLine(const QString &text, const QColor &color, qreal size, int weight)
{
    auto *l = new ui::ElidedLabel;
    l->setText(text);
    l->setLook(ui::cairo(size, weight), color);
    return l;
}

QWidget *rowFrame()
{
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("adminRow"));
    row->setStyleSheet(QStringLiteral("QFrame#adminRow{background:%1;border-radius:12px;}")
                           .arg(ui::css(kRowFill)));
    return row;
}

class ModerationTab : public TabPage
{
public:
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
        auto *chips = new QHBoxLayout;
        chips->setSpacing(kChipGap);
        for (const ModeSpec &spec : kModes) {
            auto *chip = new ModeChip(spec, micBody);
            connect(chip, &QAbstractButton::clicked, this, [this, chip] {
                detach(state_->post(QStringLiteral("/voice/settings"),
                                    QJsonObject{{QStringLiteral("mode"), chip->mode()}},
                                    QString::fromUtf8(kModeChanged) + chip->text()));
            });
            chips->addWidget(chip, 1);
            chips_.append(chip);
        }
        micColumn->addLayout(chips);
        clearChat_ = adminButton(QString::fromUtf8(kClearChat), ButtonLook::DangerOutline);
        clearChat_->setObjectName(QStringLiteral("clearChat"));
        setButtonIcon(clearChat_, QStringLiteral("cleaning_services"), ui::argb(kit::kRed));
        connect(clearChat_, &QPushButton::clicked, this, [this] {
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
                                   .arg(ui::css(kit::kFieldFill), ui::css(0x33FFD56Bu)));
        search_->setText(state.sessionQuery());
        connect(search_, &QLineEdit::textEdited, this,
                [this](const QString &text) { state_->setSessionQuery(text); });
        presentColumn->addWidget(search_);
        sessionRows_ = new QVBoxLayout;
        sessionRows_->setSpacing(6);
        presentColumn->addLayout(sessionRows_);
        presentCard_ = sectionCard(presentBody, QString());
        addCard(presentCard_);

        // Card 3: current bans.
        auto *bansBody = new QWidget;
        banRows_ = new QVBoxLayout(bansBody);
        banRows_->setContentsMargins(0, 0, 0, 0);
        banRows_->setSpacing(6);
        bansCard_ = sectionCard(bansBody, QString());
        addCard(bansCard_);

        connect(state_, &AdminPanelState::changed, this, &ModerationTab::refresh);
        refresh();
    }

private:
    QList<AdminSessionRecord> shownSessions() const
    {
        const QString query = state_->sessionQuery().trimmed().toLower();
        QList<AdminSessionRecord> out;
        for (const AdminSessionRecord &s : state_->reply().sessions())
            if (query.isEmpty() || s.nickname().toLower().contains(query))
                out.append(s);
        return out;
    }

    void refresh()
    {
        const AdminPanelState &s = *state_;
        const bool busy = s.busy();
        const auto room = s.currentRoom();
        const QString mode = room ? room->micMode() : QStringLiteral("request");
        for (ModeChip *chip : chips_) {
            chip->setChecked(chip->mode() == mode);
            chip->setEnabled(!busy && s.allows(QStringLiteral("mic.mode")));
        }
        clearChat_->setVisible(s.allows(QStringLiteral("text.clear")));
        clearChat_->setEnabled(!busy);

        const QList<AdminSessionRecord> sessions = shownSessions();
        presentCard_->setTitle(QString::fromUtf8(kPresentCard) + QString::number(sessions.size()) +
                               QLatin1Char(')'));
        const bool mayKick = s.allows(QStringLiteral("kick"));
        const bool mayMute = s.allows(QStringLiteral("text.user_mute"));
        QJsonArray shown;
        for (const AdminSessionRecord &r : sessions)
            shown.append(r.json());
        const QByteArray sessionsKey = QJsonDocument(shown).toJson(QJsonDocument::Compact) +
                                       char('0' + mayKick) + char('0' + mayMute);
        if (sessionsKey != sessionsKey_) {
            sessionsKey_ = sessionsKey;
            clearLayout(sessionRows_);
            sessionButtons_.clear();
            for (const AdminSessionRecord &r : sessions)
                sessionRows_->addWidget(sessionRow(r, mayKick, mayMute));
        }

        const bool mayUnban = s.allows(QStringLiteral("unban"));
        bansCard_->setVisible(mayUnban);
        bansCard_->setTitle(QString::fromUtf8(kBansCard) + QString::number(s.sanctions().size()) +
                            QLatin1Char(')'));
        const QByteArray bansKey = QJsonDocument(s.sanctions()).toJson(QJsonDocument::Compact);
        if (bansKey != bansKey_) {
            bansKey_ = bansKey;
            clearLayout(banRows_);
            banButtons_.clear();
            if (s.sanctions().isEmpty())
                banRows_->addWidget(
                    textLine(QString::fromUtf8(kNoBans), ui::argb(kit::kDim), 13, 500));
            for (const SanctionRecord &ban : s.sanctionRecords())
                banRows_->addWidget(banRow(ban));
        }
        for (const QPointer<QPushButton> &b : sessionButtons_ + banButtons_)
            if (b)
                b->setEnabled(!busy);
    }

    QWidget *sessionRow(const AdminSessionRecord &r, bool mayKick, bool mayMute)
    {
        QWidget *row = rowFrame();
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 8, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new ui::ElidedLabel;
        name->setText(r.nickname());
        name->setLook(ui::cairo(14, 800), adminRoleColor(r.roleCode(), Qt::white));
        texts->addWidget(name);
        QString second = adminRoleTitle(r.roleCode());
        if (const auto ip = r.ip())
            second += QStringLiteral("  •  ") + *ip + QStringLiteral(" (") +
                      r.countryCode().value_or(QStringLiteral("-")) + QLatin1Char(')');
        // Latin titles and addresses read left to right as one piece inside the right-to-left row.
        const QChar lrm(0x200E);
        texts->addWidget(textLine(lrm + second + lrm, ui::argb(kit::kDim), 11.5, 500));
        line->addLayout(texts, 1);
        if (mayKick) {
            QPushButton *kick = adminIconButton(QStringLiteral("gavel"), ui::argb(kit::kRed),
                                                QString::fromUtf8(kSanctionTip));
            connect(kick, &QPushButton::clicked, this,
                    [this, r] { detach(openSanctionDialog(*state_, context_.host, r)); });
            line->addWidget(kick);
            sessionButtons_.append(kick);
        }
        if (mayMute) {
            QPushButton *mute = adminIconButton(QStringLiteral("speaker_notes_off"),
                                                ui::argb(kMuteColor), QString::fromUtf8(kMuteTip));
            connect(mute, &QPushButton::clicked, this, [this, r] {
                detach(state_->post(QStringLiteral("/admin/text-mute"),
                                    QJsonObject{{QStringLiteral("sessionId"), r.id()},
                                                {QStringLiteral("muted"), true}},
                                    QString::fromUtf8(kMuted) + r.nickname()));
            });
            line->addWidget(mute);
            sessionButtons_.append(mute);
        }
        return row;
    }

    QWidget *banRow(const SanctionRecord &ban)
    {
        QWidget *row = rowFrame();
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 8, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(textLine(ban.targetNickname().value_or(ban.kind()), Qt::white, 14, 700));
        texts->addWidget(
            textLine(ban.kind() + QStringLiteral(" • ") + ban.reason().value_or(QString()),
                     ui::argb(kit::kDim), 11.5, 500));
        line->addLayout(texts, 1);
        QPushButton *unban =
            adminButton(QString::fromUtf8(kUnban), ButtonLook::Text, ui::argb(kit::kGreen));
        const QJsonValue id = ban.id();
        connect(unban, &QPushButton::clicked, this, [this, id] {
            detach(state_->post(QStringLiteral("/admin/unban"),
                                QJsonObject{{QStringLiteral("id"), id}},
                                QString::fromUtf8(kUnbanned)));
        });
        line->addWidget(unban);
        banButtons_.append(unban);
        return row;
    }

    QPointer<AdminPanelState> state_;
    AdminPanelContext &context_;
    QList<ModeChip *> chips_;
    QPushButton *clearChat_;
    QLineEdit *search_;
    SectionCard *presentCard_;
    QVBoxLayout *sessionRows_;
    SectionCard *bansCard_;
    QVBoxLayout *banRows_;
    QByteArray sessionsKey_;
    QByteArray bansKey_;
    QList<QPointer<QPushButton>> sessionButtons_;
    QList<QPointer<QPushButton>> banButtons_;
};
} // namespace

QWidget *buildModerationTab(AdminPanelState &state, AdminPanelContext &context)
{
    return new ModerationTab(state, context);
}

} // namespace tilmo::admin

#include "admin/vip_tab.h"

#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/create_vip_account_dialog.h"
#include "admin/grant_vip_dialog.h"
#include "admin/vip_accounts.h"
#include "admin/vip_rows.h"
#include "platform/base/async.h"
#include "platform/base/json_text.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "shell/theme.h"
#include "vip/vip_profile.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace tilmo::admin {

namespace {
constexpr const char *kCreate = "+ إنشاء مشترك VIP";
constexpr const char *kSearchHint = "ابحث باسم الحساب أو الغرفة أو ملاحظة الدفع...";
constexpr const char *kPreviews = "معاينة الدخلات: ";
constexpr const char *kNoMatch = "لا توجد حسابات مطابقة للبحث الحالي";
constexpr const char *kRevokeTitle = "تأكيد إلغاء اشتراك VIP";
constexpr const char *kRevokeText = "هل أنت متأكد من إلغاء اشتراك VIP للحساب ";
constexpr const char *kRevokeTail = " الآن؟ سيتم إزالة الكارت والتاج فوراً.";
constexpr const char *kRevokeBack = "تراجع";
constexpr const char *kRevokeYes = "نعم، إلغاء الاشتراك";
constexpr quint32 kCreateGold = 0xFFFFC947;
constexpr int kPad = kit::kTabPadding;
constexpr int kGap = 10;
constexpr int kChipGap = 6;
constexpr int kSearchIcon = 18;

struct Kpi
{
    const char *label;
    const char *key;
    const char *icon;
    quint32 color;
};
constexpr std::array<Kpi, 4> kKpis{{
    {"إجمالي النشطين", "totalActive", "workspace_premium", 0xFFFFD56B},
    {"KING VIP (رجال)", "activeKing", "diamond", 0xFF7BE8FF},
    {"QUEEN VIP (بنات)", "activeQueen", "auto_awesome", 0xFFFFB2C8},
    {"قريب الانتهاء (≤7أيام)", "expiringSoon", "timer", 0xFFF59E0B},
}};

struct Preview
{
    const char *label;
    quint32 color;
    const char *tier;
    const char *nickname;
};
constexpr std::array<Preview, 3> kPreviewButtons{{
    {"دخلة الأونر", 0xFFFFD56B, "owner", "TILMO"},
    {"دخلة KING VIP", 0xFF7BE8FF, "king", "أحمد الملك"},
    {"دخلة QUEEN VIP", 0xFFFFB2C8, "queen", "نور الملكة"},
}};

namespace kpi {
constexpr qreal kRadius = 14;
constexpr qreal kFillAlpha = 0.1;
constexpr qreal kEdgeAlpha = 0.45;
constexpr qreal kDiscAlpha = 0.18;
constexpr int kPad = 12;
constexpr int kDisc = 38;
constexpr int kIcon = 20;
constexpr int kHeight = 64;
constexpr int kWidthHint = 160;
constexpr qreal kValueDrop = 4; // the value sits a little below the middle
constexpr qreal kValueSize = 20;
constexpr qreal kLabelSize = 11;
constexpr quint32 kLabel = 0xFFCBD5E1; // pale grey
} // namespace kpi

// One counter: a tinted box, a disc with the icon, the value above its label.
class KpiBox : public QWidget
{
public:
    KpiBox(const Kpi &k, QWidget *parent)
        : QWidget(parent)
        , label_(QString::fromUtf8(k.label))
        , icon_(QString::fromLatin1(k.icon))
        , color_(ui::argb(k.color))
    {
        setObjectName(QStringLiteral("kpi_") + QString::fromLatin1(k.key));
        setMinimumHeight(kpi::kHeight);
        setProperty("kpiValue", value_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValue(const QString &value)
    {
        if (value_ != value) {
            value_ = value;
            setProperty("kpiValue", value_);
            update();
        }
    }
    QString value() const { return value_; }
    QSize sizeHint() const override { return {kpi::kWidthHint, kpi::kHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ui::withAlpha(color_, kpi::kEdgeAlpha), 1));
        p.setBrush(ui::withAlpha(color_, kpi::kFillAlpha));
        p.drawRoundedRect(box, kpi::kRadius, kpi::kRadius);
        const ui::Mirror mirror(this);
        const qreal discTop = (height() - kpi::kDisc) / 2.0;
        const QRectF disc = mirror(QRectF(kpi::kPad, discTop, kpi::kDisc, kpi::kDisc));
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(color_, kpi::kDiscAlpha));
        p.drawEllipse(disc);
        const qreal inset = (kpi::kDisc - kpi::kIcon) / 2.0;
        ui::drawIcon(p, disc.adjusted(inset, inset, -inset, -inset), icon_, color_);
        const qreal textX = kpi::kPad + kpi::kDisc + kpi::kPad;
        const qreal textWidth = std::max(0.0, width() - textX - kpi::kPad);
        const qreal half = height() / 2.0;
        p.setPen(color_);
        p.setFont(theme::cairo(kpi::kValueSize, 900));
        p.drawText(mirror(QRectF(textX, 0, textWidth, half + kpi::kValueDrop)),
                   mirror.start() | Qt::AlignBottom, value_);
        p.setPen(ui::argb(kpi::kLabel));
        const QFont font = theme::cairo(kpi::kLabelSize, 600);
        p.setFont(font);
        p.drawText(mirror(QRectF(textX, half + kpi::kValueDrop, textWidth, half - kpi::kValueDrop)),
                   mirror.start() | Qt::AlignTop,
                   QFontMetrics(font).elidedText(label_, Qt::ElideRight, int(textWidth)));
    }

private:
    QString label_;
    QString icon_;
    QColor color_;
    QString value_ = QStringLiteral("0");
};

QList<RoomChoice> listedRooms(const AdminPanelState &state)
{
    QList<RoomChoice> out;
    for (const AdminRoomRecord &r : state.reply().rooms())
        out.append({r.idText(), r.name()});
    return out;
}

QCoro::Task<> createVipFlow(QPointer<AdminPanelState> state, QPointer<QWidget> host)
{
    if (!state || !host)
        co_return;
    auto dialog = openCreateVipAccountDialog(host, listedRooms(*state), state->roomId());
    const std::optional<QJsonObject> body = co_await std::move(dialog);
    if (!body || !state)
        co_return;
    const QString text =
        CreateVipAccountDialog::successText(body->value(QStringLiteral("tier")).toString(),
                                            body->value(QStringLiteral("nickname")).toString());
    auto post = state->post(QStringLiteral("/admin/vip/create"), *body, text);
    co_await std::move(post);
}

QCoro::Task<> grantFlow(QPointer<AdminPanelState> state, QPointer<QWidget> host,
                        QJsonObject account)
{
    if (!state || !host)
        co_return;
    auto dialog = openGrantVipDialog(host, account);
    const std::optional<QJsonObject> body = co_await std::move(dialog);
    if (!body || !state)
        co_return;
    const QString text = GrantVipDialog::successText(body->value(QStringLiteral("tier")).toString(),
                                                     VipAccountRecord(account).nickname());
    auto post = state->post(QStringLiteral("/admin/vip/grant"), *body, text);
    co_await std::move(post);
}

QCoro::Task<> confirmRevokeVip(QPointer<AdminPanelState> state, QPointer<QWidget> host,
                               QJsonObject account)
{
    if (!state || !host)
        co_return;
    const QString nickname = VipAccountRecord(account).nickname();
    auto *dialog = new AdminDialog(QString::fromUtf8(kRevokeTitle), kit::kDialogRedEdge, kit::kRed);
    dialog->setObjectName(QStringLiteral("revokeVipDialog"));
    auto *text = new QLabel(QString::fromUtf8(kRevokeText) + QStringLiteral("\"") + nickname +
                                QStringLiteral("\"") + QString::fromUtf8(kRevokeTail),
                            dialog);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kTextSecondary)));
    dialog->content()->addWidget(text);
    dialog->addCancel(QString::fromUtf8(kRevokeBack));
    auto yes = std::make_shared<bool>(false);
    QPushButton *confirm = dialog->addAction(QString::fromUtf8(kRevokeYes), ButtonLook::Danger);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, yes] {
        *yes = true;
        dialog->close();
    });
    auto shown = dialog->showOver(host);
    co_await std::move(shown);
    if (!*yes || !state)
        co_return;
    auto post =
        state->post(QStringLiteral("/admin/vip/revoke"),
                    QJsonObject{{QStringLiteral("accountId"), account.value(QStringLiteral("id"))}},
                    QStringLiteral("تم إلغاء اشتراك VIP للحساب ") + nickname);
    co_await std::move(post);
}

class VipTab : public QWidget
{
public:
    VipTab(AdminPanelState &state, AdminPanelContext &context, bool wide)
        : state_(state)
        , context_(context)
    {
        setObjectName(QStringLiteral("vipTab"));
        setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPad, kPad, kPad, kPad);
        column->setSpacing(kGap);

        auto *grid = new QGridLayout;
        grid->setSpacing(kGap);
        for (int i = 0; i < int(kKpis.size()); ++i) {
            auto *box = new KpiBox(kKpis[i], this);
            kpis_.append(box);
            // Wide: one row of four; otherwise total and king, then queen and expiring.
            if (wide)
                grid->addWidget(box, 0, i);
            else
                grid->addWidget(box, i / 2, i % 2);
        }
        column->addLayout(grid);

        auto *actionRow = new QHBoxLayout;
        actionRow->setSpacing(kGap);
        create_ = adminButton(QString::fromUtf8(kCreate), ButtonLook::Gold, {}, this);
        create_->setObjectName(QStringLiteral("createVipButton"));
        create_->setStyleSheet(
            create_->styleSheet() +
            QStringLiteral("QPushButton { background: %1; }").arg(ui::css(kCreateGold)));
        setButtonIcon(create_, QStringLiteral("person_add"), ui::argb(kit::kOnGoldButton));
        connect(create_, &QPushButton::clicked, this, [this] {
            if (!state_.busy())
                detach(createVipFlow(&state_, context_.host));
        });
        actionRow->addWidget(create_);
        search_ = new QLineEdit(state.vipQuery(), this);
        search_->setObjectName(QStringLiteral("vipSearch"));
        search_->setPlaceholderText(QString::fromUtf8(kSearchHint));
        search_->addAction(QIcon(ui::iconPixmap(QStringLiteral("search"), kSearchIcon,
                                                ui::argb(palette::kTextMuted))),
                           QLineEdit::LeadingPosition);
        connect(search_, &QLineEdit::textEdited, this,
                [this](const QString &text) { state_.setVipQuery(text); });
        actionRow->addWidget(search_, 1);
        column->addLayout(actionRow);

        column->addWidget(scrollingRow([this](QHBoxLayout *row, QWidget *strip) {
            for (const VipFilterChip &chip : vipFilters()) {
                auto *b = new QPushButton(QString::fromUtf8(chip.label), strip);
                b->setObjectName(QStringLiteral("filter_") + QString::fromLatin1(chip.key));
                b->setProperty("tilmoButton", QStringLiteral("chip"));
                b->setCheckable(true);
                const QString key = QString::fromLatin1(chip.key);
                connect(b, &QPushButton::clicked, this, [this, key] {
                    state_.setVipFilter(key);
                    refresh(); // the selected chip, tapped again, stays selected
                });
                row->addWidget(b);
                chips_.append({key, b});
            }
        }));

        column->addWidget(scrollingRow([this](QHBoxLayout *row, QWidget *strip) {
            auto *label = new QLabel(QString::fromUtf8(kPreviews), strip);
            label->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kTextSecondary)));
            row->addWidget(label);
            for (const Preview &pv : kPreviewButtons) {
                QPushButton *b = adminButton(QString::fromUtf8(pv.label), ButtonLook::Outlined,
                                             ui::argb(pv.color), strip);
                b->setObjectName(QStringLiteral("preview_") + QString::fromLatin1(pv.tier));
                setButtonIcon(b, QStringLiteral("play_arrow"), ui::argb(pv.color));
                const QString tier = QString::fromLatin1(pv.tier);
                const QString nickname = QString::fromUtf8(pv.nickname);
                // Previews stay open while an action runs.
                connect(b, &QPushButton::clicked, this,
                        [this, tier, nickname] { state_.previewEntrance(tier, nickname); });
                row->addWidget(b);
            }
        }));

        rows_ = new VipRowList(this);
        column->addWidget(rows_, 1);
        connect(rows_, &VipRowList::actionTapped, this,
                [this](const QJsonObject &account, VipRowAction action) { act(account, action); });
        empty_ = new QLabel(QString::fromUtf8(kNoMatch), this);
        empty_->setObjectName(QStringLiteral("noVipAccounts"));
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(kit::kDim)));
        column->addWidget(empty_, 1);

        connect(&state, &AdminPanelState::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    template<typename Fill> QScrollArea *scrollingRow(Fill fill)
    {
        auto *area = new QScrollArea(this);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                           "{ background: transparent; }"));
        auto *strip = new QWidget(area);
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kChipGap);
        fill(row, strip);
        row->addStretch(1);
        area->setWidget(strip);
        area->setFixedHeight(strip->sizeHint().height() + 2);
        return area;
    }

    void act(const QJsonObject &account, VipRowAction action)
    {
        QPointer<AdminPanelState> guard(&state_);
        switch (action) {
        case VipRowAction::Profile:
            showTilmoVipProfile(VipAccountRecord(account).idText(), state_.call(), context_.host);
            break;
        case VipRowAction::Grant:
            if (!state_.busy())
                detach(grantFlow(guard, context_.host, account));
            break;
        case VipRowAction::Revoke:
            if (!state_.busy())
                detach(confirmRevokeVip(guard, context_.host, account));
            break;
        }
    }

    void refresh()
    {
        const QJsonObject &summary = state_.vipSummary();
        for (int i = 0; i < kpis_.size(); ++i) {
            const QJsonValue v = summary.value(QLatin1String(kKpis[i].key));
            kpis_[i]->setValue(v.isUndefined() || v.isNull() ? QStringLiteral("0") : jsonText(v));
        }
        create_->setEnabled(!state_.busy());
        for (const auto &[key, chip] : chips_)
            chip->setChecked(key == state_.vipFilter());
        const QList<QJsonObject> shown =
            filterVipAccounts(state_.vipAccounts(), state_.vipQuery(), state_.vipFilter());
        // The rows are measured again only when what they show changed.
        QJsonArray key;
        for (const QJsonObject &record : shown)
            key.append(record);
        const QByteArray shownKey = QJsonDocument(key).toJson(QJsonDocument::Compact);
        if (shownKey != shownKey_) {
            shownKey_ = shownKey;
            QList<VipRow> rows;
            for (const QJsonObject &record : shown) {
                const VipAccountView view = vipAccountView(record);
                rows.append({record, view,
                             view.roleCode.isEmpty() ? QString() : adminRoleTitle(view.roleCode)});
            }
            rows_->setRows(std::move(rows), state_.baseUrl());
        }
        const bool none = shown.isEmpty();
        rows_->setBusy(state_.busy());
        rows_->setVisible(!none);
        empty_->setVisible(none);
        if (search_->text() != state_.vipQuery())
            search_->setText(state_.vipQuery());
    }

    AdminPanelState &state_;
    AdminPanelContext &context_;
    QList<KpiBox *> kpis_;
    QPushButton *create_;
    QLineEdit *search_;
    QList<std::pair<QString, QPushButton *>> chips_;
    VipRowList *rows_;
    QLabel *empty_;
    QByteArray shownKey_;
};
} // namespace

QWidget *buildVipTab(AdminPanelState &state, AdminPanelContext &context, bool wide)
{
    return new VipTab(state, context, wide);
}

} // namespace tilmo::admin

/*
 * Builds the VIP tab: counters, a create button with a search field, filter chips, entrance
 * previews and the account list. What it shows comes from the shared panel state: typing or
 * tapping a chip writes the query or filter there, and refresh() reads the state back into the
 * widgets, rebuilding the rows only when their inputs changed. Creating, granting and revoking run
 * as detached coroutines that open a dialog, wait for its answer and then post to the server
 * through the state. They can outlive the tab, so they hold guarded pointers and check the state
 * again after the wait.
 */
#include "admin/vip_tab.h"

#include "admin/admin_buttons.h"
#include "admin/admin_dialog.h"
#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/create_vip_account_dialog.h"
#include "admin/grant_vip_dialog.h"
#include "admin/section_card.h"
#include "admin/tab_refresh.h"
#include "admin/vip_accounts.h"
#include "admin/vip_rows.h"
#include "admin/vip_tier_card.h"
#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/json_text.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "shell/theme.h"
#include "vip/vip_profile.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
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
// The quoted nickname goes between this text and kRevokeTail; the space that ends this one and the
// space that opens the tail keep the quotes apart from the words.
constexpr const char *kRevokeText = "هل أنت متأكد من إلغاء اشتراك VIP للحساب ";
constexpr const char *kRevokeTail = " الآن؟ سيتم إزالة الكارت والتاج فوراً.";
constexpr const char *kRevokeBack = "تراجع";
constexpr const char *kRevokeYes = "نعم، إلغاء الاشتراك";
constexpr quint32 kCreateGold = 0xFFFFC947;
constexpr int kPad = kit::kTabPadding;
constexpr int kGap = 10;
constexpr int kChipGap = 6;
// Narrow, the rows' list is at most this tall inside the scrolling page.
constexpr int kNarrowListHeight = 520;
constexpr int kSearchIcon = 18;

// One counter's fixed data. `key` has two uses: it is the field read from the summary JSON and the
// end of the box's object name, as in "kpi_totalActive", so changing it affects both.
struct Kpi
{
    const char *label;
    const char *key;
    const char *icon;
    quint32 color;
};
// The order matters twice: it gives the position in the grid, and refresh() pairs entry i here
// with box i in kpis_.
constexpr std::array<Kpi, 4> kKpis{{
    {"إجمالي النشطين", "totalActive", "workspace_premium", kit::kGold},
    {"KING VIP (رجال)", "activeKing", "diamond", viptiercard::kKingColor},
    {"QUEEN VIP (بنات)", "activeQueen", "auto_awesome", viptiercard::kQueenColor},
    {"قريب الانتهاء (≤7أيام)", "expiringSoon", "timer", palette::kAmberSun},
}};

// One entrance preview. `tier` and `nickname` are sample arguments for previewEntrance() and
// belong to no listed account; `tier` also ends the button's object name.
struct Preview
{
    const char *label;
    quint32 color;
    const char *tier;
    const char *nickname;
};
constexpr std::array<Preview, 3> kPreviewButtons{{
    {"دخلة الأونر", kit::kGold, "owner", "TILMO"},
    {"دخلة KING VIP", viptiercard::kKingColor, "king", "أحمد الملك"},
    {"دخلة QUEEN VIP", viptiercard::kQueenColor, "queen", "نور الملكة"},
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
// At the usual height of 64 the middle is 32, so the value stands on a bottom line of 36 and the
// label starts right under it.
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
        // The property repeats value_ so that the painted number can be read from outside through
        // Qt's property system. value_ already holds "0" here, because member initializers run
        // before the constructor body.
        setProperty("kpiValue", value_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Called on each refresh, so an unchanged value returns without a repaint. The field and the
    // property change together and must stay equal.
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
        // The half-pixel inset keeps the one-pixel outline, which is centred on the path, inside
        // the widget's bounds.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ui::withAlpha(color_, kpi::kEdgeAlpha), 1));
        p.setBrush(ui::withAlpha(color_, kpi::kFillAlpha));
        p.drawRoundedRect(box, kpi::kRadius, kpi::kRadius);
        // The x positions below are measured from the side where the text starts, and the mirror
        // turns them into real ones, so the same numbers serve both layout directions.
        const ui::Mirror mirror(this);
        const qreal discTop = (height() - kpi::kDisc) / 2.0;
        const QRectF disc = mirror(QRectF(kpi::kPad, discTop, kpi::kDisc, kpi::kDisc));
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(color_, kpi::kDiscAlpha));
        p.drawEllipse(disc);
        const qreal inset = (kpi::kDisc - kpi::kIcon) / 2.0;
        ui::drawIcon(p, disc.adjusted(inset, inset, -inset, -inset), icon_, color_);
        // The text starts at 12 + 38 + 12 = 62. In a box 160 wide that leaves 160 - 62 - 12 = 86
        // for it; a box narrower than 74 gets a width of 0 instead of a negative one.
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

// Reduces the rooms of the state's current reply to id and name pairs, the form the create dialog
// takes them in. No rooms gives an empty list.
QList<RoomChoice> listedRooms(const AdminPanelState &state)
{
    QList<RoomChoice> out;
    for (const AdminRoomRecord &r : state.reply().rooms())
        out.append({r.idText(), r.name()});
    return out;
}

// Parameters are taken by value because the coroutine's frame has to keep them while the dialog is
// open. Either object may be destroyed in that time, and QPointer then reads as null.
QCoro::Task<> createVipFlow(QPointer<AdminPanelState> state, QPointer<QWidget> host)
{
    if (!state || !host)
        co_return;
    auto dialog = openCreateVipAccountDialog(host, listedRooms(*state), state->roomId());
    const std::optional<QJsonObject> body = co_await std::move(dialog);
    // No body means there is nothing to send. Only the state is checked again, since the host is
    // not used after the dialog.
    if (!body || !state)
        co_return;
    // The success message is made from the submitted body, so it names the tier and nickname that
    // are being sent.
    const QString text =
        CreateVipAccountDialog::successText(body->value(QStringLiteral("tier")).toString(),
                                            body->value(QStringLiteral("nickname")).toString());
    auto post = state->post(QStringLiteral("/admin/vip/create"), *body, text);
    co_await std::move(post);
}

// Follows the same steps as createVipFlow(). The account is copied because the signal's reference
// need not last beyond the first suspension, and its nickname is needed afterwards.
QCoro::Task<> grantFlow(QPointer<AdminPanelState> state, QPointer<QWidget> host,
                        QJsonObject account)
{
    if (!state || !host)
        co_return;
    auto dialog = openGrantVipDialog(host, account);
    const std::optional<QJsonObject> body = co_await std::move(dialog);
    if (!body || !state)
        co_return;
    // The tier comes from the dialog's answer, while the name comes from the account record the
    // row handed over.
    const QString text = GrantVipDialog::successText(body->value(QStringLiteral("tier")).toString(),
                                                     VipAccountRecord(account).nickname());
    auto post = state->post(QStringLiteral("/admin/vip/grant"), *body, text);
    co_await std::move(post);
}

// Asks before revoking, and posts only if the red button was pressed. Going back or closing the
// dialog in another way leaves the flag false and sends nothing.
QCoro::Task<> confirmRevokeVip(QPointer<AdminPanelState> state, QPointer<QWidget> host,
                               QJsonObject account)
{
    if (!state || !host)
        co_return;
    const QString nickname = VipAccountRecord(account).nickname();
    auto *dialog = new AdminDialog(QString::fromUtf8(kRevokeTitle), kit::kDialogRedEdge, kit::kRed);
    dialog->setObjectName(QStringLiteral("revokeVipDialog"));
    // The nickname is the account's own text, never markup.
    auto *text =
        new QLabel(bidi::rtlArgs(QString::fromUtf8(kRevokeText) + QStringLiteral("\"%1\"") +
                                     QString::fromUtf8(kRevokeTail),
                                 {nickname}),
                   dialog);
    text->setObjectName(QStringLiteral("revokeText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kTextSecondary)));
    dialog->content()->addWidget(text);
    dialog->addCancel(QString::fromUtf8(kRevokeBack));
    // Shared between the button's handler and this coroutine, so the answer can still be read
    // after the wait even if the dialog and its connection are gone.
    auto yes = std::make_shared<bool>(false);
    QPushButton *confirm = dialog->addAction(QString::fromUtf8(kRevokeYes), ButtonLook::Danger);
    // The flag is set before close(), because closing can end the wait below, and the answer has
    // to be in place when it is read.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, yes] {
        *yes = true;
        dialog->close();
    });
    auto shown = dialog->showOver(host);
    co_await std::move(shown);
    if (!*yes || !state)
        co_return;
    // The id is passed on as the JSON value it arrived as, without a conversion to text, so a
    // number stays a number.
    auto post =
        state->post(QStringLiteral("/admin/vip/revoke"),
                    QJsonObject{{QStringLiteral("accountId"), account.value(QStringLiteral("id"))}},
                    QStringLiteral("تم إلغاء اشتراك VIP للحساب ") + nickname);
    co_await std::move(post);
}

// The state and context are held by reference and must outlive the tab. Detached flows do not rely
// on that: they receive a QPointer to the state.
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
        // Narrow, i / 2 is the row and i % 2 the column, so entry 2 lands in row 1, column 0.
        // Boxes are appended in table order, which refresh() depends on.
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
        // Appending keeps the style adminButton() set and adds a background rule; assigning the
        // new rule alone would drop the rest.
        create_->setStyleSheet(
            create_->styleSheet() +
            QStringLiteral("QPushButton { background: %1; }").arg(ui::css(kCreateGold)));
        setButtonIcon(create_, QStringLiteral("person_add"), ui::argb(kit::kOnGoldButton));
        // The host is read from the context at the tap, not when the tab is built. Busy is tested
        // here as well as through the button's enabled state.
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
        // textEdited fires for the user's typing but not for setText(), so when refresh() writes
        // the query into the field it does not come back here as a new edit.
        connect(search_, &QLineEdit::textEdited, this,
                [this](const QString &text) { state_.setVipQuery(text); });
        actionRow->addWidget(search_, 1);
        column->addLayout(actionRow);

        column->addWidget(wrappingRow([this](ui::FlowBox *row) {
            for (const VipFilterChip &chip : vipFilters()) {
                auto *b = new QPushButton(QString::fromUtf8(chip.label), row);
                b->setObjectName(QStringLiteral("filter_") + QString::fromLatin1(chip.key));
                b->setProperty("tilmoButton", QStringLiteral("chip"));
                b->setCheckable(true);
                const QString key = QString::fromLatin1(chip.key);
                // Qt toggles a checkable button before it emits clicked, so a selected chip tapped
                // again is already unchecked at this point. The direct refresh() puts the mark
                // back without depending on the state to announce a change.
                connect(b, &QPushButton::clicked, this, [this, key] {
                    state_.setVipFilter(key);
                    refresh(); // the selected chip, tapped again, stays selected
                });
                row->addItem(b);
                chips_.append({key, b});
            }
        }));

        column->addWidget(wrappingRow([this](ui::FlowBox *row) {
            auto *label = new QLabel(QString::fromUtf8(kPreviews), row);
            label->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kTextSecondary)));
            label->setMinimumHeight(label->sizeHint().height() + 12);
            row->addItem(label);
            for (const Preview &pv : kPreviewButtons) {
                QPushButton *b = adminButton(QString::fromUtf8(pv.label), ButtonLook::Outlined,
                                             ui::argb(pv.color), row);
                b->setObjectName(QStringLiteral("preview_") + QString::fromLatin1(pv.tier));
                setButtonIcon(b, QStringLiteral("play_arrow"), ui::argb(pv.color));
                const QString tier = QString::fromLatin1(pv.tier);
                const QString nickname = QString::fromUtf8(pv.nickname);
                // Previews stay open while an action runs.
                connect(b, &QPushButton::clicked, this,
                        [this, tier, nickname] { state_.previewEntrance(tier, nickname); });
                row->addItem(b);
            }
        }));

        // The list and the empty label have the same stretch, and refresh() shows one of them at a
        // time, so whichever is visible takes the spare height.
        rows_ = new VipRowList(this);
        if (!wide)
            rows_->setFitHeight(kNarrowListHeight);
        column->addWidget(rows_, 1);
        connect(rows_, &VipRowList::actionTapped, this,
                [this](const QJsonObject &account, VipRowAction action) { act(account, action); });
        empty_ = new QLabel(QString::fromUtf8(kNoMatch), this);
        empty_->setObjectName(QStringLiteral("noVipAccounts"));
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(kit::kDim)));
        column->addWidget(empty_, 1);
        cut_ = plainLabel(QString(), kit::kDim, 12.5, 500);
        cut_->setObjectName(QStringLiteral("vipCut"));
        cut_->setAlignment(Qt::AlignCenter);
        cut_->hide();
        column->addWidget(cut_);

        // This has to come last: refresh() uses the buttons, chips, rows and labels made above,
        // and those pointers have no value before then. The direct call fills the tab at once.
        refreshWhileShown(this, &state, [this] { refresh(); });
        refresh();
    }

private:
    // The chips wrap onto a second line in a narrow window rather than scroll sideways under
    // a scroll bar.
    template<typename Fill> ui::FlowBox *wrappingRow(Fill fill)
    {
        auto *row = new ui::FlowBox(kChipGap, this);
        row->setObjectName(QStringLiteral("vipChipRow"));
        // The fill runs before this returns, so the row already has its items when the caller adds
        // it to the column, and the callback may use the caller's locals.
        fill(row);
        return row;
    }

    // Carries out a row's action. The profile opens even while a request is running; grant and
    // revoke are dropped then, so a tap neither queues nor starts a second flow.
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

    // Brings the widgets in line with the state. It can run often and for unrelated changes, so
    // the costly part, the rows, sits behind a key comparison, and the rest is cheap to repeat.
    void refresh()
    {
        const QJsonObject &summary = state_.vipSummary();
        for (int i = 0; i < kpis_.size(); ++i) {
            // A field that is missing or null reads as "0", so the counters have a value before a
            // summary has arrived.
            const QJsonValue v = summary.value(QLatin1String(kKpis[i].key));
            kpis_[i]->setValue(v.isUndefined() || v.isNull() ? QStringLiteral("0") : jsonText(v));
        }
        create_->setEnabled(!state_.busy());
        for (const auto &[key, chip] : chips_)
            chip->setChecked(key == state_.vipFilter());
        // The rows are built again only when the data, the search or the chip changed.
        const QString shownKey = QString::number(state_.dataGeneration()) + QLatin1Char('/') +
                                 state_.vipFilter() + QLatin1Char('/') + state_.vipQuery();
        // Generation 7, chip "a" and search "ali" give the key "7/a/ali". shownKey_ starts empty
        // and a built key has at least its two slashes, so the first refresh fills the list.
        if (shownKey != shownKey_) {
            shownKey_ = shownKey;
            qsizetype matched = 0;
            const QList<QJsonObject> shown =
                filterVipAccounts(state_.vipAccounts(), state_.vipQuery(), state_.vipFilter(),
                                  kit::kListBound, &matched);
            // `matched` counts the matches before the list is cut to the bound. If 230 matched and
            // 200 were kept, the note would appear; with equal counts it stays hidden.
            cut_->setVisible(matched > shown.size());
            cut_->setText(listBoundNote(shown.size(), matched));
            rows_->setAccounts(shown, state_.baseUrl());
        }
        // Counted after setAccounts(), so the choice between list and empty label follows the new
        // rows.
        const bool none = rows_->rowCount() == 0;
        // Busy is not part of the key, so it is passed on separately and can change without the
        // rows being rebuilt.
        rows_->setBusy(state_.busy());
        rows_->setVisible(!none);
        empty_->setVisible(none);
        // setText() moves the cursor to the end, so it is called only when the texts differ. While
        // the user types they are equal, and the cursor stays where it is.
        if (search_->text() != state_.vipQuery())
            search_->setText(state_.vipQuery());
    }

    AdminPanelState &state_;
    AdminPanelContext &context_;
    QList<KpiBox *> kpis_;
    QPushButton *create_;
    QLineEdit *search_;
    // Each chip with its filter key, which refresh() compares with the state's filter to decide
    // which one is checked.
    QList<std::pair<QString, QPushButton *>> chips_;
    VipRowList *rows_;
    QLabel *empty_;
    QLabel *cut_;
    QString shownKey_;
};
} // namespace

// Returns a widget without a parent, which the caller must place or delete. Wide, it is the tab
// itself; narrow, it is a page around the tab, so code looking for "vipTab" has to search the
// children there.
QWidget *buildVipTab(AdminPanelState &state, AdminPanelContext &context, bool wide)
{
    auto *tab = new VipTab(state, context, wide);
    if (wide)
        return tab;
    // Narrow, the counters, the search and the chips take most of the height: they scroll
    // away with the page, and the rows then have the page's height to scroll in.
    auto *page = new TabPage;
    page->setObjectName(QStringLiteral("vipPage"));
    // The tab already has margins of its own, and margins on the page would add to them.
    page->column()->setContentsMargins(0, 0, 0, 0);
    page->addCard(tab);
    return page;
}

} // namespace tilmo::admin

/*
 * Builds the subscription form and keeps it in step with its state: tier, mode, preset and the
 * typed days. The handlers for these change their part and call refresh(), which derives the
 * colours, checked buttons and preview from that state. The preview and the request body both take
 * their days from effectiveDays(), so what is confirmed matches what was shown.
 * openGrantVipDialog() shows the form and turns its closing result into a body or none.
 */
#include "admin/grant_vip_dialog.h"

#include "admin/vip_tier_card.h"
#include "platform/base/json_text.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "vip/vip_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace tilmo::admin {

using namespace grantvip;

namespace {
constexpr const char *kTitle = "تفعيل / تجديد VIP — ";
constexpr const char *kStepTier = "1) اختر نوع الاشتراك:";
constexpr const char *kKingLine = "باقة الرجال (بلاتيني)";
constexpr const char *kQueenLine = "باقة البنات (روز جولد)";
constexpr const char *kStepDays = "2) اختر المدة:";
// The range here is only text; the number used comes from effectiveVipDays(), so the two have to
// be changed together.
constexpr const char *kDays = "أو أدخل عدد أيام مخصص (1 - 3650)";
constexpr const char *kExtend = "إضافة على المتبقي";
constexpr const char *kSet = "مدة جديدة من اليوم";
constexpr const char *kNote = "ملاحظة الدفع / الاستثمار (اختياري — مثل: فودافون كاش 200ج)";
constexpr const char *kPreview = "تاريخ انتهاء الاشتراك بعد التنفيذ: ";
constexpr const char *kCancel = "إلغاء";
constexpr const char *kConfirm = "تأكيد وتفعيل فوراً";
constexpr const char *kCheck = "✓ ";
constexpr int kChipGap = 6;

struct Preset
{
    int days;
    const char *label;
};
// The order matters: refresh() pairs chips_[i] with kPresets[i]. Each label repeats its number of
// days and has to change with it.
constexpr std::array<Preset, 4> kPresets{{
    {30, "شهر (30 يوم)"},
    {90, "3 شهور (90)"},
    {180, "6 شهور (180)"},
    {365, "سنة (365)"},
}};
} // namespace

// tier_ and mode_ are read from view_, so view_ must stay declared before them, as members are
// initialised in declaration order. A tier other than "queen" starts as "king". The border is left
// without a colour until refresh() sets it.
GrantVipDialog::GrantVipDialog(const QJsonObject &account, Clock now, QWidget *parent)
    : DialogShell("grantVipDialog", QColor(), {}, parent)
    , accountId_(account.value(QStringLiteral("id")))
    , nickname_(jsonText(account.value(QStringLiteral("nickname"))))
    , expiresAt_(jsonText(account.value(QStringLiteral("vipExpiresAt"))))
    , view_(vipAccountView(account))
    , now_(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
    , tier_(view_.tier == u"queen" ? QStringLiteral("queen") : QStringLiteral("king"))
    , mode_(view_.active ? QStringLiteral("extend") : QStringLiteral("set"))
{
    title()->setText(QString::fromUtf8(kTitle) + nickname_);

    addCaption(QString::fromUtf8(kStepTier));
    picker_ = new VipTierPicker(
        tier_, QString::fromUtf8(kKingLine), QString::fromUtf8(kQueenLine),
        [this](const QString &tier) {
            tier_ = tier;
            refresh();
        },
        this);
    column()->addWidget(picker_);

    addCaption(QString::fromUtf8(kStepDays));
    auto *chipRow = new ui::FlowBox(kChipGap, this);
    for (const Preset &p : kPresets) {
        auto *chip = new QPushButton(QString::fromUtf8(p.label), this);
        chip->setObjectName(QStringLiteral("preset_%1").arg(p.days));
        chip->setProperty("tilmoButton", QStringLiteral("chip"));
        chip->setCheckable(true);
        chipRow->addItem(chip);
        chips_.append(chip);
        const int days = p.days;
        connect(chip, &QPushButton::clicked, this, [this, days] {
            // Set before the text, because setText() can run refresh() at once, and that compares
            // the chips with both values.
            preset_ = days;
            days_->setText(QString::number(days)); // refreshes through textChanged
            // Needed when the field already holds this number: setText() then emits no
            // textChanged, yet the click has unchecked the checkable chip, and this call checks it
            // again.
            refresh();
        });
    }
    column()->addWidget(chipRow);

    days_ = addField("daysField", QString::fromUtf8(kDays), QString::number(preset_));
    // Only a hint to input methods: other characters can still be typed or pasted, so
    // effectiveDays() hands the raw text on together with the preset.
    days_->setInputMethodHints(Qt::ImhDigitsOnly);
    // Connected once the starting text is in place. refresh() uses preview_ and confirm_, which
    // are created further down, so it must not run before the end of the constructor.
    connect(days_, &QLineEdit::textChanged, this, [this] { refresh(); });

    // Without an active subscription there is no choice of mode: both pointers stay null, and
    // refresh() tests extend_ on behalf of the pair.
    if (view_.active) {
        auto *segments = new QHBoxLayout;
        segments->setSpacing(6);
        // The helper may capture by reference because it is called only inside this block; the
        // click handler outlives it and so copies `mode`.
        auto segment = [&](const char *name, const QString &mode) {
            auto *b = new QPushButton(this);
            b->setObjectName(QString::fromLatin1(name));
            b->setProperty("tilmoButton", QStringLiteral("chip"));
            b->setCheckable(true);
            // The two halves share the width whatever their labels need.
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            segments->addWidget(b, 1);
            connect(b, &QPushButton::clicked, this, [this, mode] {
                mode_ = mode;
                refresh();
            });
            return b;
        };
        extend_ = segment("extendSegment", QStringLiteral("extend"));
        set_ = segment("setSegment", QStringLiteral("set"));
        column()->addLayout(segments);
    }

    note_ = addField("noteField", QString::fromUtf8(kNote), view_.note);

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("endDatePreview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setWordWrap(true);
    preview_->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 12px; "
                       "padding: 10px; color: %3; font-weight: 700; }")
            .arg(ui::css(kPreviewFill), ui::css(kPreviewEdge), ui::css(kPreviewText)));
    column()->addWidget(preview_);

    cancel_ = addButton("cancelButton", QString::fromUtf8(kCancel), QStringLiteral("text"));
    // The fill is a placeholder; refresh() gives the button its tier's colour.
    confirm_ = addFilledButton("confirmButton", QString::fromUtf8(kConfirm), QColor(), Qt::white);
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(); });
    // The body is built at the click, so it holds the fields as they stand then. Cancel passes no
    // result, which is how the opener tells the two apart.
    connect(confirm_, &QPushButton::clicked, this, [this] { finish(request()); });
    refresh();
}

int GrantVipDialog::effectiveDays() const
{
    return effectiveVipDays(days_->text(), preset_);
}

QString GrantVipDialog::previewText(bool forDisplay) const
{
    const int days = effectiveDays();
    // The clock is read at each call, so a dialog left open gives a current date at its next
    // refresh.
    QString end = vipEndDate(view_, expiresAt_, mode_ == u"extend", days, now_());
    // Left-to-right marks keep the date's order inside the Arabic line.
    if (forDisplay)
        end = QChar(0x200E) + end + QChar(0x200E);
    return QString::fromUtf8(kPreview) + end + QStringLiteral(" (لمدة ") + QString::number(days) +
           QStringLiteral(" يوم)");
}

QJsonObject GrantVipDialog::request() const
{
    // The id is kept as the JSON value it arrived as, so a number goes back as a number and a
    // string as a string.
    return {{QStringLiteral("accountId"), accountId_},
            {QStringLiteral("tier"), tier_},
            {QStringLiteral("days"), effectiveDays()},
            {QStringLiteral("mode"), view_.active ? mode_ : QStringLiteral("set")},
            {QStringLiteral("notes"), trimUnicode(note_->text())}};
}

QString GrantVipDialog::successText(const QString &tier, const QString &nickname)
{
    return QStringLiteral("تم تفعيل ") + vipTierTitle(tier) + QStringLiteral(" بنجاح لـ ") +
           nickname + QStringLiteral(" ✅");
}

VipTierCard *GrantVipDialog::card(const QString &tier) const
{
    return picker_->card(tier);
}

void GrantVipDialog::refresh()
{
    const QColor color = vipTierColor(tier_);
    setBorder(ui::withAlpha(color, kOutlineAlpha));
    setTitleColor(color);
    setTitleIcon(vipPaletteFor(tier_).icon, color);
    const QString typed = trimUnicode(days_->text());
    // A chip is checked only if it was the last one chosen and the field still shows its number.
    // After a click on 90, typing 91 unchecks it and typing 90 checks it again, but typing 30
    // checks none, since preset_ is still 90.
    for (int i = 0; i < chips_.size(); ++i)
        chips_[i]->setChecked(kPresets[i].days == preset_ &&
                              typed == QString::number(kPresets[i].days));
    if (extend_) {
        // Clicking the chosen segment would uncheck it; this restores it. setChecked() does not
        // emit clicked, so the handlers are not entered again.
        extend_->setChecked(mode_ == u"extend");
        set_->setChecked(mode_ == u"set");
        extend_->setText((mode_ == u"extend" ? QString::fromUtf8(kCheck) : QString()) +
                         QString::fromUtf8(kExtend));
        set_->setText((mode_ == u"set" ? QString::fromUtf8(kCheck) : QString()) +
                      QString::fromUtf8(kSet));
    }
    setButtonFill(confirm_, vipTierButtonColor(tier_), Qt::white);
    confirm_->setIcon(
        QIcon(ui::iconPixmap(QStringLiteral("check"), 18, Qt::white, devicePixelRatioF())));
    preview_->setText(previewText(true));
}

QCoro::Task<std::optional<QJsonObject>> openGrantVipDialog(QWidget *context, QJsonObject account)
{
    auto *dialog = new GrantVipDialog(account);
    const QVariant result = co_await DialogShell::present(context, dialog);
    // A cancelled or dismissed dialog gives a result that holds no QJsonObject. `dialog` is not
    // touched after the await, as it may be gone by then.
    if (result.typeId() != QMetaType::QJsonObject)
        co_return std::nullopt;
    co_return result.toJsonObject();
}

} // namespace tilmo::admin

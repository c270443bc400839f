/*
 * Builds a centred column of room name, notice and back button over a dimmed starry picture. The
 * back button looks up the Navigator around the page and has it remove the page; the login
 * callback is only kept for its accessor and is not called here.
 */
#include "shell/sign_in_placeholder.h"

#include "platform/ui/navigator.h"
#include "shell/assets.h"
#include "shell/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo {

namespace {
constexpr quint32 kDim = 0x55060312;
constexpr int kSpacing = 16;
constexpr const char *kNotYet = "شاشة تسجيل الدخول للغرفة غير متوفرة بعد";
constexpr const char *kBack = "رجوع";
} // namespace

SignInPlaceholder::SignInPlaceholder(RoomInfo room, QString server, SignInCallback login,
                                     QWidget *parent)
    : QWidget(parent)
    , room_(std::move(room))
    , server_(std::move(server))
    , login_(std::move(login))
{
    setObjectName(QStringLiteral("SignInPlaceholder"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(kSpacing);
    // This stretch and the equal one at the end keep the column vertically centred.
    column->addStretch(1);
    auto *name = new QLabel(room_.name(), this);
    // The name comes from the server; plain text keeps Qt from rendering markup in it.
    name->setTextFormat(Qt::PlainText);
    name->setFont(theme::cairo(24, 900));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto *note = new QLabel(QString::fromUtf8(kNotYet), this);
    note->setObjectName(QStringLiteral("signInPlaceholderNote"));
    note->setFont(theme::cairo(15, 600));
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    auto *back = new QPushButton(QString::fromUtf8(kBack), this);
    back->setProperty("tilmoButton", QStringLiteral("filled"));
    connect(back, &QPushButton::clicked, this, [this] {
        // Outside a Navigator the click does nothing.
        if (ui::Navigator *nav = ui::Navigator::of(this))
            nav->remove(this);
    });
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void SignInPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The solid colour goes first, so the page is still filled when the picture cannot be loaded.
    p.fillRect(rect(), theme::c(theme::kScaffold));
    const QPixmap bg = assetPixmap(QStringLiteral("assets/identity/velora_starry_bg.jpg"));
    if (!bg.isNull())
        p.drawPixmap(rect(),
                     bg.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    p.fillRect(rect(), theme::c(kDim));
}

} // namespace tilmo

#include "shell/lobby.h"

#include "shell/theme.h"

#include <QPainter>

namespace tilmo {

Lobby::Lobby(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Lobby"));
}

void Lobby::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::c(theme::kScaffold));
    p.setPen(Qt::white);
    p.setFont(theme::cairo(22, 800));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("اللوبي"));
}

} // namespace tilmo

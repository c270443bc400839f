#pragma once

#include "admin/admin_panel_state.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace tilmo::admin {

struct SanctionKind
{
    QString code;
    QString label;
};
// The kinds the dialog offers, in order; "server" only to the owner.
QList<SanctionKind> offeredSanctionKinds(bool owner);

// The body of POST "/admin/sanction" for what the dialog holds; none while the reason is
// blank. Minutes go only with "temporary_kick": the whole number typed, else 30.
std::optional<QJsonObject> sanctionRequest(const QJsonValue &sessionId, const QString &kind,
                                           const QString &reasonText, const QString &minutesText);

// One action against a present user; completes when the dialog has closed. The request runs
// through the panel's runAction after the dialog has closed.
QCoro::Task<> openSanctionDialog(AdminPanelState &state, QWidget *context,
                                 AdminSessionRecord session);

} // namespace tilmo::admin

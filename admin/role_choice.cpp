/*
 * Works out which roles a viewer may give to others and dresses the codes with title and colour.
 * assignableRoles() filters a fixed candidate list; roleChoices() maps its result, or other codes,
 * one to one.
 */
#include "admin/role_choice.h"

#include "admin/admin_kit.h"
#include "admin/admin_roles.h"

#include <array>

namespace tilmo::admin {

namespace {
// The result keeps this order, and a code absent here is never offered.
constexpr std::array<const char *, 5> kCandidates{"master", "male_master", "female_master",
                                                  "super_admin", "admin"};
}

QStringList assignableRoles(const QString &myRole, const QStringList &perms)
{
    const int mine = adminRoleWeight(myRole);
    const bool owner = myRole == u"owner";
    QStringList out;
    for (const char *candidate : kCandidates) {
        const QString code = QString::fromLatin1(candidate);
        // An equal weight is skipped too, so nobody can hand out a role of their own rank.
        if (adminRoleWeight(code) >= mine)
            continue;
        if (code == u"master" && !owner && !perms.contains(QStringLiteral("master.assign")))
            continue;
        // Applies on top of the weight test, whatever the weights say.
        if (myRole == u"super_admin" && code != u"admin")
            continue;
        out.append(code);
    }
    return out;
}

QList<RoleChoice> roleChoices(const QStringList &codes)
{
    QList<RoleChoice> out;
    for (const QString &code : codes)
        out.append({code, adminRoleTitle(code), adminRoleColors(code).value_or(QColor())});
    return out;
}

} // namespace tilmo::admin

#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace tilmo::test {

// Saves the grab of `widget` for a person to look at (as saveScreenshot does) and checks that
// it shows something: the grab is not one flat colour, and each of `keyParts` is visible and
// paints more than one colour of its own. Returns what is wrong, or an empty text:
//     QVERIFY2(noFault.isEmpty(), qPrintable(noFault));
QString checkScreenshot(QWidget *widget, const QString &name,
                        const QList<QWidget *> &keyParts = {});

} // namespace tilmo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

// Checks the error box first through a presenter that records the caption and text it is given,
// then with real modal boxes, nested and closed from code. The presenter stays set between calls,
// so the first test must clear it before the second can open real boxes.
class TestErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void showGivesTheTextItsFullStopAndTheTitleAsCaption()
    {
        QStringList shown;
        QString caption;
        ErrorBox::setPresenter([&](const QString &c, const QString &text) {
            caption = c;
            shown << text;
        });
        ErrorBox::show(QStringLiteral("Unable to write to /tmp/x"));
        // Ends in a parenthesis and is expected back unchanged; the texts ending in a letter,
        // ASCII or not, gain a full stop.
        ErrorBox::show(QStringLiteral("Unable to open com port (win error code: 2)"));
        ErrorBox::show(QStringLiteral("Unable to write to /tmp/\u017e"));
        // The presenter refers to this function's locals, so it must not outlive them.
        ErrorBox::setPresenter(nullptr);

        QCOMPARE(shown, (QStringList{"Unable to write to /tmp/x.", "Unable to open com port (win error code: 2)",
                                      QStringLiteral("Unable to write to /tmp/\u017e.")}));
        QCOMPARE(caption, QStringLiteral("Tst_errorbox"));
    }

    // The real box, modal: closing the open boxes ends each one's wait, the
    // innermost first, as a click on OK would.
    void openBoxesCloseWithoutAClick()
    {
        QStringList order;
        bool watchdogFired = false;
        QTimer watchdog; // a box that stays open fails the test, never hangs it
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&] {
            watchdogFired = true;
            while (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        watchdog.start(10000);
        // Fires only inside the outer box's event loop; the timer nested in it waits for the inner
        // box's loop, when both boxes are open.
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                QCOMPARE(QApplication::topLevelWidgets().count(), 2);
                ErrorBox::closeOpenBoxes();
            });
            ErrorBox::show(QStringLiteral("inner"));
            // Reached before the outer show can return, since this lambda runs within its wait.
            order << QStringLiteral("inner");
        });
        ErrorBox::show(QStringLiteral("outer"));
        order << QStringLiteral("outer");
        QVERIFY(!watchdogFired);
        QCOMPARE(order, (QStringList{"inner", "outer"}));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include <QApplication>
#include <QTest>

class TestErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void titleComesFromTheExecutableName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/local/bin/dvojstopa" << "Dvojstopa";
        QTest::newRow("dotted upper case") << "C:/Tools/TOOL.V2.EXE" << "Tool";
        QTest::newRow("mixed case") << "/opt/dVOJstopa" << "Dvojstopa";
    }

    void titleComesFromTheExecutableName()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ErrorBox::applicationTitle(path), title);
    }

    void showGivesTheTextItsFullStopAndTheTitleAsCaption()
    {
        QStringList shown;
        QString caption;
        ErrorBox::setPresenter([&](const QString &c, const QString &text) {
            caption = c;
            shown << text;
        });
        ErrorBox::show(QStringLiteral("Unable to write to /tmp/x"));
        ErrorBox::show(QStringLiteral("Unable to open com port (win error code: 2)"));
        ErrorBox::show(QStringLiteral("Unable to write to /tmp/\u017e"));
        ErrorBox::setPresenter(nullptr);

        QCOMPARE(shown, (QStringList{"Unable to write to /tmp/x.", "Unable to open com port (win error code: 2)",
                                      QStringLiteral("Unable to write to /tmp/\u017e.")}));
        QCOMPARE(caption, QStringLiteral("Tst_errorbox"));
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"

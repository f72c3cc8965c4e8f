// Every icon the program uses has a drawing of its own, so that a machine without an icon
// theme still shows one on every button and menu entry.

#include "support/ui/Icons.h"

#include <QPixmap>
#include <QtTest>

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void everyIconIsDrawnWithoutATheme()
    {
        for (IconResource resource : AllIconResources()) {
            const QImage image = LoadBuiltInIcon(resource).pixmap(QSize(24, 24)).toImage();
            QVERIFY2(!image.isNull(), qPrintable(QString::number(int(resource))));
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            // An empty or failed drawing would leave the square transparent.
            QVERIFY2(opaque > 20, qPrintable(QString::number(int(resource))));
        }
    }

    void aMissingThemeFallsBackToTheOwnDrawing()
    {
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
        const QImage loaded = LoadProgramIcon(IconResource::Search).pixmap(QSize(24, 24)).toImage();
        const QImage own = LoadBuiltInIcon(IconResource::Search).pixmap(QSize(24, 24)).toImage();
        QCOMPARE(loaded, own);
    }
};

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"

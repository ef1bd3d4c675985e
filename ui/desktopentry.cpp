// SPDX-License-Identifier: MIT
#include "desktopentry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace starspan {

namespace {

/// Sets the application's icon after the first paint of the widget it watches.
class IconAfterFirstPaint : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the painted window reaches the screen first.
            QMetaObject::invokeMethod(
                    this,
                    [this] {
                        QGuiApplication::setWindowIcon(StarspanIcon());
                        deleteLater();
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

void BelongToDesktopEntry(QWidget &mainWindow)
{
    QGuiApplication::setDesktopFileName(QLatin1String(DesktopId));
    // Qt's X11 window class is the application name; without one it would follow the
    // program file's name.
    QCoreApplication::setApplicationName(QLatin1String(WindowClass));
    mainWindow.installEventFilter(new IconAfterFirstPaint(&mainWindow));
}

QIcon StarspanIcon()
{
    QIcon icon = QIcon::fromTheme(QLatin1String(DesktopId));
    if (!icon.isNull())
        return icon;
    // The built-in sizes, drawn at build time from the same SVG as the installed ones.
    for (const int size : { 16, 32, 48, 64 })
        icon.addFile(QStringLiteral(":/starspan/%1x%1/apps/%2.png")
                             .arg(size)
                             .arg(QLatin1String(DesktopId)),
                     QSize(size, size));
    return icon;
}

} // namespace starspan

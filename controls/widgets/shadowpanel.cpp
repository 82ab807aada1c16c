/*
 * Shared painting and placement helpers for frameless windows: a white rectangle inset by ten
 * pixels, ringed by fading outlines, and centring on the desktop.
 */
#include "shadowpanel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>
#include <QtMath>

void paintShadowPanel(QWidget *window)
{
    const int w = window->width();
    const int h = window->height();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRect(10, 10, w - 20, h - 20);
    QPainter painter(window);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, QBrush(Qt::white));
    QColor color(0, 0, 0, 50);
    for (int i = 0; i < 10; ++i) {
        QPainterPath ring;
        ring.setFillRule(Qt::WindingFill);
        ring.addRect(10 - i, 10 - i, w - (10 - i) * 2, h - (10 - i) * 2);
        // Alpha falls with the square root of i: 150 at ring 0, 100 at ring 1, 50 at ring 4 and 0
        // at the outermost ring 9.
        color.setAlpha(int(150 - qSqrt(i) * 50));
        painter.setPen(color);
        painter.drawPath(ring);
    }
}

void centreOnDesktop(QWidget *window)
{
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    window->move(desk.width() / 2 - window->width() / 2, desk.height() / 2 - window->height() / 2);
}

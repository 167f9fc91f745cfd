#pragma once
// The application icon, drawn rather than loaded so that the program needs no
// image plugin: a blue tile with a white sheet closed by a zipper. The same
// picture ships as data/quarvex.svg for the desktop's menus.

#include <QIcon>
#include <QPixmap>

QPixmap appIconPixmap(int size);
QIcon appIcon();

#pragma once

#include "menu/MenuDrawing.h"

class QFont;
class QPainter;

// Paints what the drawn menus computed for one item. An item asked to be
// composed apart is painted into an image of its size first and copied in
// one step.
void PaintDrawList(QPainter& painter, const DrawList& list, const MenuRect& itemRect, const QFont& font);

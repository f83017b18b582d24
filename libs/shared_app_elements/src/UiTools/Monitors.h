#pragma once
// Windows, monitors and rectangle arithmetic. Rectangles are Qt rectangles
// (right and bottom edges inclusive). The screen list is Qt's, primary screen
// first. The choices are made by functions over lists of screen rectangles,
// which the widget forms feed with the running desktop. Main thread only.
#include <QPoint>
#include <QRect>

#include <vector>

class QRegion;
class QWidget;

namespace tools {

// showNormal, raise and activateWindow, in that order. A null widget is ignored.
void bringToFront(QWidget* widget);
// Does nothing: windows keep the geometry they have.
void forceDefaultGeometry(QWidget* widget);

// The geometry of every screen, in screen order.
std::vector<QRect> monitors();
// The union of all screen geometries.
QRegion monitorRgn();
// All screens together (the virtual desktop); empty without screens.
QRect virtualScreen();

// The index of the screen that shows the largest part of `area`: starting
// with screen 0, a later screen replaces the best when its intersection is
// at least as large, so ties go to the later screen, an area on no screen
// gives the last screen, and no screens give 0.
int showingMonitorOf(const QRect& area, const std::vector<QRect>& screens);
// The same for a widget's rectangle in global coordinates on the running
// desktop; 0 for a null widget.
int showingMonitorOf(QWidget* widget);

// Gives the widget the geometry of screen `index`, then shows it full
// screen. An index outside the list takes screen 0; without screens the
// widget is only shown full screen. A null widget is ignored.
void showFullScreenOn(int index, QWidget* widget);
// The same choice of geometry over a list of screens; an empty rectangle
// without screens.
QRect fullScreenGeometry(int index, const std::vector<QRect>& screens);

// The rectangle moved by the point.
QRect translate(const QRect& rect, const QPoint& by);
// The rectangle grown by n pixels on each of its four sides.
QRect enlarge(const QRect& rect, unsigned int n);
// The point with both coordinates negated.
QPoint negate(const QPoint& point);
// |a.x - b.x| + |a.y - b.y|.
int manhattanDistance(const QPoint& a, const QPoint& b);
// a when it is strictly nearer to p (Manhattan distance) than b, else b.
QPoint selectNearest(const QPoint& p, const QPoint& a, const QPoint& b);

}  // namespace tools

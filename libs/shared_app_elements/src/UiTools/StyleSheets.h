#pragma once
// Editing and loading the Qt style sheets of widgets, and the font sizes the
// forms set. Main thread only (widgets); no state. A null widget is ignored
// (an invalid colour for the reading function).
#include <string>

class QCheckBox;
class QColor;
class QMenu;
class QRadioButton;
class QScrollBar;
class QString;
class QWidget;

namespace tools {

// The style sheet of every context menu: dark menu, light items.
std::string getContextMenuStyle();

// Copies the widget's font, sets its pixel size and sets it back.
void setPixelSizeTo(QWidget* widget, int pixelSize);

// Replace the value behind the first "background-color:" (respectively the
// first "color:", which may be the end of a "background-color:") up to the
// next ";" by `value`, or up to the end of the sheet when no ";" follows.
// The sheet is set back and the widget updated also when nothing matched.
void replaceBGColorInStyleSheet(QWidget* widget, const QString& value);
void replaceColorInStyleSheet(QWidget* widget, const QString& value);

// Set the "color", "background-color" or "border-color" declaration of the
// widget's sheet to rgb(R,G,B): the first declaration of that property
// keeps its text up to its ":" and gets the new value; without one,
// "property:rgb(R,G,B);" goes in front of the sheet's declarations.
void setTextColorByPalette(QWidget* widget, const QColor& colour);
void setBackgroundColorByPalette(QWidget* widget, const QColor& colour);
void setBorderColorByPalette(QWidget* widget, const QColor& colour);

// The colour of the sheet's first "background-color:" declaration, read
// from its form rgb(r,g,b) with alpha 255. Without such a declaration, or
// when its value is not three decimal numbers in rgb( ), an invalid colour.
QColor getBackgroundColorFromStyleSheet(QWidget* widget);

// Apply a style sheet of the resources (the text up to its first zero
// byte). The scroll-bar forms first give the scroll bar `objectName` and
// replace every "chatRecordVerticalScrollBar" in the text by it; the menu
// form then sets the menu font's pixel size to 14. A resource that cannot
// be opened changes nothing else.
void setStylesheetForScrollbar(QScrollBar* scrollBar, QString objectName);
void setStylesheetForScrollbarInTextInput(QScrollBar* scrollBar, QString objectName);
void setStylesheetForMenu(QMenu* menu);
void setStylesheetForCheckBox(QCheckBox* checkBox);
void setStylesheetForRadioButton(QRadioButton* radioButton);

}  // namespace tools

#pragma once
// The stacked widget of the forms whose pages carry style sheets, under the
// name by which those forms declare it to uic: as a container that adds its
// pages with addWidget. uic then builds each page on its stacked widget from
// the start, instead of building it apart and handing it over; under the
// application's style sheet every page handed over is styled anew, with all
// its widgets, and a page of a page once per stack above it, only to be
// styled again when the form joins its window and is shown. The widget is
// a plain QStackedWidget: same class, same behaviour, same look.
#include <QStackedWidget>

using PageStack = QStackedWidget;

#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <functional>

class NavigationController;
class QAbstractItemView;
class QPoint;
class QString;
class QVariant;
class QWebEnginePage;
class QWidget;

// The phone-sized key window the screen tests attach alerts, toasts and HUDs to; it lives as
// long as the process, as in the client.
QWidget &keyWindow();

// The value of a script run in the page, once the page has answered (an invalid one after 10 s).
QVariant runScript(QWebEnginePage *page, const QString &script);

// Turns the event loop until `done` holds or `mostMs` have passed, and answers its longest turn
// in ms: how long the window stood still meanwhile.
qint64 longestTurnUntil(const std::function<bool()> &done, int mostMs);

// One notch of the wheel down over the widget. A wheel of the window system comes after what
// was posted before it (a layout to new rows' height, say), so that goes first.
void wheelDown(QWidget *over);

// Opens a list's row as the worker does: Return on it (the current row, reached by keys) or a
// click on it.
void openRow(QAbstractItemView *list, int row, bool byKeys);

// The worker's ways back from a pushed screen.
enum class WayBack { BackButton, Escape, AltLeft };
Q_DECLARE_METATYPE(WayBack)

// The columns "byKeys" (a row opened by keys or by a click) and "way" (the way back), a row for
// each of the six.
void addOpeningAndWayBackRows();

// Back from a screen pushed over a list, as the worker goes: by default the navigation's back
// button. True once the list has the focus again (the window must be active).
bool backToList(NavigationController *nav, QAbstractItemView *list, WayBack way = WayBack::BackButton);
// Fills in the stand-in service's forgot-password form; answers the centre of its submit
// button in the page (0, 0 when the page did not answer).
QPoint fillPasswordResetForm(QWebEnginePage *page);

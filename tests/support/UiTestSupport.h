#pragma once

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

// Fills in the stand-in service's forgot-password form; answers the centre of its submit
// button in the page (0, 0 when the page did not answer).
QPoint fillPasswordResetForm(QWebEnginePage *page);

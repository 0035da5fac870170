#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QWidget;

// The shared look of buttons, text fields and views, and the message rule.
namespace VRDAddition {

// Buttons. Styles 0 to 3 set the normal background and title; every style sets the pressed
// and checked (selected) background, the pressed title and the disabled look.
void customAppearance(QAbstractButton *button, uint style);
void needRoundCorner(QWidget *widget);
// The style sheet declarations of one state ("normal", "pressed", "checked", "disabled").
QString buttonStateStyle(const QAbstractButton *button, const QString &state);

// Text fields.
void needBorder(QLineEdit *field);
void customTextFieldStyle(QLineEdit *field);
void addtextFieldLeftView(QLineEdit *field);
void addtextFieldLeftViewWithoutBorder(QLineEdit *field);
void addLeftImageView(QLineEdit *field, const QImage &image);

// Images.
QImage imageWithColor(const QColor &color);
QImage captureImageWithView(QWidget *view);
QImage imageNamed(const QString &name, const QColor &color);

// Views. The message rule: a text of under 11 UTF-16 units is a toast in the view's centre
// for length / 5 seconds; a longer one an alert with "确定".
void showToastWithInformation(QWidget *view, const QString &text);
void setCustomBorder(QWidget *view);

} // namespace VRDAddition

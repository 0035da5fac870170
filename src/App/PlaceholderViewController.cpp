/*
 * Builds a white screen whose only content is its title, shown as grey 20-pixel text centred in a
 * vertical layout; the same text also becomes the screen's title.
 */
#include "PlaceholderViewController.h"
#include "PlainLabel.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderViewController::PlaceholderViewController(const QString &title, QWidget *parent)
    : ViewController(parent)
{
    setTitle(title);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto *label = new PlainLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(153, 153, 153); font-size: 20px;"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

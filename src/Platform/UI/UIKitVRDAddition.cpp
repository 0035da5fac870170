/*
 * Helpers that dress Qt widgets in the app's look. They set button colours by state, rounded or
 * bordered frames, text-field margins and colours, and a left image. They also make single-colour
 * images and show a short message as a toast or an alert. Style rules are stored per state in a
 * widget property, and the whole style sheet is rebuilt from them on each change. Calls for
 * different states, or for shape and colour, can therefore come in any order without undoing each
 * other.
 */
#include "UIKitVRDAddition.h"

#include "AlertView.h"
#include "Assets.h"
#include "KeyWindow.h"
#include "Toast.h"
#include "VRDCustomColor.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using namespace VRDCustomColor;

namespace {

QString css(const QColor &color)
{
    // Example: opaque white gives "rgba(255, 255, 255, 255)".
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

const QColor LightText(255, 255, 255, 153);
const QColor LightGray(170, 170, 170);

// A widget's style rules by state, kept on the widget so that later calls only change their
// own state.
void setRule(QWidget *widget, const QString &state, const QString &declarations)
{
    // The stored map is the only source: the sheet is rebuilt from it, replacing any style sheet
    // set on the widget another way.
    QVariantMap rules = widget->property("vrdStyleRules").toMap();
    rules.insert(state, declarations);
    widget->setProperty("vrdStyleRules", rules);
    const QString type = QString::fromLatin1(widget->metaObject()->className());
    QString sheet;
    // The fixed order puts state rules after the base ones. Shape and normal both go under the
    // bare class selector, each in its own block.
    for (const char *s : {"shape", "normal", "checked", "pressed", "disabled"}) {
        const QString decl = rules.value(QLatin1String(s)).toString();
        if (decl.isEmpty())
            continue;
        // Example: "disabled" on a QPushButton gives "QPushButton:disabled { … }".
        const QString selector = QLatin1String(s) == QLatin1String("normal") || QLatin1String(s) == QLatin1String("shape")
            ? type
            : type + QLatin1Char(':') + QLatin1String(s);
        sheet += selector + QStringLiteral(" { ") + decl + QStringLiteral(" }\n");
    }
    widget->setStyleSheet(sheet);
}

QString colours(const QColor &background, const QColor &title)
{
    return QStringLiteral("background-color: %1; color: %2;").arg(css(background), css(title));
}

// Keeps a left view as high as its field.
class LeftViewKeeper : public QObject
{
public:
    LeftViewKeeper(QLineEdit *field, QLabel *view)
        : QObject(field)
        , m_view(view)
    {
        // The field is the keeper's parent, so the keeper goes with the field; the filter sees
        // each resize of the field.
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_view->setFixedHeight(static_cast<QWidget *>(watched)->height());
        return false;
    }

private:
    QLabel *m_view;
};

void setLeftMargin(QLineEdit *field, int width)
{
    QMargins m = field->textMargins();
    // Only the left margin changes; the other three are kept.
    m.setLeft(width);
    field->setTextMargins(m);
}

void setPlaceholderColor(QLineEdit *field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::PlaceholderText, vrdTextFieldPlaceholderColor());
    field->setPalette(p);
}

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

} // namespace

namespace VRDAddition {

void customAppearance(QAbstractButton *button, uint style)
{
    // The disabled state is the style's own background, faded (red where the style sets
    // none), so that an unusable button reads as one next to the usable ones.
    QColor background = vrdRedColor();
    // Styles 0 to 3 set the normal colours. Any other value leaves the normal rule as it was and
    // fades red for disabled.
    switch (style) {
    case 0:
        setRule(button, QStringLiteral("normal"), colours(vrdRedColor(), Qt::white));
        break;
    case 1:
        background = vrdBlackColor();
        setRule(button, QStringLiteral("normal"), colours(background, Qt::white));
        break;
    case 2:
        background = LightText;
        setRule(button, QStringLiteral("normal"), colours(background, LightGray));
        break;
    case 3:
        background = QColor(169, 169, 169);
        setRule(button, QStringLiteral("normal"), colours(background, Qt::white));
        break;
    default:
        break;
    }
    // The checked and pressed looks are the same for every style.
    setRule(button, QStringLiteral("checked"), QStringLiteral("background-color: %1;").arg(css(vrdButtonSelectedColor())));
    setRule(button, QStringLiteral("pressed"), colours(vrdButtonSelectedColor(), Qt::white));
    // Example: an opaque background (alpha 255) gets alpha 115; style 2's alpha of 153 becomes 153
    // * 115 / 255 = 69.
    background.setAlpha(background.alpha() * 115 / 255);
    setRule(button, QStringLiteral("disabled"), colours(background, LightText));
}

QString buttonStateStyle(const QAbstractButton *button, const QString &state)
{
    // Gives back a state's declarations as setRule stored them, or an empty string when that state
    // was never set.
    return button->property("vrdStyleRules").toMap().value(state).toString();
}

void needRoundCorner(QWidget *widget)
{
    // Stored under "shape", so it replaces a shape rule from needBorder or setCustomBorder and is
    // replaced by them in turn.
    setRule(widget, QStringLiteral("shape"), QStringLiteral("border-radius: 5px; border: none;"));
}

void needBorder(QLineEdit *field)
{
    setRule(field, QStringLiteral("shape"), QStringLiteral("border: 1px solid rgb(217, 217, 217);"));
    // Also turns off predictive text and automatic capitals for the field's input method.
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

void customTextFieldStyle(QLineEdit *field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Text, vrdMainTextGrayColor());
    field->setPalette(p);
}

void addtextFieldLeftView(QLineEdit *field)
{
    // Same text and placeholder colours as the other fields, with an 18-pixel left margin and no
    // view in it.
    customTextFieldStyle(field);
    setLeftMargin(field, 18);
    setPlaceholderColor(field);
}

void addtextFieldLeftViewWithoutBorder(QLineEdit *field)
{
    setLeftMargin(field, 2);
    setPlaceholderColor(field);
}

void addLeftImageView(QLineEdit *field, const QImage &image)
{
    customTextFieldStyle(field);
    // Example: a screen 375 wide gives int(41.000…) = 41 pixels.
    const int width = int(KeyWindow::screenSize().width() * 0.109333336f);
    auto *view = new QLabel(field);
    view->setObjectName(QStringLiteral("leftImageView"));
    view->setAlignment(Qt::AlignCenter);
    view->setPixmap(QPixmap::fromImage(image));
    // Placed at the field's left edge, inside the margin set below; the keeper keeps its height
    // equal to the field's.
    view->setGeometry(0, 0, width, field->height());
    view->show();
    new LeftViewKeeper(field, view);
    setLeftMargin(field, width);
    QFont f = field->font();
    f.setPixelSize(12);
    field->setFont(f);
}

QImage imageWithColor(const QColor &color)
{
    // A single pixel of the given colour.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QImage captureImageWithView(QWidget *view)
{
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Filled transparent first, so the parts the view does not paint stay see-through; render
    // draws the view and its children.
    view->render(&image);
    return image;
}

QImage imageNamed(const QString &name, const QColor &color)
{
    // Converted to ARGB32 so there is an alpha channel for SourceIn. A missing asset gives a null
    // image, which is returned as it is.
    QImage image = Assets::imageNamed(name).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    QPainter p(&image);
    // The colour takes the shape of the image's opaque parts.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

void showToastWithInformation(QWidget *view, const QString &text)
{
    // Texts under 11 characters show as a toast lasting a fifth of a second per character, so 10
    // characters stay 2 seconds. Longer texts go to an alert.
    if (text.size() < 11) {
        Toast::showText(view, text, text.size() / 5.0);
        return;
    }
    // No title; the last argument is translated in the "Localizable" context, and text with no
    // translation comes back unchanged.
    auto *alert = new AlertView(QString(), text, nullptr, localized("确定"));
    alert->show();
}

void setCustomBorder(QWidget *view)
{
    // Stored under "shape", so it replaces a rule from needRoundCorner or needBorder on the same
    // widget.
    setRule(view, QStringLiteral("shape"),
            QStringLiteral("border-radius: 3px; border: 1px solid rgb(217, 217, 217); padding-left: 5px;"));
}

} // namespace VRDAddition

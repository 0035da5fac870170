#include "MessageSize.h"

#include <QLabel>

namespace MessageSize {

int maximumWidth(int windowWidth)
{
    return windowWidth * 85 / 100;
}

QSize fitting(QLabel *label, int windowWidth)
{
    return fittingWithin(label, maximumWidth(windowWidth));
}

QSize fittingWithin(QLabel *label, int width)
{
    // Style sheet fonts and paddings count only once polished.
    label->ensurePolished();
    label->setWordWrap(false);
    const QSize oneLine = label->sizeHint();
    if (oneLine.width() <= width)
        return oneLine;
    // A wrapped label's own hint picks a narrow width; give it the whole one.
    label->setWordWrap(true);
    return {width, label->heightForWidth(width)};
}

} // namespace MessageSize

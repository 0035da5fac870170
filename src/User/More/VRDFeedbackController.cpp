/*
 * Feedback form with an advice text, an optional contact field and a submit button. Edits are cut
 * to their maximum lengths at character boundaries, and advice is cut only after input-method
 * composition ends. Keyboard rectangle changes shift the whole content widget up when the keyboard
 * reaches the contact field. Submitting trims blanks, appends device and version details, and runs
 * the request off the GUI thread. It then toasts the reply and, on success, pops the screen after
 * one second.
 */
#include "VRDFeedbackController.h"

#include "AnalyticsKit.h"
#include "Dispatch.h"
#include "NavigationController.h"
#include "Toast.h"
#include "UIKitVRDAddition.h"
#include "VRDHelper.h"
#include "VRDInterface.h"
#include "VRDRequestRunner.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// At most `units` UTF-16 units, cut only between characters as the reader sees them: half a
// surrogate pair would reach the service as "?", a dropped accent or joined emoji part would
// change what was written.
QString leftWhole(const QString &text, qsizetype units)
{
    // Text already within the limit is returned as is.
    if (text.size() <= units)
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    // Example: a limit of 300 where units 299 and 300 form one surrogate pair. Position 300 is not
    // a boundary, so the cut moves back to 299.
    characters.setPosition(units);
    if (!characters.isAtBoundary())
        characters.toPreviousBoundary();
    // The count is clamped to 0, so a failed boundary search yields an empty string. QString::left
    // with a negative count would return the whole over-long text.
    return text.left(qMax<qsizetype>(0, characters.position()));
}

void feedbackEvent(const char *action)
{
    AnalyticsKit::shared().event(QStringLiteral("feedback"), {{QStringLiteral("action"), QLatin1String(action)}});
}

} // namespace

VRDFeedbackController::VRDFeedbackController(QWidget *parent)
    : ViewController(parent)
{
    setTitle(localized("意见反馈"));
}

void VRDFeedbackController::viewDidLoad()
{
    // The content moves up as a whole when the keyboard would cover the contact field.
    m_content = new QWidget(this);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(12);

    m_adviceTextView = new QPlainTextEdit(m_content);
    m_adviceTextView->setFixedHeight(160);
    m_adviceTextView->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { border: 0.5px solid rgba(217, 217, 217, 255); padding: 10px 12px 10px 12px; }"));
    // Lets eventFilter catch Return in the advice text.
    m_adviceTextView->installEventFilter(this);
    connect(m_adviceTextView, &QPlainTextEdit::textChanged, this, &VRDFeedbackController::textViewDidChange);
    layout->addWidget(m_adviceTextView);

    // The placeholder is a child of the text view; being transparent for mouse events, it lets
    // clicks reach the editor beneath.
    m_placeHolderLabel = new QLabel(localized("请输入您的意见或建议（300字以内）"), m_adviceTextView);
    m_placeHolderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeHolderLabel->setStyleSheet(QStringLiteral("color: rgb(167, 167, 167);"));
    m_placeHolderLabel->move(16, 12);
    m_placeHolderLabel->show();

    m_contactTextField = new QLineEdit(m_content);
    m_contactTextField->setPlaceholderText(localized("QQ、邮箱或手机号（选填）"));
    VRDAddition::customTextFieldStyle(m_contactTextField);
    connect(m_contactTextField, &QLineEdit::textChanged, this, &VRDFeedbackController::textFieldDidChange);
    connect(m_contactTextField, &QLineEdit::returnPressed, this, &VRDFeedbackController::endEditing);
    layout->addWidget(m_contactTextField);

    m_submitBtn = new QPushButton(localized("提交"), m_content);
    m_submitBtn->setFixedHeight(44);
    VRDAddition::customAppearance(m_submitBtn, 0);
    VRDAddition::needRoundCorner(m_submitBtn);
    connect(m_submitBtn, &QPushButton::clicked, this, &VRDFeedbackController::submitAdvice);
    setDefaultButton(m_submitBtn, {m_contactTextField});
    layout->addWidget(m_submitBtn);
    layout->addStretch();

    feedbackEvent("enter");
    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this,
            &VRDFeedbackController::keyboardRectangleChanged);

    // Activating the layout gives real geometry now. The content sits at y 0, so the contact
    // bottom is in view coordinates. One is added because QRect::bottom() is top + height - 1.
    m_content->setGeometry(rect());
    layout->activate();
    m_contactTextFieldBottom = m_contactTextField->geometry().bottom() + 1;
}

bool VRDFeedbackController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_adviceTextView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is not typed into the advice: it moves on to the contact.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_contactTextField->setFocus();
            // Returning true swallows the key, so no newline is inserted.
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void VRDFeedbackController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (m_content)
        m_content->resize(size());
}

void VRDFeedbackController::mousePressEvent(QMouseEvent *event)
{
    // A tap on the background drops the keyboard.
    endEditing();
    ViewController::mousePressEvent(event);
}

void VRDFeedbackController::endEditing()
{
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
}

void VRDFeedbackController::textViewDidChange()
{
    // A Chinese input method still composing: cut only once the text is committed.
    const QTextLayout *blockLayout = m_adviceTextView->textCursor().block().layout();
    // Uncommitted composition shows as preedit text in the cursor's block layout.
    const bool composing = blockLayout && !blockLayout->preeditAreaText().isEmpty();
    // Only Chinese input methods wait for the commit; other locales are cut even while composing.
    if (composing && QGuiApplication::inputMethod()->locale().name().startsWith(QLatin1String("zh")))
        return;
    checkText();
}

void VRDFeedbackController::checkText()
{
    const QString text = m_adviceTextView->toPlainText();
    // The limit counts UTF-16 units, not characters.
    if (text.size() > MaxAdviceLength) {
        m_adviceTextView->setPlainText(leftWhole(text, MaxAdviceLength));
        m_adviceTextView->moveCursor(QTextCursor::End);
        // setPlainText emits textChanged again. The second pass sees the shortened text and
        // updates the placeholder.
        return; // the change comes back here with the cut text
    }
    m_placeHolderLabel->setVisible(text.isEmpty());
}

void VRDFeedbackController::textFieldDidChange()
{
    const QString text = m_contactTextField->text();
    // The shortened text re-enters here once and passes the check.
    if (text.size() > MaxContactLength)
        m_contactTextField->setText(leftWhole(text, MaxContactLength));
}

void VRDFeedbackController::keyboardRectangleChanged()
{
    const QRectF keyboard = QGuiApplication::inputMethod()->keyboardRectangle();
    // An empty rectangle means the keyboard is hidden.
    if (keyboard.isEmpty())
        UIKeyboardWillHide();
    else
        UIKeyboardWillShow(QRectF(mapFromGlobal(keyboard.topLeft().toPoint()), keyboard.size()), 0.25);
}

void VRDFeedbackController::UIKeyboardWillShow(const QRectF &endFrame, double duration)
{
    // Typing in the advice area needs no shift, so any earlier shift is undone.
    if (m_adviceTextView->hasFocus()) {
        setShift(0, 0);
        return;
    }
    // The content moves only when the contact field has focus and the keyboard's top reaches its
    // bottom edge.
    if (m_contactTextField->hasFocus() && endFrame.top() <= m_contactTextFieldBottom)
        setShift(int(m_contactTextFieldBottom - endFrame.height()), duration);
}

void VRDFeedbackController::UIKeyboardWillHide()
{
    setShift(0, 0);
}

void VRDFeedbackController::setShift(int shift, double duration)
{
    const QPoint target(0, -shift);
    // A zero duration moves at once. Otherwise each call starts a self-deleting animation to the
    // target.
    if (duration <= 0) {
        m_content->move(target);
        return;
    }
    auto *animation = new QPropertyAnimation(m_content, "pos", this);
    animation->setDuration(int(duration * 1000));
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int VRDFeedbackController::viewShift() const
{
    // Positive while the content is shifted up.
    return -m_content->y();
}

QString VRDFeedbackController::trimmedBlanks(const QString &text)
{
    // Only spaces and tabs are trimmed; newlines stay. For example, "  hi\n " becomes "hi\n".
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString VRDFeedbackController::contentText(const QString &advice)
{
    return QStringLiteral("<内容>%1\n<设备>%2\n<系统>%3\n<版本>%4%5(%6)\n")
        .arg(advice, VRDHelper::deviceType(), VRDHelper::osVersion(), VRDHelper::bundleName(),
             VRDHelper::releaseVersion(), VRDHelper::buildVersion());
}

void VRDFeedbackController::submitAdvice()
{
    endEditing();
    const QString advice = trimmedBlanks(m_adviceTextView->toPlainText());
    // Advice made only of spaces and tabs counts as empty.
    if (advice.isEmpty()) {
        VRDAddition::showToastWithInformation(this, localized("反馈信息不可以为空"));
        return;
    }
    feedbackEvent("send");
    const QString contact = trimmedBlanks(m_contactTextField->text());
    const QString content = contentText(advice);
    // The request runs off the GUI thread; the button waits for its answer.
    m_submitBtn->setEnabled(false);
    VRDRequestRunner::onGlobalQueue(
        this, [contact, content] { return VRDInterface().submitFeedback(contact, content); },
        [this](const VRDErrorInfo &reply) {
            m_submitBtn->setEnabled(true);
            // The reply's description is toasted for errors and successes alike.
            Toast::showText(this, reply.errorDescription(), 1.0);
            if (reply.hasError())
                return;
            // The QPointer covers the screen being closed during the one-second delay.
            Dispatch::after_main(1000, [self = QPointer<VRDFeedbackController>(this)] {
                if (self && self->navigationController())
                    self->navigationController()->popViewController(true);
            });
        });
}

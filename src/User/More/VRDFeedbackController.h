#pragma once

#include "ViewController.h"

#include <QRectF>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Sends the worker's advice, an optional contact and a footer of device and app data to the
// service. Its answer shows as a plain 1-second toast; a sent form closes a second later.
class VRDFeedbackController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int MaxAdviceLength = 300;
    static constexpr int MaxContactLength = 50;

    explicit VRDFeedbackController(QWidget *parent = nullptr);

    QPlainTextEdit *adviceTextView() const { return m_adviceTextView; }
    QLabel *placeHolderLabel() const { return m_placeHolderLabel; }
    QLineEdit *contactTextField() const { return m_contactTextField; }
    QPushButton *submitBtn() const { return m_submitBtn; }
    double contactTextFieldBottom() const { return m_contactTextFieldBottom; }

    void submitAdvice();
    void textViewDidChange();
    void checkText();
    void textFieldDidChange();
    // The keyboard's end frame (in this view) and its animation time.
    void UIKeyboardWillShow(const QRectF &endFrame, double duration);
    void UIKeyboardWillHide();
    // The text sent as "content".
    static QString contentText(const QString &advice);
    // Blanks and tabs off both ends; line breaks stay.
    static QString trimmedBlanks(const QString &text);
    // How far the view is moved up.
    int viewShift() const;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void endEditing();
    void keyboardRectangleChanged();
    void setShift(int shift, double duration);

    QWidget *m_content = nullptr;
    QPlainTextEdit *m_adviceTextView = nullptr;
    QLabel *m_placeHolderLabel = nullptr;
    QLineEdit *m_contactTextField = nullptr;
    QPushButton *m_submitBtn = nullptr;
    double m_contactTextFieldBottom = 0;
};

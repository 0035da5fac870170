/*
 * Declares the full-size message view. Its message and button title are stored apart from the
 * label and button texts, and its button can be hidden, retitled or given click actions.
 */
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// A message over the whole of its view, with an optional action button.
class HVMessageView : public QWidget
{
    Q_OBJECT
public:
    explicit HVMessageView(QWidget *parent = nullptr);
    HVMessageView(const QString &message, const QString &btnTitle, QWidget *parent = nullptr);

    // Returns the text last passed to setMessage, not the label's, which can still change through
    // msgLabel().
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    QString btnTitle() const { return m_btnTitle; }
    // Also shows the button.
    void setBtnTitle(const QString &title);
    bool hiddenBtn() const;
    void setHiddenBtn(bool hidden);
    // Adds one more click handler on each call; earlier ones stay.
    void addResponseTarget(QObject *target, std::function<void()> action);

    QLabel *msgLabel() const { return m_msgLabel; }
    QPushButton *actionBtn() const { return m_actionBtn; }

protected:
    bool event(QEvent *event) override;

private:
    QString m_message;
    QString m_btnTitle;
    QLabel *m_msgLabel;
    QPushButton *m_actionBtn;
};

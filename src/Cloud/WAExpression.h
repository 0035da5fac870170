/*
 * Immutable operand of a comparison, built through the factory functions and shared by a const
 * pointer. The type decides which stored value counts: a constant keeps its value and empty text,
 * while a key path or a variable keeps its text and an empty value. Nothing here builds the
 * evaluated-object or function kinds.
 */
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

// One side of a comparison: a constant value or a key path (the other kinds exist so that a
// filter can refuse them).
class WAExpression
{
public:
    using Ptr = std::shared_ptr<const WAExpression>;

    enum Type : quint32 {
        ConstantValue = 0,
        EvaluatedObject = 1,
        Variable = 2,
        KeyPath = 3,
        Function = 4,
    };

    static Ptr expressionForConstantValue(const QVariant &value)
    {
        return std::make_shared<WAExpression>(ConstantValue, value, QString());
    }
    static Ptr expressionForKeyPath(const QString &keyPath)
    {
        return std::make_shared<WAExpression>(KeyPath, QVariant(), keyPath);
    }
    static Ptr expressionForVariable(const QString &name)
    {
        return std::make_shared<WAExpression>(Variable, QVariant(), name);
    }

    WAExpression(quint32 type, const QVariant &constantValue, const QString &text)
        : m_type(type)
        , m_constantValue(constantValue)
        , m_text(text)
    {
    }

    quint32 expressionType() const { return m_type; }
    QVariant constantValue() const { return m_constantValue; }
    // Key paths and variables share one text field, so each getter checks the type and gives an
    // empty string for the other kind. For example, a variable's keyPath() is empty.
    QString keyPath() const { return m_type == KeyPath ? m_text : QString(); }
    QString variable() const { return m_type == Variable ? m_text : QString(); }

private:
    quint32 m_type;
    QVariant m_constantValue;
    QString m_text;
};

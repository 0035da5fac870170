#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QLabel;

// What an empty list shows; every part is optional.
class EmptyDataSetSource
{
public:
    virtual ~EmptyDataSetSource() = default;
    virtual QImage imageForEmptyDataSet() { return {}; }
    virtual QString titleForEmptyDataSet() { return {}; }
    virtual QString descriptionForEmptyDataSet() { return {}; }
    virtual bool emptyDataSetShouldDisplay() { return true; }
    virtual int titleFontSizeForEmptyDataSet() { return 16; }
    // Invalid: the list shows through.
    virtual QColor backgroundColorForEmptyDataSet() { return {}; }
};

// A placeholder over a list's viewport that shows while the list's model has no rows.
class EmptyListPlaceholder : public QWidget
{
    Q_OBJECT
public:
    static EmptyListPlaceholder *attach(QAbstractItemView *view, EmptyDataSetSource *source);
    // Reads the source again and shows or hides the placeholder.
    void reloadEmptyDataSet();

    QString title() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EmptyListPlaceholder(QAbstractItemView *view, EmptyDataSetSource *source);
    QPointer<QAbstractItemView> m_view;
    EmptyDataSetSource *m_source;
    QLabel *m_image;
    QLabel *m_title;
    QLabel *m_description;
};

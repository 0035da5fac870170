#pragma once

#include <QWidget>

class QLabel;

// A row of the failed list: name and size.
class VRDUploadFieldCell : public QWidget
{
    Q_OBJECT
public:
    explicit VRDUploadFieldCell(QWidget *parent = nullptr);

    QLabel *labelFileName() const { return m_labelFileName; }
    QLabel *labelFileSize() const { return m_labelFileSize; }

private:
    QLabel *m_labelFileName;
    QLabel *m_labelFileSize;
};

#pragma once

#include <QWidget>

class QLabel;

// A finished file: icon, name, size and the date of its report.
class VRDHasUploadedCell : public QWidget
{
    Q_OBJECT
public:
    explicit VRDHasUploadedCell(QWidget *parent = nullptr);

    QLabel *fileSizeLabel() const { return m_fileSizeLabel; }
    QLabel *fileNameLabel() const { return m_fileNameLabel; }
    QLabel *uploadDateLabel() const { return m_uploadDateLabel; }
    QLabel *fileImageView() const { return m_fileImageView; }

private:
    QLabel *m_fileSizeLabel;
    QLabel *m_fileNameLabel;
    QLabel *m_uploadDateLabel;
    QLabel *m_fileImageView;
};

#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// A row of the waiting list: name, progress and "sent/size".
class VRDUploadProgressCell : public QWidget
{
    Q_OBJECT
public:
    enum Status { Sending = 0, Waiting = 1, GivenUp = 2 };

    explicit VRDUploadProgressCell(QWidget *parent = nullptr);

    QLabel *fileNameLabel() const { return m_fileNameLabel; }
    QProgressBar *uploadProgress() const { return m_uploadProgress; }
    QLabel *uploadFileSizeLabel() const { return m_uploadFileSizeLabel; }
    int uploadStatus() const { return m_uploadStatus; }
    void setUploadStatus(int status) { m_uploadStatus = status; }

    // The bar's level, 0 to 1; animated moves it there over a short time.
    void setProgress(double progress, bool animated);
    double progress() const;

private:
    QLabel *m_fileNameLabel;
    QProgressBar *m_uploadProgress;
    QLabel *m_uploadFileSizeLabel;
    int m_uploadStatus = Waiting;
};

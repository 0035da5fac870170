#pragma once

#include "VRDErrorInfo.h"

#include <QString>

// A task's corpus: bytes is the corpus as Base64 text.
class Metadata : public VRDErrorInfo
{
public:
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &v) { m_fileName = v; }
    QString bytes() const { return m_bytes; }
    void setBytes(const QString &v) { m_bytes = v; }

private:
    QString m_fileName;
    QString m_bytes;
};

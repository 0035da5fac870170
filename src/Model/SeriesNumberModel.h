#pragma once

#include "VRDErrorInfo.h"

#include <QString>

// The serial number that goes into captured file names.
class SeriesNumberModel : public VRDErrorInfo
{
public:
    QString number() const { return m_number; }
    void setNumber(const QString &v) { m_number = v; }

private:
    QString m_number;
};

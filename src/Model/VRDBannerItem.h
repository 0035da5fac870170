/*
 * One banner entry built by bannerItem from an object of the banner array; a negative "type" wraps
 * when stored unsigned.
 */
#pragma once

#include <QString>

// One banner of the task hall.
class VRDBannerItem
{
public:
    quint64 itemType() const { return m_itemType; }
    void setItemType(quint64 v) { m_itemType = v; }
    QString url() const { return m_url; }
    void setUrl(const QString &v) { m_url = v; }
    QString img() const { return m_img; }
    void setImg(const QString &v) { m_img = v; }

private:
    quint64 m_itemType = 0;
    QString m_url;
    QString m_img;
};
